/*
 * Checks the file functions that work on small file numbers (Open, LineInput, Print, Eof, Close)
 * and on paths (Kill, Dir), by comparing real files in a temporary home byte for byte and failures
 * by their error number. Open numbers and injected faults outlive a single call, so the tables
 * clear them between cases and TearDown after each test.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "runtime/App.h"
#include "runtime/Error.h"
#include "support/TempHome.h"
#include "win32/Files.h"

using namespace win32;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  testsupport::TempHome home;
  // Runs before home is destroyed, so the files are closed when their folder is removed.
  void TearDown() override {
    CloseAll();
    ClearFileFaults();
  }
  // Gives 0 when f raises nothing. An exception of another type passes through and fails the test
  // instead of being taken for a number.
  static long ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const runtime::Error& e) {
      return e.Number;
    }
    return 0;
  }
  // Reads to the end, then asks for one line more, which must raise 62. Close comes last so that
  // the next case finds the number free again.
  std::vector<std::string> ReadLines(const std::string& path) {
    int n = FreeFile();
    Open(path, OpenMode::Input, n);
    std::vector<std::string> lines;
    while (!Eof(n)) lines.push_back(LineInput(n));
    EXPECT_EQ(ErrorOf([&] { LineInput(n); }), 62);
    Close(n);
    return lines;
  }
};

TEST_F(FilesTest, LineInputEndsLinesAtCrLfOrLoneCr) {
  using L = std::vector<std::string>;
  // A CR LF or a lone CR ends a line, a lone LF is data, and an ending at the very end adds no
  // empty line. In "a\r\r\nb" the first CR ends "a", the CR LF after it ends an empty line, and
  // "b" ends with the file. The encoding is settled line by line: E9 becomes C3 A9 in a line that
  // is not valid UTF-8, while the valid line after it stays as it is.
  struct Case {
    std::string bytes;
    L lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\nb\r\n", {"a\nb"}},
      {"\r\n", {""}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"1|x \t\r\n", {"1|x \t"}},
      {"caf\xC3\xA9\r\n", {"caf\xC3\xA9"}},
      {"caf\xE9 \x92\x81\r\nok\xC3\xA5", {"caf\xC3\xA9 \xE2\x80\x99\xC2\x81", "ok\xC3\xA5"}},  // Windows-1252 line
      {std::string("nul\0in", 6), {std::string("nul\0in", 6)}},
  };
  for (auto& c : cases) EXPECT_EQ(ReadLines(home.WriteFile("in.txt", c.bytes)), c.lines) << c.bytes;
}

TEST_F(FilesTest, PrintWritesCrLfAndAppendAdds) {
  std::string p = home / "log.txt";
  Open(p, OpenMode::Append, 1);
  Print(1, "Zindo for Outlook\t2004-12-05 10:00:00\tstep");
  Close(1);
  Open(p, OpenMode::Append, 1);
  // An empty text still writes its CR LF, hence the second pair in the expected bytes.
  Print(1, "");
  Close(1);
  EXPECT_EQ(testsupport::TempHome::ReadFile(p), "Zindo for Outlook\t2004-12-05 10:00:00\tstep\r\n\r\n");
  // Output drops the old content where Append kept it, so only "new" remains.
  Open(p, OpenMode::Output, 2);
  Print(2, "new");
  EXPECT_TRUE(Eof(2));
  Close(2);
  EXPECT_EQ(testsupport::TempHome::ReadFile(p), "new\r\n");
}

TEST_F(FilesTest, ErrorNumbers) {
  std::string file = home.WriteFile("f.txt", "x\r\n");
  std::string folder = home / "folder";
  ::mkdir(folder.c_str(), 0700);
  // Where a case makes two calls, the first sets up the state and the second raises the number.
  struct Case {
    const char* what;
    std::function<void()> f;
    long number;
  } cases[] = {
      {"input of a missing file", [&] { Open(home / "missing.txt", OpenMode::Input, 1); }, 53},
      {"input of a folder", [&] { Open(folder, OpenMode::Input, 1); }, 75},
      {"output to a folder", [&] { Open(folder, OpenMode::Output, 1); }, 75},
      {"input in a missing folder", [&] { Open(home / "no/f.txt", OpenMode::Input, 1); }, 76},
      {"output in a missing folder", [&] { Open(home / "no/f.txt", OpenMode::Output, 1); }, 76},
      {"number out of range", [&] { Open(file, OpenMode::Input, 0); }, 52},
      {"closed number", [&] { LineInput(7); }, 52},
      {"close of a closed number", [&] { Close(7); }, 52},
      {"eof of a closed number", [&] { Eof(7); }, 52},
      {"print to a closed number", [&] { Print(7, "x"); }, 52},
      {"number in use", [&] { Open(file, OpenMode::Input, 3); Open(home / "g.txt", OpenMode::Output, 3); }, 55},
      {"file open for writing", [&] { Open(home / "g.txt", OpenMode::Output, 4); Open(home / "g.txt", OpenMode::Append, 5); }, 55},
      {"print to an input file", [&] { Open(file, OpenMode::Input, 6); Print(6, "x"); }, 54},
      {"line input from an output file", [&] { Open(home / "h.txt", OpenMode::Output, 8); LineInput(8); }, 54},
      {"kill of a missing file", [&] { Kill(home / "missing.txt"); }, 53},
      {"kill of a folder", [&] { Kill(folder); }, 75},
      {"kill of an open file", [&] { Open(file, OpenMode::Input, 9); Kill(file); }, 75},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ErrorOf(c.f), c.number) << c.what;
    // Frees the numbers that the set-up calls left open, so one case cannot cause a 55 in a later
    // one.
    CloseAll();
  }
  Open(file, OpenMode::Input, 1);
  Open(file, OpenMode::Input, 2);  // reading twice is allowed
  // 1 and 2 are taken, so the lowest free number is 3.
  EXPECT_EQ(FreeFile(), 3);
  CloseAll();
  // Works only after CloseAll: killing an open file raises 75, as the table shows.
  Kill(file);
  EXPECT_EQ(Dir(file), "");
}

TEST_F(FilesTest, InjectedFaultsRaiseTheirNumber) {
  std::string file = home.WriteFile("f.txt", "a\r\nb\r\n");
  struct Case {
    FileOp op;
    long number;
    std::function<void()> f;
  } cases[] = {
      {FileOp::OpenInput, 70, [&] { Open(file, OpenMode::Input, 1); }},
      {FileOp::OpenOutput, 75, [&] { Open(file, OpenMode::Output, 1); }},
      {FileOp::OpenAppend, 70, [&] { Open(file, OpenMode::Append, 1); }},
      {FileOp::Kill, 70, [&] { Kill(file); }},
      {FileOp::Print, 61, [&] { Open(file, OpenMode::Append, 1); Print(1, "x"); }},
      {FileOp::LineInput, 57, [&] { Open(file, OpenMode::Input, 1); LineInput(1); }},
  };
  for (auto& c : cases) {
    // The fault strikes one operation on one path. In the Print case the Open for Append therefore
    // succeeds and the Print after it raises 61.
    InjectFileFault(file, c.op, c.number);
    EXPECT_EQ(ErrorOf(c.f), c.number) << static_cast<int>(c.op);
    CloseAll();
    ClearFileFaults();
  }
  EXPECT_EQ(testsupport::TempHome::ReadFile(file), "a\r\nb\r\n") << "faults struck before any change";
  InjectFileFault(home / "other.txt", FileOp::Kill, 70);
  EXPECT_EQ(ErrorOf([&] { Kill(file); }), 0) << "a fault only strikes its own path";
}

TEST_F(FilesTest, EndClosesEveryOpenFile) {
  Open(home / "a.txt", OpenMode::Output, 1);
  Open(home / "b.txt", OpenMode::Append, 2);
  Print(2, "kept");
  // With this hook End throws EndRequested, so the test lives on and can look at the state End
  // leaves behind.
  runtime::UseThrowingEndHook();
  EXPECT_THROW(runtime::End(), runtime::EndRequested);
  // Number 1 being free again and error 52 for number 2 show that both files were closed; the file
  // content shows that the printed line reached the disk first.
  EXPECT_EQ(FreeFile(), 1);
  EXPECT_EQ(ErrorOf([] { Print(2, "x"); }), 52);
  EXPECT_EQ(testsupport::TempHome::ReadFile(home / "b.txt"), "kept\r\n");
}

TEST_F(FilesTest, DirAnswersForNormalFilesOnly) {
  std::string file = home.WriteFile("ZindoUsers.txt", "");
  home.WriteFile(".hidden", "x");
  ::mkdir((home / "folder").c_str(), 0700);
  ::symlink(file.c_str(), (home / "link.txt").c_str());
  // An empty file counts as found, and a link to a file answers with its own name, not the
  // target's. Hidden files and folders give the same empty answer as a missing path.
  EXPECT_EQ(Dir(file), "ZindoUsers.txt");
  EXPECT_EQ(Dir(home / "link.txt"), "link.txt");
  EXPECT_EQ(Dir(home / ".hidden"), "");
  EXPECT_EQ(Dir(home / "folder"), "");
  EXPECT_EQ(Dir(home / "missing"), "");
  EXPECT_EQ(Dir(home / "*.txt"), "") << "no wildcards";
  EXPECT_EQ(Dir(""), "");
}

}  // namespace
