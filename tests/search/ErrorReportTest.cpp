// The search program's error report: the box in the chosen language, No ends the program,
// Yes prepares the report mail and ends it; every end leaves the finished message.
#include <unistd.h>

#include "SearchFixture.h"
#include "runtime/Convert.h"
#include "runtime/Resources.h"

namespace searchtest {
namespace {

// UTF-8; C2 AE is the registered sign.
const std::string kTitle = "Zindo for Outlook\xC2\xAE Searching";

// One faulty request file and what its report must say. The line is not the row in that file: a
// contact without a bar gives 3 whether it stands first, as in ReportTextInFull, or second, as in
// NoBar.
struct LoadFault {
  const char* name;
  std::string requestFile;
  long number;
  int line;
  std::string results;  // what was loaded before the fault
};
// Found by the test library through the parameter's type, so failures show the name instead of raw
// bytes.
void PrintTo(const LoadFault& c, std::ostream* os) { *os << c.name; }

class LoadFaults : public SearchTest, public ::testing::WithParamInterface<LoadFault> {};

TEST_P(LoadFaults, AreReportedAndNoEndsTheProgram) {
  const LoadFault& f = GetParam();
  WriteRequests(f.requestFile);
  // The answer has to be queued before Start, because the box comes up while the program is
  // starting.
  boxes->Expect(forms::vbNo, "Sub routine : frmZindoProgress.subLoadItems \r\nError on line: " + std::to_string(f.line),
                forms::vbYesNo, kTitle);
  // True means that the program has already ended. Tests that go on to use the form need false
  // here.
  EXPECT_TRUE(Start());
  // Stops the test here, since element 0 is read next.
  ASSERT_EQ(boxes->Answered().size(), 1u);
  const std::string& prompt = boxes->Answered()[0].prompt;
  EXPECT_NE(prompt.find("This error has occured: :\r\nLoading items to listbox\r\n"), std::string::npos) << prompt;
  EXPECT_NE(prompt.find("\r\n#" + std::to_string(f.number) + "\r\n"), std::string::npos) << prompt;
  // Contacts loaded before the fault stay in the results; they are not taken back.
  EXPECT_EQ(Results(), f.results);
  EXPECT_EQ(Message(), "2\t\r\n");
  // The search itself never began, not even for a contact that was loaded.
  EXPECT_TRUE(backEnd.requests.empty());
}

// SameAddressTwice differs only in the case of one letter, so addresses clash without regard to
// case. In SameContactTwice the addresses differ and the repeated name is what clashes, with
// another error number and line.
INSTANTIATE_TEST_SUITE_P(
    Lines, LoadFaults,
    ::testing::Values(LoadFault{"NoBar", "Ann Lee|a@x.org\r\nBo Ek\r\n", 9, 3, "a@x.org\tAnn Lee\t\r\n"},
                      LoadFault{"EmptyLine", "\r\nAnn Lee|a@x.org\r\n", 9, 2, ""},
                      LoadFault{"SameContactTwice", "Ann Lee|a@x.org\r\nAnn Lee|b@x.org\r\n", 35602, 2,
                                "a@x.org\tAnn Lee\t\r\n"},
                      LoadFault{"SameAddressTwice", "Ann Lee|a@x.org\r\nBo Ek|A@x.org\r\n", 457, 3,
                                "a@x.org\tAnn Lee\t\r\n"}),
    [](const ::testing::TestParamInfo<LoadFault>& info) { return std::string(info.param.name); });

TEST_F(SearchTest, ReportTextInFull) {
  WriteRequests("Ann Lee\r\n");
  boxes->Expect(forms::vbNo);
  EXPECT_TRUE(Start());
  std::string expected = "There has been an error in this application. " + kTitle + "\r\n" + std::string(70, '-') +
                         "\r\n\r\nThis error has occured: :\r\nLoading items to listbox\r\n\r\n"
                         "The system error message was: :\r\nSubscript out of range\r\n#9\r\n\r\n"
                         "Sub routine : frmZindoProgress.subLoadItems \r\nError on line: 3"
                         "\r\n\r\nWould you like to send an email with an error report??";
  ASSERT_EQ(boxes->Answered().size(), 1u);
  EXPECT_EQ(boxes->Answered()[0].prompt, expected);
  EXPECT_EQ(boxes->Answered()[0].buttons, forms::vbYesNo);
}

// The Russian cells of the phrase table hold question marks, since Windows-1252 has no Cyrillic
// letters.
TEST_F(SearchTest, ReportInRussianShowsQuestionMarks) {
  WriteRequests("Ann Lee\r\n");
  boxes->Expect(forms::vbNo, "?????? ????????? " + kTitle + "\r\n");
  EXPECT_TRUE(Start("Russian"));
}

// A mail program that records the report mail.
class FakeMail : public runtime::DispatchObject {
 public:
  // name is captured by value, a pointer to a literal that outlives the loop; a reference to the
  // loop variable would dangle once the constructor returns. The closures also hold this, so they
  // work on this object's fields.
  FakeMail() {
    for (const char* name : {"To", "Subject", "Body"})
      DefineProperty(name, [this, name](std::vector<runtime::Variant>&) { return runtime::Variant(fields[name]); },
                     [this, name](std::vector<runtime::Variant>&, const runtime::Variant& v) {
                       fields[name] = runtime::CStr(v);
                     });
    DefineMethod("Display", [this](std::vector<runtime::Variant>&) {
      displayed = true;
      return runtime::Variant();
    });
  }
  // Reading a field that was never set adds it as an empty text, so the getters do not fail.
  std::map<std::string, std::string> fields;
  bool displayed = false;
};

// Stands in for the mail program. It keeps the last mail it created, so the test can read it after
// the program under test has ended.
class FakeOutlook : public runtime::DispatchObject {
 public:
  FakeOutlook() {
    DefineProperty("Version", [](std::vector<runtime::Variant>&) { return runtime::Variant("10.0.2627"); });
    DefineMethod("CreateItem", [this](std::vector<runtime::Variant>& args) {
      itemType = runtime::CLng(args.at(0));
      mail = std::make_shared<FakeMail>();
      return runtime::Variant(mail);
    });
  }
  // Starts at -1 so that a call with item type 0 can be told from no call at all.
  long itemType = -1;
  std::shared_ptr<FakeMail> mail;
};

TEST_F(SearchTest, YesPreparesTheReportMailAndEnds) {
  auto outlook = std::make_shared<FakeOutlook>();
  // The factory hands out this same object each time, so what the program does to it shows in the
  // test.
  runtime::RegisterClass("Outlook.Application", [outlook] { return runtime::ObjectPtr(outlook); });
  WriteRequests("Ann Lee\r\n");
  boxes->Expect(forms::vbYes, "frmZindoProgress.subLoadItems");
  EXPECT_TRUE(Start());
  ASSERT_TRUE(outlook->mail);
  EXPECT_EQ(outlook->itemType, 0);
  EXPECT_TRUE(outlook->mail->displayed);
  EXPECT_EQ(outlook->mail->fields["To"], searching::modErroHandling::fncErrorReportAddress());
  EXPECT_EQ(outlook->mail->fields["Subject"], "Error in " + kTitle + " 1.0.0");
  const std::string& body = outlook->mail->fields["Body"];
  // rfind with position 0 looks only at the beginning of the text, so this checks how the body
  // starts.
  EXPECT_EQ(body.rfind("This error has occured: :\r\nLoading items to listbox\r\n", 0), 0u) << body;
  EXPECT_NE(body.find("Error on line: 3\r\nOutlook Version: 10.0.2627\r\n"), std::string::npos) << body;
  EXPECT_EQ(Message(), "2\t\r\n");
}

// This test registers no mail class, so creating the mail fails. A second box follows the report,
// and the program still has to end with the finished message.
TEST_F(SearchTest, YesWithoutMailProgramSaysSoAndEnds) {
  WriteRequests("Ann Lee\r\n");
  boxes->Expect(forms::vbYes, "frmZindoProgress.subLoadItems");
  boxes->Expect(forms::vbOK, "Failed to send error email using MS Outlook!", forms::vbCritical, kTitle);
  EXPECT_TRUE(Start());
  EXPECT_EQ(Message(), "2\t\r\n");
}

TEST_F(SearchTest, WithoutPhrasesTheProgramEndsWithoutABox) {
  // Fetched before the name is removed, because the bytes are needed to register it again.
  auto bytes = runtime::FindResource("CUSTOM/101");
  ASSERT_TRUE(bytes);
  ASSERT_TRUE(runtime::UnregisterResource("CUSTOM/101"));
  // The resource table is shared by all tests in the process. The destructor puts the phrases back
  // on every way out of the test, so later ones still find them.
  struct Restore {
    std::span<const std::uint8_t> b;
    ~Restore() { runtime::RegisterResource("CUSTOM/101", b.data(), b.size()); }
  } restore{*bytes};
  // A sound request, so the missing phrase table is the only thing that can go wrong.
  WriteRequests("Ann Lee|a@x.org\r\n");
  EXPECT_TRUE(Start());
  EXPECT_TRUE(boxes->Answered().empty());
  EXPECT_EQ(Message(), "2\t\r\n");
}

TEST_F(SearchTest, FailedFinishOnCancelIsReportedAndTheProgramEnds) {
  WriteRequests("Ann Lee|a@x.org\r\n");
  ASSERT_FALSE(Start());
  // The name under which the finished message is written first. The program runs inside the test
  // process, so getpid gives the same number here as there.
  std::string temp = common::cSearchingMessage::FilePath() + "." + std::to_string(::getpid()) + ".new";
  // Set after Start, so the program comes up normally and fails only when it finishes.
  win32::InjectFileFault(temp, win32::FileOp::OpenOutput, 70);
  // One report: the unload that follows it finishes again, fails again, and ends quietly since
  // the settings are already released.
  boxes->Expect(forms::vbNo, "Sub routine : cmdCancel_Click ");
  Ends([&] { forms::driver::Click(Form()->cmdCancel); });
  EXPECT_TRUE(ended);
  EXPECT_EQ(Results(), "a@x.org\tAnn Lee\t\r\n");
  // The request stays: the finished message could not be written.
  EXPECT_EQ(Message(), "3\ta@x.org\r\n");
}

}  // namespace
}  // namespace searchtest
