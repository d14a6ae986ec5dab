/*
 * Works out the user's configuration, temporary and runtime folders from environment variables,
 * with fallbacks, and passes the chosen path through EnsurePrivateFolder before handing it out, so
 * a caller gets a checked folder or error 75. Nothing is cached: a changed variable takes effect
 * at the next call. SocketPath builds on these folders and, for paths too long for a socket
 * address, keeps a record file under a lock so that processes agree on a substitute folder.
 */
#include "win32/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <vector>

#include "runtime/Error.h"
#include "win32/FileUtil.h"

namespace win32 {

namespace {

// An unset variable and an empty one look the same to the callers, so both lead to the fallback.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string WithSlash(std::string p) {
  if (p.empty() || p.back() != '/') p.push_back('/');
  return p;
}

std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

// Creates the missing parents of path (not path itself) as private folders.
void CreateParents(const std::string& path) {
  // For /a/b/c/ this makes /a and /a/b; the loop starts at 1 to skip the root's slash.
  std::string p = path;
  while (!p.empty() && p.back() == '/') p.pop_back();
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (p[i] != '/') continue;
    std::string parent = p.substr(0, i);
    if (::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return;  // the check will tell
  }
}

std::string ZindoHome() { return Env("ZINDO_HOME"); }

std::atomic<long> gTempLookups{0};

}  // namespace

void EnsurePrivateFolder(const std::string& path) {
  // The trailing slash must go: lstat on a link's name with a slash after it follows the link, and
  // the check below would see the target.
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) {
    if (errno != ENOENT) runtime::Raise(75);
    CreateParents(p);
    // EEXIST means another process made it first; the second lstat then judges whatever is there.
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) runtime::Raise(75);
    if (::lstat(p.c_str(), &st) != 0) runtime::Raise(75);
  }
  // Not following links: a link planted in a shared folder must not redirect our files.
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    runtime::Raise(75);
}

std::string ConfigFolder() {
  std::string home = ZindoHome();
  std::string folder;
  if (!home.empty()) {
    folder = WithSlash(home) + "config/";
  } else {
    std::string xdg = Env("XDG_CONFIG_HOME");
    folder = WithSlash(xdg.empty() ? WithSlash(HomeFolder()) + ".config" : xdg) + "zindo/";
  }
  EnsurePrivateFolder(folder);
  return folder;
}

std::string TempFolder() {
  std::string home = ZindoHome();
  std::string folder;
  if (!home.empty()) {
    folder = WithSlash(home) + "tmp/";
  } else {
    std::string tmp = Env("TMPDIR");
    // The user id keeps users apart in a shared /tmp.
    folder = WithSlash(tmp.empty() ? "/tmp" : tmp) + "zindo-" + std::to_string(::geteuid()) + "/";
  }
  EnsurePrivateFolder(folder);
  return folder;
}

std::string RuntimeFolder() {
  std::string home = ZindoHome();
  std::string folder;
  if (!home.empty()) {
    folder = WithSlash(home) + "run/";
  } else {
    std::string xdg = Env("XDG_RUNTIME_DIR");
    // The fallback sits inside the temporary folder, which TempFolder has already checked.
    folder = xdg.empty() ? TempFolder() + "run/" : WithSlash(xdg) + "zindo/";
  }
  EnsurePrivateFolder(folder);
  return folder;
}

std::uint32_t GetTempPathA(std::uint32_t size, char* buffer) {
  ++gTempLookups;
  std::string folder = TempFolder();
  // With /tmp/zindo-1000/ (16 characters) a size of 16 returns 17 and copies nothing; a size of 17
  // copies and returns 16.
  auto length = static_cast<std::uint32_t>(folder.size());
  // Like the system call: the text and its NUL when they fit, else only the size needed.
  if (buffer == nullptr || size <= length) return length + 1;
  std::memcpy(buffer, folder.data(), folder.size());
  buffer[length] = '\0';
  return length;
}

long TempPathLookups() { return gTempLookups.load(); }

std::string SocketPath(std::string_view name) {
  std::string runtimeFolder = RuntimeFolder();
  std::string direct = runtimeFolder + std::string(name);
  if (direct.size() <= kMaxSocketPath) return direct;

  std::string config = ConfigFolder();
  // Held until return, so that reading the record, making a folder and writing the record back are
  // one step among processes.
  detail::FileLock lock(config + "sockets.lock");
  std::string record;
  detail::ReadWholeFile(config + "sockets", record);

  // Lines: <runtime folder> TAB <short folder> CR LF.
  std::vector<std::pair<std::string, std::string>> entries;
  std::istringstream in(record);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    entries.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  std::string shortFolder;
  for (auto& entry : entries) {
    if (entry.first != runtimeFolder) continue;
    const std::string& recorded = entry.second;
    // A recorded folder that has vanished is made again under the same name; one that fails the
    // check is replaced below.
    bool safe = runtime::Ignore([&] { EnsurePrivateFolder(recorded); });
    runtime::Err().Clear();
    if (safe) shortFolder = recorded;
    break;
  }
  if (shortFolder.empty()) {
    char tmpl[] = "/tmp/zindo-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) runtime::Raise(75);
    shortFolder = WithSlash(tmpl);
    EnsurePrivateFolder(shortFolder);
    std::string out;
    // Entries of other runtime folders are kept; an old entry for this one gives way to the new.
    for (auto& [from, to] : entries)
      if (from != runtimeFolder) out += from + "\t" + to + "\r\n";
    out += runtimeFolder + "\t" + shortFolder + "\r\n";
    detail::WriteFileAtomically(config + "sockets", out);
  }
  std::string path = shortFolder + std::string(name);
  if (path.size() > kMaxSocketPath) runtime::Raise(75);
  return path;
}

}  // namespace win32
