// The add-in library's exports: self-registration for the mail program and the class factory.
#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "addin/contacts/frmMatchUsers.h"
#include "addin/core/ZindoForOutlook.h"
#include "addin/core/frmDummy.h"
#include "addin/core/modMain.h"
#include "addin/settings/frmAbout.h"
#include "addin/settings/frmSettings.h"
#include "com/Com.h"
#include "com/Inproc.h"
#include "runtime/App.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "win32/Registry.h"

namespace {

// Passes its own address to dladdr, which names the loaded module holding it, so the answer is
// this library and not the host program. Gives an empty string when the lookup fails, and the
// loader's own name for the file when that cannot be made canonical.
std::string OwnLibraryPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnLibraryPath), &info) == 0 || !info.dli_fname) return {};
  std::error_code ec;
  auto path = std::filesystem::weakly_canonical(std::filesystem::absolute(info.dli_fname), ec);
  return ec ? std::string(info.dli_fname) : path.string();
}

// The library's own facts, set once when the host loads it.
const bool kLibraryReady = [] {
  // Runs as a static initialiser, so the path, the application facts, the forms and the hooks are
  // in place before the host can call an export.
  const std::string path = OwnLibraryPath();
  if (!path.empty()) runtime::App::SetPath(std::filesystem::path(path).parent_path().string());
  runtime::App::Configure("Zindo\u2122 for Outlook", 0, 9, 107);
  runtime::App::SetPrevInstance(false);
  addin::RegisterSettingsForms();
  addin::RegisterAboutForm();
  addin::RegisterContactsForms();
  addin::RegisterTimerForm();
  addin::modMain::subInstallHooks();
  return true;
}();

// Registration writes under this key and unregistration deletes it, so both take it from here.
std::string AddinKey() { return std::string(addin::kAddinsKey) + "\\" + addin::kAddinProgId; }

}  // namespace

extern "C" {

// Returns 0 on success and 1 on failure. Without a path nothing is written; a runtime error
// part-way leaves the earlier entries in place.
long DllRegisterServer() {
  try {
    const std::string path = OwnLibraryPath();
    if (path.empty()) return 1;
    com::RegisterInprocServer(addin::kAddinProgId, path);
    const std::string key = AddinKey();
    win32::reg::WriteString(win32::HKEY_CURRENT_USER, key, "FriendlyName", "Zindo\u2122 for Outlook");
    win32::reg::WriteString(win32::HKEY_CURRENT_USER, key, "Description", "Zindo\u2122 for Outlook\r\n");
    win32::reg::WriteDword(win32::HKEY_CURRENT_USER, key, "LoadBehavior", 3);
    return 0;
  } catch (const runtime::Error&) {
    return 1;
  }
}

long DllUnregisterServer() {
  try {
    com::UnregisterClass(addin::kAddinProgId);
    win32::reg::DeleteKey(win32::HKEY_CURRENT_USER, AddinKey());
    return 0;
  } catch (const runtime::Error&) {
    return 1;
  }
}

long DllGetClassObject(const char* progId, runtime::Factory* factory) {
  // A null argument or another ProgID is turned down before the factory is written. Letter case
  // does not matter.
  if (!progId || !factory || runtime::StrComp(progId, addin::kAddinProgId, runtime::vbTextCompare) != 0)
    return com::kClassNotAvailable;
  *factory = [] { return runtime::ObjectPtr(std::make_shared<addin::ZindoForOutlook>()); };
  return 0;
}

// Answers 0, free to unload, while no add-in object is alive.
long DllCanUnloadNow() { return addin::ZindoForOutlook::Alive() == 0 ? 0 : 1; }

}  // extern "C"
