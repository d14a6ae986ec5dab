/*
 * Answers whether the present minute is busy from a table with one entry per minute of today.
 * Calendar events merely set a flag; CurrentStatus decides by date, flag and age whether to
 * rebuild, and then looks up one entry. The rebuild gets its appointments from fncGetBookingInfo,
 * which joins three overlapping searches by the bookings' keys, and marks the minutes they cover.
 * The object shares the table and its dates between these steps, and a failed rebuild raises out
 * to the caller.
 */
#include "addin/contacts/cOutlookFreeBusy.h"

#include <string>

#include "addin/contacts/OutlookBooking.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/modErroHandling.h"
#include "common/modScriptingReplacements.h"
#include "runtime/Convert.h"
#include "runtime/Dates.h"
#include "runtime/Error.h"

namespace addin {

using runtime::Date;
using runtime::GetProperty;
using runtime::ObjectPtr;
using runtime::Variant;

namespace {
outlook::FolderPtr DefaultCalendar() {
  outlook::ApplicationPtr app = gouaOutlook;
  if (!app) runtime::Raise(91);
  return app->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderCalendar);
}

std::string DayText(Date d) { return runtime::Format(d, "yyyymmdd"); }
}  // namespace

cOutlookFreeBusy::cOutlookFreeBusy() {
  // The Items object is kept as a member because Outlook's item events arrive through it and end
  // when it is released.
  objAppointments_ = DefaultCalendar()->GetItems();
  // The events only mark the table stale; the rebuild waits for a later question.
  events_[0] = objAppointments_->OnItemAdd.Connect([this](const outlook::ItemPtr&) { blnItemsChanged_ = true; });
  events_[1] = objAppointments_->OnItemChange.Connect([this](const outlook::ItemPtr&) { blnItemsChanged_ = true; });
  events_[2] = objAppointments_->OnItemRemove.Connect([this] { blnItemsChanged_ = true; });
}

cOutlookFreeBusy::~cOutlookFreeBusy() {
  // The handlers hold a bare this pointer, so they are disconnected before the members they write
  // to go away.
  for (auto& c : events_) c.reset();
  objAppointments_.reset();
}

std::int32_t cOutlookFreeBusy::CurrentStatus() {
  auto self = shared_from_this();
  const Date today = fncDateOnly(runtime::Now());
  // Also builds the first table, since the table date is then still unset. The date is stored
  // after the rebuild: if that raises, the next call tries again.
  if (today != dteTableDate_) {
    subRefreshTable();
    dteTableDate_ = today;
  }
  // Limits rebuilds while changes stream in. A change 3 seconds after a rebuild sets the flag but
  // the old table still answers; the first call more than 5 seconds after that rebuild reads the
  // calendar again.
  if (blnItemsChanged_ && fncSecondsSince(dteLastRefresh_) > 5) {
    subRefreshTable();
    blnItemsChanged_ = false;
  }
  return intMinuteStatus_[static_cast<std::size_t>(fncMinuteOfDay(runtime::Now()))];
}

void cOutlookFreeBusy::subRefreshTable() {
  const Date today = fncDateOnly(runtime::Now());
  // Cleared before the calendar is read, so after a failure the table shows nothing busy until a
  // later rebuild succeeds.
  intMinuteStatus_.fill(0);
  runtime::CollectionPtr bookings = fncGetBookingInfo(DefaultCalendar(), today, today);
  if (!bookings) runtime::Raise(91);
  for (const Variant& v : bookings->Snapshot()) {
    auto booking = v.As<OutlookBooking>();
    // All-day entries and statuses other than olBusy, such as tentative, do not mark minutes.
    if (!booking || booking->AllDay || booking->FreeBusyStatus != outlook::olBusy) continue;
    // The searches' bounds reach a minute into yesterday and to midnight of tomorrow: an
    // appointment that lies wholly outside today marks nothing.
    if (fncDateOnly(booking->EndDate) < today || fncDateOnly(booking->StartDate) > today) continue;
    // Cuts the appointment to today, both ends included. 09:00 to 09:30 marks 540 to 570;
    // yesterday 22:00 to 00:30 marks 0 to 30; 23:00 to 01:00 tomorrow marks 1380 to 1440.
    const int first = booking->StartDate >= today ? fncMinuteOfDay(booking->StartDate) : 0;
    const int last = fncDateOnly(booking->EndDate) > today ? kMinutes - 1 : fncMinuteOfDay(booking->EndDate);
    for (int m = first; m <= last; ++m) intMinuteStatus_[static_cast<std::size_t>(m)] = outlook::olBusy;
  }
  dteLastRefresh_ = runtime::Now();
}

runtime::CollectionPtr cOutlookFreeBusy::fncGetBookingInfo(const outlook::FolderPtr& oufFolder, Date dteStart,
                                                           Date dteEnd) {
  auto self = shared_from_this();
  runtime::CollectionPtr colBookings;
  const bool ok = runtime::Trap("fncGetBookingInfo", [&](runtime::Steps& Step) {
    Step(1);
    // Made before the checks so that an empty folder yields an empty collection, while nullptr is
    // kept for a failure.
    colBookings = runtime::NewCollection();
    if (!oufFolder) runtime::Raise(91);
    modErroHandling::subLog("Reading information in the folder " + oufFolder->Name() + " between the dates " +
                            runtime::CStr(Variant(dteStart)) + " and " + runtime::CStr(Variant(dteEnd)));
    Step(2);
    outlook::ItemsPtr items = oufFolder->GetItems();
    if (items->Count() == 0) return;
    Step(3);
    const std::string strStart = DayText(dteStart);
    const std::string strEnd = DayText(dteEnd);
    const std::string q = "\"";
    const std::string d1 = runtime::ShortDate(dteStart - 1);
    const std::string d2 = runtime::ShortDate(dteEnd + 1);
    // For 5 March alone the bounds are 4 March 23:59 and 6 March 00:00. The first filter finds
    // what starts between them, the second what spans them both, the third what ends between them;
    // together they cover the ways to overlap the day.
    const std::string filters[3] = {
        "[Start] >=" + q + "#" + d1 + " 23:59#" + q + " and [Start]<= " + q + "#" + d2 + " 00:00#" + q,
        "([Start] <" + q + "#" + d1 + " 23:59#" + q + " and [End] >= " + q + "#" + d2 + " 00:00#" + q + ")",
        "[End] >" + q + "#" + d1 + " 23:59#" + q + " and [End] <= " + q + "#" + d2 + " 00:00#" + q,
    };
    for (int pass = 1; pass <= 3; ++pass) {
      Step(3 + pass);
      if (pass > 1) items = oufFolder->GetItems();
      // Outlook expands recurring appointments correctly only if the items are sorted by start
      // before recurrences are included, so these two calls keep this order.
      items->Sort("[Start]");
      items->SetIncludeRecurrences(true);
      for (outlook::ItemPtr found = items->Find(filters[pass - 1]); found; found = items->FindNext()) {
        ObjectPtr item = found;
        // A meeting request is swapped for its appointment; false asks Outlook not to add that to
        // the calendar.
        if (found->MessageClass() == "IPM.Schedule.Meeting.Request") item = found->GetAssociatedAppointment(false);
        if (pass == 1) {
          // The first filter also lets in 23:59 of the day before and midnight of the day after.
          // Written as yyyymmdd, days compare as text in date order, so these are dropped here.
          const std::string strDay = DayText(runtime::CDate(GetProperty(item, "Start")));
          if (strDay < strStart || strDay > strEnd) continue;
        }
        // Free appointments count only when they last all day.
        if (!runtime::CBool(GetProperty(item, "AllDayEvent")) &&
            runtime::CLng(GetProperty(item, "BusyStatus")) == outlook::olFree)
          continue;
        auto booking = std::make_shared<OutlookBooking>();
        booking->subGetAppData(item);
        const std::string key = booking->UniqueKey();
        // An appointment that starts and ends within the range matches the first and third
        // filters; the key lets its first reading stand.
        if (!modScriptingReplacements::fncExistsInCollection(colBookings, key)) colBookings->Add(Variant(booking), key);
      }
    }
  });
  return ok ? colBookings : nullptr;
}

// 14:05 gives 845. The result runs from 0 to 1439, which is inside the table.
std::int16_t cOutlookFreeBusy::fncMinuteOfDay(Date dteTime) {
  return static_cast<std::int16_t>(runtime::Hour(dteTime) * 60 + runtime::Minute(dteTime));
}

Date cOutlookFreeBusy::fncDateOnly(Date dteDate) {
  return runtime::DateSerial(runtime::Year(dteDate), runtime::Month(dteDate), runtime::Day(dteDate));
}

std::int64_t cOutlookFreeBusy::fncSecondsSince(Date dteTime) {
  // A date never set falls in this range and is reported as 10000 seconds old, well past the 5
  // seconds CurrentStatus waits for.
  if (runtime::Year(dteTime) <= 1950) return 10000;
  return runtime::SecondsBetween(dteTime, runtime::Now());
}

}  // namespace addin
