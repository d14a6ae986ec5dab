/*
 * Keeps one process-wide Assistant and answers its alerts without drawing anything. A late-bound
 * DoAlert call is unpacked by the member registered in the constructor and then takes the same
 * path as a direct C++ call. That path checks the arguments, records the alert and picks an
 * answer, from the installed responder or else from the default button. GetAssistant raises 438
 * until SetAssistantPresent(true) has created the object.
 */
#include "office/Assistant.h"

#include "runtime/Convert.h"
#include "runtime/Error.h"

namespace office {

namespace {

struct AssistantState {
  std::shared_ptr<Assistant> assistant;
  Assistant::Responder responder;
};
AssistantState& St() {
  static AssistantState s;
  return s;
}

// Answers stand in button order, so a default button index selects directly: index 1 of
// msoAlertButtonYesNoCancel gives kAnswerNo. An unknown button set gives an empty list, which
// DoAlert turns into error 5.
std::vector<int> Answers(int buttons) {
  switch (buttons) {
    case msoAlertButtonOK: return {kAnswerOK};
    case msoAlertButtonOKCancel: return {kAnswerOK, kAnswerCancel};
    case msoAlertButtonAbortRetryIgnore: return {kAnswerAbort, kAnswerRetry, kAnswerIgnore};
    case msoAlertButtonYesNoCancel: return {kAnswerYes, kAnswerNo, kAnswerCancel};
    case msoAlertButtonYesNo: return {kAnswerYes, kAnswerNo};
    case msoAlertButtonRetryCancel: return {kAnswerRetry, kAnswerCancel};
  }
  return {};
}

bool Missing(const runtime::Variant& v) { return v.IsEmpty() || v.IsError(); }

}  // namespace

Assistant::Assistant() {
  using runtime::Variant;
  DefineProperty("Visible", [this](auto&) { return Variant(visible_); },
                 [this](auto&, const Variant& v) { visible_ = runtime::CBool(v); });
  DefineMethod("DoAlert", [this](std::vector<Variant>& a) {
    auto arg = [&](size_t i) { return i < a.size() ? a[i] : Variant(); };
    // Title and text are required; the other five arguments fall back to defaults.
    if (a.size() < 2) runtime::Raise(450);
    int buttons = Missing(arg(2)) ? msoAlertButtonOK : runtime::CLng(arg(2));
    int icon = Missing(arg(3)) ? msoAlertIconNoIcon : runtime::CLng(arg(3));
    int def = Missing(arg(4)) ? msoAlertDefaultFirst : runtime::CLng(arg(4));
    int cancel = Missing(arg(5)) ? msoAlertCancelDefault : runtime::CLng(arg(5));
    bool sys = !Missing(arg(6)) && runtime::CBool(arg(6));
    return Variant(static_cast<std::int32_t>(
        DoAlert(runtime::CStr(arg(0)), runtime::CStr(arg(1)), buttons, icon, def, cancel, sys)));
  });
}

int Assistant::DoAlert(const std::string& title, const std::string& text, int buttons, int icon,
                       int defaultButton, int cancel, bool sysAlert) {
  std::vector<int> answers = Answers(buttons);
  if (answers.empty() || icon < 0 || icon > msoAlertIconInfo || defaultButton < 0 ||
      defaultButton >= static_cast<int>(answers.size()))
    runtime::Raise(5);
  Alert alert{title, text, buttons, icon, defaultButton, cancel, sysAlert};
  // Recorded before the responder runs, so an alert whose answer is then refused still shows up in
  // Shown().
  shown_.push_back(alert);
  int answer = answers[static_cast<size_t>(defaultButton)];
  // Working on a copy keeps the callable intact even if it calls SetAlertResponder itself.
  if (auto responder = St().responder) {
    answer = responder(alert);
    bool offered = false;
    for (int a : answers) offered = offered || a == answer;
    if (!offered) runtime::Raise(5);
  }
  return answer;
}

std::shared_ptr<Assistant> GetAssistant() {
  if (!St().assistant) runtime::Raise(438);
  return St().assistant;
}

void SetAssistantPresent(bool present) {
  // Calling this again with true replaces the object, so the record of shown alerts starts empty.
  if (present) St().assistant = std::make_shared<Assistant>();
  else St().assistant.reset();
}

bool AssistantPresent() { return St().assistant != nullptr; }

void SetAlertResponder(Assistant::Responder r) { St().responder = std::move(r); }

}  // namespace office
