// A tiny in-process library for the host helper and comreg tests.
#include <memory>
#include <string>

#include "TestObjects.h"
#include "com/Com.h"
#include "com/Inproc.h"
#include "runtime/Utf8.h"

namespace {
// Counts the Living objects so that DllCanUnloadNow can refuse while one exists, and offers the
// registration and class exports a host looks up.
int gLiving = 0;
class Living : public comtest::Counter {
 public:
  Living() { ++gLiving; }
  ~Living() override { --gLiving; }
};
}  // namespace

extern "C" long DllRegisterServer() {
  com::RegisterInprocServer("ComTest.Inproc", "/registered/by/the/library.so");
  return 0;
}

extern "C" long DllUnregisterServer() {
  com::UnregisterClass("ComTest.Inproc");
  return 0;
}

extern "C" long DllGetClassObject(const char* progId, runtime::Factory* factory) {
  // On refusal the caller's factory is left as it was.
  if (runtime::FoldCase(progId) != runtime::FoldCase("ComTest.Inproc")) return com::kClassNotAvailable;
  *factory = [] { return std::make_shared<Living>(); };
  return 0;
}

extern "C" long DllCanUnloadNow() { return gLiving == 0 ? 0 : 1; }
