/*
 * Sends one request over a local socket to another running process and reads the reply, with a
 * fresh connection for each call. An import ends at the first reply bearing its number, while a
 * control command collects lines until the peer closes. Both tell an unreachable peer apart from a
 * failed request, and five seconds of silence counts as failure.
 */
#include "Handover.h"

#include <poll.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "SimHost.h"
#include "win32/Folders.h"
#include "zindoapi/Wire.h"
#include "zindoapi/ZindoApi.h"

namespace zindosim {

namespace {

// Reads lines until the peer closes, the stop predicate says so, or timeoutMs passes.
template <class F>
bool ReadLines(int fd, int timeoutMs, F&& onLine) {
  zindoapi::wire::LineReader reader;
  bool stop = false;
  char buf[8192];
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    // The timeout restarts with each read, so it limits silence, not the total time.
    int rc = poll(&p, 1, timeoutMs);
    if (rc <= 0) return false;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return true;  // the peer closed
    reader.Feed(std::string_view(buf, static_cast<std::size_t>(n)), [&](std::string line) {
      // One read can hold several lines; those after the stopping one are dropped.
      if (!stop && onLine(line)) stop = true;
    });
  }
  return true;
}

int Connect(const std::string& name) {
  std::string path;
  try {
    path = win32::SocketPath(name);
  } catch (const std::exception&) {
    return -1;
  }
  int fd = zindoapi::wire::ConnectUnix(path);
  if (fd >= 0 && !zindoapi::wire::PeerIsSameUser(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

Reach HandOverImport(const std::string& path, std::string& answer) {
  int fd = Connect(zindoapi::kClientSocketName);
  if (fd < 0) return Reach::NotRunning;
  Reach result = Reach::Failed;
  if (zindoapi::wire::WriteAll(fd, zindoapi::wire::OneLine("@1 IMPORT " + path) + "\n")) {
    ReadLines(fd, 5000, [&](const std::string& line) {
      zindoapi::wire::PrivateLine p;
      // Events and replies with other numbers are skipped, since the request went out as @1.
      if (!zindoapi::wire::ParsePrivate(line, p) || p.event || p.number != 1) return false;
      result = p.verb == "OK" ? Reach::Ok : Reach::Failed;
      answer = p.rest;
      if (result == Reach::Failed) zindoapi::wire::TakeWord(p.rest, answer);  // drop the number
      return true;
    });
  }
  close(fd);
  return result;
}

Reach SendControl(const std::string& command, std::vector<std::string>& output) {
  int fd = Connect(kControlSocketName);
  if (fd < 0) return Reach::NotRunning;
  Reach result = Reach::Failed;
  if (zindoapi::wire::WriteAll(fd, zindoapi::wire::OneLine(command) + "\n")) {
    bool complete = ReadLines(fd, 5000, [&](const std::string& line) {
      output.push_back(line);
      return false;
    });
    // No output at all still means Ok, provided the peer closed in time.
    if (complete) result = !output.empty() && output[0].rfind("error:", 0) == 0 ? Reach::Failed : Reach::Ok;
  }
  close(fd);
  return result;
}

std::string OwnFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  // readlink adds no terminating zero, so the length must come from n.
  std::string path(buf, static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) return path;
  // Nothing is normalized: in /home/u, "../a.txt" becomes "/home/u/../a.txt".
  return std::string(buf) + "/" + path;
}

}  // namespace zindosim
