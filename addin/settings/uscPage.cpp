/*
 * Gives the settings pages their common frame: late-bound methods that forward to each page's own
 * overrides, a fixed size, and helpers that build controls in one look. Design sets the size and
 * lets the page add its controls; UserControl_Initialize then fills in captions and stored values,
 * so the controls must exist by that time. Pages reach the one settings object through Settings,
 * and RegisterSettingsPages makes them creatable by name.
 */
#include "addin/settings/uscPage.h"

#include "addin/core/GlobalVariables.h"
#include "addin/core/modMain.h"
#include "addin/settings/uscCalendaring.h"
#include "addin/settings/uscCalling.h"
#include "addin/settings/uscContacts.h"
#include "addin/settings/uscEmail.h"
#include "addin/settings/uscJournal.h"
#include "addin/settings/uscOtherSettings.h"
#include "gdi/Dib.h"
#include "runtime/Convert.h"
#include "gdi/Picture.h"
#include "runtime/Error.h"

namespace addin {

uscPage::uscPage(std::string className) : forms::UserControl(std::move(className)) {
  Method("SetCharSet", [this](std::vector<runtime::Variant>& args) {
    // Late-bound callers get no compile-time check, so the argument count is tested here and a
    // wrong one raises 450.
    if (args.size() != 1) runtime::Raise(450);
    SetCharSet(static_cast<std::int16_t>(runtime::CLng(args[0])));
    return runtime::Variant();
  });
  // The virtual call happens when the method is invoked, not during construction, so the derived
  // page's override runs.
  Method("subSetCaptions", [this](std::vector<runtime::Variant>&) {
    subSetCaptions();
    return runtime::Variant();
  });
  Method("subGetSettings", [this](std::vector<runtime::Variant>&) {
    subGetSettings();
    return runtime::Variant();
  });
  Method("subSaveSettings", [this](std::vector<runtime::Variant>&) {
    subSaveSettings();
    return runtime::Variant();
  });
}

void uscPage::Design() {
  Width(6000);
  Height(5595);
  DesignPage();
}

void uscPage::UserControl_Initialize() {
  subSetCaptions();
  subGetSettings();
}

void uscPage::SetCharSet(std::int16_t intCharSet) {
  std::vector<forms::ControlPtr> controls;
  // Works on a snapshot of the controls; if taking it fails, the list stays empty and no font is
  // changed.
  runtime::Ignore([&] { controls = Controls().Snapshot(); });
  for (const auto& ctl : controls)
    runtime::Ignore([&] {
      // Each control has its own Ignore, so one that fails does not keep the rest from getting the
      // character set.
      if (auto font = ctl->Font()) font->Charset(intCharSet);
    });
  runtime::Err().Clear();
}

std::shared_ptr<forms::ButtonPlus> uscPage::AddHeading(const std::string& name, int left, int top) {
  auto b = Add<forms::ButtonPlus>(name);
  b->Move(left, top, 5775, 375);
  b->Frameless(true);
  b->CaptionAlign(0);
  // A new Font for each heading, so that making it bold does not affect other controls.
  b->Font(std::make_shared<forms::Font>("Arial", 8.25));
  b->Font()->Bold(true);
  b->ForeColor(forms::vbMenuText);
  b->BackColor(forms::vbApplicationWorkspace);
  return b;
}

std::shared_ptr<forms::ButtonPlus> uscPage::AddExplanation(const std::string& name, int left, int top,
                                                           int width, int height) {
  auto b = Add<forms::ButtonPlus>(name);
  b->Move(left, top, width, height);
  b->Frameless(true);
  b->CaptionAlign(0);
  b->Font(std::make_shared<forms::Font>("Arial", 8.25));
  b->ForeColor(forms::vb3DDKShadow);
  return b;
}

std::shared_ptr<forms::CheckBox> uscPage::AddCheck(const std::string& name, int left, int top, int width) {
  auto c = Add<forms::CheckBox>(name);
  c->Move(left, top, width, 255);
  return c;
}

std::shared_ptr<forms::PictureBox> uscPage::AddIcon(const std::string& name, int left, int top) {
  auto p = Add<forms::PictureBox>(name);
  p->Move(left, top, 240, 240);
  p->BorderStyle(0);
  p->Picture(fncDesignPicture(name));
  return p;
}

cSettingsPtr uscPage::Settings() {
  // The local pointer keeps the settings object alive for the caller even if the global one is
  // released meanwhile.
  cSettingsPtr settings = gcSettings;
  if (!settings) runtime::Raise(91);
  return settings;
}

void uscPage::SetCheck(forms::CheckBox& box, bool blnValue) { box.Value(modMain::fncBoolToCheck(blnValue)); }

gdi::PicturePtr fncDesignPicture(const std::string& strName) {
  return std::make_shared<gdi::Picture>(gdi::Dib(16, 16, 32), strName);
}

// Has to run before a page is created by its identifier, which is the prefix followed directly by
// the class name, such as uscEmail.
void RegisterSettingsPages() {
  forms::RegisterUserControl<uscCalling>(std::string(kPageProgIdPrefix) + "uscCalling");
  forms::RegisterUserControl<uscEmail>(std::string(kPageProgIdPrefix) + "uscEmail");
  forms::RegisterUserControl<uscCalendaring>(std::string(kPageProgIdPrefix) + "uscCalendaring");
  forms::RegisterUserControl<uscContacts>(std::string(kPageProgIdPrefix) + "uscContacts");
  forms::RegisterUserControl<uscJournal>(std::string(kPageProgIdPrefix) + "uscJournal");
  forms::RegisterUserControl<uscOtherSettings>(std::string(kPageProgIdPrefix) + "uscOtherSettings");
}

}  // namespace addin
