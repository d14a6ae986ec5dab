#pragma once
// The add-in's trace log switched on for one test (the registry's pass word, as a person turns
// it on), and what the add-in wrote to it.
#include <string>

#include "addin/core/modErroHandling.h"
#include "support/TempHome.h"
#include "win32/Registry.h"

namespace addintest {

class TraceLog {
 public:
  explicit TraceLog(const std::string& appPath) : path_(appPath + "/ZXBLog.txt") {
    win32::reg::WriteString(win32::HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", "Logging",
                            addin::modErroHandling::fncDebugPassWord());
    addin::modErroHandling::ResetForTests();  // the switch is read once
  }
  bool Holds(const std::string& text) const {
    return testsupport::TempHome::ReadFile(path_).find(text) != std::string::npos;
  }

 private:
  std::string path_;
};

}  // namespace addintest
