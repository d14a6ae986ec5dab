/*
 * Checks a registry kept in hive files in the configuration folder, through the Windows-style
 * calls with handles and return codes, through the reg helpers, and through the command line tool.
 * A temporary home gives each test its own hives. The tests follow values from a write to the file
 * and back, including case-blind names, the view that HKEY_CLASSES_ROOT gives of another hive,
 * deletion, damaged files and several processes writing at once. Calls through an open handle look
 * at the hive as it is now, so changes made elsewhere show through it.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "runtime/Error.h"
#include "support/TempHome.h"
#include "win32/Folders.h"
#include "win32/Registry.h"

using namespace win32;
using testing::ElementsAre;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Adds no NUL, so a test decides whether one is stored. Text with a NUL inside needs a string_view
// with its length: ("x\0", 2) gives two bytes, while the bare literal would stop after "x".
Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// home comes up before the test body and moves the configuration folder, so a test starts without
// any hive file.
class RegistryTest : public ::testing::Test {
 protected:
  testsupport::TempHome home;
};

TEST_F(RegistryTest, ValuesKeepTypeAndBytesAcrossOpens) {
  // Covers what a text format could lose: missing and inner NULs, line feeds in data and in a
  // name, a "%" in a name, a value without bytes, and the key's default value, whose name is
  // empty.
  struct Case {
    const char* name;
    std::uint32_t type;
    Bytes data;
  } cases[] = {
      {"Sz", REG_SZ, B(std::string_view("tracelatch5841\0", 15))},
      {"SzWithoutNul", REG_SZ, B("no terminator")},
      {"Expand", REG_EXPAND_SZ, B(std::string_view("%TEMP%\\x\0", 9))},
      {"Dword", REG_DWORD, {3, 0, 0, 0}},
      {"Binary", REG_BINARY, {0, 0x25, 0x0A, 0x20, 0xFF}},
      {"Multi", REG_MULTI_SZ, B(std::string_view("a\0b c\0\0", 7))},
      {"", REG_SZ, B(std::string_view("default \xC3\xA5\0", 11))},
      {"Empty bytes", REG_BINARY, {}},
      {"Name with % and\nnewline", REG_SZ, B(std::string_view("x\0", 2))},
  };
  HKEY key = 0;
  // The hive is still empty here, so the call has to create the parent keys on the way too.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", &key), ERROR_SUCCESS);
  for (auto& c : cases)
    ASSERT_EQ(RegSetValueExA(key, c.name, c.type, c.data.data(), static_cast<std::uint32_t>(c.data.size())),
              ERROR_SUCCESS) << c.name;
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  // The key was closed after writing and is opened anew for each value, so the data must come from
  // what was stored and not from the old handle.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", 0, KEY_READ, &key), ERROR_SUCCESS);
    std::uint32_t type = 0, size = 0;
    // Without a buffer the call only reports type and size.
    ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.data.size());
    // Four spare bytes let the test tell capacity from size: for the two bytes of "x\0", room goes
    // in as 6 and must come back as 2. The filler 0xEE would show up in the comparison if fewer
    // bytes were copied than reported.
    Bytes got(size + 4, 0xEE);
    std::uint32_t room = static_cast<std::uint32_t>(got.size());
    ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, got.data(), &room), ERROR_SUCCESS);
    EXPECT_EQ(room, c.data.size());
    got.resize(room);
    EXPECT_EQ(got, c.data);
    RegCloseKey(key);
  }
}

TEST_F(RegistryTest, QueryReturnCodes) {
  // WriteString stores the closing NUL as well, which makes four bytes out of three letters.
  reg::WriteString(HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", "Logging", "abc");  // 4 bytes
  HKEY key = 0;
  ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", &key), ERROR_SUCCESS);

  std::uint8_t small[3] = {9, 9, 9};
  std::uint32_t size = sizeof small, type = 0;
  // Three bytes of room for four bytes of data: the call fails, reports the size needed and leaves
  // the buffer alone.
  EXPECT_EQ(RegQueryValueExA(key, "Logging", nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(small[0], 9);  // nothing copied

  std::uint8_t exact[4];
  size = 4;
  EXPECT_EQ(RegQueryValueExA(key, "Logging", nullptr, &type, exact, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(exact), 4), std::string("abc\0", 4));

  EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Nope", &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", &key), ERROR_FILE_NOT_FOUND)
      << "the hives are separate";

  // The failed opens above were given key as their output, so the test takes a new handle instead
  // of relying on the old value.
  ASSERT_EQ(RegOpenKeyA(HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", &key), ERROR_SUCCESS);
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A closed handle stays invalid for a second close and for queries, as does a number that was
  // never handed out.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegQueryValueExA(key, "Logging", nullptr, &type, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyA(0x1234567, "x", &key), ERROR_INVALID_HANDLE);

  // A handle opened with KEY_READ can neither set nor delete values, though the key and the value
  // exist.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", 0, KEY_READ, &key), ERROR_SUCCESS);
  const std::uint8_t one[] = {1, 0, 0, 0};
  EXPECT_EQ(RegSetValueExA(key, "X", REG_DWORD, one, 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteValueA(key, "Logging"), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
}

TEST_F(RegistryTest, PathsAndNamesCompareWithoutCaseAndKeepSpelling) {
  // The second write differs only in case, so it replaces 3 by 2 in the same value. The listing
  // still shows "LoadBehavior", the spelling of the first write.
  reg::WriteDword(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "LoadBehavior", 3);
  reg::WriteDword(HKEY_CURRENT_USER, "SOFTWARE\\zindo\\PHONE", "loadbehavior", 2);
  reg::WriteString(HKEY_CURRENT_USER, "software\\Zindo\\Åsa", "", "x");
  EXPECT_EQ(reg::ReadDword(HKEY_CURRENT_USER, "software\\ZINDO\\phone", "LOADBEHAVIOR"), 2u);
  EXPECT_THAT(reg::ValueNames(HKEY_CURRENT_USER, "Software\\Zindo\\Phone"), ElementsAre("LoadBehavior"));
  EXPECT_THAT(reg::SubKeys(HKEY_CURRENT_USER, "SOFTWARE\\ZINDO"), ElementsAre("Phone", "Åsa"));
  // Case folding reaches beyond ASCII: "åsa" finds "Åsa".
  EXPECT_TRUE(reg::KeyExists(HKEY_CURRENT_USER, "Software\\Zindo\\åsa"));
  // Leading, doubled and trailing backslashes in a path are ignored.
  EXPECT_TRUE(reg::KeyExists(HKEY_CURRENT_USER, "\\Software\\\\Zindo\\"));
}

TEST_F(RegistryTest, ClassesRootIsAViewOfCurrentUserClasses) {
  // What is written below HKEY_CLASSES_ROOT lands in HKEY_CURRENT_USER below Software\Classes, and
  // what is written there shows in the view. A delete through the view removes the real key, and
  // the machine hive is never involved.
  reg::WriteString(HKEY_CLASSES_ROOT, "ZindoOBE.ZindoComm\\LocalServer32", "", "/opt/zindo/ZindoOBE");
  EXPECT_EQ(reg::ReadString(HKEY_CURRENT_USER, "Software\\Classes\\ZindoOBE.ZindoComm\\LocalServer32", ""),
            "/opt/zindo/ZindoOBE");
  reg::WriteString(HKEY_CURRENT_USER, "Software\\Classes\\Outlook.Application\\LocalServer32", "", "/o");
  EXPECT_EQ(reg::ReadString(HKEY_CLASSES_ROOT, "outlook.application\\LocalServer32", ""), "/o");
  // ZindoOBE.ZindoComm was written first but is listed second: subkeys come in name order, not in
  // order of creation.
  EXPECT_THAT(reg::SubKeys(HKEY_CLASSES_ROOT, ""), ElementsAre("Outlook.Application", "ZindoOBE.ZindoComm"));
  EXPECT_TRUE(reg::DeleteKey(HKEY_CLASSES_ROOT, "ZindoOBE.ZindoComm"));
  EXPECT_FALSE(reg::KeyExists(HKEY_CURRENT_USER, "Software\\Classes\\ZindoOBE.ZindoComm"));
  EXPECT_FALSE(reg::KeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes"));
}

TEST_F(RegistryTest, DeletingKeysAndValues) {
  reg::WriteString(HKEY_CURRENT_USER, "A\\B\\C", "v", "1");
  // "A\BB" starts with the text "A\B" without lying below it. A delete that compared bare text
  // prefixes would take it along.
  reg::WriteString(HKEY_CURRENT_USER, "A\\BB", "v", "2");
  reg::WriteString(HKEY_CURRENT_USER, "A\\B", "w", "3");
  EXPECT_TRUE(reg::DeleteValue(HKEY_CURRENT_USER, "A\\B", "W"));
  // The value went with the call above, which named it "W", so a second delete finds nothing and
  // returns false.
  EXPECT_FALSE(reg::DeleteValue(HKEY_CURRENT_USER, "A\\B", "w"));
  EXPECT_TRUE(reg::DeleteKey(HKEY_CURRENT_USER, "a\\b"));  // with its subkeys
  EXPECT_FALSE(reg::KeyExists(HKEY_CURRENT_USER, "A\\B\\C"));
  EXPECT_EQ(reg::ReadString(HKEY_CURRENT_USER, "A\\BB", "v"), "2") << "a sibling with the same prefix stays";
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "A\\B"), ERROR_FILE_NOT_FOUND);
  // An empty path means the hive root itself, which may not be deleted.
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);

  // A handle to a key deleted meanwhile finds nothing and creates nothing below it.
  HKEY key = 0, sub = 0;
  ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "A\\BB", &key), ERROR_SUCCESS);
  ASSERT_TRUE(reg::DeleteKey(HKEY_CURRENT_USER, "A\\BB"));
  std::uint32_t size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCreateKeyExA(key, "Child", &sub), ERROR_FILE_NOT_FOUND);
  const std::uint8_t x[] = {'x', 0};
  EXPECT_EQ(RegSetValueExA(key, "v", REG_SZ, x, 2), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(RegistryTest, WritesReplaceTheHiveWholeAndLeaveNoTemporaries) {
  reg::WriteString(HKEY_CURRENT_USER, "K", "a", "1");
  std::string hive = ConfigFolder() + "HKEY_CURRENT_USER.hive";
  struct stat before {}, after {};
  // The two stat calls enclose a single write. The old file still exists while its replacement is
  // being written, so after a rename the inode numbers must differ; the same number would mean
  // that a reader could meet a half-written hive.
  ASSERT_EQ(::stat(hive.c_str(), &before), 0);
  reg::WriteString(HKEY_CURRENT_USER, "K", "b", "2");
  ASSERT_EQ(::stat(hive.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino) << "replaced by rename, not rewritten in place";
  // No access for group or others, whatever the umask.
  EXPECT_EQ(after.st_mode & 077, 0u);

  DIR* d = ::opendir(ConfigFolder().c_str());
  ASSERT_NE(d, nullptr);
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') names.emplace_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  // The lock file stays between writes; only the new hive's working copy has to be gone.
  EXPECT_THAT(names, ElementsAre("HKEY_CURRENT_USER.hive", "registry.lock"));
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes straight into the file, past the registry's own replacement, to plant a damaged hive. The
// stream is a temporary, so it is closed and the bytes are in the file on return.
void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives an empty list when the folder cannot be opened. The order is that of readdir, so callers
// should not count on it.
std::vector<std::string> FilesStartingWith(const std::string& prefix) {
  std::vector<std::string> names;
  DIR* d = ::opendir(ConfigFolder().c_str());
  while (dirent* e = d ? ::readdir(d) : nullptr)
    if (std::string_view(e->d_name).starts_with(prefix)) names.emplace_back(e->d_name);
  if (d) ::closedir(d);
  return names;
}

// A hive file that does not read whole (empty, cut short, not a hive, a spoilt line) is kept
// aside as it is and reported; the registry goes on from what did read, so a write cannot
// wipe a registration that a repair could bring back.
TEST_F(RegistryTest, ADamagedHiveIsKeptAsideReportedAndReadAsFarAsItGoes) {
  // spoil gets the text of an intact hive and returns the damaged one; survivors names the values
  // that must still read. Cutting five bytes hits only "c", the last one written. A spoilt line
  // for "b" does not stop the reading, so "c" after it survives.
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> spoil;
    std::vector<std::string> survivors;  // of a, b, c
  } cases[] = {
      {"Empty", [](const std::string&) { return std::string(); }, {}},
      {"CutInsideTheLastValue", [](const std::string& h) { return h.substr(0, h.size() - 5); }, {"a", "b"}},
      {"NotAHive", [](const std::string&) { return std::string("\x7F" "ELF\x02\x01\n\x00\xFF", 9); }, {}},
      {"SpoiltLine",
       [](const std::string& h) {
         // Keeps the text before b's line, puts in a line that does not parse, and goes on after
         // the line's own line feed, so the neighbours stay untouched.
         auto at = h.find("V b ");
         return h.substr(0, at) + "V b 1 zz\n" + h.substr(h.find('\n', at) + 1);
       },
       {"a", "c"}},
  };
  const std::string hive = ConfigFolder() + "HKEY_CURRENT_USER.hive";
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The kept copies and the log of the case before must go, or the count of one and the search
    // in the log would meet old entries.
    for (auto& old : FilesStartingWith("HKEY_CURRENT_USER.hive.damaged-")) ::remove((ConfigFolder() + old).c_str());
    ::remove((ConfigFolder() + "registry.log").c_str());
    // Also drops the value "d" of the case before, so that "c" is the last value in the file when
    // the hive is cut.
    reg::DeleteKey(HKEY_CURRENT_USER, "Software");
    for (const char* name : {"a", "b", "c"})
      reg::WriteString(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", name, std::string("value ") + name);
    const std::string damaged = c.spoil(ReadAll(hive));
    WriteAll(hive, damaged);

    // Has to start before the first read, because that read may already report the damage.
    testing::internal::CaptureStderr();
    std::vector<std::string> read;
    // A lost value reads as absent and compares unequal to the text, so read ends up holding just
    // the values that came through whole.
    for (const char* name : {"a", "b", "c"})
      if (reg::ReadString(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", name) == std::string("value ") + name)
        read.push_back(name);
    // The first write after the damage: it stores a new hive made from what could be read, and
    // must not destroy the damaged bytes.
    reg::WriteString(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "d", "new");
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(read, c.survivors);
    EXPECT_EQ(reg::ReadString(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "d"), "new");
    auto aside = FilesStartingWith("HKEY_CURRENT_USER.hive.damaged-");
    ASSERT_EQ(aside.size(), 1u) << "kept aside once, the file that replaced it reads";
    EXPECT_EQ(ReadAll(ConfigFolder() + aside[0]), damaged) << "kept byte for byte";
    EXPECT_THAT(said, testing::HasSubstr("HKEY_CURRENT_USER.hive cannot be read"));
    EXPECT_THAT(said, testing::HasSubstr(aside[0]));
    EXPECT_THAT(ReadAll(ConfigFolder() + "registry.log"), testing::HasSubstr(aside[0]));
  }
}

TEST_F(RegistryTest, ConcurrentWritersFromSeveralProcessesLoseNothing) {
  // Opened before the fork and used again at the end, to see whether an old handle notices the
  // writes of other processes.
  HKEY opened = 0;
  reg::WriteString(HKEY_CURRENT_USER, "Shared", "start", "0");
  ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Shared", &opened), ERROR_SUCCESS);
  constexpr int kProcesses = 4, kWrites = 25;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, so neither the fixture's destructor nor the rest of the test
    // runs in it. A normal return would remove the home folder while the other processes still
    // write there.
    if (pid == 0) {
      // Names carry the process and the step, such as p3_24, so no two writes share a name and a
      // lost one lowers the count.
      for (int i = 0; i < kWrites; ++i)
        reg::WriteDword(HKEY_CURRENT_USER, "Shared", "p" + std::to_string(p) + "_" + std::to_string(i),
                        static_cast<std::uint32_t>(i));
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // One value from the start plus 4 times 25 makes 101. Had two processes read the same hive and
  // each written its own version back, values would be missing.
  EXPECT_EQ(reg::ValueNames(HKEY_CURRENT_USER, "Shared").size(), 1u + kProcesses * kWrites);
  // A handle opened before the other processes wrote reads the hive afresh.
  std::uint32_t type = 0, size = 0;
  EXPECT_EQ(RegQueryValueExA(opened, "p3_24", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  RegCloseKey(opened);
}

TEST_F(RegistryTest, UnsafeConfigurationFolderIsRefused) {
  // Creates the folder and the key first, so the failures below come from the folder's mode and
  // not from a missing key.
  reg::WriteString(HKEY_CURRENT_USER, "K", "a", "1");
  ASSERT_EQ(::chmod(ConfigFolder().c_str(), 0770), 0);
  HKEY key = 0;
  // The same refusal shows in three ways: the handle call returns a code, ReadString gives no
  // value, and WriteString throws, so a caller cannot take a lost write for a success.
  EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "K", &key), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(reg::ReadString(HKEY_CURRENT_USER, "K", "a"));
  EXPECT_THROW(reg::WriteString(HKEY_CURRENT_USER, "K", "a", "2"), runtime::Error);
}

TEST_F(RegistryTest, DumpShowsEveryKeyAndValue) {
  // The four values cover the forms of output: the default value prints as "@", a number in hex
  // and decimal, a quote inside text gets a backslash, and text stored without its NUL is marked.
  // Parent keys get a line of their own, and values keep the order in which they were written,
  // unlike subkeys.
  reg::WriteString(HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", "Logging", "on");
  reg::WriteDword(HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", "", 3);
  reg::Write(HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", "Raw", {REG_SZ, B("x\"y")});
  reg::Write(HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", "Bin", {REG_BINARY, {0xAB, 1}});
  EXPECT_EQ(reg::Dump(HKEY_LOCAL_MACHINE),
            "[HKEY_LOCAL_MACHINE]\n"
            "[HKEY_LOCAL_MACHINE\\Software]\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Zindo]\n"
            "[HKEY_LOCAL_MACHINE\\Software\\Zindo\\Phone]\n"
            "\"Logging\" = REG_SZ \"on\"\n"
            "@ = REG_DWORD 0x00000003 (3)\n"
            "\"Raw\" = REG_SZ \"x\\\"y\" (no NUL)\n"
            "\"Bin\" = REG_BINARY hex:ab01\n");
  reg::WriteString(HKEY_CURRENT_USER, "Software\\Classes\\X", "", "y");
  // The view prints paths from its own root, so Software\Classes does not appear.
  EXPECT_EQ(reg::Dump(HKEY_CLASSES_ROOT), "[HKEY_CLASSES_ROOT]\n[HKEY_CLASSES_ROOT\\X]\n@ = REG_SZ \"y\"\n");
}

TEST_F(RegistryTest, CommandLineToolSetsGetsAndDeletes) {
  const char* bin = std::getenv("ZINDO_BUILD_BIN");
  if (!bin) GTEST_SKIP() << "ZINDO_BUILD_BIN not set";
  std::string tool = std::string(bin) + "/zindo-reg";
  // Returns the exit code and the standard output, which goes through a file in home. args is
  // handed to the shell as it stands, so callers quote keys and blanks themselves. The tool
  // inherits ZINDO_HOME and so works on the same hives as the test.
  auto run = [&](const std::string& args) {
    std::string out = home / "out.txt";
    int rc = std::system((tool + " " + args + " > '" + out + "' 2>/dev/null").c_str());
    return std::make_pair(WEXITSTATUS(rc), testsupport::TempHome::ReadFile(out));
  };
  EXPECT_EQ(run("set 'HKLM\\Software\\Zindo\\Phone' Logging sz tracelatch5841").first, 0);
  EXPECT_EQ(run("set 'HKCU\\Software\\Zindo\\Phone' N dword 0x10").first, 0);
  EXPECT_EQ(run("set 'HKCU\\Software\\Zindo\\Phone' M multi_sz a 'b c'").first, 0);
  // With --no-nul exactly the three bytes of "raw" are stored; the check below compares them
  // without a NUL.
  EXPECT_EQ(run("set --no-nul 'HKCU\\Software\\Zindo\\Phone' R sz raw").first, 0);
  EXPECT_EQ(run("set 'HKCU\\Software\\Zindo\\Phone' B binary 'de ad'").first, 0);
  EXPECT_EQ(reg::ReadString(HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", "Logging"), "tracelatch5841");
  // The tool took 0x10 as hex; it prints numbers in decimal, so the get further down answers 16.
  EXPECT_EQ(reg::ReadDword(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "N"), 16u);
  EXPECT_EQ(reg::Read(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "R")->data, B("raw"));
  EXPECT_EQ(reg::Read(HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "B")->data, (Bytes{0xDE, 0xAD}));
  // A multi_sz value prints one string per line, and the blank in 'b c' survives because the shell
  // passed it as one argument.
  EXPECT_EQ(run("get 'HKCU\\Software\\Zindo\\Phone' M").second, "a\nb c\n");
  EXPECT_EQ(run("get 'HKCU\\Software\\Zindo\\Phone' N").second, "16\n");
  // A value that is not there gives exit code 1, a root name the tool does not know gives 2.
  EXPECT_EQ(run("get 'HKCU\\Software\\Zindo\\Phone' Missing").first, 1);
  EXPECT_EQ(run("set 'HKXX\\Software' N dword 1").first, 2);
  EXPECT_EQ(run("delete 'HKCU\\Software\\Zindo\\Phone' N").first, 0);
  // Removes the key although its subkey Phone still holds values.
  EXPECT_EQ(run("delete 'HKCU\\Software\\Zindo'").first, 0);
  EXPECT_FALSE(reg::KeyExists(HKEY_CURRENT_USER, "Software\\Zindo"));
  EXPECT_EQ(run("dump HKLM").second, reg::Dump(HKEY_LOCAL_MACHINE));
}

}  // namespace
