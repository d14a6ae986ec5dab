#pragma once
// A private ZINDO_HOME per test, so registry hives and sockets never leak between tests.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace comtest {

class TempHome {
 public:
  TempHome() {
    char tmpl[] = "/tmp/comtest-XXXXXX";
    path_ = mkdtemp(tmpl);
    setenv("ZINDO_HOME", path_.c_str(), 1);
  }
  ~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    unsetenv("ZINDO_HOME");
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace comtest
