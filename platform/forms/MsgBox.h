#pragma once
// Message boxes with the platform's styles and answers. Every box goes to the process's
// responder: scripted answers in tests, a console prompt or the desktop for a person. Every
// box shown is recorded.
#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

// Buttons (the low 4 bits), icon, default button, modality.
enum : int {
  vbOKOnly = 0, vbOKCancel = 1, vbAbortRetryIgnore = 2, vbYesNoCancel = 3, vbYesNo = 4,
  vbRetryCancel = 5,
  vbCritical = 16, vbQuestion = 32, vbExclamation = 48, vbInformation = 64,
  vbDefaultButton1 = 0, vbDefaultButton2 = 256, vbDefaultButton3 = 512, vbDefaultButton4 = 768,
  vbApplicationModal = 0, vbSystemModal = 4096, vbMsgBoxHelpButton = 16384,
  vbMsgBoxSetForeground = 65536, vbMsgBoxRight = 524288, vbMsgBoxRtlReading = 1048576
};
// Answers.
enum : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

struct MessageBox {
  std::string prompt;
  int buttons = vbOKOnly;
  std::string title;

  // The answers the box offers, in button order ({vbYes, vbNo} for vbYesNo).
  std::vector<int> Answers() const;
  // The default button's answer (vbDefaultButton2 on Yes/No: vbNo).
  int DefaultAnswer() const;
  // What Escape or the close box answers: Cancel where offered, OK on an OK-only box; none on
  // Yes/No and Abort/Retry/Ignore.
  std::optional<int> EscapeAnswer() const;
  int Icon() const { return buttons & 0x70; }
  bool Offers(int answer) const;
};

// "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"; "" for anything else.
std::string AnswerName(int answer);
// An answer from what a person types: a name ("yes", "y", "ok", "cancel", "no", ...) or
// the number; only answers the box offers.
std::optional<int> ParseAnswer(const MessageBox& box, std::string_view text);
// The box as text for a person: title bar, prompt lines, the buttons ("[Yes] [No]").
std::string RenderBox(const MessageBox& box);

class Responder {
 public:
  virtual ~Responder() = default;
  // Returns one of box.Answers(). It may run the loop meanwhile (timers keep ticking).
  virtual int Answer(const MessageBox& box) = 0;
};
using ResponderPtr = std::shared_ptr<Responder>;

// Shows a box: recorded, handed to the responder, and its answer returned. An empty title
// takes the program's title (SetDefaultTitle). With no responder set, the box is unanswered:
// the strict failure below.
int MsgBox(std::string_view prompt, int buttons = vbOKOnly, std::string_view title = {});

void SetResponder(ResponderPtr responder);  // null: strict (every box is a failure)
ResponderPtr GetResponder();
void SetDefaultTitle(std::string title);
// For the programs: the desktop when one runs (DesktopResponder), else a console prompt when
// stdin is a terminal, else HeadlessResponder.
void UseInteractiveResponder();

// Every box shown since the last clear, in order.
const std::vector<MessageBox>& ShownBoxes();
void ClearShownBoxes();

// A box nobody answers: thrown (a type the system's traps don't catch, so it ends the test)
// unless the failure hook is set, which then decides (e.g. ADD_FAILURE) and the box takes its
// default answer.
class UnansweredBox : public std::logic_error {
 public:
  explicit UnansweredBox(const std::string& what) : std::logic_error(what) {}
};
using FailureHook = std::function<void(const std::string& why)>;
void SetFailureHook(FailureHook hook);
// Reports a failure through the hook, or throws UnansweredBox.
void Fail(const std::string& why);

// Scripted answers for tests: a queue of expected boxes, answered in order.
class ScriptedResponder : public Responder {
 public:
  struct Expectation {
    int answer = vbOK;
    std::string promptContains;        // empty: any prompt
    std::optional<std::string> title;  // exact
    std::optional<int> buttons;        // exact style
    std::function<void()> whileOpen;   // runs while the box is open (advance the clock, ...)
  };
  ScriptedResponder& Expect(Expectation e);
  ScriptedResponder& Expect(int answer, std::string promptContains = {},
                            std::optional<int> buttons = {},
                            std::optional<std::string> title = {});
  // The box stays open while the virtual clock moves on by ms (timers fire meanwhile).
  ScriptedResponder& ExpectAfter(long long ms, int answer, std::string promptContains = {});

  int Answer(const MessageBox& box) override;
  std::size_t Pending() const { return queue_.size(); }
  // Fails (hook or throw) when expectations are left over.
  void VerifyDone() const;
  const std::vector<MessageBox>& Answered() const { return answered_; }

 private:
  std::deque<Expectation> queue_;
  std::vector<MessageBox> answered_;
};

// A person at a terminal: the box is printed, the answer read as a line. The loop keeps
// running while it waits. End of input answers Escape's answer, else the default button.
class ConsoleResponder : public Responder {
 public:
  ConsoleResponder(int inputFd, std::ostream& out);
  int Answer(const MessageBox& box) override;

 private:
  int fd_;
  std::ostream& out_;
  std::string pending_;
  bool eof_ = false;
};

// No one to ask (a program without a desktop or terminal): the box goes to stderr and takes
// the answer of Escape, else its default button.
class HeadlessResponder : public Responder {
 public:
  int Answer(const MessageBox& box) override;
};

}  // namespace forms
