/*
 * Implements numbered files in the Basic manner: Open enters a file in a table under its number,
 * and the reading, writing and closing calls find it there. An input file is read completely at
 * Open and then served line by line from memory, while output goes straight to a descriptor. One
 * mutex guards the table and the injected faults, and the public calls that use either hold it for
 * their whole run. Failures are raised as run-time error numbers.
 */
#include "win32/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "runtime/App.h"
#include "runtime/Encoding.h"
#include "runtime/Error.h"

namespace win32 {

namespace {

struct OpenFile {
  std::string path;
  OpenMode mode = OpenMode::Input;
  int fd = -1;           // Output / Append
  std::string content;   // Input: the whole file, read at open
  std::size_t pos = 0;
};

// Guards both maps below. It is not recursive, so code that holds it must not call a public
// function here that locks it again.
std::mutex gMutex;
std::map<int, OpenFile> gFiles;
std::map<std::pair<std::string, FileOp>, long> gFaults;

constexpr int kMaxFileNumber = 511;

// Raises the error injected for this path and operation, if there is one. The caller must hold
// gMutex. Paths match by exact spelling, and a fault stays in force until ClearFileFaults.
void CheckFault(const std::string& path, FileOp op) {
  auto it = gFaults.find({path, op});
  if (it != gFaults.end()) runtime::Raise(it->second);
}

// The reference points into gFiles, so it may be used only while the caller holds gMutex.
OpenFile& FileOf(int n) {
  auto it = gFiles.find(n);
  if (it == gFiles.end()) runtime::Raise(52);
  return it->second;
}

// Repeats after partial writes and signals. On false, errno still holds the reason, which Print
// uses to tell a full disk from other failures.
bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

[[noreturn]] void RaiseOpenError(int err) {
  switch (err) {
    case ENOENT: runtime::Raise(76);  // the file itself is checked before, so the folder is missing
    case ENOTDIR: runtime::Raise(76);
    case EISDIR: runtime::Raise(75);
    case EACCES:
    case EPERM:
    case EROFS: runtime::Raise(70);
    default: runtime::Raise(75);
  }
}

// End closes every open file.
const runtime::AtEndToken kCloseAtEnd = runtime::AtEnd([] { CloseAll(); });

}  // namespace

std::string Dir(std::string_view path) {
  if (path.empty()) return "";
  std::string p(path);
  struct stat st {};
  // stat follows links, so a link to a regular file counts as a file and is returned under its own
  // name.
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
  auto slash = p.rfind('/');
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  if (name.empty() || name[0] == '.') return "";
  return name;
}

int FreeFile() {
  std::lock_guard<std::mutex> lock(gMutex);
  // The number is not reserved: until Open uses it, a second call gives the same one. Open itself
  // also accepts numbers up to kMaxFileNumber.
  for (int n = 1; n <= 255; ++n)
    if (!gFiles.count(n)) return n;
  runtime::Raise(67, "", "Too many files");
}

void Open(std::string_view path, OpenMode mode, int fileNumber) {
  std::lock_guard<std::mutex> lock(gMutex);
  std::string p(path);
  if (fileNumber < 1 || fileNumber > kMaxFileNumber) runtime::Raise(52);
  if (gFiles.count(fileNumber)) runtime::Raise(55);
  // Injected faults come before the file system is touched, so an open can be made to fail whether
  // or not the file exists.
  CheckFault(p, mode == OpenMode::Input    ? FileOp::OpenInput
                : mode == OpenMode::Output ? FileOp::OpenOutput
                                           : FileOp::OpenAppend);
  if (p.empty()) runtime::Raise(52);
  // A path may be open several times for input, but a writer excludes every other use. Paths are
  // compared as spelled, so two spellings of one file do not conflict.
  for (auto& [n, f] : gFiles)
    if (f.path == p && (f.mode != OpenMode::Input || mode != OpenMode::Input)) runtime::Raise(55);

  struct stat st {};
  bool exists = ::stat(p.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) runtime::Raise(75);

  OpenFile f;
  f.path = p;
  f.mode = mode;
  if (mode == OpenMode::Input) {
    if (!exists) {
      if (errno == ENOENT) {
        // A missing folder on the way is "path not found", a missing file "file not found".
        auto slash = p.rfind('/');
        // A bare name means the current folder. For "/a.txt" the slash is at 0, and one character
        // is kept so that the folder is "/" and not empty.
        std::string folder = slash == std::string::npos ? "." : p.substr(0, slash ? slash : 1);
        struct stat fst {};
        if (::stat(folder.c_str(), &fst) != 0 || !S_ISDIR(fst.st_mode)) runtime::Raise(76);
        runtime::Raise(53);
      }
      RaiseOpenError(errno);
    }
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) RaiseOpenError(errno);
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0) {
        if (errno == EINTR) continue;
        ::close(fd);
        runtime::Raise(57);
      }
      if (n == 0) break;
      // The content is fixed from here on: later changes to the file on disk do not reach
      // LineInput or Eof.
      f.content.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
  } else {
    // Output empties an existing file at once, before anything is printed; Append makes each write
    // go to the end. Both create a missing file.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == OpenMode::Output ? O_TRUNC : O_APPEND);
    f.fd = ::open(p.c_str(), flags, 0644);
    if (f.fd < 0) RaiseOpenError(errno);
  }
  // Entered last, so a failed open leaves the number free.
  gFiles.emplace(fileNumber, std::move(f));
}

std::string LineInput(int fileNumber) {
  std::lock_guard<std::mutex> lock(gMutex);
  OpenFile& f = FileOf(fileNumber);
  if (f.mode != OpenMode::Input) runtime::Raise(54);
  CheckFault(f.path, FileOp::LineInput);
  if (f.pos >= f.content.size()) runtime::Raise(62);
  // A line ends at CR or CR LF; a lone LF is part of the text. "a\nb\r\nc" gives "a\nb", then "c".
  std::size_t end = f.content.find('\r', f.pos);
  std::string_view line;
  if (end == std::string::npos) {
    line = std::string_view(f.content).substr(f.pos);
    f.pos = f.content.size();
  } else {
    line = std::string_view(f.content).substr(f.pos, end - f.pos);
    f.pos = end + 1;
    // Takes the LF of a CR LF pair too, so a file that ends in CR LF is at its end after the last
    // line and gives no extra empty one.
    if (f.pos < f.content.size() && f.content[f.pos] == '\n') ++f.pos;
  }
  return runtime::DecodeLine(line);
}

bool Eof(int fileNumber) {
  std::lock_guard<std::mutex> lock(gMutex);
  OpenFile& f = FileOf(fileNumber);
  if (f.mode != OpenMode::Input) return true;  // a file being written is at its end
  return f.pos >= f.content.size();
}

void Print(int fileNumber, std::string_view text) {
  std::lock_guard<std::mutex> lock(gMutex);
  OpenFile& f = FileOf(fileNumber);
  if (f.mode == OpenMode::Input) runtime::Raise(54);
  CheckFault(f.path, FileOp::Print);
  std::string line(text);
  // Text and line end go out in one buffer, with no buffering between calls, so Close has nothing
  // left to write.
  line += "\r\n";
  if (!WriteAll(f.fd, line)) runtime::Raise(errno == ENOSPC ? 61 : 57);
}

void Close(int fileNumber) {
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gFiles.find(fileNumber);
  if (it == gFiles.end()) runtime::Raise(52);
  if (it->second.fd >= 0) ::close(it->second.fd);
  gFiles.erase(it);
}

void CloseAll() {
  std::lock_guard<std::mutex> lock(gMutex);
  // Input entries keep fd at -1, because their descriptor was already closed in Open.
  for (auto& [n, f] : gFiles)
    if (f.fd >= 0) ::close(f.fd);
  gFiles.clear();
}

void Kill(std::string_view path) {
  std::lock_guard<std::mutex> lock(gMutex);
  std::string p(path);
  CheckFault(p, FileOp::Kill);
  struct stat st {};
  // lstat looks at a link itself, so a link whose target is gone can still be deleted, and a link
  // to a folder is not taken for a folder.
  if (p.empty() || ::lstat(p.c_str(), &st) != 0) runtime::Raise(53);
  if (S_ISDIR(st.st_mode)) runtime::Raise(75);
  for (auto& [n, f] : gFiles)
    if (f.path == p) runtime::Raise(75);  // an open file is not deleted
  // The file may vanish between the check and the unlink; that still counts as not found, 53.
  if (::unlink(p.c_str()) != 0) runtime::Raise(errno == ENOENT ? 53 : 75);
}

void InjectFileFault(std::string_view path, FileOp op, long number) {
  std::lock_guard<std::mutex> lock(gMutex);
  // A second fault for the same path and operation replaces the first.
  gFaults[{std::string(path), op}] = number;
}

void ClearFileFaults() {
  std::lock_guard<std::mutex> lock(gMutex);
  gFaults.clear();
}

}  // namespace win32
