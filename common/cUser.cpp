/*
 * Turns a search result into one TAB-separated line and back; both directions must keep the same
 * field order, since position alone identifies a field.
 */
#include "common/cUser.h"

#include "common/Hooks.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace common {

std::string cUser::ToString() const {
  return Email + runtime::vbTab + FullName + runtime::vbTab + Handle;
}

void cUser::FromString(const std::string& ToParse) {
  runtime::Trap("cUser.FromString", [&](runtime::Steps& step) {
    step(1);
    subLog("Parsing a search result");
    step(2);
    runtime::ArrayPtr parts = runtime::Split(ToParse, runtime::vbTab);
    // Leaves before the first assignment, so a line with two parts keeps all old values.
    if (parts->Count() < 3) return;
    step(3);
    long first = parts->LBound();
    Email = runtime::CStr((*parts)(first));
    FullName = runtime::CStr((*parts)(first + 1));
    Handle = runtime::CStr((*parts)(first + 2));
  });
}

}  // namespace common
