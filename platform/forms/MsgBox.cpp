/*
 * Builds a box from prompt, style and title, records it, asks the current responder for an answer
 * and checks that the box offers it. One process-wide state holds the responder, the record, the
 * default title and the failure hook. The style number drives the rest: the offered answers are
 * decoded from it, and the default, Escape, parsing and drawing code build on them. Responders can
 * run the event loop while a box is open, so a second box may open inside the first, and the code
 * keeps its state consistent across that nesting.
 */
#include "forms/MsgBox.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <ostream>
#include <sstream>

#include "loop/Loop.h"
#include "runtime/App.h"
#include "runtime/Utf8.h"

namespace forms {

namespace {
struct State {
  ResponderPtr responder;
  std::vector<MessageBox> shown;
  std::string defaultTitle;
  FailureHook failureHook;
};
// Built on first use, so a call made during another file's static initialization still finds it
// constructed.
State& S() {
  static State s;
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
  // of non-ASCII UTF-8 text can be where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Trim(std::string_view s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return std::string(s.substr(a, b - a));
}

std::string Describe(const MessageBox& box) {
  std::ostringstream o;
  o << "message box \"" << box.title << "\" style " << box.buttons << ": \"" << box.prompt << "\"";
  return o.str();
}
}  // namespace

std::vector<int> MessageBox::Answers() const {
  // Only the low four bits choose the buttons, so icon and default flags don't disturb the match:
  // 36 (vbYesNo + vbQuestion) gives 4. Values 6 to 15 get a lone OK, so the list is never empty
  // and front() in DefaultAnswer is valid.
  switch (buttons & 0xF) {
    case vbOKCancel: return {vbOK, vbCancel};
    case vbAbortRetryIgnore: return {vbAbort, vbRetry, vbIgnore};
    case vbYesNoCancel: return {vbYes, vbNo, vbCancel};
    case vbYesNo: return {vbYes, vbNo};
    case vbRetryCancel: return {vbRetry, vbCancel};
    default: return {vbOK};
  }
}

int MessageBox::DefaultAnswer() const {
  auto answers = Answers();
  // Bits 8 and 9 hold a zero-based button index. vbYesNo + vbDefaultButton2 is 260, and 260 >> 8
  // is 1, so the answer is vbNo.
  std::size_t which = static_cast<std::size_t>((buttons >> 8) & 0x3);
  // A default button beyond the box's buttons falls back to the first, as the platform does.
  return which < answers.size() ? answers[which] : answers.front();
}

std::optional<int> MessageBox::EscapeAnswer() const {
  if (Offers(vbCancel)) return vbCancel;
  // Styles above vbRetryCancel are included because Answers gives them a lone OK; the two methods
  // must agree on this.
  if ((buttons & 0xF) == vbOKOnly || (buttons & 0xF) > vbRetryCancel) return vbOK;
  return std::nullopt;
}

bool MessageBox::Offers(int answer) const {
  auto a = Answers();
  return std::find(a.begin(), a.end(), answer) != a.end();
}

std::string AnswerName(int answer) {
  switch (answer) {
    case vbOK: return "OK";
    case vbCancel: return "Cancel";
    case vbAbort: return "Abort";
    case vbRetry: return "Retry";
    case vbIgnore: return "Ignore";
    case vbYes: return "Yes";
    case vbNo: return "No";
    default: return "";
  }
}

std::optional<int> ParseAnswer(const MessageBox& box, std::string_view text) {
  std::string t = Lower(Trim(text));
  if (t.empty()) return std::nullopt;
  for (int a : box.Answers()) {
    std::string name = Lower(AnswerName(a));
    // Numbers are compared as text, so "6" picks vbYes on a Yes/No box but "06" matches nothing.
    if (t == name || t == std::to_string(a)) return a;
  }
  // A unique first letter ("y", "n", "c", ...).
  if (t.size() == 1) {
    std::optional<int> found;
    for (int a : box.Answers()) {
      // Indexing [0] relies on Answers returning only values that AnswerName knows. First letters
      // are distinct within each current button set; the null return guards a set where two names
      // share one.
      if (Lower(AnswerName(a))[0] == t[0]) {
        if (found) return std::nullopt;
        found = a;
      }
    }
    return found;
  }
  return std::nullopt;
}

std::string RenderBox(const MessageBox& box) {
  std::string icon;
  switch (box.Icon()) {
    case vbCritical: icon = "(x) "; break;
    case vbQuestion: icon = "(?) "; break;
    case vbExclamation: icon = "(!) "; break;
    case vbInformation: icon = "(i) "; break;
    default: break;
  }
  std::string out = "+-- " + box.title + " --\n";
  std::string prompt;
  for (std::size_t i = 0; i < box.prompt.size(); ++i) {
    char c = box.prompt[i];
    // A lone CR and a CR LF pair each become one newline, so "a\r\nb" draws as two lines, not
    // three.
    if (c == '\r') {
      prompt += '\n';
      if (i + 1 < box.prompt.size() && box.prompt[i + 1] == '\n') ++i;
    } else {
      prompt += c;
    }
  }
  std::istringstream lines(prompt);
  std::string line;
  bool first = true;
  while (std::getline(lines, line)) {
    // Later lines are padded to the icon's width, so the prompt text stays aligned.
    out += "| " + (first ? icon : std::string(icon.size(), ' ')) + line + "\n";
    first = false;
  }
  // getline yields nothing for an empty prompt, so the icon row is written here instead.
  if (first) out += "| " + icon + "\n";
  out += "|";
  int def = box.DefaultAnswer();
  for (int a : box.Answers())
    out += a == def ? " [" + AnswerName(a) + "]*" : " [" + AnswerName(a) + "]";
  out += "\n";
  return out;
}

int MsgBox(std::string_view prompt, int buttons, std::string_view title) {
  MessageBox box{std::string(prompt), buttons,
                 !title.empty() ? std::string(title)
                 : !S().defaultTitle.empty() ? S().defaultTitle
                                             : runtime::App::Title()};
  // Recorded before anyone answers, so a box that ends in an exception is still listed, and an
  // outer box precedes those opened during it. The responder gets the local box, since a nested
  // push_back may reallocate the vector.
  S().shown.push_back(box);
  ResponderPtr responder = S().responder;  // held while it answers
  if (!responder) {
    Fail("unanswered " + Describe(box));
    return box.DefaultAnswer();
  }
  int answer = responder->Answer(box);
  // With a hook set, Fail can return, so the default answer stands in and callers still receive an
  // offered value.
  if (!box.Offers(answer)) {
    Fail("answer " + std::to_string(answer) + " is not offered by " + Describe(box));
    return box.DefaultAnswer();
  }
  return answer;
}

void SetResponder(ResponderPtr responder) { S().responder = std::move(responder); }
ResponderPtr GetResponder() { return S().responder; }
void SetDefaultTitle(std::string title) { S().defaultTitle = std::move(title); }
// This refers to the live record: later boxes and ClearShownBoxes change what the caller sees.
const std::vector<MessageBox>& ShownBoxes() { return S().shown; }
void ClearShownBoxes() { S().shown.clear(); }
void SetFailureHook(FailureHook hook) { S().failureHook = std::move(hook); }

void Fail(const std::string& why) {
  if (S().failureHook) {
    S().failureHook(why);
    return;
  }
  throw UnansweredBox(why);
}

// ---- ScriptedResponder --------------------------------------------------------------------------

ScriptedResponder& ScriptedResponder::Expect(Expectation e) {
  queue_.push_back(std::move(e));
  return *this;
}

ScriptedResponder& ScriptedResponder::Expect(int answer, std::string promptContains,
                                             std::optional<int> buttons,
                                             std::optional<std::string> title) {
  Expectation e;
  e.answer = answer;
  e.promptContains = std::move(promptContains);
  e.buttons = buttons;
  e.title = std::move(title);
  return Expect(std::move(e));
}

ScriptedResponder& ScriptedResponder::ExpectAfter(long long ms, int answer,
                                                  std::string promptContains) {
  Expectation e;
  e.answer = answer;
  e.promptContains = std::move(promptContains);
  // ms is captured by value because the lambda runs only when the box opens, long after this call
  // has returned.
  e.whileOpen = [ms] { loop::Current().Advance(ms); };
  return Expect(std::move(e));
}

int ScriptedResponder::Answer(const MessageBox& box) {
  if (queue_.empty()) {
    Fail("unexpected " + Describe(box));
    return box.DefaultAnswer();
  }
  // Taken off the queue before whileOpen runs: a timer fired there may show another box, which
  // re-enters Answer and must get the next expectation.
  Expectation e = std::move(queue_.front());
  queue_.pop_front();
  answered_.push_back(box);
  // At most one mismatch is reported per box, in the order prompt, title, style. If the hook
  // returns, the scripted answer is still given.
  if (!e.promptContains.empty() && box.prompt.find(e.promptContains) == std::string::npos)
    Fail("expected a box containing \"" + e.promptContains + "\", got " + Describe(box));
  else if (e.title && *e.title != box.title)
    Fail("expected the title \"" + *e.title + "\", got " + Describe(box));
  else if (e.buttons && *e.buttons != box.buttons)
    Fail("expected style " + std::to_string(*e.buttons) + ", got " + Describe(box));
  if (e.whileOpen) e.whileOpen();
  return e.answer;
}

void ScriptedResponder::VerifyDone() const {
  if (queue_.empty()) return;
  std::string what = "expected box never shown";
  if (!queue_.front().promptContains.empty())
    what += ": \"" + queue_.front().promptContains + "\"";
  Fail(what);
}

// ---- ConsoleResponder ---------------------------------------------------------------------------

ConsoleResponder::ConsoleResponder(int inputFd, std::ostream& out) : fd_(inputFd), out_(out) {}

int ConsoleResponder::Answer(const MessageBox& box) {
  auto fallback = [&] { return box.EscapeAnswer().value_or(box.DefaultAnswer()); };
  out_ << RenderBox(box);
  for (;;) {
    out_ << "answer> " << std::flush;
    // Wait for a full line while the loop keeps running. A box shown meanwhile (by a tick)
    // may read from the same input, so read only what poll reports ready.
    std::size_t nl;
    // Input may arrive several lines at a time; what is left in pending_ serves later questions
    // before anything more is read.
    while ((nl = pending_.find('\n')) == std::string::npos && !eof_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) {
        bool ready = false;
        auto& lp = loop::Current();
        // The callback refers to the local ready, so the watch must be removed before that goes
        // out of scope, on the exception path too.
        auto watch = lp.WatchFd(fd_, POLLIN, [&](short) { ready = true; });
        try {
          // A nested box on this responder may read the shared input, leaving a line in pending_
          // or setting eof_. Testing ready alone could wait for input already consumed.
          lp.RunUntil([&] { return ready || pending_.find('\n') != std::string::npos || eof_; });
        } catch (...) {
          lp.UnwatchFd(watch);
          throw;
        }
        lp.UnwatchFd(watch);
        // Polls again instead of reading at once, since a nested box may have drained the
        // descriptor and read would then block, stopping the loop.
        continue;
      }
      char buf[512];
      ssize_t n = read(fd_, buf, sizeof buf);
      // A read error counts as end of input. The flag is never reset, so once the buffered lines
      // run out, later boxes take the fallback without waiting.
      if (n <= 0) eof_ = true;
      else pending_.append(buf, static_cast<std::size_t>(n));
    }
    if (nl == std::string::npos) {
      out_ << "\n";
      return fallback();
    }
    std::string line = pending_.substr(0, nl);
    pending_.erase(0, nl + 1);
    if (Trim(line).empty()) return box.DefaultAnswer();
    if (auto a = ParseAnswer(box, line)) return *a;
    out_ << "Please answer one of:";
    for (int a : box.Answers()) out_ << " " << AnswerName(a);
    out_ << "\n";
  }
}

int HeadlessResponder::Answer(const MessageBox& box) {
  // Does not go through Fail, so an unattended program carries on; a Yes/No box has no Escape
  // answer and takes its default button.
  int answer = box.EscapeAnswer().value_or(box.DefaultAnswer());
  std::cerr << RenderBox(box) << "(no one to answer: " << AnswerName(answer) << ")\n";
  return answer;
}

}  // namespace forms
