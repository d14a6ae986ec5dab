/*
 * Carries message boxes, form pictures, notes and driver commands between programs and one desktop
 * process, as tab-separated lines over a Unix stream socket. A sender escapes the fields, joins
 * them with tabs and writes the line; a receiver collects bytes in a buffer, cuts it at newlines,
 * splits at tabs and then unescapes. Reading is driven by fd watches on the current loop. On the
 * server, the client map keyed by fd is shared by accepting, reading, dropping and executing.
 * HELLO must come first on a program's connection, because the server ignores FORMS, NOTE, STATE
 * and DONE before it.
 */
#include "forms/Desktop.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "forms/Driver.h"
#include "runtime/Error.h"
#include "win32/Folders.h"

namespace forms {

namespace {
// Limit in bytes (1,048,576) on what a receive buffer may hold; a peer that goes over it loses its
// connection.
constexpr std::size_t kMaxLine = 1 << 20;

// Gives one field more than there are tabs, so empty fields count: "DONE\t4\tok\t" yields four,
// the last one empty. Callers split before they unescape, so an escaped tab inside a field does
// not cut it.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t') out.emplace_back();
    else out.back() += c;
  }
  return out;
}

// Fails on an empty path and on one that leaves no room for the closing zero byte; with the 108
// bytes Linux has here, 107 is the longest path.
bool Address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Asks the kernel who is at the other end, so nothing the peer sends can influence the result. A
// failed lookup counts as another user.
bool SameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == getuid();
}

// A connection to a listener of the own user only.
int Connect(const std::string& path) {
  sockaddr_un addr;
  if (!Address(path, addr)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The peer's identity can be asked only once connected. Both failures close the descriptor, so
  // the caller gets either one it owns or -1.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || !SameUser(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

// send may take part of the data, so the loop goes on from where it stopped. MSG_NOSIGNAL makes a
// closed peer an error result here instead of a SIGPIPE that would end the process.
bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// The backslash is escaped too; otherwise a text that really contains a backslash followed by t
// would come back as a tab.
std::string EscapeField(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string UnescapeField(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A backslash that ends the text has nothing to escape and is kept as it is.
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    char n = text[++i];
    // An unknown escape yields its second character, which is also how a doubled backslash becomes
    // a single one.
    out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
  }
  return out;
}

std::string DesktopSocketPath() { return win32::SocketPath("desktop.sock"); }

// ---- DesktopResponder ---------------------------------------------------------------------------

DesktopResponder::DesktopResponder(std::string socketPath) : path_(std::move(socketPath)) {}

// Makes a real connection and closes it at once. The server sees a client without a HELLO come and
// go, so its programs listener is not told.
bool DesktopResponder::Available(const std::string& socketPath) {
  int fd = Connect(socketPath);
  if (fd < 0) return false;
  close(fd);
  return true;
}

int DesktopResponder::Answer(const MessageBox& box) {
  // Worked out first because it serves three endings: no desktop, a failed send, and a connection
  // that closes before an answer.
  int fallback = box.EscapeAnswer().value_or(box.DefaultAnswer());
  int fd = Connect(path_);
  if (fd < 0) {
    Fail("no desktop at " + path_ + " for the box \"" + box.prompt + "\"");
    return fallback;
  }
  long id = nextId_++;
  std::string line = "BOX\t" + std::to_string(id) + "\t" + std::to_string(box.buttons) + "\t" +
                     EscapeField(box.title) + "\t" + EscapeField(box.prompt) + "\n";
  if (!WriteAll(fd, line)) {
    close(fd);
    return fallback;
  }
  std::string buffer;
  std::optional<int> answer;
  bool closed = false;
  auto& lp = loop::Current();
  // The callback writes to locals of this call by reference, so the watch must be gone before they
  // are; cleanup below sees to that.
  auto watch = lp.WatchFd(fd, POLLIN, [&](short) {
    char buf[256];
    ssize_t n = recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      closed = true;
      return;
    }
    buffer.append(buf, static_cast<std::size_t>(n));
    std::size_t nl;
    while ((nl = buffer.find('\n')) != std::string::npos) {
      auto fields = SplitTabs(buffer.substr(0, nl));
      buffer.erase(0, nl + 1);
      // Lines with another id or shape are skipped. A value that is no number, or one the box does
      // not offer, is ignored as well, and the wait goes on.
      if (fields.size() == 3 && fields[0] == "ANSWER" && fields[1] == std::to_string(id)) {
        try {
          int a = std::stoi(fields[2]);
          if (box.Offers(a)) answer = a;
        } catch (const std::exception&) {
        }
      }
    }
    if (buffer.size() > kMaxLine) closed = true;
  });
  // A destructor does this so that it also happens when RunUntil throws. The watch is removed
  // before the close, so the loop does not keep watching a number the system may give to another
  // file.
  struct Cleanup {
    loop::Loop& lp;
    loop::WatchId watch;
    int fd;
    ~Cleanup() {
      lp.UnwatchFd(watch);
      close(fd);
    }
  } cleanup{lp, watch, fd};
  lp.RunUntil([&] { return answer.has_value() || closed; });
  return answer.value_or(fallback);
}

// Tries the desktop first, then a console if standard input is a terminal, else the headless
// responder. A socket path that cannot be determined counts as no desktop.
void UseInteractiveResponder() {
  std::string path;
  try {
    path = DesktopSocketPath();
  } catch (const runtime::Error&) {
  }
  if (!path.empty() && DesktopResponder::Available(path)) {
    SetResponder(std::make_shared<DesktopResponder>(path));
  } else if (isatty(STDIN_FILENO)) {
    SetResponder(std::make_shared<ConsoleResponder>(STDIN_FILENO, std::cout));
  } else {
    SetResponder(std::make_shared<HeadlessResponder>());
  }
}

// ---- DesktopServer ------------------------------------------------------------------------------

struct DesktopServer::Client {
  int fd = -1;
  loop::WatchId watch = 0;
  // Received bytes that do not yet form a complete line.
  std::string buffer;
  // Set by HELLO. A connection that just carries a message box keeps false and so does not appear
  // in Programs().
  bool isProgram = false;
  Program program;
  std::map<std::string, Done> pending;  // commands sent, by id
};

DesktopServer::DesktopServer(Handler handler, std::string socketPath)
    : handler_(std::move(handler)), path_(std::move(socketPath)), alive_(std::make_shared<bool>(true)) {
  sockaddr_un addr;
  if (!Address(path_, addr)) runtime::Raise(75, "", "bad desktop socket path");
  // A socket file left by a desktop that is gone is replaced; a live one is not taken over.
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link is refused as not a socket instead of
  // being followed.
  if (lstat(path_.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) runtime::Raise(75, "", "not a socket: " + path_);
    int probe = Connect(path_);
    if (probe >= 0) {
      close(probe);
      runtime::Raise(75, "", "a desktop already runs at " + path_);
    }
    unlink(path_.c_str());
  }
  // Non-blocking, because Accept calls accept4 until it fails; on a blocking socket that last call
  // would hang the loop.
  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listenFd_ < 0) runtime::Raise(75);
  // bind creates the socket file with the rights the umask leaves, so group and others get none
  // from the start. The umask belongs to the whole process and is put back at once.
  mode_t old = umask(0077);
  int rc = bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old);
  if (rc != 0 || listen(listenFd_, 16) != 0) {
    close(listenFd_);
    runtime::Raise(75, "", "cannot listen at " + path_);
  }
  loop_ = &loop::Current();
  watch_ = loop_->WatchFd(listenFd_, POLLIN, [this](short) { Accept(); });
}

DesktopServer::~DesktopServer() {
  *alive_ = false;
  // Commands still pending are discarded here without calling their Done; Drop is the path that
  // reports them.
  for (auto& [fd, c] : clients_) {
    loop_->UnwatchFd(c->watch);
    close(fd);
  }
  clients_.clear();
  if (watch_) loop_->UnwatchFd(watch_);
  if (listenFd_ >= 0) {
    close(listenFd_);
    unlink(path_.c_str());
  }
}

// One wake-up may stand for several waiting connections, so this takes them until accept4 has no
// more.
void DesktopServer::Accept() {
  for (;;) {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    if (!SameUser(fd)) {
      close(fd);
      continue;
    }
    auto c = std::make_shared<Client>();
    c->fd = fd;
    // The watch holds the descriptor and not the client, so Read looks the client up again and
    // finds nothing once it was dropped.
    c->watch = loop_->WatchFd(fd, POLLIN, [this, fd](short) { Read(fd); });
    clients_[fd] = c;
  }
}

// Takes the client out of the map before calling anyone, so a callback that asks for Programs() or
// calls Execute no longer finds it. Pending commands are failed first, then the listener hears
// that the program went. An unknown descriptor is ignored.
void DesktopServer::Drop(int fd) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  auto c = it->second;
  loop_->UnwatchFd(c->watch);
  close(fd);
  clients_.erase(it);
  auto pending = std::move(c->pending);
  for (auto& [id, done] : pending)
    if (done) done(false, DesktopServer::kProgramGone);
  if (c->isProgram && programsListener_) {
    Program gone = c->program;
    gone.forms.clear();
    programsListener_(gone);
  }
}

std::vector<DesktopServer::Program> DesktopServer::Programs() const {
  std::vector<Program> out;
  for (auto& [fd, c] : clients_)
    if (c->isProgram) out.push_back(c->program);
  // The map is ordered by descriptor, and the system reuses those numbers; ids only rise, so
  // sorting by id gives the order of arrival.
  std::sort(out.begin(), out.end(), [](const Program& a, const Program& b) { return a.id < b.id; });
  return out;
}

// Files done under a new command id, which the program sends back in its DONE line for Read to
// match. The result says whether the program was found: a failed write still returns true, and
// done hears of the failure.
bool DesktopServer::Execute(int programId, const std::string& command, Done done) {
  for (auto& [fd, c] : clients_) {
    if (!c->isProgram || c->program.id != programId) continue;
    std::string id = std::to_string(nextCommand_++);
    c->pending[id] = std::move(done);
    if (!WriteAll(fd, "DO\t" + id + "\t" + EscapeField(command) + "\n")) {
      auto d = std::move(c->pending[id]);
      c->pending.erase(id);
      if (d) d(false, DesktopServer::kProgramGone);
    }
    return true;
  }
  return false;
}

void DesktopServer::Read(int fd) {
  auto it = clients_.find(fd);
  if (it == clients_.end()) return;
  // This copy keeps the client and its buffer valid if a callback below drops it from the map.
  auto c = it->second;
  char buf[4096];
  ssize_t n = recv(fd, buf, sizeof buf, 0);
  if (n <= 0) {
    // A wake-up without data is no reason to drop the client; end of stream and other errors are.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    Drop(fd);
    return;
  }
  c->buffer.append(buf, static_cast<std::size_t>(n));
  std::size_t nl;
  while ((nl = c->buffer.find('\n')) != std::string::npos) {
    auto fields = SplitTabs(c->buffer.substr(0, nl));
    c->buffer.erase(0, nl + 1);
    if (fields.size() == 3 && fields[0] == "HELLO" && !c->isProgram) {
      c->isProgram = true;
      c->program.id = nextProgram_++;
      c->program.title = UnescapeField(fields[1]);
      // Text that is no number gives pid 0.
      c->program.pid = std::strtol(fields[2].c_str(), nullptr, 10);
      if (programsListener_) programsListener_(c->program);
      continue;
    }
    if (fields.size() == 2 && fields[0] == "FORMS" && c->isProgram) {
      c->program.forms = UnescapeField(fields[1]);
      if (programsListener_) programsListener_(c->program);
      continue;
    }
    if (fields.size() == 2 && fields[0] == "NOTE" && c->isProgram) {
      if (noteListener_) noteListener_(c->program, UnescapeField(fields[1]));
      // The listener may have led to this client being dropped; its remaining lines are then left
      // unread.
      if (!clients_.count(fd)) return;
      continue;
    }
    if (fields.size() == 3 && fields[0] == "STATE" && c->isProgram) {
      c->program.state[UnescapeField(fields[1])] = UnescapeField(fields[2]);
      if (stateListener_) stateListener_(c->program);
      if (!clients_.count(fd)) return;
      continue;
    }
    if (fields.size() == 4 && fields[0] == "DONE" && c->isProgram) {
      auto p = c->pending.find(fields[1]);
      if (p == c->pending.end()) continue;
      // Taken out before the call, so a repeated DONE with the same id finds nothing and done runs
      // once.
      auto done = std::move(p->second);
      c->pending.erase(p);
      if (done) done(fields[2] == "ok", UnescapeField(fields[3]));
      if (!clients_.count(fd)) return;  // the listener dropped it
      continue;
    }
    if (fields.size() != 5 || fields[0] != "BOX") continue;
    MessageBox box;
    try {
      box.buttons = std::stoi(fields[2]);
    } catch (const std::exception&) {
      continue;
    }
    box.title = UnescapeField(fields[3]);
    box.prompt = UnescapeField(fields[4]);
    std::string id = fields[1];
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<Client> weak = c;
    auto answered = std::make_shared<bool>(false);
    // May be called now, later or repeatedly, and after the server or client is gone, when it does
    // nothing. Copies share the answered flag, so the first answer the box offers wins; one it
    // does not offer leaves the box open for another try.
    Reply reply = [alive, weak, id, box, answered](int answer) {
      if (alive.expired() || *answered || !box.Offers(answer)) return;
      auto client = weak.lock();
      if (!client) return;
      *answered = true;
      WriteAll(client->fd, "ANSWER\t" + id + "\t" + std::to_string(answer) + "\n");
    };
    if (handler_) handler_(box, reply);
    if (!clients_.count(fd)) return;
  }
  // Complete lines are already cut off here, so this measures an unfinished line.
  if (c->buffer.size() > kMaxLine) Drop(fd);
}

}  // namespace forms

namespace forms {

// ---- DesktopWindows -----------------------------------------------------------------------------

DesktopWindows::DesktopWindows(std::string title, std::string socketPath)
    : alive_(std::make_shared<bool>(true)) {
  fd_ = Connect(socketPath);
  // Without a desktop loop_ stays null; the methods that use it return first when fd_ is negative.
  if (fd_ < 0) return;
  loop_ = &loop::Current();
  watch_ = loop_->WatchFd(fd_, POLLIN, [this](short) { Read(); });
  Send("HELLO\t" + EscapeField(title) + "\t" + std::to_string(getpid()) + "\n");
  auto changed = [this](const FormPtr&) { ScheduleUpdate(); };
  sinks_.push_back(Events().Shown.Connect(changed));
  sinks_.push_back(Events().Hidden.Connect(changed));
  sinks_.push_back(Events().Unloaded.Connect(changed));
  Update();
}

DesktopWindows::~DesktopWindows() {
  *alive_ = false;
  Close();
}

void DesktopWindows::Close() {
  sinks_.clear();
  if (fd_ < 0) return;
  loop_->UnwatchFd(watch_);
  close(fd_);
  fd_ = -1;
}

void DesktopWindows::Send(const std::string& line) {
  if (fd_ >= 0 && !WriteAll(fd_, line)) Close();
}

// Several form events before the loop gets to the posted step lead to one update: hiding one form
// and showing another sends the final picture once.
void DesktopWindows::ScheduleUpdate() {
  if (updatePending_ || fd_ < 0) return;
  updatePending_ = true;
  std::weak_ptr<bool> alive = alive_;
  loop_->Post([this, alive] {
    if (alive.expired()) return;
    updatePending_ = false;
    Update();
  });
}

void DesktopWindows::Update() {
  if (fd_ < 0) return;
  std::string text = RenderDesktop();
  // An unchanged picture is not sent again.
  if (text == last_) return;
  last_ = text;
  Send("FORMS\t" + EscapeField(text) + "\n");
}

void DesktopWindows::Read() {
  char buf[4096];
  // The socket itself is blocking, so MSG_DONTWAIT keeps a wake-up without data from stalling the
  // program.
  ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
    Close();
    return;
  }
  if (n < 0) return;
  buffer_.append(buf, static_cast<std::size_t>(n));
  if (buffer_.size() > kMaxLine) {
    Close();
    return;
  }
  std::size_t nl;
  while ((nl = buffer_.find('\n')) != std::string::npos) {
    auto fields = SplitTabs(buffer_.substr(0, nl));
    buffer_.erase(0, nl + 1);
    if (fields.size() != 3 || fields[0] != "DO") continue;
    // Run from the loop, not inside this read: a command may open a modal form.
    std::string id = fields[1], command = UnescapeField(fields[2]);
    std::weak_ptr<bool> alive = alive_;
    loop_->Post([this, alive, id, command] {
      if (alive.expired()) return;
      std::string status = "ok", output;
      try {
        output = driver::Execute(command);
      } catch (const DriverError& e) {
        status = "error";
        output = e.what();
      }
      // The command may have destroyed this object, so the token is checked again before any
      // member is used.
      if (alive.expired()) return;
      // DONE goes out before the new forms, so the desktop's callback for the command runs before
      // it learns of the changed windows.
      Send("DONE\t" + id + "\t" + status + "\t" + EscapeField(output) + "\n");
      Update();
    });
  }
}

}  // namespace forms

namespace forms {

// ---- DesktopNotes -------------------------------------------------------------------------------

DesktopNotes::DesktopNotes(std::string title, std::string socketPath, loop::Millis retryMs)
    : title_(std::move(title)), path_(std::move(socketPath)), loop_(&loop::Current()) {
  Connect();
  // The timer keeps running while connected and does nothing then; after a close it makes the next
  // attempt.
  retry_ = loop_->SetTimer(retryMs, [this] {
    if (fd_ < 0) Connect();
  });
}

DesktopNotes::~DesktopNotes() {
  if (retry_) loop_->KillTimer(retry_);
  Close();
}

// Introduces the program and then repeats the remembered states, so a desktop started later learns
// them. False also covers a connection lost during this, which Send has then closed.
bool DesktopNotes::Connect() {
  fd_ = forms::Connect(path_);
  if (fd_ < 0) return false;
  // Nothing comes back; a closed connection shows as readable.
  watch_ = loop_->WatchFd(fd_, POLLIN, [this](short) {
    char buf[256];
    ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) Close();
  });
  if (!Send("HELLO\t" + EscapeField(title_) + "\t" + std::to_string(getpid()) + "\n")) return false;
  for (const auto& [name, value] : state_)
    if (!Send("STATE\t" + EscapeField(name) + "\t" + EscapeField(value) + "\n")) return false;
  return true;
}

void DesktopNotes::Close() {
  if (fd_ < 0) return;
  loop_->UnwatchFd(watch_);
  close(fd_);
  fd_ = -1;
}

bool DesktopNotes::Send(const std::string& line) {
  if (fd_ < 0) return false;
  if (WriteAll(fd_, line)) return true;
  Close();
  return false;
}

void DesktopNotes::Note(const std::string& text) {
  if (fd_ < 0 && !Connect()) return;
  Send("NOTE\t" + EscapeField(text) + "\n");
}

void DesktopNotes::State(const std::string& name, const std::string& value) {
  // Stored before any connecting, so the value reaches a later desktop even when none is there
  // now.
  state_[name] = value;
  if (fd_ < 0 && !Connect()) return;
  Send("STATE\t" + EscapeField(name) + "\t" + EscapeField(value) + "\n");
}

}  // namespace forms
