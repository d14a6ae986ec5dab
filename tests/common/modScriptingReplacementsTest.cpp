/*
 * Checks the helpers for files, the temp folder, collections and starting programs, without
 * starting a real program. The fixture puts a fake launcher in place and installs callbacks that
 * collect log lines, message boxes and reported errors, which the tests read after calling a
 * helper. Outcomes take different routes: a program file that is not found leads to a message box,
 * a failed start to the reporter, and links go to the launcher without a file check. The
 * callbacks, the temp path cache and the shell class are shared by the process, so they are reset
 * after each test.
 */
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/Hooks.h"
#include "common/modScriptingReplacements.h"
#include "runtime/App.h"
#include "runtime/Classes.h"
#include "runtime/Error.h"
#include "support/TempHome.h"
#include "win32/FakeLauncher.h"
#include "win32/Folders.h"
#include "win32/Shell.h"

using namespace modScriptingReplacements;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

struct Report {
  std::string description;
  long number;
  int erl;
  std::string procedure;
};
struct Box {
  std::string prompt;
  int buttons;
  std::string title;
};

class HelpersTest : public ::testing::Test {
 protected:
  testsupport::TempHome home;
  win32::FakeLauncher fake;
  // Declared after the launcher it refers to, so it is destroyed first and never refers to a dead
  // object.
  win32::ScopedLauncher scoped{fake};
  std::vector<std::string> log;
  std::vector<Report> reports;
  std::vector<Box> boxes;

  void SetUp() override {
    // A path cached by an earlier test would point into that test's home.
    detail::ResetTempPathCache();
    common::SetLogger([this](const std::string& t) { log.push_back(t); });
    common::SetMessageBox([this](const std::string& p, int b, const std::string& t) {
      boxes.push_back({p, b, t});
      return 1;
    });
    runtime::SetReporter([this](const std::string& d, long n, int erl, const std::string& proc) {
      reports.push_back({d, n, erl, proc});
    });
    // subExecute looks in this folder when it is given none.
    runtime::App::SetPath(home / "addin");
    ::mkdir((home / "addin").c_str(), 0700);
  }
  void TearDown() override {
    // The callbacks capture this fixture, so they must go before it does.
    common::SetLogger({});
    common::SetMessageBox({});
    runtime::SetReporter({});
    // Some tests replace the shell class with an empty factory; this puts the real one back.
    win32::RegisterShellClass();
    detail::ResetTempPathCache();
  }
};

TEST_F(HelpersTest, FileExistsForNormalFilesOnly) {
  std::string file = home.WriteFile("EmailsToSearch.txt", "x");
  home.WriteFile(".hidden", "x");
  ::mkdir((home / "folder").c_str(), 0700);
  EXPECT_TRUE(fncFileExists(file));
  EXPECT_FALSE(fncFileExists(home / "folder"));
  EXPECT_FALSE(fncFileExists(home / ".hidden"));
  EXPECT_FALSE(fncFileExists(home / "missing"));
  EXPECT_FALSE(fncFileExists(""));
  EXPECT_FALSE(runtime::Err().Pending());
  EXPECT_EQ(log.front(), "Trying to determine if " + file + " exists");
}

TEST_F(HelpersTest, TempPathIsReadOncePerProcess) {
  long before = win32::TempPathLookups();
  std::string first = fncGetTempPath();
  EXPECT_EQ(first, win32::TempFolder());
  EXPECT_EQ(first.back(), '/');
  EXPECT_EQ(fncGetTempPath(), first);
  EXPECT_EQ(win32::TempPathLookups(), before + 1) << "the second call uses the cache";
  EXPECT_THAT(log, ElementsAre("Trying to find temp path for the current user"));
  EXPECT_TRUE(reports.empty());
}

TEST_F(HelpersTest, TempPathLongerThan255Bytes) {
  std::string deep = home.path();
  // Each step adds 35 bytes, so the path ends between 300 and 334 bytes, well over 255.
  while (deep.size() < 300) {
    deep += "/folder-with-a-long-name-0123456789";
    ::mkdir(deep.c_str(), 0700);
  }
  testsupport::ScopedEnv env("ZINDO_HOME", deep);
  EXPECT_EQ(fncGetTempPath(), deep + "/tmp/");
}

TEST_F(HelpersTest, UnsafeTempFolderIsReportedAndNotCached) {
  // The umask may clear bits that mkdir asked for, so chmod sets the mode again; a folder that
  // others can write to gives error 75.
  std::string tmp = home / "tmp";
  ::mkdir(tmp.c_str(), 0777);
  ::chmod(tmp.c_str(), 0777);
  EXPECT_EQ(fncGetTempPath(), "");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].number, 75);
  EXPECT_EQ(reports[0].procedure, "fncGetTempPath");
  EXPECT_EQ(reports[0].erl, 2);
  ::chmod(tmp.c_str(), 0700);
  // With the mode narrowed the same call succeeds, which it could not if the empty result had been
  // cached.
  EXPECT_EQ(fncGetTempPath(), tmp + "/");
}

TEST_F(HelpersTest, RemoveTrailingSlashRemovesOneCharacter) {
  // One slash or backslash at the end goes, whichever it is, and no more: a// becomes a/, and a
  // lone / becomes empty.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"/opt/zindo/", "/opt/zindo"}, {"C:\\Zindo\\\\", "C:\\Zindo\\"}, {"/opt/zindo", "/opt/zindo"},
               {"/", ""}, {"", ""}, {"a//", "a/"}};
  for (auto& c : cases) EXPECT_EQ(fncRemoveTrailingSlash(c.in), c.out) << c.in;
}

TEST_F(HelpersTest, ExistsInCollection) {
  auto col = runtime::NewCollection();
  col->Add(runtime::Variant("ann@example.com"), "Ann@Example.com");
  col->Add(runtime::Variant(""), "empty");
  col->Add(runtime::Variant(), "uninitialised");
  col->Add(runtime::Variant(runtime::Null), "null");
  col->Add(runtime::Variant(runtime::NewCollection()), "object");
  col->Add(runtime::Variant(nullptr), "nothing");
  col->Add(runtime::Variant(std::int32_t{0}), "zero");
  col->Add(runtime::Variant(false), "false");
  col->Add(runtime::Variant(runtime::MakeArray({runtime::Variant("x")})), "array");
  // An entry counts as present by its value, not just its key: the empty string, Empty, Null,
  // Nothing and an array give false, while 0 and False give true. Keys ignore case, but a trailing
  // space makes another key.
  struct Case {
    const char* key;
    bool present;
  } cases[] = {{"Ann@Example.com", true}, {"ANN@EXAMPLE.COM", true}, {"ann@example.com ", false},
               {"empty", false}, {"EMPTY", false}, {"uninitialised", false}, {"null", false},
               {"object", true}, {"nothing", false}, {"zero", true}, {"false", true},
               {"array", false}, {"missing", false}, {"", false}};
  for (auto& c : cases) EXPECT_EQ(fncExistsInCollection(col, c.key), c.present) << c.key;
  EXPECT_FALSE(fncExistsInCollection(nullptr, "x"));
  EXPECT_FALSE(runtime::Err().Pending());
}

TEST_F(HelpersTest, GetShellGivesANewObjectOrNothing) {
  auto a = fncGetShell(), b = fncGetShell();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  // An empty factory makes creation fail, and the helper turns that into a null pointer with no
  // error left pending.
  runtime::RegisterClass(win32::kShellProgId, {});
  EXPECT_EQ(fncGetShell(), nullptr);
  EXPECT_FALSE(runtime::Err().Pending());
}

TEST_F(HelpersTest, ExecuteStartsTheProgramFromItsFolder) {
  std::string folder = home / "My Zindo";
  ::mkdir(folder.c_str(), 0700);
  home.WriteFile("My Zindo/Zindo", "#!/bin/sh\n");
  subExecute("Zindo", " /import \"/tmp/a b/OutlookContacts.vcf\"", folder + "\\\\");
  // Two trailing backslashes lose only one: the folder "My Zindo\" does not exist.
  EXPECT_TRUE(fake.starts.empty());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].prompt, "Failed to execute   " + folder + "\\/Zindo\r\n");

  subExecute("Zindo", " /import \"/tmp/a b/OutlookContacts.vcf\"", folder + "/");
  ASSERT_EQ(fake.starts.size(), 1u);
  // The argument text is split at spaces outside quotes and loses the quotes, so the path with a
  // space stays one argument.
  EXPECT_THAT(fake.starts[0].argv, ElementsAre(folder + "/Zindo", "/import", "/tmp/a b/OutlookContacts.vcf"));
  EXPECT_EQ(fake.starts[0].windowStyle, 1);
  EXPECT_EQ(log.front(), "Attempting to execute Zindo  /import \"/tmp/a b/OutlookContacts.vcf\"");
  EXPECT_TRUE(reports.empty());
}

TEST_F(HelpersTest, ExecuteWithoutFolderUsesTheProgramsOwnFolder) {
  home.WriteFile("addin/ZindoOBE", "");
  home.WriteFile("elsewhere-ZindoOBE", "");
  subExecute("ZindoOBE", "", "");
  ASSERT_EQ(fake.starts.size(), 1u);
  EXPECT_THAT(fake.starts[0].argv, ElementsAre(home / "addin/ZindoOBE"));

  // A folder given: the program's own folder is not looked at.
  ::mkdir((home / "other").c_str(), 0700);
  subExecute("ZindoOBE", "", home / "other");
  EXPECT_EQ(fake.starts.size(), 1u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].prompt, "Failed to execute   " + home / "other/ZindoOBE" + "\r\n");
  EXPECT_EQ(boxes[0].buttons, common::vbCritical);
  EXPECT_EQ(boxes[0].title, "Zindo for Outlook");
  EXPECT_TRUE(reports.empty()) << "a missing program is no error";
}

TEST_F(HelpersTest, ExecuteOpensLinksWithoutLookingForAFile) {
  subExecute("http://zindo.example/download", "ignored", "");
  // The arguments and the folder play no part for a link, so even a folder that does not exist
  // brings no message box.
  subExecute("mailto:ann@example.com", "", "/nonexistent");
  EXPECT_THAT(fake.links, ElementsAre("http://zindo.example/download", "mailto:ann@example.com"));
  EXPECT_TRUE(fake.starts.empty());
  EXPECT_TRUE(boxes.empty());
  for (auto& line : log) EXPECT_THAT(line, testing::Not(HasSubstr("Trying to determine")));
}

TEST_F(HelpersTest, ExecuteFailuresGoToTheReporter) {
  home.WriteFile("addin/ZindoOBE", "");
  fake.allMissing = true;  // the file is there but cannot be started
  subExecute("ZindoOBE", "", "");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].number, win32::kShellFileNotFound);
  EXPECT_EQ(reports[0].procedure, "modFileHandling.subExecute");

  // Without a shell object the call fails with 91 before any link reaches the launcher.
  runtime::RegisterClass(win32::kShellProgId, {});
  subExecute("http://x", "", "");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].number, 91) << "no shell object";
  EXPECT_TRUE(fake.links.empty());
}

TEST_F(HelpersTest, ExecuteRefusesAPathThatQuotingCannotCarry) {
  ::mkdir((home / "a\"b").c_str(), 0700);
  home.WriteFile("a\"b/Zindo", "");
  // The file exists, yet the double quote in its folder's name would end the quoting early, so the
  // start is refused with a message box.
  subExecute("Zindo", "", home / "a\"b");
  EXPECT_TRUE(fake.starts.empty());
  EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace
