#pragma once
// The search program's trace of step texts and its error report, which ends the program.
#include <string>

#include "runtime/Object.h"

namespace searching::modErroHandling {

// The title of every box and the product name in the report.
inline constexpr const char* kTitle = "Zindo for Outlook\xC2\xAE Searching";

// Keeps the step text as the last one; the search program writes no log.
void subLog(const std::string& vntText);
std::string fncLastLogMessage();
void subWriteLog(const std::string& vntText);

// The error reporter: shows the report in a Yes/No box. No ends the program; Yes prepares
// the report mail in the mail program, then ends the program. Without its phrases it cannot
// build the box and ends the program at once.
void subErrorHandler(const std::string& strDescription, long lngNumber, int intLine,
                     const std::string& strProcedure);
// Prepares the report mail for the user to send, then ends the program.
void subSendErrorMail();
// Attaches to the running mail program, else starts it; gouaOutlook stays unset when neither works.
void subAttachOutlook();

runtime::ObjectPtr& gouaOutlook();
const std::string& gstrErrorReport();
std::string fncErrorReportAddress();

// Tests: as if the process had just started.
void ResetForTests();

}  // namespace searching::modErroHandling
