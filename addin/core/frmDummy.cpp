/*
 * Runs the add-in's background work from a timer on a hidden form. A tick may first change the
 * online status during a busy period, then takes one step in matching friends to contacts and,
 * once that is finished or switched off, one step in searching the directory for contacts without
 * a handle. The position of each walk is kept in the form between ticks. Loading the form resets
 * both walks and starts the timer; unloading stops it.
 */
#include "addin/core/frmDummy.h"

#include "addin/contacts/cOutlookFreeBusy.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/cOutlookFolder.h"
#include "addin/core/cSettings.h"
#include "addin/core/cZindoUser.h"
#include "addin/core/modErroHandling.h"
#include "common/modScriptingReplacements.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"

namespace addin {

using modErroHandling::subLog;
using runtime::Variant;

frmDummy::frmDummy() : forms::Form("frmDummy") {
  Visible(false);
  WindowState(forms::vbMinimized);
  BorderStyle(forms::vbBSNone);
  ShowInTaskbar(false);
  Font(std::make_shared<forms::Font>("Tahoma", 8.25));
}

void frmDummy::Design() {
  timCheckSelected = Add<forms::Timer>("timCheckSelected");
  // Stays off until Form_Load has reset the walks and set the interval.
  timCheckSelected->Enabled(false);
  On(timCheckSelected->Tick, [this] { timCheckSelected_Timer(); });
}

void frmDummy::Form_Load() {
  blnNameMatchDone = false;
  blnDirSearchDone = false;
  // Zero means before the first item: collections count from 1, and each walk adds one before it
  // reads.
  intNameMatchIndex = 0;
  intDirSearchIndex = 0;
  runtime::Trap("frmDummy.Form_Load", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Setting the timCheckSelected to handle currently seleced item");
    Step(2);
    timCheckSelected->Interval(kInterval);
    timCheckSelected->Enabled(true);
  });
}

void frmDummy::Form_Unload(int& Cancel) {
  (void)Cancel;
  runtime::Trap("frmDummy.Form_Unload", [&](runtime::Steps& Step) {
    Step(1);
    timCheckSelected->Enabled(false);
  });
}

void frmDummy::timCheckSelected_Timer() {
  // Keeps the form alive until the tick ends, even if a call made from here releases it.
  auto self = shared_from_this();
  cSettingsPtr settings = gcSettings;
  runtime::Trap("timCheckSelected_Timer", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Reacting to timer event");
    if (!settings) return;
    Step(2);
    if (settings->SetZindoStatus) subSetCurrentOnlineStatus();
    Step(3);
    // The status call may have led to the settings being replaced or dropped, so the global is
    // compared again. Both walks wait until the friends list is complete.
    if (gcSettings != settings || !settings->ZindoFriendsCached) return;
    if (settings->AutoAddZindoNames && !blnNameMatchDone) {
      subDoNextNameMatch();
      if (gcSettings != settings) return;
    }
    Step(4);
    runtime::CollectionPtr index = gcolContactsByEmail;
    // The directory search waits for the name matching when that is switched on. An empty index
    // does not end the walk; the next tick looks again.
    if (settings->SearchZindoDir && !blnDirSearchDone && (!settings->AutoAddZindoNames || blnNameMatchDone) &&
        index && index->Count() > 0) {
      // Moved on before the work, so an entry that raises is not tried again on the next tick.
      // With 3 entries, ticks use 1, 2 and 3, and the third sets the done flag.
      ++intDirSearchIndex;
      // An index rebuilt shorter while the walk ran ends the walk.
      if (intDirSearchIndex > index->Count()) {
        blnDirSearchDone = true;
        return;
      }
      Step(5);
      auto entry = index->Item(Variant(intDirSearchIndex)).As<cOutlookContact>();
      if (!entry) runtime::Raise(13);
      if (entry->Handle.empty()) {
        runtime::ObjectPtr be = settings->objZindoBE();
        runtime::CallMethod(be, "SearchForUser", {Variant(entry->EmailAddress)});
      }
      Step(6);
      if (intDirSearchIndex >= index->Count()) blnDirSearchDone = true;
    }
  });
}

// Has no Trap, so an error here ends the whole tick through the timer's Trap, before the walks get
// their step.
void frmDummy::subSetCurrentOnlineStatus() {
  cSettingsPtr settings = gcSettings;
  if (!settings) runtime::Raise(91);
  if (!settings->FreeBusyStatus) settings->FreeBusyStatus = std::make_shared<cOutlookFreeBusy>();
  std::shared_ptr<cOutlookFreeBusy> freeBusy = settings->FreeBusyStatus;
  if (freeBusy->CurrentStatus() != outlook::olBusy) return;
  runtime::ObjectPtr be = settings->objZindoBE();
  if (!runtime::CBool(runtime::GetProperty(be, "Connected"))) return;
  // Only a plain ONLINE is changed; a status that is already something else is left alone.
  if (settings->OnlineStatus != "ONLINE") return;
  const char* strStatus = nullptr;
  switch (settings->MeetingZindoStatus) {
    case 1: strStatus = "AWAY"; break;
    case 2: strStatus = "INVISIBLE"; break;
    case 3: strStatus = "NA"; break;
    case 4: strStatus = "DND"; break;
    // Any other value, such as the default 0, means no change.
    default: return;
  }
  runtime::CallMethod(be, "ChangeOnlineStatus", {Variant(strStatus)});
}

void frmDummy::subDoNextNameMatch() {
  cSettingsPtr settings = gcSettings;
  runtime::CollectionPtr byFullName = gcolContactsByFullName;
  runtime::Trap("subDoNextNameMatch", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Finding a match");
    if (!settings) runtime::Raise(91);
    cZindoFriendsPtr users = settings->Users;
    // A missing list or collection counts as zero friends.
    const long lngCount = users && users->colUsers ? users->colUsers->Count() : 0;
    // A complete list without friends leaves nothing to match.
    if (lngCount == 0) {
      blnNameMatchDone = true;
      return;
    }
    Step(2);
    ++intNameMatchIndex;
    // A list that became shorter than the walk's position ends the walk.
    if (intNameMatchIndex > lngCount) {
      blnNameMatchDone = true;
      return;
    }
    auto user = users->colUsers->Item(Variant(intNameMatchIndex)).As<cZindoUser>();
    if (!user) runtime::Raise(13);
    Step(3);
    // The index is searched by the same name ToOutlook gives a new contact. Without a match and
    // with AutoCreateContacts off, contact stays empty and the friend is passed over.
    const std::string strName = user->GetName(true);
    outlook::ItemPtr contact;
    if (modScriptingReplacements::fncExistsInCollection(byFullName, strName)) {
      auto entry = byFullName->Item(Variant(strName)).As<cOutlookContact>();
      if (!entry) runtime::Raise(13);
      contact = entry->GetContact();
    } else if (settings->AutoCreateContacts) {
      Step(4);
      contact = user->ToOutlook();
      if (contact) contact->SetText("Categories", "Zindo for Outlook");
    }
    Step(5);
    if (contact) {
      contact->SetText("RadioTelephoneNumber", user->Handle);
      // ToOutlook returns an unsaved item, so a new contact is stored only here; a matched one is
      // saved with its handle overwritten.
      contact->Save();
    }
    Step(6);
    // Ends the walk on the last friend, so the directory search can start within the same tick.
    if (intNameMatchIndex >= lngCount) blnNameMatchDone = true;
  });
}

void RegisterTimerForm() { forms::RegisterFormClass<frmDummy>("frmDummy"); }

}  // namespace addin
