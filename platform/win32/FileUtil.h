#pragma once
// Small file helpers shared by the registry and the folder code (not a public interface).
#include <string>

namespace win32::detail {

// The whole file; false when it does not exist. Other failures raise 70.
bool ReadWholeFile(const std::string& path, std::string& out);
// Writes a temporary file beside path, syncs it and renames it over path, so a reader sees
// the old or the new content, never a part. Failures raise 70.
void WriteFileAtomically(const std::string& path, const std::string& data);

// An exclusive advisory lock (flock) on a lock file, held for the object's life. Several
// processes write the same files.
class FileLock {
 public:
  explicit FileLock(const std::string& lockPath);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace win32::detail
