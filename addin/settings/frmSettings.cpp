/*
 * Hosts one settings page at a time beside a column of page buttons. Design builds the controls,
 * then Form_Load sets the captions and starts a timer whose single tick opens the calling page. A
 * page button goes through PageButtonClick to subSetCurrentControlTab, which saves and removes the
 * hosted page before it adds the next. OK saves the hosted page into the shared gcSettings object,
 * stores that object and closes the window. Saving a page can end the window or replace
 * gcSettings, so the handlers check again after such calls.
 */
#include "addin/settings/frmSettings.h"

#include "addin/core/GlobalVariables.h"
#include "addin/core/cSettings.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modGenericLanguages.h"
#include "addin/core/modLangs.h"
#include "addin/settings/uscPage.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace addin {
namespace {
// Every page is hosted under this one name. fncControlExists and Remove find the page by it, so
// the old page has to go before the next is added.
constexpr const char* kHostedPage = "CurrTab";
constexpr std::uint32_t kSelectedBack = 0xC56A31;
}  // namespace

// The captions set here are phrase keys that stand in until subSetCaptions puts the translated
// text over them. The form must already be owned by a shared_ptr, because shared_from_this is used
// below.
void frmSettings::Design() {
  BorderStyle(forms::vbFixedDialog);
  MinButton(false);
  MaxButton(false);
  StartUpPosition(forms::vbStartUpOwner);
  ClientSize(8115, 6105);
  Font(std::make_shared<forms::Font>("Tahoma", 8.25));

  shpTabs = Add<forms::Shape>("shpTabs");
  shpTabs->Move(120, 125, 1995, 5895);
  shpTabs->FillStyle(forms::vbFSSolid);
  shpTabs->FillColor(forms::vbWhite);
  shpTabs->BorderColor(forms::vbButtonShadow);

  auto pageButton = [this](const char* name, int top, int height, const char* caption) {
    auto b = Add<forms::ButtonPlus>(name);
    b->Move(130, top, 1965, height);
    b->Caption(caption);
    b->Flat(true);
    b->Frameless(true);
    b->BackColor(forms::vbWhite);
    b->ForeColor(forms::vbBlack);
    // The tag keeps the selected state as text. PageButtonClick converts it with CBool, so it
    // starts as a boolean word and not empty.
    b->Tag("False");
    return b;
  };
  btnCalling = pageButton("btnCalling", 130, 555, "LNGCALLING");
  btnEmail = pageButton("btnEmail", 681, 550, "LNGEMAIL");
  btnCalendar = pageButton("btnCalendar", 1232, 550, "LNGCALENDAR");
  btnContacts = pageButton("btnContacts", 1800, 555, "LNGCONTACTS");
  btnJournal = pageButton("btnJournal", 2333, 555, "LNGJOURNAL");
  btnOther = pageButton("btnOther", 2884, 550, "LNGOTHER");

  cmdOK = Add<forms::ButtonPlus>("cmdOK");
  cmdOK->Move(5040, 5505, 1455, 495);
  cmdOK->Caption("LNGSAVE");
  cmdCancel = Add<forms::ButtonPlus>("cmdCancel");
  cmdCancel->Move(6600, 5505, 1455, 495);
  cmdCancel->Caption("LNGCANCEL");
  timDisplayFirstPage = Add<forms::Timer>("timDisplayFirstPage");
  timDisplayFirstPage->Enabled(false);

  // The handlers hold the form weakly, so a subscription doesn't keep a closed window alive. Each
  // locks the pointer for the length of its call, and an event that comes after the form is gone
  // does nothing.
  std::weak_ptr<frmSettings> weak = std::static_pointer_cast<frmSettings>(shared_from_this());
  // Wraps a member function as an event handler. ButtonPlus sends several events through one
  // channel, so all but the click are dropped here.
  auto click = [weak](void (frmSettings::*handler)()) {
    return [weak, handler](int event, std::vector<runtime::Variant>&) {
      if (event != forms::ButtonPlus::kClickEvent) return;
      if (auto self = weak.lock()) ((*self).*handler)();
    };
  };
  On(btnCalling->Event, click(&frmSettings::btnCalling_Click));
  On(btnEmail->Event, click(&frmSettings::btnEmail_Click));
  On(btnCalendar->Event, click(&frmSettings::btnCalendar_Click));
  On(btnContacts->Event, click(&frmSettings::btnContacts_Click));
  On(btnJournal->Event, click(&frmSettings::btnJournal_Click));
  On(btnOther->Event, click(&frmSettings::btnOther_Click));
  On(cmdOK->Event, click(&frmSettings::cmdOK_Click));
  On(cmdCancel->Event, click(&frmSettings::cmdCancel_Click));
  On(timDisplayFirstPage->Tick, [weak] {
    if (auto self = weak.lock()) self->timDisplayFirstPage_Timer();
  });
}

void frmSettings::Form_Load() { subSetCaptions(); }

// A page of a closed window has nothing left to save; holding it would keep its pictures
// alive past the window, up to the end of the process.
void frmSettings::Form_Unload(int& Cancel) {
  (void)Cancel;
  objPrevControl.reset();
}

// Errors while captions are set are ignored as one block: the first failure leaves the remaining
// captions at their phrase keys, and the window still goes on to start the first-page timer.
void frmSettings::subSetCaptions() {
  modGenericLanguages::subSetFormCharSet(*this);
  runtime::Ignore([this] {
    btnOther->Caption(modLangs::fncLNGOTHER());
    btnCalendar->Caption(modLangs::fncLNGCALENDAR());
    btnEmail->Caption(modLangs::fncLNGEMAIL());
    btnCalling->Caption(modLangs::fncLNGPHONE());
    btnJournal->Caption(modLangs::fncLNGJOURNALING());
    // The button is narrow, so the product word is cut: a phrase "Outlook contacts" becomes
    // "contacts", and a phrase without it stays as it is.
    btnContacts->Caption(runtime::Replace(modLangs::fncLNGCONTACTS(), "Outlook ", ""));
    cmdOK->Caption(modLangs::fncLNGSAVE());
    cmdCancel->Caption(modLangs::fncLNGCANCEL());
    Caption(std::string("Zindo for Outlook ") + modLangs::fncLNGSETTINGS());
  });
  runtime::Err().Clear();
  // The first page is opened from a timer tick, not from inside Form_Load, so the load is not held
  // up by building a page.
  timDisplayFirstPage->Interval(100);
  timDisplayFirstPage->Enabled(true);
}

void frmSettings::timDisplayFirstPage_Timer() {
  // Stopped before the click so that the tick happens once. A second one would flip the button's
  // tag again.
  timDisplayFirstPage->Enabled(false);
  btnCalling_Click();
}

void frmSettings::subUnload() { Unload(); }

void frmSettings::subSetButtonSelected(const std::shared_ptr<forms::ButtonPlus>& objButton, bool blnSelected) {
  objButton->Tag(blnSelected ? "True" : "False");
  objButton->ForeColor(blnSelected ? forms::vbWhite : forms::vbBlack);
  objButton->BackColor(blnSelected ? kSelectedBack : forms::vbWhite);
  // The button's own font, so the other buttons keep theirs.
  auto font = objButton->Font() ? objButton->Font()->Clone() : std::make_shared<forms::Font>("Tahoma", 8.25);
  font->Bold(blnSelected);
  objButton->Font(font);
}

// Looks in the control collection because objPrevControl can still point to a page that is no
// longer hosted.
bool frmSettings::fncControlExists() {
  for (const auto& ctl : Controls().Snapshot())
    if (ctl->Name() == kHostedPage) return true;
  return false;
}

// Swaps the hosted page: save, remove, release, then create. The local self keeps the form object
// alive throughout, even if the page's save closes the window.
void frmSettings::subSetCurrentControlTab(const std::string& strControlName) {
  auto self = std::static_pointer_cast<frmSettings>(shared_from_this());
  if (objPrevControl) {
    runtime::Ignore([&] {
      if (fncControlExists()) {
        modErroHandling::subLog("Saving the previous settings page");
        runtime::CallMethod(objPrevControl, "subSaveSettings");
        modErroHandling::subLog("Removing the previous settings page");
        Controls().Remove(kHostedPage);
      }
    });
    // Released in a step of its own, so an error while saving or removing the old page doesn't
    // leave the pointer on it.
    runtime::Ignore([&] { objPrevControl.reset(); });
    runtime::Err().Clear();
  }
  if (!Loaded()) return;  // the page's save ended the add-in and the window with it
  runtime::Trap("subSetCurrentControlTab", [&](runtime::Steps& Step) {
    Step(2);
    // The class name is the common prefix followed by the page name, so strControlName must match
    // a registered page class exactly.
    objPrevControl = Controls().Add(std::string(kPageProgIdPrefix) + strControlName, kHostedPage);
    Step(3);
    // The button column ends at 120 + 1995 = 2115, so a left edge of 2160 leaves a gap of 45.
    objPrevControl->Move(2160, 110);
    objPrevControl->Visible(true);
  });
  // The window's character-set pass ran before any page existed: a new page gets it here.
  if (objPrevControl && objPrevControl->Alive()) {
    // A page without the right character set is still usable, so a failure here is ignored. The
    // local pointer keeps the settings object alive during the call.
    runtime::Ignore([&] {
      std::shared_ptr<cSettings> settings = gcSettings;
      if (!settings) return;
      runtime::CallMethod(objPrevControl, "SetCharSet",
                          {runtime::Variant(modGenericLanguages::fncLanguageCharSet(settings->Language))});
    });
    runtime::Err().Clear();
  }
}

// The tag is flipped first. From "False" it becomes "True" and the page is loaded; from "True" it
// becomes "False" and the click ends there, with the page and the button colours left as they are.
void frmSettings::PageButtonClick(const std::shared_ptr<forms::ButtonPlus>& objButton, const std::string& strPage) {
  auto self = std::static_pointer_cast<frmSettings>(shared_from_this());
  objButton->Tag(runtime::CBool(runtime::Variant(objButton->Tag())) ? "False" : "True");
  if (objButton->Tag() != "True") return;
  subSetCurrentControlTab(strPage);
  // Saving the page that was left may have closed the window, and then the buttons must not be
  // touched.
  if (!Loaded()) return;
  // Buttons are compared by identity, so just the clicked one ends up selected. The others get the
  // tag "False" again, which lets their next click load a page.
  for (const auto& b : PageButtons()) subSetButtonSelected(b, b == objButton);
}

void frmSettings::btnCalling_Click() { PageButtonClick(btnCalling, "uscCalling"); }
void frmSettings::btnEmail_Click() { PageButtonClick(btnEmail, "uscEmail"); }
void frmSettings::btnCalendar_Click() { PageButtonClick(btnCalendar, "uscCalendaring"); }
void frmSettings::btnContacts_Click() { PageButtonClick(btnContacts, "uscContacts"); }
void frmSettings::btnJournal_Click() { PageButtonClick(btnJournal, "uscJournal"); }
void frmSettings::btnOther_Click() { PageButtonClick(btnOther, "uscOtherSettings"); }

// The order matters: the hosted page writes into the settings object first, and only then is that
// object stored. The local pointer keeps the object alive and serves to notice when gcSettings has
// been replaced.
void frmSettings::cmdOK_Click() {
  auto self = std::static_pointer_cast<frmSettings>(shared_from_this());
  runtime::Trap("frmSettings.cmdOK_Click", [&](runtime::Steps& Step) {
    Step(1);
    forms::Screen().MousePointer = forms::vbHourglass;
    Step(2);
    modErroHandling::subLog("Saving current page settings");
    std::shared_ptr<cSettings> settings = gcSettings;
    if (!settings) runtime::Raise(91);
    // Only a page of this window: one left on a closed window has nothing to save.
    if (objPrevControl && fncControlExists()) runtime::CallMethod(objPrevControl, "subSaveSettings");
    // If the page's save replaced the settings or closed the window, the old object must not be
    // stored.
    if (gcSettings != settings || !Loaded()) return;
    Step(3);
    modErroHandling::subLog("Saving common settings");
    settings->SaveSettings();
    if (gcSettings != settings) return;
    Step(4);
    modGenericLanguages::subReadPhrases();
    Step(5);
    // Only sets the flag; the toolbar is not rebuilt here.
    gblnRebuildToolbar = true;
    Step(6);
    forms::Screen().MousePointer = forms::vbDefault;
    Unload();
    objPrevControl.reset();
  });
  // The early returns and an error skip the reset inside the block, so the pointer is restored
  // here for every way out.
  forms::Screen().MousePointer = forms::vbDefault;
}

// Doesn't call the page's subSaveSettings, so changes on the page being shown are dropped.
void frmSettings::cmdCancel_Click() { Unload(); }

// Has to run before the window is opened, since the form and its pages are created by class name.
void RegisterSettingsForms() {
  forms::RegisterFormClass<frmSettings>("frmSettings");
  RegisterSettingsPages();
}

}  // namespace addin
