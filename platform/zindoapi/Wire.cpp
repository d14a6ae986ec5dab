/*
 * Carries text lines over Unix stream sockets, for a single client connection and for a server
 * with many. Bytes read pass through a LineReader, which hands complete decoded lines to a
 * callback; writes go through WriteAll, which sends the whole line or reports failure. Callbacks
 * may close or drop the connection they are called for, so the code checks its state again after
 * them. A failed read or send tells the owner, while Close(), Drop() and Stop() end things
 * silently.
 */
#include "zindoapi/Wire.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstring>

#include "runtime/Encoding.h"

namespace zindoapi::wire {

std::string ErrorText(long number) {
  switch (number) {
    case kErrUnknownCommand: return "Unknown command";
    case kErrBadArgument: return "Invalid argument";
    case kErrUnknownUser: return "Unknown user";
    case kErrUnknownChat: return "Unknown chat";
    case kErrUnknownCall: return "Unknown call";
    case kErrNotAttached: return "Not attached";
    case kErrNotOnline: return "Not online";
    case kErrLineTooLong: return "Line too long";
    case kErrImport: return "Cannot import";
    default: return "Error";
  }
}

// A line break inside the text would end the wire line early, so each CR or LF becomes a space; CR
// LF gives two.
std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// Bytes collect in the buffer until a LF, however the reads split them, so decoding sees whole
// lines. Once a line is too long, its bytes are dropped up to the next LF, and that state lasts
// across calls.
void LineReader::Feed(std::string_view bytes, const std::function<void(std::string)>& onLine) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t lf = bytes.find('\n', pos);
    std::string_view piece = bytes.substr(pos, lf == std::string_view::npos ? bytes.npos : lf - pos);
    if (!discarding_) {
      buffer_.append(piece);
      // One byte of slack for the CR of a CR LF end.
      if (buffer_.size() > kMaxLine + 1 ||
          (buffer_.size() == kMaxLine + 1 && buffer_.back() != '\r')) {
        buffer_.clear();
        discarding_ = true;
      }
    }
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
    if (discarding_) {
      discarding_ = false;  // the over-long line ends here, dropped whole
      continue;
    }
    std::string line = std::move(buffer_);
    buffer_.clear();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLine) continue;
    onLine(runtime::DecodeLine(line));
  }
}

// "@E ERROR 5 text" gives an event with verb ERROR and rest "5 text"; "@12 NAME x" gives number
// 12. At most nine digits keep the number within a 32-bit long. A bare "@12" fails for want of a
// verb, and out may be overwritten even when the result is false.
bool ParsePrivate(std::string_view line, PrivateLine& out) {
  if (line.empty() || line[0] != '@') return false;
  std::string rest;
  std::string tag = TakeWord(line.substr(1), rest);
  out = PrivateLine{};
  if (tag == "E") {
    out.event = true;
  } else {
    if (tag.empty() || tag.size() > 9) return false;
    for (char c : tag)
      if (c < '0' || c > '9') return false;
    out.number = std::stol(tag);
  }
  // A second string is needed: TakeWord writes its rest before it copies the word, so text and
  // rest must not share storage.
  std::string after;
  out.verb = TakeWord(rest, after);
  out.rest = std::move(after);
  return !out.verb.empty();
}

std::string TakeWord(std::string_view text, std::string& rest) {
  std::size_t sp = text.find(' ');
  if (sp == std::string_view::npos) {
    rest.clear();
    return std::string(text);
  }
  rest = std::string(text.substr(sp + 1));
  return std::string(text.substr(0, sp));
}

namespace {

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // Strictly shorter than sun_path, so the zeroed buffer keeps a terminating zero.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

void SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

int ConnectUnix(const std::string& path) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  SetNonBlocking(fd);
  return fd;
}

int ListenUnix(const std::string& path) {
  sockaddr_un addr;
  if (!FillAddress(path, addr)) return -1;
  // A socket file left by a client that died is replaced; a live one is not.
  struct stat st;
  // lstat does not follow links, so a symbolic link here, even one to a socket, makes the call
  // fail and stays in place.
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return -1;
    int probe = ConnectUnix(path);
    if (probe >= 0) {
      close(probe);
      return -1;
    }
    unlink(path.c_str());
  }
  // Bound under a side name and moved into place once listening, so a peer never finds a
  // socket that refuses it.
  std::string side = path + "~";
  sockaddr_un sideAddr;
  // When the side name is too long for an address, the socket is bound at its final path directly.
  bool viaSide = FillAddress(side, sideAddr);
  if (viaSide) unlink(side.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The mask keeps the socket file to its owner alone; it is process-wide, so it is restored right
  // after bind.
  mode_t old = umask(077);
  int rc = bind(fd, reinterpret_cast<sockaddr*>(viaSide ? &sideAddr : &addr), sizeof addr);
  umask(old);
  if (rc != 0 || listen(fd, 16) != 0 || (viaSide && rename(side.c_str(), path.c_str()) != 0)) {
    if (viaSide) unlink(side.c_str());
    close(fd);
    return -1;
  }
  SetNonBlocking(fd);
  return fd;
}

bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

// timeoutMs limits each wait for room, not the whole write, so a slow reader can make it take
// longer. After false, part of the bytes may already be sent, which is why both Send methods give
// up the connection.
bool WriteAll(int fd, std::string_view bytes, int timeoutMs) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE.
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      int rc = poll(&p, 1, timeoutMs);
      if (rc <= 0 || (p.revents & (POLLERR | POLLHUP))) return false;
      continue;
    }
    return false;
  }
  return true;
}

// ---- SocketChannel

SocketChannel::SocketChannel(int fd) : fd_(fd), loop_(&loop::Current()) {}

SocketChannel::~SocketChannel() {
  *alive_ = false;
  Close();
}

void SocketChannel::Start(std::function<void(std::string)> onLine, std::function<void()> onClosed) {
  onLine_ = std::move(onLine);
  onClosed_ = std::move(onClosed);
  std::weak_ptr<bool> alive = alive_;
  watch_ = loop_->WatchFd(fd_, POLLIN, [this, alive](short) {
    if (alive.expired()) return;
    bool open = ReadSome();
    if (!open && !alive.expired()) Closed();  // a handler may have destroyed us
  });
}

bool SocketChannel::Send(const std::string& line) {
  if (fd_ < 0) return false;
  if (!WriteAll(fd_, line + "\n")) {
    Closed();
    return false;
  }
  return true;
}

// True means drained for now; false means the stream ended or failed, or a handler closed or
// destroyed the channel, so callers test alive before Closed().
bool SocketChannel::ReadSome() {
  if (fd_ < 0) return false;
  std::weak_ptr<bool> alive = alive_;
  char buf[8192];
  for (;;) {
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n > 0) {
      reader_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), [&](std::string line) {
        if (!alive.expired() && onLine_) onLine_(std::move(line));
      });
      if (alive.expired() || fd_ < 0) return !alive.expired() && fd_ >= 0;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // end of stream or error
  }
}

// Polls this socket directly, without running the loop; lines still reach onLine_, and done() is
// asked again after each read. The time left is worked out on each pass: of 500 ms with 200 gone,
// the next poll gets 300. A timeout is not reported, so the caller must check its own condition.
void SocketChannel::WaitFor(const std::function<bool()>& done, int timeoutMs) {
  std::weak_ptr<bool> alive = alive_;
  long long start = 0;
  {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    start = ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
  }
  while (!alive.expired() && fd_ >= 0 && !done()) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    long long now = ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
    long long left = timeoutMs - (now - start);
    if (left <= 0) return;
    pollfd p{fd_, POLLIN, 0};
    int rc = poll(&p, 1, static_cast<int>(left));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return;
    if (!ReadSome()) {
      if (!alive.expired()) Closed();
      return;
    }
  }
}

void SocketChannel::Closed() {
  if (fd_ < 0) return;
  Close();
  if (onClosed_) {
    // Runs a copy, as the callback may destroy this channel and onClosed_ with it.
    auto fn = onClosed_;
    fn();
  }
}

void SocketChannel::Close() {
  if (watch_) {
    // Unwatched before the close, since the system may hand out the same descriptor number again
    // at once.
    loop_->UnwatchFd(watch_);
    watch_ = 0;
  }
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

// ---- LineServer

LineServer::~LineServer() { Stop(); }

bool LineServer::Listen(const std::string& path, Handlers handlers) {
  Stop();
  fd_ = ListenUnix(path);
  if (fd_ < 0) return false;
  path_ = path;
  handlers_ = std::move(handlers);
  watch_ = loop::Current().WatchFd(fd_, POLLIN, [this](short) { Accept(); });
  return true;
}

void LineServer::Accept() {
  for (;;) {
    int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) return;
    if (!PeerIsSameUser(c)) {
      ++foreign_;
      close(c);
      continue;
    }
    Id id = next_++;
    auto conn = std::make_shared<Conn>();
    conn->fd = c;
    conn->watch = loop::Current().WatchFd(c, POLLIN, [this, id](short) { Read(id); });
    // Stored before the handler runs, so that it can already Send to this id.
    conns_[id] = conn;
    if (handlers_.connected) handlers_.connected(id);
  }
}

void LineServer::Read(Id id) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  // This copy keeps the reader alive if a line handler drops the connection.
  auto conn = it->second;
  char buf[8192];
  for (;;) {
    ssize_t n = recv(conn->fd, buf, sizeof buf, 0);
    if (n > 0) {
      conn->reader.Feed(std::string_view(buf, static_cast<std::size_t>(n)),
                        [&](std::string line) {
                          if (conns_.count(id) && handlers_.line) handlers_.line(id, line);
                        });
      if (!conns_.count(id)) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    Drop(id);
    if (handlers_.closed) handlers_.closed(id);
    return;
  }
}

// A failed write drops the connection and runs the closed handler before returning, so callers
// must expect that handler inside this call.
bool LineServer::Send(Id id, const std::string& line) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return false;
  if (WriteAll(it->second->fd, line + "\n")) return true;
  Drop(id);
  if (handlers_.closed) handlers_.closed(id);
  return false;
}

void LineServer::Drop(Id id) {
  auto it = conns_.find(id);
  if (it == conns_.end()) return;
  loop::Current().UnwatchFd(it->second->watch);
  close(it->second->fd);
  conns_.erase(it);
}

// Ends the connections without the closed handler and removes the socket file; a second call does
// nothing.
void LineServer::Stop() {
  while (!conns_.empty()) Drop(conns_.begin()->first);
  if (fd_ >= 0) {
    loop::Current().UnwatchFd(watch_);
    close(fd_);
    fd_ = -1;
    unlink(path_.c_str());
  }
}

}  // namespace zindoapi::wire
