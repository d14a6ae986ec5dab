#pragma once
// A private ZINDO_HOME for one test: a fresh folder under /tmp that moves every per-user
// folder (configuration, runtime, temporary) and is removed afterwards.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace testsupport {

// Sets (or with nullopt unsets) an environment variable for the object's life.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value)
      ::setenv(name_.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Removes a folder tree, making folders writable first (tests change modes).
inline void RemoveTree(const std::string& path) {
  ::nftw(path.c_str(), [](const char* p, const struct stat* st, int type, struct FTW*) {
    if (type == FTW_D && !S_ISLNK(st->st_mode)) ::chmod(p, 0700);
    return 0;
  }, 16, FTW_PHYS);
  ::nftw(path.c_str(), [](const char* p, const struct stat*, int, struct FTW*) {
    ::remove(p);
    return 0;
  }, 16, FTW_DEPTH | FTW_PHYS);
}

class TempHome {
 public:
  TempHome() : TempHome(MakeFolder()) {}
  ~TempHome() { RemoveTree(path_); }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  // The folder itself, without a trailing "/".
  const std::string& path() const { return path_; }
  // A path inside it.
  std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

  // Writes bytes to a file inside (folders on the way must exist) and returns its path.
  std::string WriteFile(std::string_view rel, std::string_view bytes) const {
    std::string p = *this / rel;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p);
    return p;
  }
  static std::string ReadFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  explicit TempHome(std::string path) : path_(std::move(path)), env_("ZINDO_HOME", path_) {}
  static std::string MakeFolder() {
    char tmpl[] = "/tmp/zindo-test-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    return tmpl;
  }
  std::string path_;
  ScopedEnv env_;
};

}  // namespace testsupport
