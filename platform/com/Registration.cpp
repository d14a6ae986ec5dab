/*
 * Keeps the per-user registry keys that tie a program identifier to its server's path. Identifiers
 * pass ValidProgId before ClassKey builds a key from them. For a bad one, lookup and removal do
 * nothing, while registration raises 5.
 */
#include <strings.h>

#include <string>

#include "com/Com.h"
#include "com/Wire.h"
#include "runtime/Error.h"
#include "win32/Registry.h"

namespace com {

namespace {
std::string ClassKey(std::string_view progId) {
  return "Software\\Classes\\" + std::string(progId);
}
using detail::ValidProgId;
}  // namespace

namespace detail {
// The identifier must stay a single key component: "A\B" would reach a subkey of A. The cast lets
// bytes from 0x80 up pass where char is signed.
bool ValidProgId(std::string_view progId) {
  if (progId.empty() || progId.size() > 200 || progId.front() == '.') return false;
  for (char c : progId)
    if (c == '\\' || c == '/' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}
}  // namespace detail

Settings& CurrentSettings() {
  static Settings s;
  return s;
}

Registration LookupClass(std::string_view progId) {
  Registration r;
  if (!ValidProgId(progId)) return r;
  using namespace win32;
  // A local server wins when both kinds are registered. An empty path counts as absent and falls
  // through to InprocServer32.
  if (auto p = reg::ReadString(HKEY_CURRENT_USER, ClassKey(progId) + "\\LocalServer32", "");
      p && !p->empty()) {
    r.kind = Registration::LocalServer;
    r.path = *p;
  } else if (auto q = reg::ReadString(HKEY_CURRENT_USER, ClassKey(progId) + "\\InprocServer32", "");
             q && !q->empty()) {
    r.kind = Registration::InprocServer;
    r.path = *q;
  }
  return r;
}

void RegisterLocalServer(std::string_view progId, std::string_view exePath) {
  if (!ValidProgId(progId)) runtime::Raise(5, "com", "invalid program identifier");
  win32::reg::WriteString(win32::HKEY_CURRENT_USER, ClassKey(progId) + "\\LocalServer32", "", exePath);
}

void RegisterInprocServer(std::string_view progId, std::string_view libraryPath) {
  if (!ValidProgId(progId)) runtime::Raise(5, "com", "invalid program identifier");
  win32::reg::WriteString(win32::HKEY_CURRENT_USER, ClassKey(progId) + "\\InprocServer32", "",
                          libraryPath);
}

void UnregisterClass(std::string_view progId) {
  if (!ValidProgId(progId)) return;
  win32::reg::DeleteKey(win32::HKEY_CURRENT_USER, ClassKey(progId));
}

bool IsEmbedding(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // The whole argument must match after one prefix character: "/embedding" does, "--Embedding"
    // does not.
    if (a && (a[0] == '-' || a[0] == '/') && strcasecmp(a + 1, "Embedding") == 0) return true;
  }
  return false;
}

}  // namespace com
