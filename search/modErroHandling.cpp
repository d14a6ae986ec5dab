/*
 * Remembers the last logged text and builds the error report around it. subErrorHandler shows the
 * report and asks whether to send it; on yes it attaches Outlook, adds its version and lets
 * subSendErrorMail open a draft, which then ends the program. The report text and the Outlook
 * object are shared state between these steps, so they must run in this order.
 */
#include "search/modErroHandling.h"

#include "forms/MsgBox.h"
#include "runtime/App.h"
#include "runtime/Classes.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "search/modLangs.h"
#include "search/modMain.h"

#ifndef ZINDO_ERROR_REPORT_ADDRESS
// A definition given by the build takes precedence over this one.
#define ZINDO_ERROR_REPORT_ADDRESS "errors@zindo.invalid"
#endif

namespace searching::modErroHandling {

namespace {
std::string gstrLastLogMessage;
std::string gstrErrorReportText;
runtime::ObjectPtr gouaOutlookObject;
const std::string kCrLf = "\r\n";
}  // namespace

runtime::ObjectPtr& gouaOutlook() { return gouaOutlookObject; }
const std::string& gstrErrorReport() { return gstrErrorReportText; }
std::string fncErrorReportAddress() { return ZINDO_ERROR_REPORT_ADDRESS; }

void ResetForTests() {
  gstrLastLogMessage.clear();
  gstrErrorReportText.clear();
  gouaOutlookObject.reset();
}

// Callers log what they are about to do, so after a failure the stored text tells which action was
// under way. Logging an empty text wipes that context.
void subLog(const std::string& vntText) {
  gstrLastLogMessage = vntText;
  subWriteLog(vntText);
}

std::string fncLastLogMessage() { return gstrLastLogMessage; }

void subWriteLog(const std::string&) {}

void subErrorHandler(const std::string& strDescription, long lngNumber, int intLine,
                     const std::string& strProcedure) {
  std::string box;
  // The phrase lookups can raise errors themselves, so the whole text is built under this catch
  // and not under the caller's.
  try {
    using runtime::CStr;
    std::string header = CStr(modLangs::fncLNGERRINAPP()) + " " + kTitle + kCrLf + runtime::String(70, "-") +
                         kCrLf + kCrLf;
    gstrErrorReportText = CStr(modLangs::fncLNGERRTHISERROR()) + " :" + kCrLf + fncLastLogMessage() + kCrLf +
                          kCrLf + CStr(modLangs::fncLNGERRSYSTEMERROR()) + " :" + kCrLf + strDescription +
                          kCrLf + "#" + std::to_string(lngNumber) + kCrLf + kCrLf +
                          CStr(modLangs::fncLNGSUBROUTINE()) + " : " + strProcedure + " " + kCrLf +
                          CStr(modLangs::fncLNGERRLINE()) + ": " + std::to_string(intLine);
    box = header + gstrErrorReportText + kCrLf + kCrLf + CStr(modLangs::fncLNGERRSENDREPORT()) + "?";
  } catch (const runtime::Error&) {
    // Without its phrases the report cannot be shown; a program that can show nothing must not
    // linger unseen while the back-end waits for its finished message.
    runtime::Err().Clear();
    modMain::subEndProgram();
    return;
  }
  try {
    // Any answer other than yes ends the program without touching Outlook.
    if (forms::MsgBox(box, forms::vbYesNo, kTitle) != forms::vbYes) {
      modMain::subEndProgram();
      return;
    }
    if (!gouaOutlookObject) subAttachOutlook();
    // An unreachable mail program shows up as a failed mail step below.
    std::string version;
    runtime::Ignore([&] { version = runtime::CatText(runtime::GetProperty(gouaOutlookObject, "Version")); });
    runtime::Err().Clear();
    // Added after the box was shown, so the version appears only in the mail. It is empty when the
    // property could not be read.
    gstrErrorReportText += kCrLf + "Outlook Version: " + version + kCrLf;
    subSendErrorMail();
  } catch (const runtime::Error&) {
    runtime::Err().Clear();
  }
}

// Tries a running Outlook first and starts one only if there is none. Both failures are swallowed,
// so the object may still be null afterwards.
void subAttachOutlook() {
  runtime::Ignore([] { gouaOutlookObject = runtime::GetObject("Outlook.Application"); });
  if (!gouaOutlookObject) runtime::Ignore([] { gouaOutlookObject = runtime::CreateObject("Outlook.Application"); });
  runtime::Err().Clear();
}

void subSendErrorMail() {
  bool blnFailed = false;
  // Each step runs even if an earlier one failed, and a failure only sets the flag. However many
  // steps fail, the user sees one message.
  auto step = [&](auto&& f) {
    if (!runtime::Ignore(f)) blnFailed = true;
  };
  runtime::ObjectPtr mail;
  step([&] {
    mail = runtime::CallMethod(gouaOutlookObject, "CreateItem", {std::int32_t{0}}).Obj();
  });
  step([&] { runtime::PutProperty(mail, "To", fncErrorReportAddress()); });
  step([&] {
    std::string version = std::to_string(runtime::App::Major()) + "." + std::to_string(runtime::App::Minor()) +
                          "." + std::to_string(runtime::App::Revision());
    runtime::PutProperty(mail, "Subject", std::string("Error in ") + kTitle + " " + version);
  });
  step([&] { runtime::PutProperty(mail, "Body", gstrErrorReportText); });
  // Opens the draft on screen; sending it is left to the user.
  step([&] { runtime::CallMethod(mail, "Display"); });
  mail.reset();
  runtime::Err().Clear();
  if (blnFailed) {
    runtime::Ignore([] { forms::MsgBox("Failed to send error email using MS Outlook!", forms::vbCritical, kTitle); });
    runtime::Err().Clear();
  }
  // Reached whether or not the mail worked, so the program ends after a report either way.
  modMain::subEndProgram();
}

}  // namespace searching::modErroHandling
