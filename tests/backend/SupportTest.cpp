// The back-end's error report and mail, debug log, mail-program attach, status keywords and
// the end of the process.
#include "BackendFixture.h"
#include "FakeOutlook.h"
#include "runtime/Dates.h"
#include "win32/Registry.h"

namespace backendtest {
namespace {

namespace errs = backend::modErroHandling;
namespace ol = backend::modOutlookCode;

// Checks how the back-end reports an error, attaches to Outlook, writes its log and ends. An error
// report takes the last logged message, shows one question box and, on Yes, attaches to Outlook to
// prepare a mail; whatever happens on the way, it finishes by throwing EndRequested. Expected
// boxes have to be queued before the call that shows them. The report already shown, the attached
// Outlook and the log switch are remembered for the whole process, so the order of calls within a
// test matters.
class ErrorReport : public BackendTest {};

const char* const kReport =
    "This error has occured: :\r\n"
    "Reading a user record\r\n"
    "\r\n"
    "The system error message was: :\r\n"
    "Type mismatch\r\n"
    "#13\r\n"
    "\r\n"
    "Sub routine : cZindoUser.FromString \r\n"
    "Error on line: 390";

TEST_F(ErrorReport, FirstErrorShowsTheReportAndEndsTheProcess) {
  // Must come before the error, since the last logged message becomes the second line of the
  // report.
  errs::subLog("Reading a user record");
  boxes->Expect(forms::vbNo);
  EXPECT_THROW(errs::subErrorHandler("Type mismatch", 13, 390, "cZindoUser.FromString"), runtime::EndRequested);
  ASSERT_EQ(boxes->Answered().size(), 1u);
  const forms::MessageBox& box = boxes->Answered()[0];
  EXPECT_EQ(box.prompt, std::string("There has been an error in this application. Zindo for Outlook BE\r\n") +
                            std::string(70, '-') + "\r\n\r\n" + kReport +
                            "\r\n\r\nWould you like to send an email with an error report??");
  EXPECT_EQ(box.buttons, forms::vbYesNo);
  EXPECT_EQ(box.title, "Zindo for Outlook BE");
  // Keeps the timer from starting further work once the process is due to end.
  EXPECT_TRUE(backend::G().gblnStopTimer);
  // A second report in the same process shows no box.
  EXPECT_THROW(errs::subErrorHandler("Overflow", 6, 1, "subDoNextUser"), runtime::EndRequested);
  EXPECT_EQ(boxes->Answered().size(), 1u);
}

TEST_F(ErrorReport, YesPreparesTheReportMail) {
  FakeOutlook outlook;
  errs::subLog("Reading a user record");
  boxes->Expect(forms::vbYes);
  EXPECT_THROW(errs::subErrorHandler("Type mismatch", 13, 390, "cZindoUser.FromString"), runtime::EndRequested);
  ASSERT_EQ(outlook.items.size(), 1u);
  auto& mail = *outlook.items[0];
  EXPECT_EQ(mail.TypeName(), "MailItem");
  EXPECT_EQ(runtime::CStr(mail.props["To"]), errs::fncErrorReportAddress());
  // The number at the end is the error line, 390, not the error number 13.
  EXPECT_EQ(runtime::CStr(mail.props["Subject"]), "Error in Zindo for Outlook BE 0.9.18 390");
  EXPECT_EQ(runtime::CStr(mail.props["Body"]), std::string(kReport) + "\r\nOutlook Version: 11.0.5510\r\n");
  // The mail is saved and opened but not sent; sending is left to the user.
  EXPECT_EQ(mail.calls, (std::vector<std::string>{"Save", "Display"}));
  EXPECT_EQ(boxes->Answered().size(), 1u);
}

TEST_F(ErrorReport, FailingMailIsShownAndStillEnds) {
  FakeOutlook outlook;
  // Attaching still works here; the failure comes only when the mail item is created.
  outlook.app->methods["CreateItem"] = [](auto&) -> Variant { runtime::Raise(440); };
  boxes->Expect(forms::vbYes).Expect(forms::vbOK, "Failed to send error email using MS Outlook!",
                                     forms::vbCritical, "Zindo for Outlook BE");
  EXPECT_THROW(errs::subErrorHandler("Overflow", 6, 2, "subDoNextUser"), runtime::EndRequested);
  // Nothing left over proves that the second box, about the failed mail, was really shown.
  EXPECT_EQ(boxes->Pending(), 0u);
}

TEST_F(ErrorReport, FailureInsideTheReportStillEnds) {
  FakeOutlook outlook;
  // Attached while the version can still be read, because attaching checks it too. Removing it
  // afterwards makes only the report fail.
  ol::fncStartOutlook(6);
  outlook.app->props.erase("Version");  // reading it for the report fails
  boxes->Expect(forms::vbYes);
  EXPECT_THROW(errs::subErrorHandler("Overflow", 6, 2, "subDoNextUser"), runtime::EndRequested);
  EXPECT_TRUE(outlook.items.empty());
}

TEST_F(ErrorReport, MailProgramMissingOrTooOld) {
  // No FakeOutlook exists yet, so creating the application fails with 429, which the box shows
  // after its text.
  boxes->Expect(forms::vbYes).Expect(forms::vbOK, "You need Outlook 2000 or later to run this application.\r\n429 ",
                                     forms::vbCritical);
  EXPECT_THROW(errs::subErrorHandler("Overflow", 6, 2, "subDoNextUser"), runtime::EndRequested);
  EXPECT_EQ(boxes->Pending(), 0u);

  // Version 8.0.1 has the major number 8, below the 9 of Outlook 2000, and the box ends with that
  // 8.
  FakeOutlook old("8.0.1");
  boxes->Expect(forms::vbOK, "You need Outlook 2000 or later to run this application.\r\n8", forms::vbCritical);
  EXPECT_THROW(ol::fncStartOutlook(6), runtime::EndRequested);
  EXPECT_EQ(boxes->Pending(), 0u);
}

TEST_F(ErrorReport, AttachOpensAnExplorerWhenNoneIsOpen) {
  FakeOutlook outlook;
  // With no explorer open, attaching has to call Add, whose arguments are kept for the checks
  // below.
  outlook.explorers->props["Count"] = std::int32_t{0};
  std::vector<Variant> added;
  outlook.explorers->methods["Add"] = [&](std::vector<Variant>& args) {
    added = args;
    return Variant();
  };
  ol::fncStartOutlook(6);
  EXPECT_EQ(ol::gouaOutlook(), outlook.app);
  EXPECT_TRUE(ol::gobjNamespace());
  ASSERT_EQ(added.size(), 2u);
  auto folder = std::dynamic_pointer_cast<PropertyBag>(added[0].Obj());
  ASSERT_TRUE(folder);
  // The 6 given to fncStartOutlook selects the default folder that the new explorer opens on.
  EXPECT_EQ(runtime::CLng(folder->props["DefaultItemType"]), 6);
  EXPECT_EQ(runtime::CLng(added[1]), 0);
  EXPECT_EQ(ol::fncOutlookVersion(), 11);
  ol::fncStartOutlook(6);  // attached already: nothing more
  EXPECT_EQ(outlook.created, 1);
}

TEST_F(ErrorReport, StatusKeywordsAndVersions) {
  // Only exact upper-case keywords have a code of their own. "online", the empty text and
  // INVISIBLE all give 0, the same as OFFLINE.
  struct {
    const char* keyword;
    int code;
  } keywords[] = {{"OFFLINE", 0}, {"UNKNOWN", -1}, {"ONLINE", 1}, {"AWAY", 2}, {"NA", 3}, {"DND", 4},
                  {"ZINDOME", 6}, {"INVISIBLE", 0}, {"LOGGEDOUT", 0}, {"online", 0}, {"", 0}};
  for (const auto& k : keywords) EXPECT_EQ(ol::fncOnlineStatusCode(k.keyword), k.code) << k.keyword;
  EXPECT_EQ(ol::fncMajorVersion("11.0.5510"), 11);
  EXPECT_EQ(ol::fncMajorVersion("9.0"), 9);
  try {
    // The major number is what stands before the first dot, so a text without a dot raises error 5
    // instead of giving 11.
    ol::fncMajorVersion("11");
    ADD_FAILURE() << "no error";
  } catch (const runtime::Error& e) {
    EXPECT_EQ(e.Number, 5);
  }
}

class DebugLog : public BackendTest {
 protected:
  std::string Log() const { return testsupport::TempHome::ReadFile(home / "ZXBLog.txt"); }
  // Takes effect only if it is set before the first subLog call after a reset, which is when the
  // value is read.
  void Switch(const char* value) {
    win32::reg::WriteString(win32::HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", "Logging", value);
  }
};

// The whole word turns the log on in upper or lower case; a part of it or a missing value does
// not.
TEST_F(DebugLog, WrittenOnlyWithThePassWord) {
  struct Case {
    const char* value;
    bool on;
  } cases[] = {{"TRACELATCH5841", true}, {"tracelatch5841", true}, {"tracelatch", false}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    // Without the reset the answer found for the first row would hold for all the others.
    errs::ResetForTests();
    std::remove((home / "ZXBLog.txt").c_str());
    win32::reg::DeleteValue(win32::HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", "Logging");
    if (c.value) Switch(c.value);
    errs::subLog("Searching for friends");
    // An empty message clears the last one and writes no line, so the log still holds a single
    // entry.
    errs::subLog("");
    EXPECT_EQ(errs::fncLastLogMessage(), "");
    EXPECT_EQ(Log(), c.on ? "Zindo for Outlook BE\t" + runtime::GeneralDate(runtime::Now()) +
                               "\tSearching for friends\r\n"
                          : "");
  }
  // The switch is read once per process.
  Switch("off");
  errs::subLog("Finding more user information");
  EXPECT_EQ(Log(), "");
}

TEST_F(DebugLog, UnwritableLogIsSkipped) {
  Switch("tracelatch5841");
  win32::InjectFileFault(home / "ZXBLog.txt", win32::FileOp::OpenAppend, 70);
  errs::subLog("Searching for friends");
  // The message is kept in memory even when the file cannot be opened, so an error report can
  // still use it.
  EXPECT_EQ(errs::fncLastLogMessage(), "Searching for friends");
  EXPECT_TRUE(forms::ShownBoxes().empty());
}

class Lifecycle : public BackendTest {};

TEST_F(Lifecycle, TheProcessEndsWithItsLastObject) {
  auto first = NewComm();
  auto second = NewComm();
  // The fixture holds references of its own; unless they are dropped, the resets below would
  // destroy nothing.
  comms.clear();
  first.reset();
  Settle();  // the other object still lives
  EXPECT_EQ(Inside::LiveObjects(), 1);
  EXPECT_TRUE(Inside(second).objTimer()->TimerEnabled());
  second.reset();
  // The end comes from the event loop after the last object has gone, not from the reset itself.
  EXPECT_THROW(Settle(), runtime::EndRequested);
  EXPECT_FALSE(backend::G().gcolCommands);
}

TEST_F(Lifecycle, MembersAreCallableByName) {
  auto comm = Connected();
  runtime::ObjectPtr obj = comm;
  // Names are matched without regard to case: "startcall" finds StartCall.
  runtime::CallMethod(obj, "startcall", {"+4722000001"});
  // StartCall only queues its command; the tick sends it, and InCall becomes true with the
  // client's answer.
  Tick();
  EXPECT_TRUE(runtime::CBool(runtime::GetProperty(obj, "InCall")));
  EXPECT_TRUE(runtime::CBool(runtime::GetProperty(obj, "Connected")));
  EXPECT_EQ(runtime::CStr(runtime::GetProperty(obj, "CurrentUserHandle")), "me");
  EXPECT_EQ(runtime::CStr(runtime::GetProperty(obj, "OnlineStatus")), "ONLINE");
  try {
    runtime::CallMethod(obj, "StartCall");
    ADD_FAILURE() << "no error";
  } catch (const runtime::Error& e) {
    // 450 is the error for a wrong number of arguments: the call leaves out the number to dial.
    EXPECT_EQ(e.Number, 450);
  }
}

}  // namespace
}  // namespace backendtest
