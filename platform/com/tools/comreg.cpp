// comreg <library.so>: registers an in-process library by calling its DllRegisterServer.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "com/Inproc.h"
#include "runtime/Error.h"

// Exits with 0 once registered, 1 when resolving, loading or registering fails, and 2 for wrong
// usage.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: comreg <library.so>\n");
    return 2;
  }
  char resolved[PATH_MAX];
  if (!realpath(argv[1], resolved)) {
    std::fprintf(stderr, "comreg: %s: not found\n", argv[1]);
    return 1;
  }
  try {
    auto lib = com::InprocLibrary::Load(resolved);
    long rc = lib->RegisterServer();
    if (rc != 0) {
      // The mask keeps 32 bits, so where long is wider a code of -1 still prints as 0xFFFFFFFF and
      // not as sixteen digits.
      std::fprintf(stderr, "comreg: %s: DllRegisterServer failed (0x%08lX)\n", resolved,
                   static_cast<unsigned long>(rc) & 0xFFFFFFFFul);
      return 1;
    }
  } catch (const runtime::Error& e) {
    std::fprintf(stderr, "comreg: %s: %s\n", resolved, e.Description.c_str());
    return 1;
  }
  return 0;
}
