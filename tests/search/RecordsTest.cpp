// The search request and result records and their files.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "../support/TempHome.h"
#include "common/Hooks.h"
#include "common/cEmailsToSearch.h"
#include "common/cSearchResults.h"
#include "common/cUser.h"
#include "common/modScriptingReplacements.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "win32/Files.h"

namespace {

// The tests drive the request list, the user record and the result list through real files in a
// home folder of their own, and compare the exact bytes written and the lines read back. The
// fixture turns the program's error reports and log steps into vectors, so a test can tell a
// failure that is reported from one that passes silently. Failures are made by injecting a fault
// for one path and one file operation before the call under test. Reports pile up within a test,
// so a test with several cases clears them between cases.
struct Reported {
  long number;
  std::string procedure;
};

class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    // This comes before the FilePath() calls below, so that both paths are worked out for this
    // test's home and not from a folder remembered by an earlier test.
    modScriptingReplacements::detail::ResetTempPathCache();
    runtime::SetReporter([this](const std::string&, long number, int, const std::string& procedure) {
      reports.push_back({number, procedure});
    });
    common::SetLogger([this](const std::string& text) { steps.push_back(text); });
    requestPath = common::cEmailsToSearch::FilePath();
    resultPath = common::cSearchResults::FilePath();
  }
  void TearDown() override {
    // Both hooks capture this fixture, which is destroyed after TearDown, so one left in place
    // would write into a dead object.
    runtime::SetReporter(nullptr);
    common::SetLogger(nullptr);
    win32::ClearFileFaults();
    win32::CloseAll();
    modScriptingReplacements::detail::ResetTempPathCache();
  }
  static std::vector<std::string> Lines(const common::cEmailsToSearch& list) {
    std::vector<std::string> out;
    for (const auto& v : list.Coll->Snapshot()) out.push_back(runtime::CStr(v));
    return out;
  }
  static std::vector<std::string> Users(const common::cSearchResults& list) {
    std::vector<std::string> out;
    // ToString holds address, name and handle, so comparing these texts compares all three fields
    // at once.
    for (const auto& v : list.Coll->Snapshot()) out.push_back(v.As<common::cUser>()->ToString());
    return out;
  }
  void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static bool Exists(const std::string& path) { return !win32::Dir(path).empty(); }

  testsupport::TempHome home;
  std::vector<Reported> reports;
  std::vector<std::string> steps;
  std::string requestPath, resultPath;
};

TEST_F(Records, RequestFileRoundTrip) {
  common::cEmailsToSearch list;
  list.Coll->Add(runtime::Variant("Ann Lee|a@x.org\tb@x.org"));
  // The literal is split before "berg" because b and e are hex digits and would be taken into the
  // \x96 escape.
  list.Coll->Add(runtime::Variant("\xC3\x85sa \xC3\x96" "berg|\xC3\xA5sa@x.se"));
  list.SaveToFile();
  EXPECT_EQ(testsupport::TempHome::ReadFile(requestPath),
            "Ann Lee|a@x.org\tb@x.org\r\n\xC3\x85sa \xC3\x96" "berg|\xC3\xA5sa@x.se\r\n");

  common::cEmailsToSearch kept;
  // The argument says whether the file is removed after reading: false leaves it for the next
  // reader, true takes it away.
  kept.ReadFromFile(false);
  EXPECT_EQ(Lines(kept), Lines(list));
  EXPECT_TRUE(Exists(requestPath));
  common::cEmailsToSearch taken;
  taken.ReadFromFile(true);
  EXPECT_EQ(Lines(taken), Lines(list));
  EXPECT_FALSE(Exists(requestPath));

  // No file: an empty list, no report.
  taken.ReadFromFile(true);
  // The list still held two lines from the read before, so this also shows that reading clears the
  // old content.
  EXPECT_TRUE(Lines(taken).empty());
  EXPECT_TRUE(reports.empty());
}

TEST_F(Records, RequestFileKeepsEmptyLinesAndReadsOldEightBitText) {
  // A lone \xC5 followed by "s" is not valid UTF-8, so the text is read as eight-bit and the
  // letter comes back as \xC3\x85. The blank middle line is kept, but the last line end adds no
  // extra element.
  Write(requestPath, "Ann Lee|a@x.org\r\n\r\n\xC5sa|b@x.se\r\n");
  common::cEmailsToSearch list;
  list.ReadFromFile(false);
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"Ann Lee|a@x.org", "", "\xC3\x85sa|b@x.se"}));
}

TEST_F(Records, SavingAnEmptyListReplacesTheOldFile) {
  Write(requestPath, "Old|o@x.org\r\n");
  common::cEmailsToSearch list;
  list.SaveToFile();
  EXPECT_TRUE(Exists(requestPath));
  EXPECT_EQ(testsupport::TempHome::ReadFile(requestPath), "");
}

TEST_F(Records, RequestFileThatCannotBeReplacedStaysUnreported) {
  struct Case {
    win32::FileOp op;
    bool oldFile;
  };
  // The cases build on each other. In the first the delete fails and the old text stays. That file
  // is still there when the second begins, where it is the opening that fails, so the old text is
  // gone and nothing new is written.
  for (Case c : {Case{win32::FileOp::Kill, true}, Case{win32::FileOp::OpenOutput, false}}) {
    win32::ClearFileFaults();
    if (c.oldFile) Write(requestPath, "Old|o@x.org\r\n");
    win32::InjectFileFault(requestPath, c.op, 75);
    common::cEmailsToSearch list;
    list.Coll->Add(runtime::Variant("Ann Lee|a@x.org"));
    list.SaveToFile();
    EXPECT_EQ(testsupport::TempHome::ReadFile(requestPath), c.oldFile ? "Old|o@x.org\r\n" : "");
    EXPECT_TRUE(reports.empty());
  }
}

TEST_F(Records, RequestReadFailureIsReported) {
  Write(requestPath, "Ann Lee|a@x.org\r\n");
  win32::InjectFileFault(requestPath, win32::FileOp::OpenInput, 70);
  common::cEmailsToSearch list;
  list.ReadFromFile(true);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].number, 70);
  EXPECT_EQ(reports[0].procedure, "cEmailsToSearch.ReadFromFile");
  // Deleting was asked for, but the open failed first, so the requests are still there.
  EXPECT_TRUE(Exists(requestPath));
}

TEST_F(Records, RequestTextForm) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // Only the pair \r\n separates lines, so a lone \n or \r stays inside its line. A closing \r\n
  // yields one more, empty element, unlike reading from a file, while empty text yields no element
  // at all.
  const std::vector<Case> cases = {
      {"Ann Lee|A\tB\r\n", {"Ann Lee|A\tB", ""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"one", {"one"}},
      {"", {}},
      {"lone\nfeed\rstay", {"lone\nfeed\rstay"}},
  };
  for (const auto& c : cases) {
    common::cEmailsToSearch list;
    list.FromString(c.text);
    EXPECT_EQ(Lines(list), c.lines) << c.text;
  }
  common::cEmailsToSearch list;
  list.FromString("Ann Lee|A\tB");
  // ToString ends the last line with \r\n too, so feeding its result back to FromString would add
  // an empty line.
  EXPECT_EQ(list.ToString(), "Ann Lee|A\tB\r\n");
}

TEST_F(Records, UserTextForm) {
  common::cUser user;
  user.Email = "a@x.org";
  user.FullName = "Ann Lee";
  EXPECT_EQ(user.ToString(), "a@x.org\tAnn Lee\t");
  struct Case {
    std::string text;
    std::string after;  // ToString of a user that was "e\tn\th" before
  };
  // Three fields are needed before anything is assigned: with two or none the user keeps its old
  // values "e", "n" and "h". A fourth field is dropped.
  const std::vector<Case> cases = {
      {"a@x.org\tAnn Lee\tann.lee", "a@x.org\tAnn Lee\tann.lee"},
      {"a@x.org\tAnn Lee\t", "a@x.org\tAnn Lee\t"},
      {"a@x.org\tAnn Lee\tann\textra", "a@x.org\tAnn Lee\tann"},
      {"a@x.org\tAnn Lee", "e\tn\th"},
      {"", "e\tn\th"},
  };
  for (const auto& c : cases) {
    common::cUser u;
    u.Email = "e", u.FullName = "n", u.Handle = "h";
    u.FromString(c.text);
    EXPECT_EQ(u.ToString(), c.after) << c.text;
  }
}

TEST_F(Records, ResultFileRoundTrip) {
  common::cSearchResults results;
  for (auto [email, name, handle] : {std::tuple{"a@x.org", "Ann Lee", "ann.lee"}, std::tuple{"b@x.org", "Ann Lee", ""}}) {
    auto user = std::make_shared<common::cUser>();
    user->Email = email, user->FullName = name, user->Handle = handle;
    // The address is also the key in the collection, so one address can be held only once.
    results.Coll->Add(runtime::Variant(user), email);
  }
  // An older file is put in place to show that saving replaces it and does not append.
  Write(resultPath, "stale\r\n");
  results.SaveToFile();
  EXPECT_EQ(testsupport::TempHome::ReadFile(resultPath), "a@x.org\tAnn Lee\tann.lee\r\nb@x.org\tAnn Lee\t\r\n");
  EXPECT_NE(std::find(steps.begin(), steps.end(), "Saving search list to file " + resultPath), steps.end());

  common::cSearchResults read;
  read.ReadFromFile();
  EXPECT_EQ(Users(read), Users(results));
  // Without arguments, a successful read takes the result file away.
  EXPECT_FALSE(Exists(resultPath));
  EXPECT_TRUE(reports.empty());
}

// A separator inside a value would shift the fields of the line it is written in.
TEST_F(Records, SeparatorsInsideValuesAreWrittenAsBlanks) {
  common::cEmailsToSearch requests;
  // In the name, "|" and the tab each become one blank. In the address part the tab stays, since
  // it separates addresses, while "|", \r and \n become a blank each, hence the two blanks at the
  // end of the line.
  requests.subAddRequest("Lee | Sales\tTeam", "a@x.org\tb|c@x.org\r\n");
  // This item bypasses subAddRequest, so the line end in it is only blanked on saving. It stays
  // one line, and its "|" characters are kept.
  requests.Coll->Add(runtime::Variant("Ann Lee|a@x.org\r\nEve|e@x.org"));
  requests.SaveToFile();
  EXPECT_EQ(testsupport::TempHome::ReadFile(requestPath),
            "Lee   Sales Team|a@x.org\tb c@x.org  \r\nAnn Lee|a@x.org  Eve|e@x.org\r\n");

  common::cSearchResults results;
  auto user = std::make_shared<common::cUser>();
  user->Email = "a@x.org";
  // Written as it is, the tab would push "Sales" into the handle field and the line end would cut
  // the record in two.
  user->FullName = "Lee\tSales\r\nTeam";
  user->Handle = "lee";
  results.Coll->Add(runtime::Variant(user), user->Email);
  results.SaveToFile();
  common::cSearchResults read;
  read.ReadFromFile();
  EXPECT_EQ(Users(read), (std::vector<std::string>{"a@x.org\tLee Sales  Team\tlee"}));
  EXPECT_TRUE(reports.empty());
}

TEST_F(Records, ResultFileReading) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> users;
    long reported;  // 0: none
    bool deleted;
  };
  const std::vector<Case> cases = {
      {"Skipped", "a@x.org\tAnn\tann\r\n\tNo address\tx\r\nshort line\r\n\r\nb@x.org\tBo\t\r\n",
       {"a@x.org\tAnn\tann", "b@x.org\tBo\t"}, 0, true},
      {"SameAddressTwice", "a@x.org\tAnn\tann\r\nA@X.org\tAnn\tother\r\nc@x.org\tCy\t\r\n",
       {"a@x.org\tAnn\tann"}, 457, false},
      {"Empty", "", {}, 0, true},
  };
  for (const auto& c : cases) {
    reports.clear();
    std::string path = home / (std::string(c.name) + ".txt");
    Write(path, c.bytes);
    common::cSearchResults read;
    read.ReadFromFile(path);
    EXPECT_EQ(Users(read), c.users) << c.name;
    if (c.reported) {
      ASSERT_EQ(reports.size(), 1u) << c.name;
      EXPECT_EQ(reports[0].number, c.reported);
      EXPECT_EQ(reports[0].procedure, "cSearchResults.ReadFromFile");
    } else {
      EXPECT_TRUE(reports.empty()) << c.name;
    }
    EXPECT_EQ(Exists(path), !c.deleted) << c.name;
  }
  // The failed read let its file go.
  EXPECT_EQ(win32::FreeFile(), 1);
  common::cSearchResults none;
  none.ReadFromFile(home / "missing.txt");
  EXPECT_EQ(none.Coll->Count(), 0);
}

// Unlike the request list, whose failed save stays silent, a failed save of the results is
// reported. The list can be empty here because the file is opened for output even then.
TEST_F(Records, ResultWriteFailureIsReported) {
  win32::InjectFileFault(resultPath, win32::FileOp::OpenOutput, 70);
  common::cSearchResults results;
  results.SaveToFile();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].procedure, "cSearchResults.SaveToFile");
}

}  // namespace
