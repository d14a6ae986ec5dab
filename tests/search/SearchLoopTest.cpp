// The search window's loop: one request at a time, the answers polled every eleventh tick of
// the 100 ms timer, each answer shown, and the result file and finished message at every end.
#include "SearchFixture.h"

namespace searchtest {
namespace {

// The tests run the search window on a virtual clock against a scripted back-end, the two talking
// only through the message file. A test writes the request file and sets the answers, loads the
// window with Start, which already sends the first request, and then lets RunFor move the clock.
// The back-end polls after each 10 ms step, so the window can see an answer from the next step on.
// Two parameterised suites cover whole runs and the ways to end early, and the plain tests pin
// down timing, waiting and layout. The constant is a finished message with an empty value.
const std::string kFinished = "2\t\r\n";

struct Scenario {
  const char* name;
  std::string requestFile;
  std::map<std::string, std::string> answers;
  std::vector<std::string> expectedRequests;
  std::vector<std::string> expectedRows;  // "name|result"
  std::string expectedResults;
};
// GoogleTest finds this by its signature and prints the case name in a failure instead of the raw
// bytes of the struct.
void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

class SearchScenarios : public SearchTest, public ::testing::WithParamInterface<Scenario> {};

TEST_P(SearchScenarios, RunsToTheEnd) {
  const Scenario& s = GetParam();
  WriteRequests(s.requestFile);
  backEnd.answers = s.answers;
  // The result can be ignored: if loading already ended the program, ended is set and RunFor
  // returns true without moving the clock.
  Start();
  // These 20 seconds of virtual time are shorter than the window's own limit for a missing answer,
  // so a request that the scenario forgot to answer fails here.
  EXPECT_TRUE(RunFor(20000)) << "the program did not end";
  EXPECT_EQ(backEnd.Emails(), s.expectedRequests);
  std::vector<std::string> rows;
  for (const auto& item : Form()->lstContacts ? Form()->lstContacts->Items() : std::vector<forms::ListItemPtr>{})
    rows.push_back(item->Text() + "|" + item->SubItems(1));
  // Empty expectedRows means that the rows are not compared, not that there must be none.
  if (!s.expectedRows.empty()) {
    EXPECT_EQ(rows, s.expectedRows);
  }
  EXPECT_EQ(Results(), s.expectedResults);
  EXPECT_EQ(Message(), kFinished);
  // The request file stays for a later run.
  EXPECT_TRUE(TempExists("EmailsToSearch.txt") || s.requestFile.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SearchScenarios,
    ::testing::Values(
        Scenario{"FirstAddressFound",
                 "Ann Lee|a@x.org\tb@x.org\r\n",
                 {{"a@x.org", "ann.lee"}},
                 {"a@x.org"},
                 {"Ann Lee|ann.lee"},
                 "a@x.org\tAnn Lee\tann.lee\r\nb@x.org\tAnn Lee\t\r\n"},
        Scenario{"SecondAddressFoundReplacesNone",
                 "Ann Lee|a@x.org\tb@x.org\r\n",
                 {{"a@x.org", ""}, {"b@x.org", "ann.b"}},
                 {"a@x.org", "b@x.org"},
                 {"Ann Lee|ann.b"},
                 "a@x.org\tAnn Lee\t\r\nb@x.org\tAnn Lee\tann.b\r\n"},
        Scenario{"NothingFound",
                 "Ann Lee|a@x.org\tb@x.org\r\nBo Ek|c@x.org\r\n",
                 {{"a@x.org", ""}, {"b@x.org", ""}, {"c@x.org", ""}},
                 {"a@x.org", "b@x.org", "c@x.org"},
                 {"Ann Lee|None", "Bo Ek|None"},
                 "a@x.org\tAnn Lee\t\r\nb@x.org\tAnn Lee\t\r\nc@x.org\tBo Ek\t\r\n"},
        Scenario{"RowWithoutAddressesIsNeverSearched",
                 "Only Tabs|\t\t\r\nBo Ek|c@x.org\r\n",
                 {{"c@x.org", "bo.ek"}},
                 {"c@x.org"},
                 {"Only Tabs|", "Bo Ek|bo.ek"},
                 "c@x.org\tBo Ek\tbo.ek\r\n"},
        Scenario{"SameAddressInTwoRequestsInARow",
                 "Ann Lee|a@x.org\r\nAnn Lee 2|b@x.org\r\n",
                 {{"a@x.org", ""}, {"b@x.org", "x"}},
                 {"a@x.org", "b@x.org"},
                 {"Ann Lee|None", "Ann Lee 2|x"},
                 "a@x.org\tAnn Lee\t\r\nb@x.org\tAnn Lee 2\tx\r\n"},
        Scenario{"NonAsciiNamesTravelAsUtf8",
                 "\xC3\x85sa \xC3\x96" "berg|\xC3\xA5sa@x.se\r\n",
                 {{"\xC3\xA5sa@x.se", "\xC3\xA5sa.\xC3\xB6"}},
                 {"\xC3\xA5sa@x.se"},
                 {"\xC3\x85sa \xC3\x96" "berg|\xC3\xA5sa.\xC3\xB6"},
                 "\xC3\xA5sa@x.se\t\xC3\x85sa \xC3\x96" "berg\t\xC3\xA5sa.\xC3\xB6\r\n"},
        Scenario{"NoAddressAtAll", "Only Tabs|\t\r\n", {}, {}, {"Only Tabs|"}, ""},
        Scenario{"NoRequestFile", "", {}, {}, {}, ""}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

TEST_F(SearchTest, EmptyListEndsAtLoad) {
  WriteRequests("");
  // The program ends inside Load, before the clock has moved, and still leaves both files.
  EXPECT_TRUE(Start());
  EXPECT_TRUE(TempExists("EmailSearchResult.txt"));
  EXPECT_EQ(Results(), "");
  EXPECT_EQ(Message(), kFinished);
}

TEST_F(SearchTest, AsksOnceAndReadsTheFileEveryEleventhTick) {
  WriteRequests("Ann Lee|a@x.org\r\nBo Ek|b@x.org\r\nCy Fu|c@x.org\r\n");
  backEnd.answers = {{"a@x.org", "ann"}, {"b@x.org", "bo"}, {"c@x.org", "cy"}};
  ASSERT_FALSE(Start());
  EXPECT_EQ(Row("Ann Lee"), "Ann Lee||bold");
  EXPECT_EQ(Form()->lblSearchingFor->Caption(), "Searching for a@x.org");
  EXPECT_TRUE(Form()->lblSearchingFor->Visible());

  // The answer lies in the file from the first poll on; it is read on the twelfth tick.
  RunFor(1190);
  // At 1190 ms eleven ticks have passed and the answer still lies unread in the file.
  EXPECT_EQ(Message(), "1\tann\r\n");
  EXPECT_EQ(Row("Ann Lee"), "Ann Lee||bold");
  EXPECT_EQ(backEnd.requests.size(), 1u);
  // These 10 ms bring the twelfth tick, at 1200 ms: the answer is shown, and the bold mark moves
  // on to the next contact.
  RunFor(10);
  EXPECT_EQ(Row("Ann Lee"), "Ann Lee|ann");
  EXPECT_EQ(Row("Bo Ek"), "Bo Ek||bold");

  EXPECT_TRUE(RunFor(5000));
  ASSERT_EQ(backEnd.requests.size(), 3u);
  // The first request is written during Load, but the back-end first looks after the first 10 ms
  // step. The second is sent in the same step that reads the first answer, at 1200, and the third
  // follows eleven ticks of 100 ms later, at 2300.
  EXPECT_EQ(backEnd.requests[0].seenAt, 10);
  EXPECT_EQ(backEnd.requests[1].seenAt, 1200);
  EXPECT_EQ(backEnd.requests[2].seenAt, 2300);
}

TEST_F(SearchTest, WithoutAnswerStaysOnTheFirstAddressWithTheBarCycling) {
  WriteRequests("Ann Lee|a@x.org\r\n");
  ASSERT_FALSE(Start());
  std::vector<double> bar;
  for (int i = 0; i < 23; ++i) {
    RunFor(100);
    bar.push_back(Form()->uscProgress->Value());
  }
  // The value is set before the step: 0 ... 100, then the poll tick starts again at 0.
  std::vector<double> expected = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 0,
                                  10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 0};
  // One sample is taken per tick, so the zeros at the 12th and 23rd places fall at 1200 and 2300
  // ms, the ticks on which the file is read.
  EXPECT_EQ(bar, expected);
  EXPECT_FALSE(ended);
  // The back-end does not note the same address twice in a row, so this shows that no other
  // address was asked, not how often this one was written.
  EXPECT_EQ(backEnd.Emails(), std::vector<std::string>{"a@x.org"});
  EXPECT_EQ(Message(), "3\ta@x.org\r\n");
}

// A back-end that never answers (a lost client, a crash) must not hold the window for ever:
// past the bounded wait the address counts as not found and the search goes on.
TEST_F(SearchTest, ARequestLeftUnansweredEndsAsNotFound) {
  WriteRequests("Ann Lee|a@x.org\r\nBo Ek|b@x.org\r\n");
  backEnd.answers = {{"b@x.org", "bo"}};
  ASSERT_FALSE(Start());
  RunFor(29000);
  EXPECT_EQ(Row("Ann Lee"), "Ann Lee||bold");
  EXPECT_EQ(backEnd.Emails(), std::vector<std::string>{"a@x.org"});
  EXPECT_TRUE(RunFor(5000)) << "the program did not end";
  EXPECT_EQ(backEnd.Emails(), (std::vector<std::string>{"a@x.org", "b@x.org"}));
  EXPECT_GE(backEnd.requests.at(1).seenAt, 30000);
  EXPECT_EQ(Results(), "a@x.org\tAnn Lee\t\r\nb@x.org\tBo Ek\tbo\r\n");
  EXPECT_EQ(Message(), kFinished);
}

// The action gets the fixture as an argument because the lambdas are not members of it, so they
// can use only its public parts.
struct EndCase {
  const char* name;
  std::function<void(SearchTest&)> act;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class SearchEnds : public SearchTest, public ::testing::WithParamInterface<EndCase> {
 public:
  void Run() { GetParam().act(*this); }
};

TEST_P(SearchEnds, LeavesResultsAndFinishedMessage) {
  WriteRequests("Ann Lee|a@x.org\tb@x.org\r\nBo Ek|c@x.org\r\n");
  backEnd.answers = {{"a@x.org", ""}};
  ASSERT_FALSE(Start());
  RunFor(1500);  // a@x.org answered, b@x.org waits
  // The row shows "None" for the first address but stays bold, since the contact still has one
  // being searched.
  EXPECT_EQ(Row("Ann Lee"), "Ann Lee|None|bold");
  Ends([&] { Run(); });
  // The member is checked and not the result of Ends, because in the FinishedMessageRead case
  // RunFor catches the end itself and Ends then returns false.
  EXPECT_TRUE(ended);
  // Addresses still waiting or never asked are written too, with an empty handle, so an early end
  // loses none of the requested contacts.
  EXPECT_EQ(Results(), "a@x.org\tAnn Lee\t\r\nb@x.org\tAnn Lee\t\r\nc@x.org\tBo Ek\t\r\n");
  EXPECT_EQ(Message(), kFinished);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, SearchEnds,
    ::testing::Values(
        EndCase{"Cancel", [](SearchTest& t) { forms::driver::Click(t.Form()->cmdCancel); }},
        EndCase{"CloseBox", [](SearchTest& t) { forms::driver::Close(t.Form()); }},
        EndCase{"FinishedMessageRead",
                [](SearchTest& t) {
                  common::cSearchingMessage().WriteToFile(common::cSearchingMessage::kFinished, "");
                  t.RunFor(1200);
                }}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(SearchTest, WindowHasTaskbarButtonAndDesignLayout) {
  WriteRequests("Ann Lee|a@x.org\r\n");
  ASSERT_FALSE(Start());
  auto form = Form();
  EXPECT_FALSE(form->ShowInTaskbar());
  // The window has its taskbar button although its ShowInTaskbar property is false, so the two are
  // checked separately.
  EXPECT_TRUE(form->InTaskbar());
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(form->ScaleWidth(), 6225);
  EXPECT_EQ(form->ScaleHeight(), 3525);
  EXPECT_EQ(form->BorderStyle(), forms::vbFixedSingle);
  EXPECT_FALSE(form->MinButton());
  EXPECT_FALSE(form->MaxButton());
  EXPECT_EQ(form->lstContacts->ColumnHeaders().size(), 2u);
  EXPECT_EQ(form->lstContacts->ColumnHeaders()[0]->Width(), 2000);
  EXPECT_EQ(form->lstContacts->ColumnHeaders()[1]->Width(), 1440);
  EXPECT_EQ(form->lstContacts->ColumnHeaders()[0]->Text(), "Name");
  EXPECT_EQ(form->lstContacts->ColumnHeaders()[1]->Text(), "Zindo Name");
  // Item takes a position counted from 1 here, whereas Row looks a contact up by name.
  EXPECT_EQ(form->lstContacts->Item(1)->SmallIcon(), 1);
  EXPECT_EQ(form->uscProgress->Max(), 100);
}

}  // namespace
}  // namespace searchtest
