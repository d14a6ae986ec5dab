#pragma once
// The number of the run-time error that f raises, 0 when it raises none.
#include "runtime/Error.h"

template <class F>
long ErrorOf(F&& f) {
  try {
    f();
  } catch (const runtime::Error& e) {
    return e.Number;
  }
  return 0;
}
