/*
 * Reads whole files, replaces files in one step and holds a lock between processes. The lock is
 * separate from the other two: neither the read nor the write takes it, so a caller that reads,
 * changes and writes back must hold a FileLock around the whole sequence.
 */
#include "win32/FileUtil.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "runtime/Error.h"

namespace win32::detail {

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    runtime::Raise(70);
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      runtime::Raise(70);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

void WriteFileAtomically(const std::string& path, const std::string& data) {
  // The temporary file sits in the target's folder because rename cannot cross file systems.
  std::string tmpl = path + ".XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) runtime::Raise(70);
  const char* p = data.data();
  std::size_t left = data.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    // write may take only part of the data, so the loop goes on from where it stopped.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // Synced before the rename, so that the new name does not reach the disk ahead of its content.
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(name.data(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(name.data());
    runtime::Raise(70);
  }
}

FileLock::FileLock(const std::string& lockPath) {
  fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) runtime::Raise(70);
  while (::flock(fd_, LOCK_EX) != 0) {
    // A signal only interrupts the wait, which is then repeated. Any other failure closes the
    // descriptor here, since the destructor does not run for an object whose constructor did not
    // finish.
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      runtime::Raise(70);
    }
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }
}

}  // namespace win32::detail
