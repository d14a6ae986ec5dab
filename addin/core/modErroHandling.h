#pragma once
// The add-in's trace logger and error reporter. Every procedure hands its step texts to subLog;
// every trapped failure goes to subErrorHandler, which shows the first one of the process in a
// box (with an offer of a report mail) and then shuts the add-in down.
#include <string>

namespace addin::modErroHandling {

inline constexpr const char* kTitle = "Zindo for Outlook";

void subLog(const std::string& strText);
void subWriteLog(const std::string& strText);
std::string fncLastLogMessage();
void subErrorHandler(const std::string& strDescription, long lngNumber, int intLine,
                     const std::string& strProcedure);
void subSendErrorMail(const std::string& strLine);

// The body of the report mail as built by the last report.
const std::string& gstrErrorReport();
std::string fncDebugPassWord();
std::string fncErrorReportAddress();

// Makes subLog and subErrorHandler the helpers' logger and the run time's reporter.
void subInstallReporter();

}  // namespace addin::modErroHandling
