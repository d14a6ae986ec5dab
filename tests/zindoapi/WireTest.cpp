// Line framing, private lines, and the library over a real socket against a scripted peer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "TestSupport.h"
#include "runtime/Error.h"
#include "win32/Folders.h"
#include "zindoapi/Wire.h"

using namespace zindoapi;
using testing::ElementsAre;

namespace {

// One reader takes the chunks in turn, so a line begun in one chunk can end in a later one. Text
// after the last line end is not in the result: the chunks "US", "ERS a, b\r", "\nX" give the
// single line "USERS a, b".
std::vector<std::string> FeedAll(const std::vector<std::string>& chunks) {
  wire::LineReader r;
  std::vector<std::string> lines;
  for (const auto& c : chunks) r.Feed(c, [&](std::string l) { lines.push_back(std::move(l)); });
  return lines;
}

TEST(LineReader, SplitsAtLfAndKeepsWhatAValueHolds) {
  // Exactly kMaxLine characters still pass, and one more drops the line. The CR of a CRLF end does
  // not count towards the limit, but it has to be held back until the next character shows what it
  // is. In the last row "x" follows it, so the CR is content and the line is too long.
  const std::string maxLine(wire::kMaxLine, 'a');
  struct Row {
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
  };
  const Row rows[] = {
      {{"A\nB\r\n"}, {"A", "B"}},
      {{"US", "ERS a, b\r", "\nX"}, {"USERS a, b"}},  // split anywhere; no line without its end
      {{"USER x ABOUT \n"}, {"USER x ABOUT "}},        // trailing blank kept
      {{"a\rb\n"}, {"a\rb"}},                          // a lone CR is no line end
      {{"\n"}, {""}},
      {{"Jos\xe9\n"}, {"Jos\u00e9"}},                  // not UTF-8: Windows-1252
      {{maxLine + "\r\n"}, {maxLine}},
      {{maxLine + "b\nnext\n"}, {"next"}},             // over-long: dropped whole
      {{maxLine, "bb", std::string(100000, 'c'), "\nnext\n"}, {"next"}},
      {{maxLine + "\r", "x\nnext\n"}, {"next"}},
  };
  for (const auto& row : rows) EXPECT_EQ(FeedAll(row.chunks), row.lines) << row.chunks[0].substr(0, 20);
}

TEST(Wire, PrivateLinesAndOneLineTexts) {
  struct Row {
    const char* line;
    bool ok;
    bool event;
    long number;
    const char* verb;
    const char* rest;
  };
  // A reply is "@", a number, a verb and the rest. An event has "E" in place of the number, and
  // its number reads as 0. One blank after the verb is eaten, while a trailing blank in the rest
  // stays.
  const Row rows[] = {
      {"@12 OK some value ", true, false, 12, "OK", "some value "},
      {"@3 OK", true, false, 3, "OK", ""},
      {"@E CALL 1001 5", true, true, 0, "CALL", "1001 5"},
      {"@x OK", false, false, 0, "", ""},
      {"@ OK", false, false, 0, "", ""},
      {"@1", false, false, 0, "", ""},
      {"USERS a", false, false, 0, "", ""},
  };
  for (const auto& r : rows) {
    wire::PrivateLine p;
    ASSERT_EQ(wire::ParsePrivate(r.line, p), r.ok) << r.line;
    // After a refused line p is not looked at, so the zeros and empty texts in those rows are
    // fillers and promise nothing about its contents.
    if (!r.ok) continue;
    EXPECT_EQ(p.event, r.event) << r.line;
    EXPECT_EQ(p.number, r.number) << r.line;
    EXPECT_EQ(p.verb, r.verb) << r.line;
    EXPECT_EQ(p.rest, r.rest) << r.line;
  }
  // CR and LF turn into one blank apiece, so a CRLF leaves two blanks. Expected texts in other
  // tests depend on this.
  EXPECT_EQ(wire::OneLine("a\r\nb\rc\nd"), "a  b c d");
}

// A peer on its own thread: accepts one connection on the client socket and answers each line
// with what the script returns (raw bytes, ends included). The connection closes when the
// script returns "CLOSE".
class ScriptedPeer {
 public:
  using Script = std::function<std::string(const std::string& line)>;
  // The socket is listening before the constructor returns, so a client may connect at once
  // without waiting for the thread. The script runs on that thread, and what it captures by
  // reference must outlive the peer.
  ScriptedPeer(const std::string& path, Script script) {
    fd_ = wire::ListenUnix(path);
    EXPECT_GE(fd_, 0);
    thread_ = std::thread([this, script] { Serve(script); });
  }
  // The join comes before the close because Serve still polls and accepts on fd_. It returns once
  // the script has said "CLOSE", the client has hung up, or ten seconds have passed without input.
  ~ScriptedPeer() {
    thread_.join();
    close(fd_);
  }

 private:
  void Serve(const Script& script) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return;
    int c = accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    wire::LineReader reader;
    char buf[4096];
    bool done = false;
    while (!done) {
      pollfd q{c, POLLIN, 0};
      if (poll(&q, 1, 10000) <= 0) break;
      ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) break;
      reader.Feed(std::string_view(buf, static_cast<std::size_t>(n)), [&](std::string line) {
        // One read can bring several lines. Lines behind the one that was answered with "CLOSE"
        // are skipped here, since the outer loop looks at done again after Feed has returned.
        if (done) return;
        std::string reply = script(line);
        if (reply == "CLOSE") done = true;
        else wire::WriteAll(c, reply);
      });
    }
    close(c);
  }
  int fd_ = -1;
  std::thread thread_;
};

// Runs the real loop until pred holds; a guard timer ends a wait that would never end.
bool RunUntil(const std::function<bool()>& pred) {
  auto& lp = loop::Current();
  bool expired = false;
  auto guard = lp.SetTimer(10000, [&] { expired = true; });
  lp.RunUntil([&] { return expired || pred(); });
  // The timer's callback refers to the local variable expired, so the timer must be gone before
  // this function returns.
  lp.KillTimer(guard);
  return !expired;
}

TEST(WireSocket, LibraryOverTheClientSocket) {
  // The home must exist before ClientSocketPath() is asked for the path. No VirtualLoop is used
  // here, because the loop has to wait for a real socket.
  zindotest::TempHome home;
  std::string bigLine(wire::kMaxLine + 10, 'X');
  ScriptedPeer peer(ClientSocketPath(), [&](const std::string& line) -> std::string {
    // The attach answer carries several cases at once: the OK, a private event, an over-long line
    // that is dropped, a byte that is not UTF-8, and an OK numbered 99 that matches no question
    // and raises nothing.
    if (line.rfind("@1 ATTACH ", 0) == 0)
      return "@1 OK\r\n@E CONN 3\n" + bigLine + "\nUSER bob FULLNAME Jos\xe9 \n@99 OK stray\nUSERSTATUS ONLINE\n";
    if (line == "@2 USER FULLNAME bob smith") return "@2 FAIL 3 Unknown user\n";
    // A public line and an event arrive ahead of the answer to question 3. The library must set
    // them aside, return "anna" to the caller, and raise the two later from the loop.
    if (line == "@3 WHOAMI") return "CALL 7 STATUS RINGING\n@E CALL 7 5\n@3 OK anna\n";
    // The two blanks are the CRLF of the command sent below. Had it arrived as two lines, neither
    // would match and the peer would close.
    if (line == "CHAT CH1 SETTOPIC a  b") return "@E ERROR 2 Invalid argument\n";
    return "CLOSE";
  });
  auto api = CreateZindoAPI();
  zindotest::Recorder rec(*api);
  api->Attach();
  EXPECT_TRUE(api->IsAttached());
  EXPECT_EQ(api->GetUser("bob smith"), nullptr);
  EXPECT_EQ(api->CurrentUserHandle(), "CURRENTUSERHANDLE anna");
  api->SendCommand("CHAT CH1 SETTOPIC a\r\nb");
  EXPECT_TRUE(rec.events.empty()) << "raised inside a call";
  ASSERT_TRUE(RunUntil([&] { return rec.events.size() >= 7; }));
  EXPECT_THAT(rec.Take(), ElementsAre("api 0", "conn 3", "result USER bob FULLNAME Jos\u00e9 ",
                                      "result USERSTATUS ONLINE", "result CALL 7 STATUS RINGING", "call 7 5",
                                      "error 2 Invalid argument"));
  api->SendCommand("BYE");  // the peer closes
  ASSERT_TRUE(RunUntil([&] { return !rec.events.empty(); }));
  EXPECT_THAT(rec.Take(), ElementsAre("api 3"));
  EXPECT_EQ(rec.calls.size(), 1u);
  try {
    // The call object outlives its connection, but reading its type needs the client, so the read
    // raises.
    rec.calls[0]->Type();
    ADD_FAILURE();
  } catch (const runtime::Error& e) {
    EXPECT_EQ(e.Number, kErrNoClient);
  }
}

TEST(WireSocket, NoListenerMeansNoClient) {
  zindotest::TempHome home;
  auto api = CreateZindoAPI();
  try {
    api->Attach();
    ADD_FAILURE();
  } catch (const runtime::Error& e) {
    EXPECT_EQ(e.Number, kErrNoClient);
  }
  EXPECT_EQ(ConnectToClient(), nullptr);
}

// Needs a second user id, so only where the tests run as root.
TEST(WireSocket, PeersOfAnotherUserAreRefusedBothWays) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  zindotest::TempHome home;
  zindotest::VirtualLoop vl;
  std::string dir = home.path() + "/open";
  mkdir(dir.c_str(), 0777);
  // The mode given to mkdir is cut by the umask, so it is set again here. The home itself is
  // opened as well, or the other user could not reach this directory.
  chmod(dir.c_str(), 0777);
  chmod(home.path().c_str(), 0755);
  std::string foreignPath = dir + "/foreign.sock";
  std::string ownPath = dir + "/own.sock";

  wire::LineServer server;
  std::vector<std::string> lines;
  wire::LineServer::Handlers h;
  h.line = [&](long, const std::string& l) { lines.push_back(l); };
  ASSERT_TRUE(server.Listen(ownPath, h));
  // The file mode must let the other user connect. Otherwise the connection would fail there and
  // the server's own check of the user would go untested.
  chmod(ownPath.c_str(), 0666);

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it. The child
    // leaves by _exit, so that it does not run the destructors of the parent's test objects.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    int l = wire::ListenUnix(foreignPath);
    chmod(foreignPath.c_str(), 0666);
    int c = wire::ConnectUnix(ownPath);
    wire::WriteAll(c, "SEARCH FRIENDS\n");
    (void)!write(ready[1], "x", 1);
    pollfd p{l, POLLIN, 0};
    poll(&p, 1, 5000);  // until the parent has connected
    _exit(l >= 0 && c >= 0 ? 0 : 3);
  }
  char x;
  // This waits until the child is listening and has sent its line, so both directions are ready to
  // be checked.
  ASSERT_EQ(read(ready[0], &x, 1), 1);
  int fd = wire::ConnectUnix(foreignPath);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(wire::PeerIsSameUser(fd));
  close(fd);
  // The server takes the waiting connection when the loop runs. Without this step the counter
  // below would still be 0.
  vl.lp.Advance(0);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(server.ForeignPeersDropped(), 1);
  EXPECT_TRUE(lines.empty());
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
