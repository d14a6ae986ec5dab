/*
 * Checks where the per-user folders lie, that they are private to the user, and how GetTempPathA
 * and SocketPath build on them. The folder functions read the environment when called, so the
 * tests steer them with ScopedEnv and TempHome objects, whose nesting restores the earlier values
 * in reverse order.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "runtime/Error.h"
#include "support/TempHome.h"
#include "win32/Folders.h"
#include "support/ErrorOf.h"

using namespace win32;

namespace {

class FoldersTest : public ::testing::Test {
 protected:
  testsupport::TempHome home;
};

// lstat does not follow links, so a link would show its own mode. When the path is missing, st
// stays zero and the result 0 cannot match 0700.
mode_t ModeOf(const std::string& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 0777;
}

TEST_F(FoldersTest, ZindoHomeMovesEveryFolderAndEachIsPrivate) {
  EXPECT_EQ(ConfigFolder(), home / "config/");
  EXPECT_EQ(RuntimeFolder(), home / "run/");
  EXPECT_EQ(TempFolder(), home / "tmp/");
  for (auto& f : {ConfigFolder(), RuntimeFolder(), TempFolder()}) EXPECT_EQ(ModeOf(f), 0700u) << f;
}

TEST_F(FoldersTest, WithoutZindoHomeTheUserFoldersAreUsed) {
  // Hides the value that home has set; leaving the test puts it back before home itself is
  // destroyed.
  testsupport::ScopedEnv noHome("ZINDO_HOME", std::nullopt);
  testsupport::ScopedEnv tmp("TMPDIR", home.path());
  testsupport::ScopedEnv xdgConfig("XDG_CONFIG_HOME", home / "xdg-config");
  testsupport::ScopedEnv xdgRun("XDG_RUNTIME_DIR", std::nullopt);
  std::string uid = std::to_string(::geteuid());
  EXPECT_EQ(TempFolder(), home / ("zindo-" + uid + "/"));
  EXPECT_EQ(ConfigFolder(), home / "xdg-config/zindo/");
  EXPECT_EQ(RuntimeFolder(), home / ("zindo-" + uid + "/run/"));
  // Laid over xdgRun, which had unset the same variable. It is destroyed first and unsets it
  // again, then xdgRun brings back the value from before the test.
  testsupport::ScopedEnv xdgRun2("XDG_RUNTIME_DIR", home / "xdg-run");
  ::mkdir((home / "xdg-run").c_str(), 0700);
  EXPECT_EQ(RuntimeFolder(), home / "xdg-run/zindo/");
}

TEST_F(FoldersTest, UnsafeTemporaryFolderRaises75) {
  // Each spoil puts something at the path TempFolder would use before it is first asked for. The
  // modes are set with chmod because the umask could take bits away from those given to mkdir.
  // Even a link to a folder with mode 0700 is refused.
  struct Case {
    const char* what;
    std::function<void(const std::string& tmp)> spoil;
  } cases[] = {
      {"group access", [](const std::string& t) { ::mkdir(t.c_str(), 0700); ::chmod(t.c_str(), 0750); }},
      {"other access", [](const std::string& t) { ::mkdir(t.c_str(), 0700); ::chmod(t.c_str(), 0701); }},
      {"a file", [](const std::string& t) { ::close(::creat(t.c_str(), 0600)); }},
      {"a link to a private folder", [](const std::string& t) {
         std::string target = t + "-target";
         ::mkdir(target.c_str(), 0700);
         ::symlink(target.c_str(), t.c_str());
       }},
      {"a dangling link", [](const std::string& t) { ::symlink("/nonexistent", t.c_str()); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A home for this case alone, so that tmp does not exist yet. It takes over ZINDO_HOME until
    // the end of the loop body.
    testsupport::TempHome fresh;
    std::string tmp = fresh / "tmp";
    c.spoil(tmp);
    long before = TempPathLookups();
    char buf[512];
    EXPECT_EQ(ErrorOf([&] { GetTempPathA(sizeof buf, buf); }), 75);
    // A lookup counts even when it raises.
    EXPECT_EQ(TempPathLookups(), before + 1);
    EXPECT_EQ(ErrorOf([&] { TempFolder(); }), 75);
  }
}

TEST_F(FoldersTest, ForeignOwnerRaises75) {
  // Only root may give a folder to another owner; the mode stays 0700, so the owner alone causes
  // the error.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder away";
  std::string tmp = home / "tmp";
  ::mkdir(tmp.c_str(), 0700);
  ASSERT_EQ(::chown(tmp.c_str(), 65534, 65534), 0);
  EXPECT_EQ(ErrorOf([] { TempFolder(); }), 75);
}

TEST_F(FoldersTest, GetTempPathFillsTheBufferLikeTheSystemCall) {
  std::string folder = TempFolder();
  auto len = static_cast<std::uint32_t>(folder.size());
  std::vector<char> buf(len + 10, 'X');

  // The size passed counts the NUL, the length returned does not. For a folder of 30 characters,
  // size 31 returns 30 and fills the buffer, while size 30 returns 31 and leaves the buffer
  // untouched.
  EXPECT_EQ(GetTempPathA(len + 1, buf.data()), len);
  EXPECT_EQ(std::string(buf.data()), folder);
  EXPECT_EQ(folder.back(), '/');

  std::fill(buf.begin(), buf.end(), 'X');
  EXPECT_EQ(GetTempPathA(len, buf.data()), len + 1) << "no room for the NUL: the size needed";
  EXPECT_EQ(buf[0], 'X');
  EXPECT_EQ(GetTempPathA(0, nullptr), len + 1);

  long before = TempPathLookups();
  GetTempPathA(0, nullptr);
  EXPECT_EQ(TempPathLookups(), before + 1);
}

TEST_F(FoldersTest, SocketPathMovesLongPathsToAShortPrivateFolder) {
  EXPECT_EQ(SocketPath("zindo-client.sock"), RuntimeFolder() + "zindo-client.sock");

  std::string deep = home.path();
  // mkdir makes one level at a time, so each step creates its folder. Starting from 22 characters
  // and adding 26 each time, the path stops at 126, too long for a socket.
  while (deep.size() < 120) {
    deep += "/a-rather-long-folder-name";
    ::mkdir(deep.c_str(), 0700);
  }
  testsupport::ScopedEnv longHome("ZINDO_HOME", deep);
  std::string path = SocketPath("ZindoOBE.ZindoComm.sock");
  EXPECT_LE(path.size(), kMaxSocketPath);
  EXPECT_EQ(path.rfind("/tmp/zindo-", 0), 0u) << path;
  std::string folder = path.substr(0, path.rfind('/'));
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_EQ(SocketPath("ZindoOBE.ZindoComm.sock"), path) << "the recorded folder is used again";
  EXPECT_EQ(SocketPath("zindo-client.sock"), folder + "/zindo-client.sock");
  std::string record = testsupport::TempHome::ReadFile(ConfigFolder() + "sockets");
  // The record ties the long runtime folder to its short one, separated by a tab; this is how
  // later calls find the same folder.
  EXPECT_EQ(record, RuntimeFolder() + "\t" + folder + "/\r\n");

  // A recorded folder that became unsafe is replaced.
  ::chmod(folder.c_str(), 0755);
  std::string again = SocketPath("x.sock");
  EXPECT_NE(again.substr(0, again.rfind('/')), folder);
  // Both short folders lie directly under /tmp, outside home, so its destructor would leave them
  // behind.
  testsupport::RemoveTree(folder);
  testsupport::RemoveTree(again.substr(0, again.rfind('/')));
}

}  // namespace
