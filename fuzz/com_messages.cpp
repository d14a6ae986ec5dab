// Bytes from a peer of the object layer: a raw connection to a listening node sends them,
// the node frames, decodes and serves them. The node must answer or drop the connection, never
// crash or hang; afterwards it holds nothing for the gone peer.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "FuzzHome.h"
#include "com/Com.h"
#include "com/Wire.h"
#include "loop/Loop.h"
#include "runtime/Error.h"
#include "runtime/Object.h"
#include "runtime/Utf8.h"
#include "win32/Folders.h"

namespace {

class Echo : public runtime::DispatchObject, public com::EventSource {
 public:
  Echo() {
    DefineMethod("Echo", [](std::vector<runtime::Variant>& args) {
      return args.empty() ? runtime::Variant() : args[0];
    });
    DefineMethod("Fire", [this](std::vector<runtime::Variant>& args) {
      RaiseEvent("Fired", args);
      return runtime::Variant();
    });
    DefineProperty(
        "Value", [this](std::vector<runtime::Variant>&) { return value_; },
        [this](std::vector<runtime::Variant>&, const runtime::Variant& v) { value_ = v; });
  }
  std::string TypeName() const override { return "Echo"; }

 private:
  runtime::Variant value_;
};

com::Node& Server() {
  static com::Node* node = [] {
    fuzz::PrivateHome();
    auto* n = new com::Node(loop::Current(), com::Transport::Socket);
    n->SetEndHook([] {});
    n->ServeClass("Fuzz.Echo", [] { return std::make_shared<Echo>(); });
    n->PublishRunning("Fuzz.Running", std::make_shared<Echo>());
    n->Listen(false);
    return n;
  }();
  return *node;
}

int Connect() {
  std::string path = win32::SocketPath(runtime::FoldCase("Fuzz.Echo") + ".sock");
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
  return fd;
}

// Reads what the node sent; false once it has closed its end.
bool Drain(int fd) {
  char buf[65536];
  for (;;) {
    ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  com::Node& node = Server();
  int fd = Connect();
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  while (!bytes.empty()) {
    ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      break;  // the node dropped us
    }
    node.ServeReady();
    Drain(fd);
  }
  shutdown(fd, SHUT_WR);
  // Until the node has seen the end and closed the connection.
  bool open = true;
  for (int round = 0; open && round < 10000; ++round) {
    node.ServeReady();
    open = Drain(fd);
  }
  fuzz::Check(!open);
  close(fd);
  loop::Current().DoEvents();  // events queued for delivery
  fuzz::Check(node.ClientCount() == 0 && node.ExportedCount() == 0);
  runtime::Err().Clear();
  return 0;
}
