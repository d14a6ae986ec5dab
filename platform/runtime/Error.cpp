/*
 * Creates, throws, records and reports run-time errors. Raise settles the text and throws an
 * Error; the Trap helper catches it and hands it to Report, while Ignore stores it in the state
 * returned by Err. That state is separate for each thread, but the reporter is one slot for the
 * whole program.
 */
#include "runtime/Error.h"

#include <map>

namespace runtime {

// The base class is built before the members, so it reads description before the move below
// empties it. With an empty description what() says "error 5", for example, while Description
// stays empty.
Error::Error(long number, std::string source, std::string description)
    : std::runtime_error(description.empty() ? "error " + std::to_string(number) : description),
      Number(number),
      Source(std::move(source)),
      Description(std::move(description)) {}

std::string ErrorText(long number) {
  static const std::map<long, std::string> kTexts = {
      {3, "Return without GoSub"},
      {5, "Invalid procedure call or argument"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {9, "Subscript out of range"},
      {11, "Division by zero"},
      {13, "Type mismatch"},
      {28, "Out of stack space"},
      {51, "Internal error"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {58, "File already exists"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {70, "Permission denied"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {91, "Object variable or With block variable not set"},
      {92, "For loop not initialized"},
      {94, "Invalid use of Null"},
      {326, "Resource with identifier '' not found"},
      {340, "Control array element doesn't exist"},
      {360, "Object already loaded"},
      {364, "Object was unloaded"},
      {380, "Invalid property value"},
      {400, "Form already displayed; can't show modally"},
      {424, "Object required"},
      {429, "ActiveX component can't create object"},
      {438, "Object doesn't support this property or method"},
      {440, "Automation error"},
      {450, "Wrong number of arguments or invalid property assignment"},
      {457, "This key is already associated with an element of this collection"},
      {462, "The remote server machine does not exist or is unavailable"},
      {481, "Invalid picture"},
  };
  auto it = kTexts.find(number);
  return it == kTexts.end() ? std::string() : it->second;
}

void Raise(long number, std::string_view source, std::string_view description) {
  // The caller's text wins, then the table's, then the general one, so an Error thrown from here
  // has a description. Raise(9) says "Subscript out of range"; a number outside the table gets the
  // general text.
  std::string text(description);
  if (text.empty()) text = ErrorText(number);
  if (text.empty()) text = "Application-defined or object-defined error";
  throw Error(number, std::string(source), std::move(text));
}

// Replaces all four fields; Ignore passes no step, so Erl goes back to 0.
void ErrState::Set(const Error& e, int erl) {
  Number = e.Number;
  Source = e.Source;
  Description = e.Description;
  Erl = erl;
}

ErrState& Err() {
  // The state lives as long as its thread. A successful Ignore does not clear it, so an earlier
  // error stays pending until Clear, the next Set or the start of a Trap.
  thread_local ErrState state;
  return state;
}

namespace {
Reporter& ReporterSlot() {
  // Built on first use, so a reporter can be installed even during static initialisation.
  static Reporter r;
  return r;
}
}  // namespace

void SetReporter(Reporter reporter) { ReporterSlot() = std::move(reporter); }

void Report(const std::string& description, long number, int erl, const std::string& procedure) {
  Reporter r = ReporterSlot();  // the reporter may replace itself while it runs
  // With no reporter installed the error is dropped silently.
  if (!r) return;
  // Only an Error from the reporter is swallowed; any other exception goes on to the caller of
  // Report.
  try {
    r(description, number, erl, procedure);
  } catch (const Error&) {
    // A reporter that fails itself has nothing left to report to.
  }
}

}  // namespace runtime
