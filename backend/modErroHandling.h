#pragma once
// The back-end's trace of step texts, its debug log and its error report.
#include <cstdint>
#include <string>

namespace backend::modErroHandling {

inline constexpr const char* kTitle = "Zindo for Outlook BE";

// The trace logger: keeps the text as the last step and writes it to the debug log when
// debug logging is on. The registry switch is read on the first call of the process.
void subLog(const std::string& strText);
// Appends one line to "ZXBLog.txt" in the program's folder; failures are skipped.
void subWriteLog(const std::string& strText);
std::string fncLastLogMessage();

// The error reporter: the first error of the process shows the report and offers the report
// mail; every report ends the process, also one that fails itself.
void subErrorHandler(const std::string& strDescription, long lngNumber, int intLine,
                     const std::string& strProcedure);
// Prepares the report mail in the mail program for the user to send, then ends the process.
void subSendErrorMail(const std::string& strLine);

// The report text as subErrorHandler builds it (also its box text).
std::string fncBuildErrorReport(const std::string& strDescription, long lngNumber, int intLine,
                                const std::string& strProcedure);
std::string fncBuildErrorBoxText(const std::string& strReport);

// The build's settings.
std::string fncDebugPassWord();
std::string fncErrorReportAddress();

}  // namespace backend::modErroHandling
