#pragma once
// A member callable by name that several back-end classes define: a property kept in a field.
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "runtime/Convert.h"
#include "runtime/Object.h"
#include "runtime/Variant.h"

namespace backend {

// A value put into a field, converted by the run time's rules for the field's type.
template <class V>
V FieldValue(const runtime::Variant& v) {
  if constexpr (std::is_same_v<V, std::string>) return runtime::CStr(v);
  else if constexpr (std::is_same_v<V, bool>) return runtime::CBool(v);
  else if constexpr (std::is_same_v<V, std::int16_t>) return runtime::CInt(v);
  else if constexpr (std::is_same_v<V, std::int32_t>) return runtime::CLng(v);
  else if constexpr (std::is_same_v<V, runtime::Date>) return runtime::CDate(v);
  else static_assert(sizeof(V) == 0, "no conversion for this field type");
}

// The getter and setter of a property that reads and writes self->*field.
template <class T, class V>
std::pair<runtime::DispatchObject::Getter, runtime::DispatchObject::Setter> FieldProperty(T* self, V T::*field) {
  return {[self, field](std::vector<runtime::Variant>&) { return runtime::Variant(self->*field); },
          [self, field](std::vector<runtime::Variant>&, const runtime::Variant& v) { self->*field = FieldValue<V>(v); }};
}

}  // namespace backend
