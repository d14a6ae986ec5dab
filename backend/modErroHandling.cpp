/*
 * Keeps the latest step text in memory, appends it to a log file when a registry value allows it,
 * and puts it into the report of an error. subLog stores the text and passes it to subWriteLog.
 * subErrorHandler builds the report from that text, asks the user once per process, and on Yes
 * hands over to subSendErrorMail, which takes the report from the shared gstrErrorReportText. Both
 * error paths finish in runtime::End.
 */
#include "backend/modErroHandling.h"

#include "backend/Testing.h"
#include "backend/modGlobals.h"
#include "backend/modOutlookCode.h"
#include "common/Hooks.h"
#include "common/modAPI.h"
#include "forms/MsgBox.h"
#include "runtime/App.h"
#include "runtime/Convert.h"
#include "runtime/Dates.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "win32/Files.h"

#ifndef ZINDO_DEBUG_PASSWORD
#define ZINDO_DEBUG_PASSWORD "tracelatch5841"
#endif
#ifndef ZINDO_ERROR_REPORT_ADDRESS
#define ZINDO_ERROR_REPORT_ADDRESS "errors@zindo.invalid"
#endif

namespace backend::modErroHandling {

namespace {
std::string gstrLastLogMessage;
bool gblnLoggingChecked = false;
bool gblnLogging = false;
std::string gstrErrorReportText;
bool blnErrorShown = false;
const std::string kCrLf = "\r\n";
}  // namespace

std::string fncDebugPassWord() { return ZINDO_DEBUG_PASSWORD; }
std::string fncErrorReportAddress() { return ZINDO_ERROR_REPORT_ADDRESS; }

void ResetForTests() {
  gstrLastLogMessage.clear();
  gblnLoggingChecked = false;
  gblnLogging = false;
  gstrErrorReportText.clear();
  blnErrorShown = false;
}

void subLog(const std::string& strText) {
  if (!gblnLoggingChecked) {
    // Set before the read, so a registry read that fails is not tried again and logging stays off
    // for the process.
    gblnLoggingChecked = true;
    runtime::Ignore([] {
      runtime::Variant v = modAPI::fncGetRegValue(win32::HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", "Logging");
      // Only the registry text is lower-cased, so the configured password has to be lower case for
      // the two to match.
      gblnLogging = runtime::LCase(runtime::CatText(v)) == fncDebugPassWord();
    });
    runtime::Err().Clear();
  }
  // Kept even while logging is off, because the error report quotes it.
  gstrLastLogMessage = strText;
  subWriteLog(strText);
}

void subWriteLog(const std::string& strText) {
  // gblnLogging is set only inside subLog, so a direct call before the first subLog writes
  // nothing.
  if (!gblnLogging || strText.empty()) return;
  runtime::Ignore([&] {
    std::string line = std::string(kTitle) + runtime::vbTab + runtime::GeneralDate(runtime::Now()) +
                       runtime::vbTab + strText;
    int n = win32::FreeFile();
    win32::Open(runtime::App::Path() + "/ZXBLog.txt", win32::OpenMode::Append, n);
    // A failed write is skipped on its own, so that the Close below still runs and gives the file
    // number back.
    runtime::Ignore([&] { win32::Print(n, line); });
    win32::Close(n);
  });
  runtime::Err().Clear();
}

std::string fncLastLogMessage() { return gstrLastLogMessage; }

std::string fncBuildErrorReport(const std::string& strDescription, long lngNumber, int intLine,
                                const std::string& strProcedure) {
  return std::string("This error has occured:") + " :" + kCrLf + fncLastLogMessage() + kCrLf + kCrLf +
         "The system error message was:" + " :" + kCrLf + strDescription + kCrLf + "#" +
         std::to_string(lngNumber) + kCrLf + kCrLf + "Sub routine" + " : " + strProcedure + " " +
         kCrLf + "Error on line" + ": " + std::to_string(intLine);
}

std::string fncBuildErrorBoxText(const std::string& strReport) {
  return std::string("There has been an error in this application.") + " " + kTitle + kCrLf +
         runtime::String(70, "-") + kCrLf + kCrLf + strReport + kCrLf + kCrLf +
         "Would you like to send an email with an error report?" + "?";
}

void subErrorHandler(const std::string& strDescription, long lngNumber, int intLine,
                     const std::string& strProcedure) {
  try {
    if (!blnErrorShown) {
      // Built before Outlook is started: fncStartOutlook logs a step of its own, which would
      // replace the failing step in the report.
      gstrErrorReportText = fncBuildErrorReport(strDescription, lngNumber, intLine, strProcedure);
      std::string box = fncBuildErrorBoxText(gstrErrorReportText);
      G().gblnStopTimer = true;
      // Set before the box opens, so an error reported while it is showing gets no second box and
      // goes straight to runtime::End.
      blnErrorShown = true;
      if (forms::MsgBox(box, forms::vbYesNo, kTitle) == forms::vbYes) {
        // If starting Outlook or reading its version raises, the catch below takes over: no mail
        // is prepared and the process still ends.
        if (!modOutlookCode::gouaOutlook()) modOutlookCode::fncStartOutlook(6);
        gstrErrorReportText += kCrLf + "Outlook Version: " +
                               runtime::CatText(runtime::GetProperty(modOutlookCode::gouaOutlook(), "Version")) +
                               kCrLf;
        subSendErrorMail(std::to_string(intLine));
      }
    }
  } catch (const runtime::Error&) {
    // The stop flag is set: a process left running would drop every later command.
    runtime::Err().Clear();
  }
  // Reached when the user answers No, when an error was already shown, and after a caught failure.
  runtime::End();
}

void subSendErrorMail(const std::string& strLine) {
  bool blnFailed = false;
  // A failed step is only remembered and the later ones still run, so a mail whose subject could
  // not be set is still saved and displayed. The user gets one message at the end, however many
  // steps failed.
  auto step = [&](auto&& f) {
    if (!runtime::Ignore(f)) blnFailed = true;
  };
  runtime::ObjectPtr mail;
  step([&] { mail = runtime::CallMethod(modOutlookCode::gouaOutlook(), "CreateItem", {std::int32_t{0}}).Obj(); });
  step([&] { runtime::PutProperty(mail, "To", fncErrorReportAddress()); });
  step([&] {
    std::string version = std::to_string(runtime::App::Major()) + "." + std::to_string(runtime::App::Minor()) +
                          "." + std::to_string(runtime::App::Revision());
    runtime::PutProperty(mail, "Subject", std::string("Error in ") + kTitle + " " + version + " " + strLine);
  });
  step([&] { runtime::PutProperty(mail, "Body", gstrErrorReportText); });
  step([&] { runtime::CallMethod(mail, "Save"); });
  step([&] { runtime::CallMethod(mail, "Display"); });
  mail.reset();
  runtime::Err().Clear();
  if (blnFailed) {
    runtime::Ignore([] { forms::MsgBox("Failed to send error email using MS Outlook!", forms::vbCritical, kTitle); });
    runtime::Err().Clear();
  }
  runtime::End();
}

}  // namespace backend::modErroHandling
