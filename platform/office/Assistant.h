#pragma once
// The host's animated helper with its alert balloons. Absent by default: every access then
// raises 438 and callers fall back to a message box.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Object.h"

namespace office {

enum MsoAlertButtonType : int {
  msoAlertButtonOK = 0, msoAlertButtonOKCancel = 1, msoAlertButtonAbortRetryIgnore = 2,
  msoAlertButtonYesNoCancel = 3, msoAlertButtonYesNo = 4, msoAlertButtonRetryCancel = 5
};
enum MsoAlertIconType : int {
  msoAlertIconNoIcon = 0, msoAlertIconCritical = 1, msoAlertIconQuery = 2,
  msoAlertIconWarning = 3, msoAlertIconInfo = 4
};
enum MsoAlertDefaultType : int { msoAlertDefaultFirst = 0 };
enum MsoAlertCancelType : int { msoAlertCancelDefault = -1 };

// Answers in message-box numbering.
inline constexpr int kAnswerOK = 1, kAnswerCancel = 2, kAnswerAbort = 3, kAnswerRetry = 4,
                     kAnswerIgnore = 5, kAnswerYes = 6, kAnswerNo = 7;

struct Alert {
  std::string title, text;
  int buttons = 0, icon = 0, defaultButton = 0, cancel = -1;
  bool sysAlert = false;
};

class Assistant : public runtime::DispatchObject {
 public:
  using Responder = std::function<int(const Alert&)>;
  Assistant();
  std::string TypeName() const override { return "Assistant"; }
  bool Visible() const { return visible_; }
  void SetVisible(bool v) { visible_ = v; }
  // Shows a balloon and returns the answer: the responder's, else the default button's.
  // An answer that is not one of the balloon's buttons raises 5.
  int DoAlert(const std::string& title, const std::string& text, int buttons, int icon,
              int defaultButton, int cancel, bool sysAlert);
  const std::vector<Alert>& Shown() const { return shown_; }

 private:
  bool visible_ = false;
  std::vector<Alert> shown_;
};

// The process's Assistant. Absent (the default): raises 438.
std::shared_ptr<Assistant> GetAssistant();
void SetAssistantPresent(bool present);  // present: a new Assistant; absent: dropped
bool AssistantPresent();
// Answers alerts (the stand-in's console or a test's script); none: the default button.
void SetAlertResponder(Assistant::Responder r);

}  // namespace office
