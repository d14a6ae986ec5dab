#pragma once
// Trap helpers of ZindoComm's procedures that report to the add-in instead of the reporter.
#include <string>
#include <string_view>

#include "runtime/Error.h"

namespace backend {

// The text of a ZindoCommError: description, number, source line and procedure, joined by
// CR LF.
inline std::string fncStandardText(const std::string& description, long number, int line,
                                   std::string_view procedure) {
  return description + "\r\n" + std::to_string(number) + "\r\n" + std::to_string(line) + "\r\n" +
         std::string(procedure);
}

// Runs body(steps); a run-time error goes to onError(error, step) instead of the reporter.
template <class F, class OnError>
bool TrapWith(F&& body, OnError&& onError) {
  runtime::Steps steps;
  runtime::Err().Clear();
  try {
    body(steps);
    return true;
  } catch (const runtime::Error& e) {
    onError(e, steps.current);
  }
  return false;
}

}  // namespace backend
