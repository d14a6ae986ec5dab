// The object layer between real processes over Unix sockets: the test server is started by
// activation, as the back-end is.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestObjects.h"
#include "TestSupport.h"
#include "com/Com.h"
#include "loop/Loop.h"
#include "runtime/Error.h"
#include "win32/Folders.h"
#include "support/ErrorOf.h"

extern char** environ;

namespace {

using runtime::CallMethod;
using runtime::GetProperty;
using runtime::ObjectPtr;
using runtime::Variant;

constexpr const char* kProgId = "ComTest.Counter";

// Without the variable the result is relative, such as ./com_test_server. The first test compares
// it with the path the server read from /proc/self/exe, so the variable must hold an absolute path
// without symbolic links.
std::string Bin(const std::string& name) {
  const char* dir = std::getenv("ZINDO_BUILD_BIN");
  return std::string(dir ? dir : ".") + "/" + name;
}

// Runs a program to its end and gives its exit code, or -1 if it could not start or a signal ended
// it. posix_spawn does not search PATH, so argv[0] must be a usable path and argv must not be
// empty.
int RunProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits (bounded, for a hung server not to hang the suite) until the process has ended.
bool Exits(pid_t pid) {
  // waitpid serves only for children, while a pidfd works for a server whoever started it. It
  // turns readable when the process ends, and ESRCH means that the process is already gone; a
  // timeout of 20 seconds gives false.
  int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0) return errno == ESRCH;
  pollfd p{fd, POLLIN, 0};
  bool gone = poll(&p, 1, 20000) == 1;
  close(fd);
  return gone;
}

// A raw connection to an endpoint, for what no client of the layer would send.
int RawConnect(const std::string& progId) {
  std::string path = win32::SocketPath(progId + ".sock");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// For a connected Unix socket the kernel reports the process that was listening, so this works
// even when the server has dropped us without a word.
pid_t ServerPid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len);
  return cred.pid;
}

class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = com::CurrentSettings();
    com::CurrentSettings().lookupRetryMs = 0;
    // The server registers itself, as the back-end does when run directly.
    ASSERT_EQ(RunProgram({Bin("com_test_server")}), 0);
  }
  // The settings and the node belong to the whole process, and servers inherit the environment, so
  // each is put back even after a failed test.
  void TearDown() override {
    com::CurrentSettings() = saved;
    com::Node::Current().SetTrustedUid(geteuid());
    unsetenv("COMTEST_TRUST_UID");
  }
  pid_t PidOf(const ObjectPtr& o) {
    return static_cast<pid_t>(std::get<std::int32_t>(GetProperty(o, "Pid").storage()));
  }

  comtest::TempHome home;
  com::Settings saved;
};

TEST_F(SocketTest, ActivationCallsEventsAndReleaseEndingTheServer) {
  EXPECT_EQ(com::LookupClass(kProgId).path, Bin("com_test_server"));
  ObjectPtr a = com::CreateObject(kProgId);
  ASSERT_TRUE(com::IsProxy(a));
  ObjectPtr b = com::CreateTyped(kProgId);
  pid_t pid = PidOf(a);
  EXPECT_NE(pid, getpid());
  EXPECT_EQ(PidOf(b), pid);  // one process serves every object of its class
  CallMethod(a, "Add", {Variant(std::int32_t(2))});
  EXPECT_EQ(CallMethod(a, "Add", {Variant(std::int32_t(3))}), Variant(std::int32_t(5)));
  EXPECT_EQ(ErrorOf([&] { CallMethod(a, "Fail", {Variant(std::int32_t(9))}); }), 9);

  std::vector<std::string> log;
  auto token = com::Advise(a, [&](std::string_view name, std::vector<Variant>& args) {
    log.push_back(std::string(name) + std::to_string(std::get<std::int32_t>(args.at(0).storage())));
  });
  // The server raises all three events before it answers, yet the handler runs only once our loop
  // does, so the log is still empty after the call.
  EXPECT_EQ(CallMethod(a, "Ticks", {Variant(std::int32_t(3))}), Variant("done"));
  EXPECT_TRUE(log.empty());
  loop::Loop::Current().RunUntil([&] { return log.size() == 3; });
  EXPECT_EQ(log, (std::vector<std::string>{"Tick1", "Tick2", "Tick3"}));

  std::string socket = win32::SocketPath("comtest.counter.sock");
  EXPECT_TRUE(std::filesystem::exists(socket));
  // Releasing one proxy must leave the server to the other. The second counter has its own total,
  // so adding 1 gives 1 and not 6; releasing it as well ends the process and removes the socket
  // file.
  a.reset();
  EXPECT_EQ(CallMethod(b, "Add", {Variant(std::int32_t(1))}), Variant(std::int32_t(1)));
  b.reset();
  EXPECT_TRUE(Exits(pid));
  EXPECT_FALSE(std::filesystem::exists(socket));
}

TEST_F(SocketTest, TwoProcessesCallingEachOtherDoNotDeadlock) {
  ObjectPtr a = com::CreateObject(kProgId);
  auto pinger = std::make_shared<comtest::Pinger>();
  pinger->onPing = [&](const Variant& v) {
    // This runs while the server is still inside Callback, so both sides must serve calls while
    // waiting for a reply. The total goes from 0 to 10 before Callback returns.
    CallMethod(a, "Add", {Variant(std::int32_t(10))});
    return v;
  };
  EXPECT_EQ(CallMethod(a, "Callback", {Variant(pinger), Variant("back")}), Variant("back"));
  EXPECT_EQ(GetProperty(a, "Total"), Variant(std::int32_t(10)));
  ObjectPtr user = CallMethod(a, "User", {Variant("ann"), Variant("ann@x")}).Obj();
  EXPECT_EQ(CallMethod(user, "ToString"), Variant("ann\tann@x"));

  // The server reaches our running object over a connection of its own while we wait.
  auto host = std::make_shared<comtest::Pinger>();
  host->onPing = [](const Variant& v) { return v; };
  com::Node& self = com::Node::Current();
  self.PublishRunning("ComTest.Host", host);
  self.Listen();
  EXPECT_EQ(CallMethod(a, "PingRunning", {Variant("ComTest.Host")}), Variant("running"));
  self.RevokeRunning("ComTest.Host");
  self.Withdraw();
  EXPECT_EQ(host->pings, 1);
}

TEST_F(SocketTest, ServerDyingMidCallGives462) {
  ObjectPtr a = com::CreateObject(kProgId);
  pid_t pid = PidOf(a);
  // The server's crash hook calls _exit(3), so the connection closes with no reply. The same proxy
  // keeps failing with 462 afterwards; it takes a new CreateObject to start another process.
  EXPECT_EQ(ErrorOf([&] { CallMethod(a, "Crash"); }), 462);
  EXPECT_EQ(ErrorOf([&] { CallMethod(a, "Add", {Variant(std::int32_t(1))}); }), 462);
  EXPECT_TRUE(Exits(pid));
  // Its stale socket file does not stop the next activation.
  ObjectPtr fresh = com::CreateObject(kProgId);
  EXPECT_NE(PidOf(fresh), pid);
}

TEST_F(SocketTest, PeersOfAnotherUserAreRefused) {
  // The client takes a server of another user for none.
  ObjectPtr a = com::CreateObject(kProgId);
  EXPECT_TRUE(com::IsProxy(com::GetObject("ComTest.Running")));
  com::Node::Current().SetTrustedUid(geteuid() + 1);
  EXPECT_EQ(ErrorOf([] { com::GetObject("ComTest.Running"); }), 429);
  com::Node::Current().SetTrustedUid(geteuid());
  pid_t first = PidOf(a);
  // The server reads COMTEST_TRUST_UID once at its start, so the running one has to end before the
  // variable can take effect.
  a.reset();
  ASSERT_TRUE(Exits(first));

  // The server drops a peer of another user.
  setenv("COMTEST_TRUST_UID", std::to_string(geteuid() + 1).c_str(), 1);
  EXPECT_EQ(ErrorOf([] { com::CreateObject(kProgId); }), 429);
  int fd = RawConnect("comtest.counter");
  ASSERT_GE(fd, 0);
  pid_t pid = ServerPid(fd);
  char c;
  EXPECT_EQ(read(fd, &c, 1), 0);  // dropped without a word
  close(fd);
  // This server never accepted a client whose release could end it, so the test ends it itself.
  kill(pid, SIGTERM);
  EXPECT_TRUE(Exits(pid));
}

TEST_F(SocketTest, MalformedFrameDropsOnlyThatConnection) {
  ObjectPtr a = com::CreateObject(kProgId);
  int fd = RawConnect("comtest.counter");
  ASSERT_GE(fd, 0);
  const unsigned char huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 1};
  ASSERT_EQ(write(fd, huge, sizeof huge), static_cast<ssize_t>(sizeof huge));
  char c;
  // Each bad frame needs a connection of its own, since the server closes the one it came on. The
  // read blocks until then and gives 0 at the end of the stream.
  EXPECT_EQ(read(fd, &c, 1), 0);
  close(fd);
  fd = RawConnect("comtest.counter");
  const unsigned char call[] = {3, 0, 0, 0, 3, 1, 2};  // a call cut short
  ASSERT_EQ(write(fd, call, sizeof call), static_cast<ssize_t>(sizeof call));
  EXPECT_EQ(read(fd, &c, 1), 0);
  close(fd);
  EXPECT_EQ(CallMethod(a, "Add", {Variant(std::int32_t(1))}), Variant(std::int32_t(1)));
}

}  // namespace
