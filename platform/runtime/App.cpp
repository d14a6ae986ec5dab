/*
 * Keeps the process-wide facts and the shutdown sequence in one AppState guarded by a single
 * mutex. Accessors hold the lock for one read or write and return copies, so callers never keep a
 * reference into the shared state. End copies its handlers and hook under the lock but runs them
 * after releasing it, because the mutex is not recursive and a handler may call back into App,
 * AtEnd or RemoveAtEnd.
 */
#include "runtime/App.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "runtime/Error.h"

namespace runtime {

namespace {

struct AppState {
  std::mutex mutex;
  std::string path;
  bool pathSet = false;
  std::string title;
  int major = 0, minor = 0, revision = 0;
  bool prevInstance = false;
  std::map<std::string, int> locks;  // lock file -> descriptor held for life
  std::string command;
  std::map<AtEndToken, std::function<void()>> atEnd;
  AtEndToken nextToken = 1;
  std::function<void()> endHook;
};

AppState& State() {
  static AppState* state = new AppState;  // never destroyed: End leaves without destructors
  return *state;
}

std::string ExecutableFolder() {
  std::string buf(4096, '\0');
  // readlink writes no terminating zero, so the returned length alone decides where the path ends.
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0) return {};
  buf.resize(static_cast<std::size_t>(n));
  std::size_t slash = buf.rfind('/');
  return slash == std::string::npos ? std::string() : buf.substr(0, slash);
}

// "/opt/app//" becomes "/opt/app", while the root "/" stays because the last character is never
// removed.
std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

namespace App {

std::string Path() {
  AppState& s = State();
  std::lock_guard lock(s.mutex);
  // The flag, not an empty path, marks the value as known: a failed lookup is not repeated, and a
  // folder given to SetPath first is never overwritten.
  if (!s.pathSet) {
    s.path = ExecutableFolder();
    s.pathSet = true;
  }
  return s.path;
}

void SetPath(std::string folder) {
  AppState& s = State();
  std::lock_guard lock(s.mutex);
  s.path = WithoutTrailingSlash(std::move(folder));
  s.pathSet = true;
}

void Configure(std::string title, int major, int minor, int revision) {
  AppState& s = State();
  std::lock_guard lock(s.mutex);
  s.title = std::move(title);
  s.major = major;
  s.minor = minor;
  s.revision = revision;
}

std::string Title() {
  AppState& s = State();
  std::lock_guard lock(s.mutex);
  return s.title;
}
int Major() {
  AppState& s = State();
  std::lock_guard lock(s.mutex);
  return s.major;
}
int Minor() {
  AppState& s = State();
  std::lock_guard lock(s.mutex);
  return s.minor;
}
int Revision() {
  AppState& s = State();
  std::lock_guard lock(s.mutex);
  return s.revision;
}

bool ClaimInstance(const std::string& lockFilePath) {
  AppState& s = State();
  std::lock_guard lock(s.mutex);
  // flock locks belong to the open file description, so a second open here would conflict with
  // this process's own lock and look like another instance.
  if (s.locks.count(lockFilePath)) {
    s.prevInstance = false;  // this process holds it already
    return false;
  }
  // O_CLOEXEC keeps the descriptor out of programs started by exec, which could otherwise hold the
  // lock after this process has gone.
  int fd = open(lockFilePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // Without a lock file nobody can hold it: no other instance can be told apart.
    s.prevInstance = false;
    return false;
  }
  int rc;
  do {
    rc = flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Read errno before close can change it. Only EWOULDBLOCK means another holder; other failures
    // report no previous instance.
    bool held = errno == EWOULDBLOCK;
    close(fd);
    s.prevInstance = held;
    return held;
  }
  s.locks[lockFilePath] = fd;
  s.prevInstance = false;
  return false;
}

bool PrevInstance() {
  AppState& s = State();
  std::lock_guard lock(s.mutex);
  return s.prevInstance;
}

void SetPrevInstance(bool value) {
  AppState& s = State();
  std::lock_guard lock(s.mutex);
  s.prevInstance = value;
}

void SetCommandLine(int argc, const char* const* argv) {
  std::string command;
  // A null argument adds no text but keeps its separator: "a", null, "b" gives "a", two blanks,
  // "b".
  for (int i = 1; i < argc; ++i) {
    if (i > 1) command.push_back(' ');
    command += argv[i] ? argv[i] : "";
  }
  SetCommand(std::move(command));
}

void SetCommand(std::string command) {
  AppState& s = State();
  std::lock_guard lock(s.mutex);
  s.command = std::move(command);
}

std::string Command() {
  AppState& s = State();
  std::lock_guard lock(s.mutex);
  return s.command;
}

}  // namespace App

AtEndToken AtEnd(std::function<void()> handler) {
  AppState& s = State();
  std::lock_guard lock(s.mutex);
  // Tokens only grow, so the map's key order is the order of registration, which End walks
  // backwards.
  AtEndToken token = s.nextToken++;
  s.atEnd.emplace(token, std::move(handler));
  return token;
}

void RemoveAtEnd(AtEndToken token) {
  AppState& s = State();
  std::lock_guard lock(s.mutex);
  s.atEnd.erase(token);
}

void End() {
  AppState& s = State();
  std::vector<std::function<void()>> handlers;
  std::function<void()> hook;
  {
    std::lock_guard lock(s.mutex);
    // Working on copies means a handler added or removed while End runs does not change this
    // round.
    for (auto it = s.atEnd.rbegin(); it != s.atEnd.rend(); ++it) handlers.push_back(it->second);
    hook = s.endHook;
  }
  for (auto& h : handlers) {
    // Calling an empty std::function throws bad_function_call, which the catch below would not
    // stop.
    if (!h) continue;
    try {
      h();
    } catch (const Error&) {
      // End goes on: what one handler could not close, the exit closes.
    }
  }
  if (hook) {
    hook();
    throw EndRequested{};
  }
  // _exit does not flush stdio buffers, so pending output would be lost without this.
  std::fflush(nullptr);
  _exit(0);
}

void SetEndHook(std::function<void()> hook) {
  AppState& s = State();
  std::lock_guard lock(s.mutex);
  s.endHook = std::move(hook);
}

void UseThrowingEndHook() {
  SetEndHook([] { throw EndRequested{}; });
}

}  // namespace runtime
