#pragma once
// Small helpers for object references and late-bound members, shared by the add-in's
// subsystems.
#include <string>

#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Object.h"

namespace addin::modObjects {

// The reference itself; Nothing raises 91, as using it would.
template <class P>
P Must(P p) {
  if (!p) runtime::Raise(91);
  return p;
}

// A property of a late-bound object, as text.
inline std::string TextOf(const runtime::ObjectPtr& obj, const char* member) {
  return runtime::CStr(runtime::GetProperty(obj, member));
}

}  // namespace addin::modObjects
