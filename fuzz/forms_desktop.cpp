// Lines on the desktop socket, from both ends: the bytes come from a program to the desktop
// (boxes, hello, forms, done), from the desktop to a program's windows (driver commands), and
// as the desktop's reply to a program's box. A box's answer is one the box offers, or the
// fallback.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzHome.h"
#include "forms/Desktop.h"
#include "forms/Driver.h"
#include "forms/Forms.h"
#include "forms/MsgBox.h"
#include "loop/Loop.h"
#include "runtime/Error.h"

namespace {

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A desktop of our own at the path: writes the bytes to whoever connects, then hangs up.
class ScriptedDesktop {
 public:
  ScriptedDesktop(const std::string& path, std::string_view bytes) : bytes_(bytes) {
    ::unlink(path.c_str());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 4) != 0) fuzz::Fail();
    watch_ = loop::Current().WatchFd(fd_, POLLIN, [this](short) {
      int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) return;
      WriteAll(peer, bytes_);
      ::shutdown(peer, SHUT_WR);
      peers_.push_back(peer);
    });
    path_ = path;
  }
  ~ScriptedDesktop() {
    loop::Current().UnwatchFd(watch_);
    for (int p : peers_) ::close(p);
    ::close(fd_);
    ::unlink(path_.c_str());
  }

 private:
  std::string_view bytes_;
  std::string path_;
  int fd_ = -1;
  loop::WatchId watch_ = 0;
  std::vector<int> peers_;
};

// Runs the loop until cond holds; the bytes are all in the socket, so a bounded number of
// passes is enough.
void RunUntil(const std::function<bool()>& cond) {
  for (int i = 0; i < 20000 && !cond(); ++i) loop::Current().DoEvents();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& home = fuzz::PrivateHome();
  loop::Current().UseVirtualClock(0);
  forms::SetResponder(std::make_shared<forms::HeadlessResponder>());
  // Everything is written before anything is read, so it must fit in the sockets' buffers.
  std::string_view bytes(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 65536));
  const std::string path = home + "/desktop.sock";

  // A program's lines to the desktop.
  {
    forms::DesktopServer server(
        [](const forms::MessageBox& box, forms::DesktopServer::Reply reply) {
          reply(box.DefaultAnswer());
          reply(0);
        },
        path);
    server.OnPrograms([&](const forms::DesktopServer::Program& p) {
      if (!p.forms.empty()) server.Execute(p.id, "forms", [](bool, const std::string&) {});
    });
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) fuzz::Fail();
    WriteAll(fd, bytes);
    ::shutdown(fd, SHUT_WR);
    RunUntil([&] {
      char buf[4096];
      while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
      }
      return server.Connections() == 0;
    });
    ::close(fd);
  }

  // The desktop's lines to a program's windows, and its reply to a box.
  {
    ScriptedDesktop desktop(path, bytes);
    forms::DesktopWindows windows("fuzz", path);
    RunUntil([&] { return !windows.Connected(); });
    forms::MessageBox box;
    box.buttons = forms::vbYesNo;
    box.prompt = "Go on?";
    forms::DesktopResponder responder(path);
    const int answer = responder.Answer(box);
    fuzz::Check(answer == forms::vbYes || answer == forms::vbNo);
  }
  forms::driver::ClearQueue();
  forms::driver::ClearUnhandledErrors();
  forms::ResetForTests();
  runtime::Err().Clear();
  return 0;
}
