#pragma once
// Run-time errors, the per-thread error state, the trap helper and ignored steps.
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace runtime {

class Error : public std::runtime_error {
 public:
  Error(long number, std::string source, std::string description);
  long Number;
  std::string Source;
  std::string Description;
};

// The run time's text for a known number ("Subscript out of range" for 9), else "".
std::string ErrorText(long number);
// Raises an Error; a known number without description gets the table's text.
[[noreturn]] void Raise(long number, std::string_view source = {}, std::string_view description = {});

// The Err object of the current thread: the last error recorded by an ignored step.
struct ErrState {
  long Number = 0;
  std::string Source;
  std::string Description;
  int Erl = 0;
  void Clear() { *this = ErrState{}; }
  void Set(const Error& e, int erl = 0);
  bool Pending() const { return Number != 0; }
};
ErrState& Err();

// The program's error reporter: description, number, step (source line) and procedure name.
using Reporter = std::function<void(const std::string& description, long number, int erl,
                                    const std::string& procedure)>;
void SetReporter(Reporter reporter);
void Report(const std::string& description, long number, int erl, const std::string& procedure);

// Steps of a trapping procedure: Step(n) before each numbered step.
class Steps {
 public:
  void operator()(int n) { current = n; }
  int current = 0;
};

// Runs body(steps). A run-time error inside it goes to the program's reporter with the step
// reached and the procedure's name; returns false then. Anything that is not a run-time error
// (the End hook of tests, for one) passes through.
template <class F>
bool Trap(std::string_view procedure, F&& body) {
  Steps steps;
  Err().Clear();
  try {
    body(steps);
    return true;
  } catch (const Error& e) {
    Report(e.Description, e.Number, steps.current, std::string(procedure));
  }
  return false;
}

// Runs f with errors ignored: an error is recorded in Err() and swallowed. True when f ran
// through without an error.
template <class F>
bool Ignore(F&& f) {
  try {
    f();
    return true;
  } catch (const Error& e) {
    Err().Set(e);
  }
  return false;
}

}  // namespace runtime
