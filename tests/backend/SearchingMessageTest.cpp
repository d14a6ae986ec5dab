// The one-message file between the back-end and the search program.
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include "../support/TempHome.h"
#include "common/cSearchingMessage.h"
#include "common/modScriptingReplacements.h"
#include "runtime/Error.h"
#include "win32/Files.h"

namespace {

using common::cSearchingMessage;

// Passes messages through the file with cSearchingMessage and compares both the raw bytes and the
// values read back. A message is a code, a TAB, a value and a line end. Writing goes through a
// second file that then replaces the first, and a reader keeps its earlier values where the
// content gives no new ones.
class SearchingMessage : public ::testing::Test {
 protected:
  // The home directory is new for each test and exists before SetUp runs. A path cached by an
  // earlier test would lead to that test's directory.
  void SetUp() override { modScriptingReplacements::detail::ResetTempPathCache(); }
  void TearDown() override {
    win32::ClearFileFaults();
    modScriptingReplacements::detail::ResetTempPathCache();
  }
  std::string Read() const { return testsupport::TempHome::ReadFile(cSearchingMessage::FilePath()); }
  testsupport::TempHome home;
};

TEST_F(SearchingMessage, WrittenLinesReadBack) {
  struct Case {
    std::int32_t code;
    std::string value, bytes;
  } cases[] = {
      {3, "ann@example.org", "3\tann@example.org\r\n"},
      {2, "", "2\t\r\n"},
      {1, "ann.lee", "1\tann.lee\r\n"},
  };
  for (const auto& c : cases) {
    cSearchingMessage writer;
    writer.WriteToFile(c.code, c.value);
    EXPECT_EQ(Read(), c.bytes);
    // A fresh object, so the values can only have come from the file.
    cSearchingMessage reader;
    reader.ReadFromFile();
    EXPECT_EQ(reader.CurrMessage, c.code);
    EXPECT_EQ(reader.MessageValueValue, c.value);
  }
  // The replacement leaves nothing beside the file.
  int entries = 0;
  if (DIR* d = ::opendir((home.path() + "/tmp").c_str())) {
    while (dirent* e = ::readdir(d)) entries += e->d_name[0] != '.';
    ::closedir(d);
  }
  // Expecting one entry also makes the test fail if the directory cannot be opened, since the
  // count then stays 0.
  EXPECT_EQ(entries, 1);
}

TEST_F(SearchingMessage, UnreadableContentKeepsTheLastValues) {
  cSearchingMessage reader;
  reader.ReadFromFile();
  EXPECT_EQ(reader.CurrMessage, 0);
  EXPECT_EQ(reader.MessageValueValue, "");

  cSearchingMessage writer;
  writer.WriteToFile(3, "ann@example.org");
  reader.ReadFromFile();
  // One reader goes through all rows, and code and value are taken separately: "x" leaves the 2
  // that came from "2.5" but still brings in its own address.
  struct Case {
    const char* bytes;
    std::int32_t code;
    const char* value;
  } cases[] = {
      {"abc", 3, "ann@example.org"},           // no number, no TAB
      {"", 3, "ann@example.org"},              // empty file
      {"40000\tbob@x.org\r\n", 3, "bob@x.org"},  // code out of range, value taken
      {"2.5\t\r\n", 2, ""},                    // rounded half to even
      {"x\tcy@x.org\r\n", 2, "cy@x.org"},
  };
  for (const auto& c : cases) {
    home.WriteFile("tmp/ZindoSearchingMsg.txt", c.bytes);
    reader.ReadFromFile();
    EXPECT_EQ(reader.CurrMessage, c.code) << c.bytes;
    EXPECT_EQ(reader.MessageValueValue, c.value) << c.bytes;
  }
  win32::InjectFileFault(cSearchingMessage::FilePath(), win32::FileOp::OpenInput, 70);
  // A file that cannot be opened must not throw here, whereas a failing write does reach the
  // caller.
  reader.ReadFromFile();
  EXPECT_EQ(reader.MessageValueValue, "cy@x.org");
}

TEST_F(SearchingMessage, FailingWriteReachesTheCallerAndKeepsTheOldFile) {
  cSearchingMessage writer;
  writer.WriteToFile(3, "ann@example.org");
  // The fault sits on the second file, whose name is the path plus process id and ".new". It must
  // match the name WriteToFile opens, or nothing fails.
  win32::InjectFileFault(cSearchingMessage::FilePath() + "." + std::to_string(::getpid()) + ".new",
                         win32::FileOp::OpenOutput, 70);
  EXPECT_THROW(writer.WriteToFile(1, "ann"), runtime::Error);
  // The old message survives because the failure comes before the replacement.
  EXPECT_EQ(Read(), "3\tann@example.org\r\n");
}

}  // namespace
