/*
 * Builds and fills a small fixed-size window with title, version, notice and an OK button. Design
 * creates the controls and wires the click, then Form_Load sets the texts that depend on the
 * application and the language. A phrase that cannot be loaded is replaced by its key, so the
 * window still opens.
 */
#include "addin/settings/frmAbout.h"

#include <vector>

#include "addin/core/modGenericLanguages.h"
#include "addin/core/modLangs.h"
#include "forms/Font.h"
#include "runtime/App.h"
#include "runtime/Error.h"

namespace addin {

namespace {

constexpr const char* kNotice =
    "Zindo\u2122 for Outlook joins your Outlook contacts, mails and meetings with the Zindo "
    "client: call, chat and see who is online without leaving Outlook.\r\n"
    "The Zindo client must be installed and running for calls and chats.";

// A window that names the add-in opens even without loaded phrases: the key stands in.
std::string Phrase(const char* strKey, std::string (*getter)()) {
  std::string strText = strKey;
  runtime::Ignore([&] { strText = getter(); });
  runtime::Err().Clear();
  return strText;
}

// Each call makes a new font object, so changing one control's font leaves the others alone.
forms::FontPtr Tahoma() { return std::make_shared<forms::Font>("Tahoma", 8.25); }

}  // namespace

std::string fncVersionText() {
  return "Version " + std::to_string(runtime::App::Major()) + "." + std::to_string(runtime::App::Minor()) + "." +
         std::to_string(runtime::App::Revision());
}

void frmAbout::Design() {
  BorderStyle(forms::vbFixedDialog);
  MinButton(false);
  MaxButton(false);
  ShowInTaskbar(false);
  ClientSize(5730, 2550);
  lblTitle = Add<forms::Label>("lblTitle");
  lblTitle->Move(240, 120, 3885, 240);
  lblTitle->Font(Tahoma());
  lblTitle->ForeColor(0x000000);
  lblVersion = Add<forms::Label>("lblVersion");
  lblVersion->Move(210, 360, 3885, 225);
  lblVersion->Font(Tahoma());
  Text1 = Add<forms::TextBox>("Text1");
  Text1->Move(240, 600, 5295, 1335);
  Text1->MultiLine(true);
  Text1->Locked(true);
  Text1->Text(kNotice);
  cmdOK = Add<forms::ButtonPlus>("cmdOK");
  // The right edge, 4080 + 1455 = 5535, lines up with that of the text box, 240 + 5295.
  cmdOK->Move(4080, 2040, 1455, 495);
  cmdOK->Font(Tahoma());
  cmdOK->Caption("OK");
  // The handler holds the form weakly: the form owns the button and the button its handler, so a
  // strong pointer would keep all three alive. shared_from_this also requires that a shared_ptr
  // already owns the form when Design runs.
  std::weak_ptr<frmAbout> weak = std::static_pointer_cast<frmAbout>(shared_from_this());
  On(cmdOK->Event, [weak](int event, std::vector<runtime::Variant>&) {
    if (event != forms::ButtonPlus::kClickEvent) return;
    if (auto self = weak.lock()) self->cmdOK_Click();
  });
}

void frmAbout::Form_Load() {
  modGenericLanguages::subSetFormCharSet(*this);
  const std::string strTitle = runtime::App::Title();
  Caption(Phrase("LNGABOUT", &modLangs::fncLNGABOUT) + " " + strTitle);
  lblVersion->Caption(fncVersionText());
  lblTitle->Caption(strTitle);
  // Replaces the "OK" set in Design; if the phrase fails to load, the button reads "LNGOK".
  cmdOK->Caption(Phrase("LNGOK", &modLangs::fncLNGOK));
}

void frmAbout::cmdOK_Click() { Unload(); }

void RegisterAboutForm() { forms::RegisterFormClass<frmAbout>("frmAbout"); }

}  // namespace addin
