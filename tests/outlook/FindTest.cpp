/*
 * Checks how a folder's items are searched: the filter grammar, the sort order, and how recurring
 * appointments are expanded into occurrences. SetUp fills the calendar with appointments around 10
 * March 2026, the day at which the fixture's virtual clock stands, and the tests compare the
 * subjects or start times that come back. A search belongs to one Items object: sorting and the
 * recurrence switch are set on it first, Find then gives the first match and FindNext the
 * following ones until null.
 */
#include "Fixture.h"

namespace outlook::test {
namespace {

using runtime::Date;
using runtime::Variant;

// A moment in March 2026 as a date number, whole days plus the share of 1440 minutes: At(10, 9) is
// the 10th plus 540 / 1440 = 0.375.
double At(int day, int h = 0, int m = 0) { return DateSerial(2026, 3, day) + (h * 60 + m) / 1440.0; }

class FindTest : public ProfileTest {
 protected:
  // Saves seven items whose times lie inside, across or just on the edges of the searched day. A
  // further item changes the count that OccurrencesAreItemsOfTheirOwnWithTheMasterAsParent
  // expects.
  void SetUp() override {
    ProfileTest::SetUp();
    cal_ = Default(olFolderCalendar);
    Appt("Morning", At(10, 9), At(10, 10));
    Appt("AtD1Edge", At(9, 23, 59), At(10, 0, 30));
    Appt("AtD2Edge", At(11, 0, 0), At(11, 1));
    Appt("Spanning", At(8, 10), At(12, 10));
    Appt("Yesterday", At(9, 10), At(9, 11));
    // Left unsaved by Appt, so that the series is set up before its first save.
    auto standup = Appt("Standup", At(1, 8), At(1, 8, 15), false);
    standup->GetRecurrencePattern();  // daily, no end
    standup->Save();
    auto meeting = cal_->GetItems()->AddOfClass("IPM.Schedule.Meeting.Request");
    // Written straight into the stored properties, not through the setters that Appt uses.
    meeting->Data().props["Subject"] = Variant("Meeting");
    meeting->Data().props["Start"] = Variant(Date{At(10, 14)});
    meeting->Data().props["End"] = Variant(Date{At(10, 15)});
    meeting->Save();
  }
  ItemPtr Appt(const std::string& subject, double start, double end, bool save = true) {
    auto a = cal_->GetItems()->Add();
    a->SetSubject(subject);
    a->Set("Start", Variant(Date{start}));
    a->Set("End", Variant(Date{end}));
    if (save) a->Save();
    return a;
  }
  // Sorting and the recurrence switch come before Find, and the same Items object must serve the
  // whole loop because FindNext continues its search.
  std::vector<std::string> FindAll(const std::string& filter, bool recurrences = true) {
    auto items = cal_->GetItems();
    items->Sort("[Start]");
    items->SetIncludeRecurrences(recurrences);
    std::vector<std::string> out;
    for (auto i = items->Find(filter); i; i = items->FindNext()) out.push_back(i->Subject());
    return out;
  }
  FolderPtr cal_;
};

// The three passes of the busy-time search for 2026-03-10, and a few more of the grammar.
TEST_F(FindTest, FiltersFindTheirItemsInStartOrder) {
  // Values may stand in double or single quotes, with or without # signs inside; the cases mix
  // these forms.
  const std::string q = "\"";
  struct Case {
    std::string filter;
    bool recurrences;
    std::vector<std::string> subjects;
  } cases[] = {
      {"[Start] >=" + q + "#2026-03-09 23:59#" + q + " and [Start]<= " + q + "#2026-03-11 00:00#" + q, true,
       {"AtD1Edge", "Standup", "Morning", "Meeting", "AtD2Edge"}},
      {"([Start] <" + q + "#2026-03-09 23:59#" + q + " and [End] >= " + q + "#2026-03-11 00:00#" + q + ")", true,
       {"Spanning"}},
      {"[End] >" + q + "#2026-03-09 23:59#" + q + " and [End] <= " + q + "#2026-03-11 00:00#" + q, true,
       {"AtD1Edge", "Standup", "Morning", "Meeting"}},
      // Without recurrences only the series' master is seen, and it started on the 1st.
      {"[Start] >= '2026-03-09 23:59' AND [Start] <= '2026-03-11 00:00'", false,
       {"AtD1Edge", "Morning", "Meeting", "AtD2Edge"}},
      {"[Subject] = 'morning'", false, {"Morning"}},
      {"[Subject] <> 'Morning' and [Start] < '2026-03-09'", false, {"Standup", "Spanning"}},
      {"[Start] > '2026-03-10 13:00' or [Subject] = 'Spanning'", false, {"Spanning", "Meeting", "AtD2Edge"}},
      {"  ( [Start] = '2026/3/10 09:00' )  ", false, {"Morning"}},
      {"[Start] >= '2027-01-01'", false, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(FindAll(c.filter, c.recurrences), c.subjects) << c.filter;
}

TEST_F(FindTest, OccurrencesAreItemsOfTheirOwnWithTheMasterAsParent) {
  auto items = cal_->GetItems();
  items->Sort("[Start]");
  items->SetIncludeRecurrences(true);
  // The limits span one day, so a daily series gives exactly one match and FindNext must give
  // null.
  auto occ = items->Find("[Subject] = 'Standup' and [Start] >= '2026-03-10' and [Start] < '2026-03-11'");
  ASSERT_TRUE(occ);
  EXPECT_FALSE(items->FindNext());
  EXPECT_DOUBLE_EQ(occ->DateOf("Start"), At(10, 8));
  EXPECT_EQ(occ->Get("Duration"), Variant(std::int32_t{15}));
  EXPECT_EQ(occ->Get("IsRecurring"), Variant(true));
  auto master = std::dynamic_pointer_cast<OutlookItem>(occ->Parent());
  ASSERT_TRUE(master);
  // An occurrence shares its master's entry ID, so the ID alone does not tell which day is meant.
  EXPECT_EQ(master->EntryID(), occ->EntryID());
  EXPECT_DOUBLE_EQ(master->DateOf("Start"), At(1, 8));
  auto pattern = runtime::CallMethod(master, "GetRecurrencePattern");
  // StartTime holds the time of day without a date: 08:00 is 8 / 24.
  EXPECT_EQ(runtime::GetProperty(pattern.Obj(), "StartTime"), Variant(Date{8 / 24.0}));
  // Occurrences count once in the folder.
  EXPECT_EQ(items->Count(), 7);
}

// Each pattern is completed before Save. The end dates are midnight values, yet the occurrences
// later on those days still count: the weekly series runs on 2, 4, 9, 11, 16 and 18 March, and the
// one with interval 2 on 3, 5, 7 and 9 March.
TEST_F(FindTest, SeriesExpandWithinTheirPattern) {
  auto weekly = Appt("Weekly", At(2, 10), At(2, 11), false);
  auto p = weekly->GetRecurrencePattern();
  // 1 is weekly in Outlook's recurrence types; without it a pattern is daily, as with Standup.
  runtime::PutProperty(p, "RecurrenceType", Variant(std::int32_t{1}));
  runtime::PutProperty(p, "DayOfWeekMask", Variant(std::int32_t{2 | 8}));  // Monday, Wednesday
  runtime::PutProperty(p, "PatternEndDate", Variant(Date{At(18)}));
  weekly->Save();
  auto everyOther = Appt("EveryOther", At(3, 7), At(3, 8), false);
  auto q = everyOther->GetRecurrencePattern();
  runtime::PutProperty(q, "Interval", Variant(std::int32_t{2}));
  runtime::PutProperty(q, "PatternEndDate", Variant(Date{At(9)}));
  everyOther->Save();

  // Takes new Items for each call, so one search cannot disturb another. The subject goes between
  // single quotes and must contain none.
  auto startsOf = [&](const std::string& subject) {
    auto items = cal_->GetItems();
    items->Sort("[Start]");
    items->SetIncludeRecurrences(true);
    std::vector<double> out;
    for (auto i = items->Find("[Subject] = '" + subject + "'"); i; i = items->FindNext())
      out.push_back(i->DateOf("Start"));
    return out;
  };
  EXPECT_EQ(startsOf("Weekly"),
            (std::vector<double>{At(2, 10), At(4, 10), At(9, 10), At(11, 10), At(16, 10), At(18, 10)}));
  EXPECT_EQ(startsOf("EveryOther"), (std::vector<double>{At(3, 7), At(5, 7), At(7, 7), At(9, 7)}));
  // An endless daily series stops two years ahead.
  auto standups = startsOf("Standup");
  // back() on an empty vector is undefined, so the test has to stop here.
  ASSERT_FALSE(standups.empty());
  // Two years from 10 March 2026 are 731 days, as February 2028 has 29; the two bounds leave a
  // little room on either side.
  EXPECT_LE(standups.back(), At(10) + 732);
  EXPECT_GE(standups.back(), At(10) + 729);
}

// Among the refused filters are an empty one, a value without quotes, a field the search does not
// take, an open bracket, a time without a date and a day that does not exist. All must give the
// same number and text.
TEST_F(FindTest, BadFiltersAndMisuseRaise5) {
  const char* bad[] = {"",
                       "[Start] >= 2026-03-10",
                       "[Location] = 'x'",
                       "[Start] >= '#not a date#'",
                       "[Start] >= '2026-03-10' and",
                       "([Start] >= '2026-03-10'",
                       "[Start] => '2026-03-10'",
                       "[Start] >= '12:00'",
                       "[Start] >= '2026-02-30'",
                       "[Start] >= '2026-03-10' xor [End] < '2026-03-11'"};
  auto items = cal_->GetItems();
  for (const char* f : bad) {
    try {
      items->Find(f);
      // Reached only when Find raised nothing; it marks the test as failed and lets the loop go on
      // to the other filters.
      ADD_FAILURE() << "no error for " << f;
    } catch (const runtime::Error& e) {
      EXPECT_EQ(e.Number, 5) << f;
      EXPECT_EQ(e.Description, "Cannot parse condition") << f;
    }
  }
  // FindNext on Items that never ran a Find has no search to continue.
  EXPECT_EQ(ErrorOf([&] { cal_->GetItems()->FindNext(); }), 5);
  EXPECT_EQ(ErrorOf([&] { items->Sort("[NoSuchField]"); }), 5);
}

// Two items share the subject, so the body tells which one came back. Numbers count from 1: with
// two items, 0 and 3 raise 5, while an unknown subject raises kErrNotFound.
TEST_F(FindTest, ItemByTextIsTheFirstSubjectWithoutCase) {
  auto inbox = Default(olFolderInbox)->GetItems();
  for (const char* body : {"one", "two"}) {
    auto m = inbox->Add();
    m->SetSubject("Zindo Settings");
    m->SetBody(body);
    m->Save();
  }
  auto items = Default(olFolderInbox)->GetItems();
  EXPECT_EQ(items->Item(Variant("Zindo Settings"))->Body(), "one");
  EXPECT_EQ(items->Item(Variant("zindo settings"))->Body(), "one");
  EXPECT_EQ(ErrorOf([&] { items->Item(Variant("Other")); }), kErrNotFound);
  EXPECT_EQ(items->Item(Variant(std::int32_t{2}))->Body(), "two");
  EXPECT_EQ(ErrorOf([&] { items->Item(Variant(std::int32_t{3})); }), 5);
  EXPECT_EQ(ErrorOf([&] { items->Item(Variant(std::int32_t{0})); }), 5);
}

}  // namespace
}  // namespace outlook::test
