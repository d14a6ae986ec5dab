#pragma once
// In-process servers: a shared library that registers its classes and hands out their
// factories through four exports with C linkage. Hosts load such libraries with InprocLibrary.
#include <memory>
#include <string>
#include <string_view>

#include "runtime/Classes.h"

// The exports an in-process library defines. 0 is success.
extern "C" {
long DllRegisterServer();
long DllUnregisterServer();
// Fills *factory with the factory of the class; 0, or kClassNotAvailable.
long DllGetClassObject(const char* progId, runtime::Factory* factory);
// 0 when no object of the library lives, else 1.
long DllCanUnloadNow();
}

namespace com {

inline constexpr long kClassNotAvailable = 0x80040111L;  // no such class in the library
inline constexpr long kNotImplemented = 0x80004001L;     // export missing

class InprocLibrary {
 public:
  // Loads the library (once per path in a process; it is never unloaded while the process
  // runs, so module state lives as long as the host). Only absolute paths; a library that
  // cannot be loaded raises 429 with the loader's text.
  static std::shared_ptr<InprocLibrary> Load(const std::string& path);

  const std::string& Path() const { return path_; }
  // The exports; a missing one gives kNotImplemented (DllCanUnloadNow: 1).
  long RegisterServer() const;
  long UnregisterServer() const;
  long CanUnloadNow() const;
  // The factory of the class, or 429 when the library does not serve it.
  runtime::Factory GetClassObject(std::string_view progId) const;
  // A new object of the class; the factory's error, or 429.
  runtime::ObjectPtr Create(std::string_view progId) const;

  InprocLibrary(std::string path, void* handle) : path_(std::move(path)), handle_(handle) {}

 private:
  void* Symbol(const char* name) const;
  std::string path_;
  void* handle_;
};

}  // namespace com
