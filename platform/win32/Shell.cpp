/*
 * Implements the scripting shell object, whose constructor binds the names scripts call to the C++
 * methods below, converting arguments and checking their number on the way. A command to run
 * either goes to the launcher as a link or is split and spawned as a child process. Registry reads
 * split one combined name into hive, key path and value name, then turn the stored bytes into a
 * variant according to their type. Failures reach the caller as runtime errors rather than return
 * codes.
 */
#include "win32/Shell.h"

#include <sys/wait.h>

#include "loop/Loop.h"
#include "runtime/Classes.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"
#include "win32/Environment.h"
#include "win32/Process.h"
#include "win32/Registry.h"

namespace win32 {

namespace {

using runtime::Variant;

// Only text is folded, and only for ASCII letters, so prefix must be passed in lower case or it
// can never match.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

[[noreturn]] void FileNotFound() {
  runtime::Raise(kShellFileNotFound, "WshShell", "The system cannot find the file specified.");
}

[[noreturn]] void RegistryMissing(std::string_view name) {
  runtime::Raise(kShellFileNotFound, "WshShell.RegRead",
                 "Unable to open registry key \"" + std::string(name) + "\" for reading.");
}

std::vector<Variant>& NeedArgs(std::vector<Variant>& args, std::size_t min, std::size_t max) {
  if (args.size() < min || args.size() > max) runtime::Raise(450);
  return args;
}

}  // namespace

WshShell::WshShell() {
  DefineMethod("Run", [this](std::vector<Variant>& a) -> Variant {
    NeedArgs(a, 1, 3);
    // An argument that is left out or passed as Empty takes the default: style 1, and no waiting.
    int style = a.size() > 1 && !a[1].IsEmpty() ? runtime::CLng(a[1]) : 1;
    bool wait = a.size() > 2 && !a[2].IsEmpty() ? runtime::CBool(a[2]) : false;
    return static_cast<std::int32_t>(Run(runtime::CStr(a[0]), style, wait));
  });
  DefineMethod("RegRead", [this](std::vector<Variant>& a) -> Variant {
    NeedArgs(a, 1, 1);
    return RegRead(runtime::CStr(a[0]));
  });
  DefineMethod("ExpandEnvironmentStrings", [this](std::vector<Variant>& a) -> Variant {
    NeedArgs(a, 1, 1);
    return ExpandEnvironmentStrings(runtime::CStr(a[0]));
  });
}

long WshShell::Run(std::string_view command, int windowStyle, bool wait) {
  std::string_view trimmed = command;
  while (!trimmed.empty() && trimmed.front() == ' ') trimmed.remove_prefix(1);
  if (StartsWithNoCase(trimmed, "http") || StartsWithNoCase(trimmed, "mailto")) {
    // Links return before any splitting, so windowStyle and wait have no effect on them.
    CurrentLauncher().OpenLink(std::string(trimmed));
    return 0;
  }
  std::vector<std::string> argv = SplitCommandLine(command);
  pid_t pid = -1;
  try {
    pid = Spawn(argv, windowStyle);
  } catch (const runtime::Error& e) {
    // Error 53 from the spawn is translated to the shell's own number; other errors pass through
    // unchanged.
    if (e.Number == 53) FileNotFound();
    throw;
  }
  if (!wait) return 0;
  int status = 0;
  // The predicate polls the child and fills status, which the next line decodes. A program that
  // did not exit normally, for example one ended by a signal, gives 0.
  loop::Loop::Current().RunUntil([&] { return ChildExited(pid, &status); });
  return WIFEXITED(status) ? WEXITSTATUS(status) : 0;
}

Variant WshShell::RegRead(std::string_view name) {
  auto slash = name.find('\\');
  if (slash == std::string_view::npos) RegistryMissing(name);
  std::string root = runtime::FoldCase(name.substr(0, slash));
  HKEY hive = 0;
  if (root == "hkcu" || root == "hkey_current_user")
    hive = HKEY_CURRENT_USER;
  else if (root == "hklm" || root == "hkey_local_machine")
    hive = HKEY_LOCAL_MACHINE;
  else if (root == "hkcr" || root == "hkey_classes_root")
    hive = HKEY_CLASSES_ROOT;
  else
    RegistryMissing(name);
  // For "HKCU\Software\App\Size" the rest is "Software\App\Size", giving key path "Software\App"
  // and value name "Size". With no further backslash the path is empty and the rest is the value
  // name.
  std::string_view rest = name.substr(slash + 1);
  auto last = rest.rfind('\\');
  std::string_view keyPath = last == std::string_view::npos ? std::string_view() : rest.substr(0, last);
  std::string_view valueName = last == std::string_view::npos ? rest : rest.substr(last + 1);

  auto value = reg::Read(hive, keyPath, valueName);
  if (!value) RegistryMissing(name);
  std::string bytes(value->data.begin(), value->data.end());
  switch (value->type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      auto nul = bytes.find('\0');
      if (nul != std::string::npos) bytes.resize(nul);
      return Variant(bytes);
    }
    case REG_DWORD: {
      // A DWORD with fewer than four bytes leaves the switch and is returned as raw bytes.
      if (value->data.size() < 4) break;
      // The bytes are stored lowest first. The result is signed, so FF FF FF FF reads as -1.
      std::uint32_t n = value->data[0] | value->data[1] << 8 | value->data[2] << 16 |
                        static_cast<std::uint32_t>(value->data[3]) << 24;
      return Variant(static_cast<std::int32_t>(n));
    }
    case REG_MULTI_SZ: {
      std::vector<Variant> parts;
      std::size_t start = 0;
      while (start < bytes.size()) {
        auto nul = bytes.find('\0', start);
        if (nul == std::string::npos) nul = bytes.size();
        if (nul == start) break;  // the empty string ends the list
        parts.emplace_back(bytes.substr(start, nul - start));
        start = nul + 1;
      }
      return Variant(runtime::MakeArray(std::move(parts)));
    }
    default:
      break;
  }
  return Variant(runtime::Bytes(value->data));
}

std::string WshShell::ExpandEnvironmentStrings(std::string_view text) {
  // The namespace must be spelled out, since the bare name would find this method and recurse.
  return win32::ExpandEnvironmentStrings(text);
}

void RegisterShellClass() {
  runtime::RegisterClass(kShellProgId, [] { return std::make_shared<WshShell>(); });
}

const bool kShellClassRegistered = (RegisterShellClass(), true);

}  // namespace win32
