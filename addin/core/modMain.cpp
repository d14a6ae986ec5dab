/*
 * Starts the add-in in a fixed order, takes it down again, and decides which folders and message
 * classes get the toolbar. subStartAddin creates the shared objects, connects to Outlook, loads
 * the settings, hands the explorers and inspectors to the tracker and finally loads the timer
 * form. Its steps swallow their errors, so between them it tests the globals that the next step
 * needs and stops when they are empty.
 */
#include "addin/core/modMain.h"

#include "addin/contacts/modRedemption.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/Testing.h"
#include "addin/core/cSettings.h"
#include "addin/core/frmDummy.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modGenericLanguages.h"
#include "addin/core/modOutlookCode.h"
#include "addin/windows/cCalendarReactions.h"
#include "addin/windows/cToolBarItem.h"
#include "addin/windows/modOutlookTools.h"
#include "forms/Forms.h"
#include "runtime/App.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace addin::modMain {

using modErroHandling::subLog;

namespace {
std::string gstrOutboxEntryID;  // looked up once per process

}  // namespace

void ResetForTests() { gstrOutboxEntryID.clear(); }

void subInstallHooks() {
  modErroHandling::subInstallReporter();
  // The lambda reads gcSettings at each call, so the hook can be installed before the settings
  // object exists.
  SetPhraseHolderSource([]() -> PhraseHolderPtr { return gcSettings; });
}

void subStartAddin() {
  // A step that shuts the add-in down releases the tracker; the start-up ends there.
  auto shutDown = [] { return !gcCalendarReactions; };
  const bool ok = runtime::Ignore([] {
    if (runtime::App::PrevInstance()) subShutDown();
    gcToolBarItem = std::make_shared<cToolBarItem>();
    gcCalendarReactions = std::make_shared<cCalendarReactions>();
  });
  runtime::Err().Clear();
  if (!ok) return;
  // This reference keeps the tracker alive while the steps below use it, even if one of them
  // empties the global.
  std::shared_ptr<cCalendarReactions> tracker = gcCalendarReactions;

  // fncStartOutlook shuts the add-in down itself when it finds no usable Outlook, hence the test
  // that follows.
  runtime::Ignore([] { modOutlookCode::fncStartOutlook(outlook::olFolderContacts); });
  if (shutDown()) return;
  outlook::ApplicationPtr app = gouaOutlook;
  if (!app) return;
  runtime::Ignore([&] { goufContacts = app->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts); });
  runtime::Ignore([] {
    if (gcSettings) return;
    auto settings = std::make_shared<cSettings>();
    // Published before GetSettings runs, so code reached from there already finds the object. If
    // GetSettings raises, the object stays in place and the start-up goes on with it.
    gcSettings = settings;
    settings->GetSettings();
  });
  runtime::Err().Clear();
  if (shutDown() || !gcSettings) return;
  runtime::Ignore([] {
    outlook::FolderPtr contacts = goufContacts;
    if (!contacts) runtime::Raise(91);
    gstrContactsStoreID = contacts->StoreID();
  });
  runtime::Ignore([&] {
    tracker->ouaMyOutlook(app);
    subLog("Setting a reference to the explorers collection " + tracker->TypeName());
    tracker->ouesMyExplorers(app->GetExplorers());
    tracker->ouisMyInspectors(app->GetInspectors());
  });
  runtime::Ignore([&] {
    // Walks a copy of the list, so windows opened or closed while AddExplorer runs cannot disturb
    // the loop.
    for (const auto& explorer : std::vector<outlook::ExplorerPtr>(app->GetExplorers()->All())) {
      tracker->AddExplorer(explorer);
      if (shutDown()) return;
    }
  });
  if (shutDown()) return;
  runtime::Ignore([&] {
    auto explorer = app->ActiveExplorer();
    if (!explorer || !CheckFolder(explorer->CurrentFolder())) return;
    if (cToolBarItemPtr toolbar = gcToolBarItem) toolbar->ofbCurrCommandBar(modOutlookTools::fncGetToolbar(explorer));
  });
  if (shutDown()) return;
  // The timer form comes last, so that its background work does not begin before Outlook, the
  // settings and the tracker are set up.
  runtime::Ignore([] {
    forms::Default<frmDummy>()->Load();
  });
  runtime::Err().Clear();
}

// The order matters: the timer form goes first so that no background step runs against released
// objects, and the Outlook references go last because the clean-up before them may still need
// them.
void subShutDown() {
  subUnloadForm("frmDummy");
  subRemoveAll();
  modRedemption::subCleanupRedemption();
  modOutlookCode::subReleaseOutlook();
}

bool CheckFolder(const outlook::FolderPtr& oufFolder) {
  // Stays false without a folder and for item types that have no case below.
  bool result = false;
  runtime::Trap("cExplorerEvents.CheckFolder", [&](runtime::Steps& Step) {
    Step(1);
    if (!oufFolder) return;
    Step(2);
    switch (oufFolder->DefaultItemType()) {
      case outlook::olContactItem: result = true; break;
      case outlook::olMailItem:
      case outlook::olPostItem: {
        auto settings = gcSettings;
        if (!settings) runtime::Raise(91);
        if (!settings->ShowEmailToolbar) break;
        // Looked up when first needed and then kept. With the e-mail toolbar switched on, the
        // outbox is the one mail or post folder that is refused.
        if (gstrOutboxEntryID.empty()) {
          outlook::ApplicationPtr app = gouaOutlook;
          if (!app) runtime::Raise(91);
          gstrOutboxEntryID = app->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderOutbox)->EntryID();
        }
        result = oufFolder->EntryID() != gstrOutboxEntryID;
        break;
      }
      case outlook::olAppointmentItem: {
        auto settings = gcSettings;
        if (!settings) runtime::Raise(91);
        result = settings->ShowCalendar;
        break;
      }
      default: break;
    }
  });
  return result;
}

bool fncCheckMessageClass(const std::string& strMessageClass) {
  subLog("Checking the messageclass " + strMessageClass);
  // Eight characters in upper case are enough to tell the classes apart: "IPM.Contact" becomes
  // "IPM.CONT" and "IPM.Appointment" becomes "IPM.APPO". Derived classes such as "IPM.Note.Custom"
  // count as their base class.
  const std::string head = runtime::UCase(runtime::Left(strMessageClass, 8));
  bool result = false;
  if (head == "IPM.CONT") {
    result = true;
  } else if (head == "IPM.NOTE" || head == "IPM.APPO") {
    auto settings = gcSettings;
    if (!settings) runtime::Raise(91);
    result = head == "IPM.NOTE" ? settings->ShowEmailToolbar : settings->ShowCalendar;
  }
  subLog(std::string("Found this folder to be ") + (result ? "True" : "False"));
  return result;
}

void subUnloadForm(const std::string& strName) {
  for (const auto& form : forms::LoadedForms())
    if (runtime::StrComp(form->Name(), strName, runtime::vbTextCompare) == 0) form->Unload();
}

void subUnloadForms() {
  // frmDummy is not in this list; subShutDown unloads it separately.
  for (const char* name : {"frmAbout", "frmMatchUsers", "frmNewZindoContact", "frmSettings"})
    subUnloadForm(name);
}

std::int16_t fncBoolToCheck(bool blnValue) { return blnValue ? 1 : 0; }

}  // namespace addin::modMain
