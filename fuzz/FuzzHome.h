#pragma once
// A private ZINDO_HOME for the targets that go through files: the per-user folders all move
// into a fresh temporary folder, removed when the program ends.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

inline const std::string& PrivateHome() {
  static const std::string home = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zindo-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    ::setenv("ZINDO_HOME", pattern.c_str(), 1);
    static const std::string removeAtExit = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    return pattern;
  }();
  return home;
}

// A property of the parser does not hold: stop here so the fuzzer keeps the input.
[[noreturn]] inline void Fail() { __builtin_trap(); }
inline void Check(bool holds) {
  if (!holds) Fail();
}

}  // namespace fuzz
