/*
 * Loads shared libraries with dlopen and turns their C exports into method calls. Load keeps one
 * wrapper per path for the life of the process. The other methods look their export up by name on
 * each call, so a missing one shows only when it is needed. Create gets a factory through
 * GetClassObject and runs it.
 */
#include "com/Inproc.h"

#include <dlfcn.h>

#include <map>

#include "runtime/Error.h"

namespace com {

std::shared_ptr<InprocLibrary> InprocLibrary::Load(const std::string& path) {
  // Keyed by the path text as given. A failed load raises before the insert, so a later call tries
  // again.
  static std::map<std::string, std::shared_ptr<InprocLibrary>> loaded;
  if (auto it = loaded.find(path); it != loaded.end()) return it->second;
  // Nothing is searched: a relative name could load whatever the search path offers.
  if (path.empty() || path[0] != '/')
    runtime::Raise(429, "com", "ActiveX component can't create object: library path not absolute");
  // RTLD_LOCAL keeps the equally named exports of several libraries apart; RTLD_NOW makes
  // unresolved functions fail here, not at their first call.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    runtime::Raise(429, "com", std::string("ActiveX component can't create object: ") +
                                   (why ? why : path));
  }
  auto lib = std::make_shared<InprocLibrary>(path, handle);
  loaded[path] = lib;
  return lib;
}

void* InprocLibrary::Symbol(const char* name) const { return dlsym(handle_, name); }

long InprocLibrary::RegisterServer() const {
  auto fn = reinterpret_cast<long (*)()>(Symbol("DllRegisterServer"));
  return fn ? fn() : kNotImplemented;
}

long InprocLibrary::UnregisterServer() const {
  auto fn = reinterpret_cast<long (*)()>(Symbol("DllUnregisterServer"));
  return fn ? fn() : kNotImplemented;
}

long InprocLibrary::CanUnloadNow() const {
  auto fn = reinterpret_cast<long (*)()>(Symbol("DllCanUnloadNow"));
  return fn ? fn() : 1;
}

runtime::Factory InprocLibrary::GetClassObject(std::string_view progId) const {
  auto fn = reinterpret_cast<long (*)(const char*, runtime::Factory*)>(Symbol("DllGetClassObject"));
  runtime::Factory factory;
  std::string id(progId);
  // Success with an empty factory counts as failure too.
  if (!fn || fn(id.c_str(), &factory) != 0 || !factory) runtime::Raise(429);
  return factory;
}

runtime::ObjectPtr InprocLibrary::Create(std::string_view progId) const {
  runtime::ObjectPtr o = GetClassObject(progId)();
  if (!o) runtime::Raise(429);
  return o;
}

}  // namespace com
