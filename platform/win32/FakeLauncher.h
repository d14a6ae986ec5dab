#pragma once
// A recording launcher for tests: remembers every start and link instead of running them.
// Install it for a scope with ScopedLauncher.
#include <set>
#include <string>
#include <vector>

#include "runtime/Error.h"
#include "win32/Process.h"

namespace win32 {

class FakeLauncher : public Launcher {
 public:
  struct Started {
    std::vector<std::string> argv;
    int windowStyle = 0;
  };
  std::vector<Started> starts;
  std::vector<std::string> links;
  std::set<std::string> missing;  // programs that raise 53
  bool allMissing = false;
  pid_t nextPid = 40000;

  StartResult Start(const std::vector<std::string>& argv, int windowStyle) override {
    if (argv.empty() || allMissing || missing.count(argv[0]) || argv[0].empty() || argv[0][0] != '/')
      runtime::Raise(53);
    starts.push_back({argv, windowStyle});
    return StartResult{nextPid++};
  }
  void OpenLink(const std::string& link) override { links.push_back(link); }
};

class ScopedLauncher {
 public:
  explicit ScopedLauncher(Launcher& launcher) { SetLauncher(&launcher); }
  ~ScopedLauncher() { SetLauncher(nullptr); }
  ScopedLauncher(const ScopedLauncher&) = delete;
  ScopedLauncher& operator=(const ScopedLauncher&) = delete;
};

}  // namespace win32
