/*
 * Fills the toolbar with one submenu per attendee of the current meeting and shows how many of
 * them are online. The attendee pass counts the submenus in gintAttendeeCount, while the shared
 * contact rows collect Zindo names in gcolFoundUsers. Both are reset before that pass and read
 * after it, for the group chat row and for the caption and button image, so the status has to be
 * set last.
 */
#include "addin/contacts/modAnalyzeMeeting.h"

#include <string>

#include "addin/contacts/modAnalyzeCommon.h"
#include "addin/contacts/modRedemption.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/cSettings.h"
#include "addin/core/cZindoUser.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modLangs.h"
#include "addin/core/modObjects.h"
#include "addin/windows/cToolBarItem.h"
#include "addin/windows/modCustomToolbarButtons.h"
#include "redemption/Redemption.h"
#include "runtime/Classes.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace addin::modAnalyzeMeeting {

namespace L = modLangs;
using modErroHandling::subLog;
using modObjects::Must;
using modObjects::TextOf;
using runtime::CallMethod;
using runtime::GetProperty;
using runtime::ObjectPtr;
using runtime::Variant;

std::int16_t gintAttendeeCount = 0;

namespace {

// A found user's status: its own code once set, else the cached friend's.
std::int32_t OnlineCodeOf(const cZindoUser& user, const cSettingsPtr& settings) {
  // -1 stands for an unknown status. Users collected by subAddFoundZindoUser are given only a
  // name, so their status normally comes from the friend list, and a name missing there stays
  // unknown.
  if (user.OnlineCode != -1) return user.OnlineCode;
  if (!settings || !settings->Users || !settings->Users->colUsers) return -1;
  const runtime::CollectionPtr& friends = settings->Users->colUsers;
  if (!friends->Exists(user.Handle)) return -1;
  cZindoUserPtr buddy = (*friends)[user.Handle].As<cZindoUser>();
  return buddy ? buddy->OnlineCode : -1;
}

}  // namespace

void subAnalyzeMeeting() {
  cToolBarItemPtr toolbar = gcToolBarItem;
  if (!toolbar) return;
  subLog("Analyzing the current meeting");
  runtime::Trap("subAnalyzeMeeting", [&](runtime::Steps& Step) {
    Step(1);
    ObjectPtr objSafe = runtime::CreateObject(kSafeAppointmentItem);
    runtime::PutProperty(objSafe, "Item", Variant(toolbar->mvarouiCurrItem));
    ObjectPtr objRecipients = GetProperty(objSafe, "Recipients").Obj();
    Step(2);
    gcolFoundUsers = runtime::NewCollection();
    // Reset here as well as in subAddAttendees, because that call is skipped for a meeting with
    // fewer than two recipients; the old count would otherwise reach the caption.
    gintAttendeeCount = 0;
    Step(3);
    if (objRecipients && runtime::CLng(GetProperty(objRecipients, "Count")) > 1) subAddAttendees(objRecipients, objSafe);
    Step(4);
    const std::string strJoined = modAnalyzeCommon::fncJoinFoundUsers();
    // Also ends the menus' copies of the last attendee's submenu.
    toolbar->subClearSubMenus();
    Step(5);
    // One collected name is enough for the chat and conference rows here, unlike the mail
    // analysis, which asks for two.
    if (!strJoined.empty()) {
      // subAddPhoneNumber takes the value by reference and trims it in place, so it needs a
      // variable of its own.
      std::string strValue = strJoined;
      toolbar->subAddPhoneNumber(L::fncLNGSENDMESSAGE(), strValue, "ZINDOSTARTCHAT.BMP", "", "");
      std::string strNone;
      toolbar->subAddPhoneNumber(L::fncLNGSTARTCONFERENCECALL() + "...", strNone, "CONFERENCE.BMP", "", "");
    }
    Step(6);
    subSetMeetingStatus();
  });
}

// Opens a submenu for each attendee except the organizer, the user and those who declined, and
// lets subAddRecipientInfo fill it. The toolbar's own objZindoUser is set aside during the loop
// and put back at the end.
void subAddAttendees(const ObjectPtr& objRecipients, const ObjectPtr& objSafeAppointment) {
  cToolBarItemPtr toolbar = gcToolBarItem;
  runtime::Trap("subAddAttendees", [&](runtime::Steps& Step) {
    Step(1);
    gintAttendeeCount = 0;
    Must(toolbar);
    const long lngCount = runtime::CLng(GetProperty(Must(objRecipients), "Count"));
    // The toolbar's Zindo rows note each attendee's name in objZindoUser: each attendee gets
    // a blank one, so no row takes (or is dropped for) an earlier attendee's name.
    cZindoUserPtr objKeptUser = toolbar->objZindoUser;
    for (long i = 1; i <= lngCount; ++i) {
      Step(2);
      ObjectPtr objRecipient = CallMethod(objRecipients, "Item", {Variant(static_cast<std::int32_t>(i))}).Obj();
      ObjectPtr objEntry = GetProperty(Must(objRecipient), "AddressEntry").Obj();
      if (fncIsOrganizer(objSafeAppointment, objEntry)) continue;
      const Variant varTrack =
          CallMethod(objRecipient, "Fields", {Variant(static_cast<std::int32_t>(redemption::PR_RECIPIENT_TRACKSTATUS))});
      // A recipient without a track status has not declined and is kept; only the declined value
      // leaves one out.
      if (!varTrack.IsEmpty() && !varTrack.IsNull() && runtime::CLng(varTrack) == kTrackDeclined) continue;
      Step(3);
      // Must come before the rows, which fall into this submenu; the status request below may also
      // rewrite its caption.
      toolbar->subAddSubMenu(TextOf(objRecipient, "Name"));
      Step(4);
      toolbar->objZindoUser = std::make_shared<cZindoUser>();
      modAnalyzeCommon::subAddRecipientInfo(objEntry, false, true);
      Step(5);
      // Counted only for attendees given a submenu, so those skipped above do not lower the share
      // shown as online.
      ++gintAttendeeCount;
    }
    toolbar->objZindoUser = objKeptUser;
  });
}

void subSetMeetingStatus() {
  cToolBarItemPtr toolbar = gcToolBarItem;
  cSettingsPtr settings = gcSettings;
  runtime::Trap("subSetMeetingStatus", [&](runtime::Steps& Step) {
    Step(1);
    Must(toolbar);
    long lngOnline = 0;
    if (runtime::CollectionPtr found = gcolFoundUsers) {
      for (const Variant& v : found->Snapshot()) {
        const std::int32_t code = OnlineCodeOf(*Must(v.As<cZindoUser>()), settings);
        // Codes 0 and 7 and the unknown -1 do not count as online; every other code does.
        if (code != 0 && code != 7 && code != -1) ++lngOnline;
      }
    }
    Step(2);
    // Without attendees the plain caption returns and the button image is left alone.
    if (gintAttendeeCount <= 0) {
      toolbar->subSetDropdownCaption(kToolbarCaption);
      return;
    }
    Step(3);
    // With 2 of 5 attendees online the caption starts with "2(5) ", followed by the phrase.
    toolbar->subSetDropdownCaption(std::to_string(lngOnline) + "(" + std::to_string(gintAttendeeCount) + ") " +
                                   L::fncLNGATTENDEESONLINE());
    Step(4);
    // 5 of 5 online picks the first image, 2 of 5 the second and 0 of 5 the third. The count is
    // above zero here, so nobody online cannot pass for everybody.
    const char* strFace = lngOnline == gintAttendeeCount ? "MEETINGALLONLINE.BMP"
                          : lngOnline != 0               ? "MEETINGSOMEONLINE.BMP"
                                                         : "MEETINGNONEONLINE.BMP";
    // A button image that cannot be loaded is ignored, and the caption set above stays.
    runtime::Ignore([&] { modCustomToolbarButtons::subLoadButtonImage(toolbar->cmdDefaultAction(), strFace, true); });
    runtime::Err().Clear();
  });
}

bool fncIsOrganizer(const ObjectPtr& objSafeAppointment, const ObjectPtr& objEntry) {
  bool blnOrganizer = false;
  runtime::Trap("fncIsOrganizer", [&](runtime::Steps& Step) {
    Step(1);
    // An attendee without an address entry is not taken for the organizer, so it still gets a
    // submenu, without rows, and is counted.
    if (!objEntry) return;
    const std::string strName = TextOf(objEntry, "Name");
    const std::string strAddress = TextOf(objEntry, "Address");
    Step(2);
    // An organizer or own address that is unknown matches nobody.
    const std::string strOrganizer = TextOf(Must(objSafeAppointment), "Organizer");
    // The organizer is matched by display name; the user is matched by address below.
    if (!strOrganizer.empty() && strOrganizer == strName) {
      blnOrganizer = true;
      return;
    }
    Step(3);
    const std::string strOwn = modRedemption::fncGetCurrentUserEmail();
    blnOrganizer = !strOwn.empty() && strAddress == strOwn;
  });
  return blnOrganizer;
}

}  // namespace addin::modAnalyzeMeeting
