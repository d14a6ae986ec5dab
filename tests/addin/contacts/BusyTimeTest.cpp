// The busy-time table of today's minutes, built from the default calendar.
#include <utility>
#include <vector>

#include "AddinFixture.h"
#include "addin/contacts/OutlookBooking.h"
#include "addin/contacts/cOutlookFreeBusy.h"
#include "runtime/Dates.h"

namespace addintest {
namespace {

using runtime::Date;
using Ranges = std::vector<std::pair<int, int>>;

class BusyTimeTest : public AddinTest {
 protected:
  void SetUp() override {
    AddinTest::SetUp();
    // The day starts at its first minute, so every time of it lies ahead.
    loop::Current().UseVirtualClock(kStartWall - 12 * 3600 * 1000LL);
    calendar = profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderCalendar);
    // Read after the virtual clock is set, so it is the virtual day and not the real one.
    today = runtime::Today();
  }
  void TearDown() override {
    calendar.reset();
    AddinTest::TearDown();
  }

  // A time of today (day 0), yesterday (-1) or tomorrow (1).
  Date At(int day, int hour, int minute = 0, int second = 0) const {
    // A Date counts in days, so the time becomes a fraction: 9:30 is 34200 / 86400, about 0.396 of
    // a day.
    return Date{today.value + day + (hour * 3600 + minute * 60 + second) / 86400.0};
  }
  // With save false the caller gets the item unsaved and can add a recurrence pattern before the
  // first save.
  outlook::ItemPtr Appt(const std::string& subject, Date start, Date end, int busy = outlook::olBusy,
                        bool allDay = false, bool save = true) {
    auto a = calendar->GetItems()->Add();
    a->SetSubject(subject);
    a->Set("Start", Variant(start));
    a->Set("End", Variant(end));
    a->Set("BusyStatus", Variant(std::int32_t(busy)));
    a->Set("AllDayEvent", Variant(allDay));
    if (save) a->Save();
    return a;
  }
  // Advances the virtual clock by the distance from now, in milliseconds. The tests call it with
  // rising times only.
  void MoveTo(Date when) {
    loop::Current().Advance(runtime::SecondsBetween(runtime::Now(), when) * 1000);
  }
  // Joins neighbouring marked minutes into pairs of first and last minute, both included: 9:00 to
  // 10:00 comes out as {540, 600}. Every marked minute is also expected to hold 2, the busy
  // status.
  static Ranges BusyRanges(const addin::cOutlookFreeBusy& table) {
    Ranges out;
    const auto& minutes = table.intMinuteStatus();
    for (int m = 0; m < addin::cOutlookFreeBusy::kMinutes; ++m) {
      if (minutes[m] == 0) continue;
      EXPECT_EQ(minutes[m], 2) << m;
      if (!out.empty() && out.back().second == m - 1) out.back().second = m;
      else out.emplace_back(m, m);
    }
    return out;
  }
  std::vector<std::string> BookedSubjects(addin::cOutlookFreeBusy& table) {
    std::vector<std::string> out;
    auto bookings = table.fncGetBookingInfo(calendar, today, today);
    EXPECT_TRUE(bookings);
    // A missing collection has already failed the test above; returning here avoids reading
    // through it.
    if (!bookings) return out;
    for (const auto& v : bookings->Snapshot()) out.push_back(v.As<addin::OutlookBooking>()->Subject);
    return out;
  }

  outlook::FolderPtr calendar;
  Date today;
};

// Mixes entries that must mark minutes with entries that must not. Night shift and Late cross
// midnight and are cut to today, giving 0 to 510 and 1320 to 1440. The all-day, tentative,
// out-of-office and free entries leave no range, although they touch today.
TEST_F(BusyTimeTest, OnlyBusyTimedAppointmentsOfTodayMarkTheirMinutes) {
  Appt("Meeting", At(0, 9), At(0, 10));
  Appt("Night shift", At(-1, 22), At(0, 8, 30));
  Appt("Late", At(0, 22), At(1, 2));
  Appt("Whole week", At(-3, 0), At(3, 0), outlook::olBusy, true);
  Appt("Tentative", At(0, 11), At(0, 11, 30), outlook::olTentative);
  Appt("Away", At(0, 12), At(0, 12, 30), outlook::olOutOfOffice);
  Appt("Lunch", At(0, 12, 30), At(0, 13), outlook::olFree);
  Appt("Yesterday", At(-1, 15), At(-1, 16));
  Appt("Tomorrow", At(1, 15), At(1, 16));
  // The searches reach a minute into yesterday and to midnight of tomorrow; neither of
  // these lies in today.
  Appt("Ends just before midnight", At(-1, 23, 0), At(-1, 23, 59, 30));
  Appt("Reminder at midnight", At(1, 0), At(1, 0));
  auto standup = Appt("Standup", At(-7, 14), At(-7, 14, 15), outlook::olBusy, false, false);
  standup->GetRecurrencePattern();  // daily
  standup->Save();
  // Six days back plus a week is tomorrow, so the weekly series leaves 1020 to 1080 unmarked
  // today. A daily pattern would have marked it.
  auto weekly = Appt("Weekly", At(-6, 17), At(-6, 18), outlook::olBusy, false, false);
  runtime::PutProperty(weekly->GetRecurrencePattern(), "RecurrenceType", Variant(std::int32_t(1)));
  weekly->Save();
  // A meeting request in the calendar counts as well: 16:00 to 16:30 gives the range 960 to 990,
  // though the test sets no BusyStatus on it.
  auto request = calendar->GetItems()->AddOfClass("IPM.Schedule.Meeting.Request");
  request->Data().props["Subject"] = Variant("Review");
  request->Data().props["Start"] = Variant(At(0, 16));
  request->Data().props["End"] = Variant(At(0, 16, 30));
  request->Save();

  auto table = std::make_shared<addin::cOutlookFreeBusy>();
  MoveTo(At(0, 9, 30));
  EXPECT_EQ(table->CurrentStatus(), 2);
  EXPECT_EQ(BusyRanges(*table), (Ranges{{0, 510}, {540, 600}, {840, 855}, {960, 990}, {1320, 1440}}));
  MoveTo(At(0, 10, 1));
  EXPECT_EQ(table->CurrentStatus(), 0);  // 10:00 itself still counts, 10:01 is free
}

// The expected list shows the order too: bookings come in the order the searches find them, so All
// week stands last although it starts first.
TEST_F(BusyTimeTest, AnAppointmentCountsOnceWhateverFindsIt) {
  Appt("Meeting", At(0, 9), At(0, 10));   // found by the first and the third search
  Appt("Twin", At(0, 11), At(0, 12));
  // The virtual clock stands still between the two calls, which is what makes the creation times
  // equal.
  Appt("Twin", At(0, 11), At(0, 12));     // same start, end, subject and creation time
  Appt("All week", At(-2, 9), At(2, 9));  // found by the second search only
  Appt("Free", At(0, 13), At(0, 14), outlook::olFree);
  // The free day is expected among the bookings while the free hour above is not: free time is
  // left out only for timed appointments.
  Appt("Free day", At(0, 0), At(1, 0), outlook::olFree, true);
  auto table = std::make_shared<addin::cOutlookFreeBusy>();
  EXPECT_EQ(BookedSubjects(*table), (std::vector<std::string>{"Free day", "Meeting", "Twin", "All week"}));
}

// Uses one daily series and one appointment over several days, so that the recurring and the
// multi-day flags are each seen both true and false.
TEST_F(BusyTimeTest, ABookingCarriesTheAppointmentsFields) {
  auto series = Appt("Standup", At(-7, 14), At(-7, 14, 45), outlook::olBusy, false, false);
  series->GetRecurrencePattern();
  series->Set("Location", Variant("Room 1"));
  series->Set("Categories", Variant("Team"));
  series->Set("Duration", Variant(std::int32_t(45)));
  series->Save();
  Appt("Trip", At(0, 20), At(2, 8));
  auto table = std::make_shared<addin::cOutlookFreeBusy>();
  auto bookings = table->fncGetBookingInfo(calendar, today, today);
  ASSERT_TRUE(bookings);
  // An assertion that stops the test, as the reads of items 1 and 2 below need both to be there.
  ASSERT_EQ(bookings->Count(), 2);
  auto occurrence = (*bookings)[1].As<addin::OutlookBooking>();
  EXPECT_EQ(occurrence->Subject, "Standup");
  // The dates are those of today's occurrence, not of the series, which began seven days ago.
  EXPECT_EQ(occurrence->StartDate, At(0, 14));
  EXPECT_EQ(occurrence->EndDate, At(0, 14, 45));
  EXPECT_EQ(occurrence->Location, "Room 1");
  EXPECT_EQ(runtime::CStr(occurrence->Categories), "Team");
  // The item holds 45 minutes and the booking gives hours: 45 / 60 = 0.75.
  EXPECT_EQ(runtime::CDbl(occurrence->Duration), 0.75);
  EXPECT_TRUE(occurrence->IsReccurring);
  EXPECT_FALSE(occurrence->IsMultiDay);
  // Only the time of day is kept here, so the text shows no date.
  EXPECT_EQ(runtime::CStr(Variant(occurrence->RecurrenceStart)), "14:00:00");
  EXPECT_EQ(runtime::CStr(Variant(occurrence->RecurrenceEnd)), "14:45:00");
  EXPECT_EQ(occurrence->EntryID, series->EntryID());
  EXPECT_EQ(occurrence->CreationDate, runtime::Now());
  // Start, end, subject and creation time joined as text. Two appointments equal in all four, like
  // the twins in the test above, share one key.
  EXPECT_EQ(occurrence->UniqueKey(), runtime::CStr(Variant(At(0, 14))) + runtime::CStr(Variant(At(0, 14, 45))) +
                                         "Standup" + runtime::CStr(Variant(runtime::Now())));
  auto trip = (*bookings)[2].As<addin::OutlookBooking>();
  EXPECT_TRUE(trip->IsMultiDay);
  EXPECT_FALSE(trip->IsReccurring);
  EXPECT_EQ(trip->StoreID, calendar->StoreID());
  EXPECT_EQ(trip->FreeBusyStatus, outlook::olBusy);
}

TEST_F(BusyTimeTest, CalendarChangesShowAfterFiveSecondsAndANewDayRebuilds) {
  auto table = std::make_shared<addin::cOutlookFreeBusy>();
  MoveTo(At(0, 12));
  // Asked while the calendar is still empty, so a table without the call exists before the call is
  // added.
  EXPECT_EQ(table->CurrentStatus(), 0);
  EXPECT_TRUE(BusyRanges(*table).empty());  // an empty calendar is free all day

  Appt("Call", At(0, 12), At(0, 13));
  loop::Current().Advance(0);  // the calendar's item event
  EXPECT_TRUE(table->blnItemsChanged());
  loop::Current().Advance(5000);
  EXPECT_EQ(table->CurrentStatus(), 0);  // five seconds are not more than five
  // Six seconds after the change the table is rebuilt, which shows the call and clears the changed
  // flag.
  loop::Current().Advance(1000);
  EXPECT_EQ(table->CurrentStatus(), 2);
  EXPECT_FALSE(table->blnItemsChanged());

  // Removed: answered from the table until the next rebuild.
  auto call = calendar->GetItems()->Item(Variant("Call"));
  call->Delete();
  loop::Current().Advance(0);
  EXPECT_EQ(table->CurrentStatus(), 2);
  loop::Current().Advance(6000);
  EXPECT_EQ(table->CurrentStatus(), 0);

  // Lies wholly in tomorrow, so it must not show at 23:59:50 but must at 0:00:30.
  Appt("Early", At(1, 0), At(1, 1));
  MoveTo(At(0, 23, 59, 50));
  EXPECT_EQ(table->CurrentStatus(), 0);
  // Nothing in the calendar changes between these two checks; the new date alone brings the new
  // table, whose minutes 0 to 60 are the hour from midnight.
  MoveTo(At(1, 0, 0, 30));
  EXPECT_EQ(table->CurrentStatus(), 2);
  EXPECT_EQ(table->dteTableDate(), At(1, 0));
  EXPECT_EQ(BusyRanges(*table), (Ranges{{0, 60}}));
}

}  // namespace
}  // namespace addintest
