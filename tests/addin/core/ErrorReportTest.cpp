// The error report box, its mail, the shut-down that follows, and the debug log switch.
#include <filesystem>

#include "AddinFixture.h"
#include "runtime/Dates.h"
#include "win32/Registry.h"

namespace addintest {
namespace {

using addin::modErroHandling::subLog;

// The whole prompt is compared with this text, so wording, spacing and CRLF breaks must match
// exactly. Fail supplies the step text, the message, the 13, the routine and the 7. The mail test
// cuts its expected body from the same text, using "This error" and the blank line before "Would"
// as markers, so a change here moves both checks.
const char kBox[] =
    "There has been an error in this application. Zindo for Outlook\r\n"
    "----------------------------------------------------------------------\r\n"
    "\r\n"
    "This error has occured: :\r\n"
    "Reading the journal folder\r\n"
    "\r\n"
    "The system error message was: :\r\n"
    "Type mismatch\r\n"
    "#13\r\n"
    "\r\n"
    "Sub routine : cSettings.GetSettings \r\n"
    "Error on line: 7\r\n"
    "\r\n"
    "Would you like to send an email with an error report??";

class ErrorReportTest : public AddinTest {
 protected:
  // The order matters: subLog leaves the step text behind, and Report then puts it in the box
  // under "This error has occured".
  void Fail() {
    subLog("Reading the journal folder");
    runtime::Report("Type mismatch", 13, 7, "cSettings.GetSettings");
  }
};

TEST_F(ErrorReportTest, TheFirstErrorShowsTheReportAndEveryErrorShutsDown) {
  LoadedSettings();
  responder->Expect(forms::vbNo);
  Fail();
  ASSERT_EQ(responder->Answered().size(), 1u);
  EXPECT_EQ(responder->Answered()[0].prompt, kBox);
  EXPECT_EQ(responder->Answered()[0].buttons, forms::vbYesNo);
  EXPECT_EQ(responder->Answered()[0].title, "Zindo for Outlook");
  // The shut-down clears both globals and lets go of the back-end, so no fake one is left alive.
  EXPECT_EQ(addin::gcSettings, nullptr);
  EXPECT_EQ(addin::gouaOutlook, nullptr);
  EXPECT_EQ(FakeBackEnd::alive, 0);

  // Later reports find the box shown already and only run the shut-down again.
  addin::gouaOutlook = profile->App();
  // The first failure emptied both globals, so they are filled again here. Otherwise the last
  // check would find a null that was there before the second failure.
  LoadedSettings();
  Fail();
  // Still one answer: the second failure asked nothing, and no reply was queued for it.
  EXPECT_EQ(responder->Answered().size(), 1u);
  EXPECT_EQ(addin::gcSettings, nullptr);
}

TEST_F(ErrorReportTest, YesPreparesTheReportMailThenShutsDown) {
  LoadedSettings();
  responder->Expect(forms::vbYes);
  Fail();
  auto drafts = profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderDrafts)->GetItems();
  ASSERT_EQ(drafts->Count(), 1);
  // Items are counted from 1, so index 1 is the single draft that the count above has just proved
  // to be there.
  auto mail = drafts->Item(Variant(std::int32_t(1)));
  EXPECT_EQ(mail->Text("To"), addin::modErroHandling::fncErrorReportAddress());
  EXPECT_EQ(mail->Subject(), "Error in Zindo for Outlook 0.9.107 7");
  const std::string box = kBox;
  // substr takes a start and a length, hence the subtraction. The cut drops the title and rule
  // above and the question below. It ends right after "Error on line: 7" without a line break,
  // which is why the text added in the next check begins with one.
  const std::string report = box.substr(box.find("This error"), box.find("\r\n\r\nWould") - box.find("This error"));
  EXPECT_EQ(mail->Body(), report + "\r\nOutlook Version: " + profile->App()->Version() + "\r\n");
  EXPECT_EQ(profile->App()->GetInspectors()->Count(), 1);  // shown, not sent
  EXPECT_EQ(addin::gcSettings, nullptr);
  EXPECT_EQ(addin::gouaOutlook, nullptr);
}

TEST_F(ErrorReportTest, WithoutPhrasesNothingIsShownAndNothingShutDown) {
  // These settings are made but GetSettings has not run on them, so the report has no phrases to
  // build its box from.
  auto s = NewSettings();
  Fail();
  EXPECT_TRUE(forms::ShownBoxes().empty());
  EXPECT_EQ(addin::gcSettings, s);
  EXPECT_NE(addin::gouaOutlook, nullptr);
  // The box is still to come for the first error that can be shown.
  RegisterBackEnd();
  // Loading the same settings object brings in the phrases. The silent failure before did not use
  // up the one box, so the next failure shows it.
  s->GetSettings();
  UnloadForms();
  responder->Expect(forms::vbNo, "Reading the journal folder");
  Fail();
}

TEST_F(ErrorReportTest, TheLogIsWrittenOnlyWithThePassWord) {
  struct Case {
    const char* name;
    // No value means the registry entry is absent, which is a different case from an entry that
    // holds an empty text.
    std::optional<std::string> value;
    std::uint32_t type;
    bool logs;
  };
  // Letter case does not matter but the registry type does: the right text stored as an expandable
  // string leaves the log off.
  const Case cases[] = {{"pass word in capitals", "TRACELATCH5841", win32::REG_SZ, true},
                        {"pass word", "tracelatch5841", win32::REG_SZ, true},
                        {"missing", std::nullopt, win32::REG_SZ, false},
                        {"empty", "", win32::REG_SZ, false},
                        {"other text", "verbose", win32::REG_SZ, false},
                        {"expandable string", "tracelatch5841", win32::REG_EXPAND_SZ, false}};
  const std::string log = home.path() + "/ZXBLog.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The switch is remembered after its first read, so it must be forgotten here, or the first
    // case's answer would hold for all the later ones.
    addin::modErroHandling::ResetForTests();
    std::filesystem::remove(log);
    win32::reg::DeleteValue(win32::HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", "Logging");
    if (c.value) win32::reg::WriteString(win32::HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", "Logging", *c.value, c.type);
    subLog("first step");
    // An empty step clears the last message and writes no line of its own, so the file is expected
    // to hold the first step alone.
    subLog("");
    EXPECT_EQ(addin::modErroHandling::fncLastLogMessage(), "");
    const std::string line =
        std::string("Zindo for Outlook\t") + runtime::GeneralDate(runtime::Now()) + "\tfirst step\r\n";
    // With the log off no file is created after the removal above, so ReadFile has to give an
    // empty text for a missing file.
    EXPECT_EQ(testsupport::TempHome::ReadFile(log), c.logs ? line : "");
    // The switch is read once: turning it on now changes nothing until the next load.
    win32::reg::WriteString(win32::HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", "Logging", "tracelatch5841");
    subLog("second step");
    // The registry now holds the right text in every case, yet the second step is written only
    // where logging was already on.
    EXPECT_EQ(testsupport::TempHome::ReadFile(log).find("second") != std::string::npos, c.logs);
  }
}

}  // namespace
}  // namespace addintest
