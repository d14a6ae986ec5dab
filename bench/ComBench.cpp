// A call through the object layer against a bare request and reply over the same kind of
// socket, in one run; prints the ratio of the two.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Ratio.h"
#include "com/Com.h"
#include "loop/Loop.h"
#include "runtime/Object.h"
#include "win32/Folders.h"

namespace {

using runtime::Variant;

class Echo : public runtime::DispatchObject {
 public:
  Echo() {
    DefineMethod("Echo", [](std::vector<Variant>& a) { return a.empty() ? Variant() : a[0]; });
  }
};

std::string BarePath() { return win32::RuntimeFolder() + "bare.sock"; }

// One length-prefixed message, taken in a single read when it has arrived whole (as the layer's
// own reader takes it); more reads only for a message that came in parts.
bool ReadMessage(int fd, std::string& buffer, std::string& body) {
  buffer.resize(4096);
  std::size_t have = 0;
  for (;;) {
    if (have >= 4) {
      std::uint32_t n = 0;
      for (int i = 0; i < 4; ++i) n |= std::uint32_t(static_cast<unsigned char>(buffer[i])) << (8 * i);
      if (have >= 4 + n) {
        body.assign(buffer.data() + 4, n);
        return true;
      }
      if (buffer.size() < 4 + n) buffer.resize(4 + n);
    }
    ssize_t r = read(fd, buffer.data() + have, buffer.size() - have);
    if (r <= 0) return false;
    have += static_cast<std::size_t>(r);
  }
}

bool WriteFull(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t r = send(fd, p, n, MSG_NOSIGNAL);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// A length-prefixed request and its reply, the same shape as the layer's frames.
bool Roundtrip(int fd, const std::string& frame, std::string& buffer, std::string& reply) {
  return WriteFull(fd, frame.data(), frame.size()) && ReadMessage(fd, buffer, reply);
}

// The server process: the echo object through the layer, and a bare echo on its own socket.
[[noreturn]] void Serve(int readyFd) {
  com::Node& node = com::Node::Current();
  node.PublishRunning("Bench.Echo", std::make_shared<Echo>());
  node.Listen();
  int lfd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", BarePath().c_str());
  unlink(addr.sun_path);
  if (bind(lfd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(lfd, 4) != 0) _exit(1);
  auto& loop = loop::Loop::Current();
  loop.WatchFd(lfd, POLLIN, [&loop, lfd](short) {
    int c = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    loop.WatchFd(c, POLLIN, [c](short) {
      static std::string buffer, body;
      if (!ReadMessage(c, buffer, body)) _exit(0);
      std::string out = buffer.substr(0, 4) + body;
      WriteFull(c, out.data(), out.size());
    });
  });
  char ok = 1;
  if (write(readyFd, &ok, 1) != 1) _exit(1);
  loop.Run();
  _exit(0);
}

runtime::ObjectPtr gEcho;
int gBare = -1;

void BM_ObjectLayerCall(benchmark::State& state) {
  std::int32_t i = 0;
  for (auto _ : state) {
    Variant v = runtime::CallMethod(gEcho, "Echo", {Variant(i++)});
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ObjectLayerCall);

void BM_BareRequestReply(benchmark::State& state) {
  // About the size of the layer's call frame for Echo(i).
  std::string frame = std::string("\x22\0\0\0", 4) + std::string(0x22, 'x');
  std::string buffer, reply;
  for (auto _ : state) {
    if (!Roundtrip(gBare, frame, buffer, reply)) {
      state.SkipWithError("bare server gone");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
}
BENCHMARK(BM_BareRequestReply);

}  // namespace

int main(int argc, char** argv) {
  char home[] = "/tmp/zindo-bench-XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("ZINDO_HOME", home, 1);
  win32::RuntimeFolder();  // created before the fork, so both sides agree

  int ready[2];
  if (pipe(ready) != 0) return 1;
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    Serve(ready[1]);
  }
  close(ready[1]);
  char ok = 0;
  if (read(ready[0], &ok, 1) != 1) return 1;

  gEcho = com::GetObject("Bench.Echo");
  gBare = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", BarePath().c_str());
  if (connect(gBare, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return 1;

  benchratio::Run(argc, argv, {{"BM_ObjectLayerCall", "BM_BareRequestReply", "object layer call / bare request-reply", 2.0}});

  gEcho.reset();
  close(gBare);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}
