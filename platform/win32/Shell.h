#pragma once
// The shell object "Wscript.Shell": Run, RegRead, ExpandEnvironmentStrings. Each creation
// gives a new object. The class is registered when a program links this file; tests make it
// absent with runtime::RegisterClass(kShellProgId, {}) and bring it back with
// RegisterShellClass().
#include <string>
#include <string_view>

#include "runtime/Object.h"

namespace win32 {

inline constexpr std::string_view kShellProgId = "Wscript.Shell";
// The shell's own error number (0x80070002) and its texts.
inline constexpr long kShellFileNotFound = -2147024894;

class WshShell : public runtime::DispatchObject {
 public:
  WshShell();
  std::string TypeName() const override { return "WshShell"; }

  // Links ("http…", "mailto…") go to the link opener; any other command is split by the
  // platform's quoting rules and started. Waits for the program's end only when asked
  // and then returns its exit code, else 0. A missing program raises kShellFileNotFound.
  long Run(std::string_view command, int windowStyle = 1, bool wait = false);
  // "HKCU\Path\Name", "HKLM\...", "HKCR\...": a trailing "\" reads the key's default value.
  // REG_SZ and REG_EXPAND_SZ give text (unexpanded), REG_DWORD a Long, REG_BINARY bytes,
  // REG_MULTI_SZ an array of texts. Missing: kShellFileNotFound.
  runtime::Variant RegRead(std::string_view name);
  std::string ExpandEnvironmentStrings(std::string_view text);
};

void RegisterShellClass();
// True once the class was registered at start-up; naming it from another file keeps the
// registration linked into a program.
extern const bool kShellClassRegistered;

}  // namespace win32
