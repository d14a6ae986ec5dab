#pragma once
// The registry value reader of the add-in and the back-end.
#include <string>

#include "runtime/Variant.h"
#include "win32/Registry.h"

namespace modAPI {

// A string value's text up to its first NUL (all of it without one), a 32-bit value as a
// Long; "" for any other type, a missing key or value, or a failed read.
runtime::Variant fncGetRegValue(win32::HKEY hKey, const std::string& strPath,
                                const std::string& strValue);

}  // namespace modAPI
