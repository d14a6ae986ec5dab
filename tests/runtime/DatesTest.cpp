/*
 * Checks dates held as a count of days from 1899-12-30, with the time as a fraction of a day. The
 * tests build dates from parts, text or the clock, then read them back as parts or text, with the
 * round trip tying formatting to parsing. The time zone and the current loop are process-wide, so
 * the fixture resets the first and the clock test clears the second.
 */
#include "runtime/Dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "loop/Loop.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "support/ErrorOf.h"

using namespace runtime;

namespace {
// Runs each test in UTC. Setting the zone again in TearDown keeps a test that changes TZ from
// affecting later ones.
class Dates : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    // Changing the variable alone is not enough: tzset makes the C library read it again.
    tzset();
  }
  void TearDown() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

// 2004-12-05 12:34:56.789 UTC.
constexpr std::int64_t kMoment = 1102250096789;
}  // namespace

TEST_F(Dates, SerialsAndParts) {
  struct Case {
    int y, m, d;
    double serial;
  };
  // Covers both ends of the range, years 100 and 9999, and both sides of day zero. Year 100 is
  // taken as written, unlike the two-digit years below.
  const Case cases[] = {{1899, 12, 30, 0},     {1900, 1, 1, 2},       {2000, 1, 1, 36526},
                        {2004, 12, 5, 38326},  {2000, 2, 29, 36585},  {9999, 12, 31, 2958465},
                        {100, 1, 1, -657434},  {1899, 12, 29, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    Date d = DateSerial(c.y, c.m, c.d);
    EXPECT_EQ(d.value, c.serial);
    EXPECT_EQ(Year(d), c.y);
    EXPECT_EQ(Month(d), c.m);
    EXPECT_EQ(Day(d), c.d);
  }
  // Rolling over months and days; two-digit years.
  EXPECT_EQ(DateSerial(2004, 13, 1), DateSerial(2005, 1, 1));
  // Day 0 is the last day of the month before, and month 0 is the December before.
  EXPECT_EQ(DateSerial(2004, 3, 0), DateSerial(2004, 2, 29));
  EXPECT_EQ(DateSerial(2004, 0, 1), DateSerial(2003, 12, 1));
  EXPECT_EQ(DateSerial(4, 1, 1), DateSerial(2004, 1, 1));
  EXPECT_EQ(DateSerial(50, 1, 1), DateSerial(1950, 1, 1));
  EXPECT_EQ(ErrorOf([] { DateSerial(10000, 1, 1); }), 5);

  // Times; a negative date counts its time forwards from midnight.
  Date t{38326.0 + (9 * 3600 + 5 * 60 + 7) / 86400.0};
  EXPECT_EQ(Hour(t), 9);
  EXPECT_EQ(Minute(t), 5);
  EXPECT_EQ(Second(t), 7);
  EXPECT_EQ(Weekday(t), 1);  // a Sunday
  // Day zero was a Saturday, which is 7 when Sunday is 1.
  EXPECT_EQ(Weekday(Date{0}), 7);
  // The whole part, -1, picks December 29 and the fraction .25 adds six hours to it.
  Date neg{-1.25};
  EXPECT_EQ(Day(neg), 29);
  EXPECT_EQ(Hour(neg), 6);
  // Hours past 24 carry into the day rather than wrap.
  EXPECT_EQ(TimeSerial(25, 0, 0).value, 1.0 + 1.0 / 24.0);
  EXPECT_EQ(Hour(TimeSerial(0, 90, 30)), 1);
  EXPECT_EQ(Minute(TimeSerial(0, 90, 30)), 30);
  EXPECT_EQ(DateOnly(t), Date{38326.0});
  // The fraction is cut towards zero; rounding down would give -2, a day too early.
  EXPECT_EQ(DateOnly(neg), Date{-1.0});
}

TEST_F(Dates, ArithmeticAndSecondsBetween) {
  Date d = DateSerial(2004, 12, 5);
  EXPECT_EQ(d + 1, DateSerial(2004, 12, 6));
  EXPECT_EQ(d - 1, DateSerial(2004, 12, 4));
  EXPECT_EQ(DateSerial(2004, 12, 6) - d, 1.0);
  // Across the zero date the time line stays continuous.
  Date morning{0.25};  // 1899-12-30 06:00
  // Plain subtraction would give -0.75, which reads as December 30 at 18:00. The result has to be
  // -1.25, December 29 at 06:00.
  Date before = morning - 1;
  EXPECT_EQ(Day(before), 29);
  EXPECT_EQ(Hour(before), 6);
  EXPECT_DOUBLE_EQ(morning - before, 1.0);
  Date a = CDate("2004-12-05 10:00:00");
  EXPECT_EQ(SecondsBetween(a, CDate("2004-12-05 10:00:09")), 9);
  EXPECT_EQ(SecondsBetween(CDate("2004-12-05 10:00:09"), a), -9);
  // The gap of 8.6 seconds is rounded, not truncated.
  EXPECT_EQ(SecondsBetween(a, Date{a.value + 8.6 / 86400.0}), 9);
  EXPECT_EQ(SecondsBetween(CDate("2004-12-04 23:59:59"), CDate("2004-12-05 00:00:01")), 2);
  // Arithmetic past year 9999 raises 6, whereas DateSerial refuses such a year with 5.
  EXPECT_EQ(ErrorOf([] { DateSerial(9999, 12, 31) + 1; }), 6);
  EXPECT_TRUE(CDate("2004-12-05") < CDate("2004-12-05 00:00:01"));
}

TEST_F(Dates, Texts) {
  struct Case {
    Date d;
    const char *general, *shortDate, *day;
  };
  // The general text drops the date on day zero and the time at midnight. The last row lies under
  // 0.01 seconds short of midnight, so rounding carries it into the next day in every format.
  const Case cases[] = {
      {Date{0.0}, "00:00:00", "1899-12-30", "18991230"},
      {Date{0.75}, "18:00:00", "1899-12-30", "18991230"},
      {Date{38326.0}, "2004-12-05", "2004-12-05", "20041205"},
      {CDate("2004-01-02 03:04:05"), "2004-01-02 03:04:05", "2004-01-02", "20040102"},
      {Date{-1.25}, "1899-12-29 06:00:00", "1899-12-29", "18991229"},
      {Date{38326.0 + 0.9999999}, "2004-12-06", "2004-12-06", "20041206"},  // rounds to a second
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.general);
    EXPECT_EQ(GeneralDate(c.d), c.general);
    EXPECT_EQ(CStr(c.d), c.general);
    EXPECT_EQ(ShortDate(c.d), c.shortDate);
    EXPECT_EQ(Format(c.d, "yyyymmdd"), c.day);
  }
  Date t = CDate("2004-01-02 03:04:05");
  EXPECT_EQ(Format(t, "yyyy-mm-dd"), "2004-01-02");
  EXPECT_EQ(Format(t, "hh:nn"), "03:04");
  EXPECT_EQ(Format(t, "hh:mm:ss"), "03:04:05");  // mm after an hour is the minute
  EXPECT_EQ(Format(t, "mm:ss mm"), "04:05 01");  // and before seconds
  // A backslash makes the next character literal and quotes do so for a run of them. Single
  // letters print without a leading zero.
  EXPECT_EQ(Format(t, "d.m.yy h\\h \"at\" s"), "2.1.04 3h at 5");
  EXPECT_EQ(Format(t, "y"), "2");  // day of the year
}

TEST_F(Dates, ParsingAcceptsOnlyTheDateTexts) {
  // The year comes first with four digits, both separators must match, and minutes need two
  // digits. Hour 24 is refused instead of rolling over, unlike in TimeSerial.
  const std::pair<const char*, bool> cases[] = {
      {"2004-12-05", true},      {"2004.12.05", true},      {"2004/1/5", true},
      {" 2004-12-05 ", true},    {"2004-12-05 7:05", true}, {"2004-12-05 23:59:59", true},
      {"2004-12-05  07:05", true}, {"07:05", true},         {"0:00:00", true},
      {"2004-02-29", true},      {"2003-02-29", false},     {"2004-13-01", false},
      {"2004-12-32", false},     {"2004-12.05", false},     {"555-1234", false},
      {"08-123 456", false},     {"12.05.2004", false},     {"05-Dec-2004", false},
      {"38326", false},          {"", false},               {"2004-12-05 24:00", false},
      {"2004-12-05 10:60", false}, {"2004-12-05 10:5", false}, {"2004-12-05T10:00", false},
      {"2004-12-05 10:00 x", false}, {"0099-01-01", false}, {"20041-01-01", false},
      {"2004-012-01", false},    {"10:00:00 2004-12-05", false},
  };
  for (const auto& [text, ok] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(IsDate(text), ok);
    Date d;
    // ParseDate reports failure through its result, and must agree with IsDate on each text.
    EXPECT_EQ(ParseDate(text, d), ok);
  }
  EXPECT_EQ(CDate("2004-12-05 12:00").value, 38326.5);
  EXPECT_EQ(CDate("06:00").value, 0.25);
}

TEST_F(Dates, TextRoundTripKeepsWholeSeconds) {
  // Includes times before day zero: half a day below the serial of 0100-01-01 is noon on that same
  // day.
  const Date dates[] = {Date{0.0},
                        Date{1.0},
                        DateSerial(2004, 12, 5),
                        CDate("2004-12-05 23:59:59"),
                        Date{DateSerial(100, 1, 1).value - 0.5},
                        Date{-1.25},
                        TimeSerial(13, 14, 15),
                        CDate("9999-12-31 23:59:59")};
  for (Date d : dates) {
    SCOPED_TRACE(d.value);
    EXPECT_EQ(CDate(CStr(d)), d);
  }
}

TEST_F(Dates, NowFollowsTheLoopClockInLocalTime) {
  loop::Loop l;
  loop::Loop::SetCurrent(&l);
  l.UseVirtualClock(kMoment);
  EXPECT_EQ(CStr(Now()), "2004-12-05 12:34:56");  // truncated, not rounded
  EXPECT_EQ(Today(), DateSerial(2004, 12, 5));
  // 789 + 211 milliseconds complete the second exactly.
  l.Advance(211);
  EXPECT_EQ(Second(Now()), 57);
  l.Advance(12LL * 3600 * 1000);
  EXPECT_EQ(CStr(Now()), "2004-12-06 00:34:57");
  // The sign in TZ is what must be added to local time to reach UTC, so east is negative.
  setenv("TZ", "XST-2", 1);  // two hours east of UTC
  tzset();
  EXPECT_EQ(CStr(Now()), "2004-12-06 02:34:57");
  // The loop is a local object, so the global pointer is cleared before it goes away.
  // FromUnixMillis needs no loop.
  loop::Loop::SetCurrent(nullptr);
  // Flooring gives 23:59:59 UTC, shown two hours later; cutting towards zero would give 02:00:00.
  EXPECT_EQ(CStr(FromUnixMillis(-1)), "1970-01-01 01:59:59");  // a moment before 1970 floors
}
