/*
 * Keeps the latest step text in memory, optionally appends it to a log file, and turns a trapped
 * error into a message box, an optional report mail and the shut-down of the add-in. The text last
 * passed to subLog becomes the report's account of what was being done. subErrorHandler builds the
 * report and subSendErrorMail puts that same text into a mail, so the report has to be built
 * first. Module-level flags limit the registry check and the error box to one time each until
 * ResetForTests clears them.
 */
#include "addin/core/modErroHandling.h"

#include "addin/core/GlobalVariables.h"
#include "addin/core/Testing.h"
#include "addin/core/modLangs.h"
#include "addin/core/modMain.h"
#include "addin/core/modOutlookCode.h"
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

namespace addin::modErroHandling {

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
const std::string& gstrErrorReport() { return gstrErrorReportText; }

void ResetForTests() {
  gstrLastLogMessage.clear();
  gblnLoggingChecked = false;
  gblnLogging = false;
  gstrErrorReportText.clear();
  blnErrorShown = false;
}

void subInstallReporter() {
  common::SetLogger([](const std::string& text) { subLog(text); });
  runtime::SetReporter([](const std::string& d, long n, int erl, const std::string& p) {
    subErrorHandler(d, n, erl, p);
  });
}

void subLog(const std::string& strText) {
  // The checked flag is set whether or not the read succeeds, so a missing or unreadable value
  // leaves logging off and is not looked up again.
  if (!gblnLoggingChecked) {
    runtime::Ignore([] {
      runtime::Variant v =
          modAPI::fncGetRegValue(win32::HKEY_LOCAL_MACHINE, "Software\\Zindo\\Phone", "Logging");
      // Only the registry text is lower-cased, so the built-in password must itself be lower case
      // for any value to match.
      if (runtime::LCase(runtime::CatText(v)) == fncDebugPassWord()) gblnLogging = true;
    });
    gblnLoggingChecked = true;
    runtime::Err().Clear();
  }
  // Remembered even while file logging is off, because the error report quotes it.
  gstrLastLogMessage = strText;
  subWriteLog(strText);
}

void subWriteLog(const std::string& strText) {
  if (!gblnLogging || strText.empty()) return;
  runtime::Ignore([&] {
    const std::string line = std::string(kTitle) + runtime::vbTab +
                             runtime::GeneralDate(runtime::Now()) + runtime::vbTab + strText;
    const int n = win32::FreeFile();
    win32::Open(runtime::App::Path() + "/ZXBLog.txt", win32::OpenMode::Append, n);
    // Print has its own Ignore so that the file number is closed even when writing fails.
    runtime::Ignore([&] { win32::Print(n, line); });
    win32::Close(n);
  });
  runtime::Err().Clear();
}

std::string fncLastLogMessage() { return gstrLastLogMessage; }

// The first error gets the box; later ones skip it and go straight to the shut-down. Runtime
// errors raised in here end in the catch, so a failing report does not raise into the code that
// reported.
void subErrorHandler(const std::string& strDescription, long lngNumber, int intLine,
                     const std::string& strProcedure) {
  try {
    if (!blnErrorShown) {
      // Lines 4 to 12 of the box are the report; the phrases fail while none are loaded, and
      // then nothing is shown and nothing shut down.
      gstrErrorReportText =
          modLangs::fncLNGERRTHISERROR() + " :" + kCrLf + fncLastLogMessage() + kCrLf + kCrLf +
          modLangs::fncLNGERRSYSTEMERROR() + " :" + kCrLf + strDescription + kCrLf + "#" +
          std::to_string(lngNumber) + kCrLf + kCrLf + modLangs::fncLNGSUBROUTINE() + " : " +
          strProcedure + " " + kCrLf + modLangs::fncLNGERRLINE() + ": " + std::to_string(intLine);
      const std::string box = modLangs::fncLNGERRINAPP() + " " + kTitle + kCrLf +
                              runtime::String(70, "-") + kCrLf + kCrLf + gstrErrorReportText +
                              kCrLf + kCrLf + modLangs::fncLNGERRSENDREPORT() + "?";
      // Set after the texts are built and before the box opens: a failed build leaves a later
      // error free to try again, while an error raised during the open box cannot bring up a
      // second one.
      blnErrorShown = true;
      if (common::MsgBox(box, common::vbYesNo, kTitle) == forms::vbYes) {
        if (!gouaOutlook) modOutlookCode::fncStartOutlook(6);
        outlook::ApplicationPtr app = gouaOutlook;
        if (!app) runtime::Raise(91);
        // Added after the box was shown, so the Outlook version appears in the mail only.
        gstrErrorReportText += kCrLf + "Outlook Version: " + app->Version() + kCrLf;
        subSendErrorMail(std::to_string(intLine));
      }
    }
    modMain::subShutDown();
  } catch (const runtime::Error&) {
    runtime::Err().Clear();
  }
}

void subSendErrorMail(const std::string& strLine) {
  bool blnFailed = false;
  // Runs a step only while the earlier ones succeeded. Failures end up in a flag instead of an
  // exception, so the message and the shut-down below are still reached.
  auto step = [&](auto&& f) {
    if (!blnFailed && !runtime::Ignore(f)) blnFailed = true;
  };
  outlook::ApplicationPtr app = gouaOutlook;
  outlook::ItemPtr mail;
  step([&] {
    if (!app) runtime::Raise(91);
    mail = app->CreateItem(outlook::olMailItem);
  });
  step([&] {
    mail->SetText("To", fncErrorReportAddress());
    const std::string version = std::to_string(runtime::App::Major()) + "." +
                                std::to_string(runtime::App::Minor()) + "." +
                                std::to_string(runtime::App::Revision());
    mail->SetSubject(std::string("Error in ") + kTitle + " " + version + " " + strLine);
    mail->SetBody(gstrErrorReportText);
  });
  step([&] {
    // The mail is saved and displayed but not sent; sending is left to the user.
    mail->Save();
    mail->Display();
  });
  if (blnFailed) {
    runtime::Ignore(
        [] { common::MsgBox("Failed to send error email using MS Outlook!", common::vbCritical, kTitle); });
  }
  runtime::Err().Clear();
  mail.reset();
  modMain::subShutDown();
}

}  // namespace addin::modErroHandling
