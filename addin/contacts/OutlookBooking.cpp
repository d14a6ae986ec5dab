/*
 * Copies an appointment into plain fields, reading its members by name, and joins four of those
 * fields into a comparison key. The reads are guarded one by one, so a member that fails does not
 * stop the others. The multi-day mark and the key are computed from the copied fields and
 * therefore depend on the reads having run first.
 */
#include "addin/contacts/OutlookBooking.h"

#include "addin/core/modErroHandling.h"
#include "runtime/Convert.h"
#include "runtime/Dates.h"
#include "runtime/Error.h"

namespace addin {

using runtime::GetProperty;
using runtime::Variant;

void OutlookBooking::subGetAppData(const runtime::ObjectPtr& ouiCurrItem) {
  auto self = shared_from_this();
  // The subject serves as a probe: if it cannot be read, the failure is reported and the fields
  // stay as they were.
  const bool logged = runtime::Trap("subGetAppData", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Reading values from appointment " +
                            runtime::CStr(GetProperty(ouiCurrItem, "Subject")));
  });
  if (!logged) return;

  auto read = [](auto&& f) { runtime::Ignore(f); };
  read([&] {
    if (!runtime::CBool(GetProperty(ouiCurrItem, "IsRecurring"))) return;
    // Set before the pattern is fetched, so it holds even when the pattern cannot be read.
    IsReccurring = true;
    // An occurrence's parent is its series, which holds the pattern.
    runtime::ObjectPtr holder;
    runtime::Ignore([&] { holder = GetProperty(ouiCurrItem, "Parent").Obj(); });
    if (!holder) holder = ouiCurrItem;
    runtime::ObjectPtr pattern = runtime::CallMethod(holder, "GetRecurrencePattern").Obj();
    read([&] { RecurrenceEnd = runtime::CDate(GetProperty(pattern, "EndTime")); });
    read([&] { RecurrenceStart = runtime::CDate(GetProperty(pattern, "StartTime")); });
  });
  read([&] { StartDate = runtime::CDate(GetProperty(ouiCurrItem, "Start")); });
  read([&] { EndDate = runtime::CDate(GetProperty(ouiCurrItem, "End")); });
  read([&] { Subject = runtime::CStr(GetProperty(ouiCurrItem, "Subject")); });
  read([&] { Categories = GetProperty(ouiCurrItem, "Categories"); });
  read([&] { Location = runtime::CStr(GetProperty(ouiCurrItem, "Location")); });
  read([&] { AllDay = runtime::CBool(GetProperty(ouiCurrItem, "AllDayEvent")); });
  read([&] { FreeBusyStatus = runtime::CLng(GetProperty(ouiCurrItem, "BusyStatus")); });
  read([&] { EntryID = runtime::CStr(GetProperty(ouiCurrItem, "EntryID")); });
  read([&] {
    runtime::ObjectPtr folder = GetProperty(ouiCurrItem, "Parent").Obj();
    StoreID = runtime::CStr(GetProperty(folder, "StoreID"));
  });
  // Outlook counts minutes: 90 becomes 1.5 hours.
  read([&] { Duration = Variant(runtime::CDbl(GetProperty(ouiCurrItem, "Duration")) / 60.0); });
  read([&] {
    const runtime::Date created = runtime::CDate(GetProperty(ouiCurrItem, "CreationTime"));
    // Outlook shows an unset date as 1 January 4501; such a value leaves CreationDate alone.
    if (runtime::Year(created) < 4000) CreationDate = created;
  });
  // Has to follow the date reads. It compares calendar days, not length: 23:30 to 00:30 is
  // multi-day, 08:00 to 20:00 is not.
  read([&] {
    IsMultiDay = runtime::Day(StartDate) != runtime::Day(EndDate) ||
                 runtime::Month(StartDate) != runtime::Month(EndDate) ||
                 runtime::Year(StartDate) != runtime::Year(EndDate);
  });
  runtime::Err().Clear();
}

// Bookings with the same start, end, subject and creation date share a key; occurrences of one
// series differ by their start.
std::string OutlookBooking::UniqueKey() const {
  return runtime::CStr(Variant(StartDate)) + runtime::CStr(Variant(EndDate)) + Subject +
         runtime::CStr(Variant(CreationDate));
}

}  // namespace addin
