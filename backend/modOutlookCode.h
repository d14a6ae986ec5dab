#pragma once
// The back-end's link to the running mail program and the online-status keywords.
#include <cstdint>
#include <string>

#include "runtime/Object.h"

namespace backend::modOutlookCode {

// Outlook Application and its "MAPI" namespace, set by fncStartOutlook.
runtime::ObjectPtr& gouaOutlook();
runtime::ObjectPtr& gobjNamespace();

// Attaches to the running mail program or starts it; ends the process when neither works or
// the program is too old. intFolder is the default folder of a new explorer window.
void fncStartOutlook(int intFolder);
std::int16_t fncOutlookVersion();
// The whole number before the first "." of a version text; no "." raises 5.
std::int16_t fncMajorVersion(const std::string& strVersion);
// The OnlineStatusCode of a status keyword (exact, upper case); unknown keywords give 0.
std::int32_t fncOnlineStatusCode(const std::string& strStatus);

}  // namespace backend::modOutlookCode
