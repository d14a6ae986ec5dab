#pragma once
// Environment strings as the platform's expansion reads them: "%NAME%" without regard to case.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace win32 {

// Looks a variable up by name; the name compares without case.
using EnvironmentSource = std::function<std::optional<std::string>(std::string_view name)>;
// Tests inject their own environment; an empty source restores the process's.
void SetEnvironmentSource(EnvironmentSource source);

// The value of a variable: USERNAME falls back to $USER and the account name, USERDOMAIN to
// the host name. Nothing when unknown.
std::optional<std::string> GetEnvironmentVariable(std::string_view name);

// Each "%NAME%" with a known name becomes its value; unknown names stay as written.
std::string ExpandEnvironmentStrings(std::string_view text);

}  // namespace win32
