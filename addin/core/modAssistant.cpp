/*
 * Shows messages and yes/no questions as Office Assistant alerts on the given Outlook application,
 * and falls back to a plain message box when that attempt raises. Both public functions first try
 * to bring Outlook's window forward, then run the alert in an error-ignoring block whose success
 * flag decides on the fallback.
 */
#include "addin/core/modAssistant.h"

#include "addin/core/modErroHandling.h"
#include "common/Hooks.h"
#include "forms/Forms.h"
#include "office/Assistant.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"

namespace addin::modAssistant {

namespace {
using modErroHandling::kTitle;

// Best effort: the window is found by its caption, and a failure is dropped so that the message
// still appears.
void BringOutlookForward(const outlook::ApplicationPtr& ouaOutlook) {
  if (!ouaOutlook) return;
  runtime::Ignore([&] {
    forms::AppActivate(runtime::CStr(runtime::GetProperty(ouaOutlook->ActiveWindow(), "Caption")));
  });
  runtime::Err().Clear();
}

// Raises when the application or its Assistant is absent; both callers answer that with the
// message box.
int Alert(const outlook::ApplicationPtr& ouaOutlook, const std::string& strText, int buttons, int icon) {
  if (!ouaOutlook) runtime::Raise(91);
  runtime::ObjectPtr assistant = ouaOutlook->Assistant();
  if (!assistant) runtime::Raise(438);
  runtime::PutProperty(assistant, "Visible", runtime::Variant(true));
  return runtime::CInt(runtime::CallMethod(
      assistant, "DoAlert",
      {runtime::Variant(kTitle), runtime::Variant(strText), runtime::Variant(std::int32_t(buttons)),
       runtime::Variant(std::int32_t(icon)), runtime::Variant(std::int32_t(office::msoAlertDefaultFirst)),
       runtime::Variant(std::int32_t(office::msoAlertCancelDefault)), runtime::Variant(false)}));
}
}  // namespace

void subShowMessage(const outlook::ApplicationPtr& ouaOutlook, const std::string& strText) {
  if (ouaOutlook) BringOutlookForward(ouaOutlook);
  if (!ouaOutlook) {
    common::MsgBox(strText, common::vbInformation, kTitle);
    return;
  }
  // The log line sits inside the block too, so an error from it also leads to the message box.
  const bool blnShown = runtime::Ignore([&] {
    modErroHandling::subLog("Creating Assistant to display message " + strText);
    Alert(ouaOutlook, strText, office::msoAlertButtonOK, office::msoAlertIconInfo);
  });
  runtime::Err().Clear();
  if (!blnShown) common::MsgBox(strText, common::vbInformation, kTitle);
}

int fncAskQuestion(const outlook::ApplicationPtr& ouaOutlook, const std::string& strText) {
  BringOutlookForward(ouaOutlook);
  int answer = 0;
  const bool blnAsked = runtime::Ignore([&] {
    modErroHandling::subLog("Creating Assistant to display message " + strText);
    answer = Alert(ouaOutlook, strText, office::msoAlertButtonYesNo, office::msoAlertIconQuery);
  });
  runtime::Err().Clear();
  // With no application, Alert raises 91 and the question arrives here.
  if (!blnAsked) answer = common::MsgBox(strText, common::vbYesNo + common::vbQuestion, kTitle);
  return answer;
}

}  // namespace addin::modAssistant
