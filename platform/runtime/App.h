#pragma once
// The program's own facts (folder, title, version, previous instance, command line) and End.
#include <cstdint>
#include <functional>
#include <string>

namespace runtime {

namespace App {

// The folder of the executable without a trailing "/"; a shared library sets its own folder.
std::string Path();
void SetPath(std::string folder);

// Title and version, set once by each program at start.
void Configure(std::string title, int major, int minor, int revision);
std::string Title();
int Major();
int Minor();
int Revision();

// Takes an exclusive non-blocking lock on the file (created with mode 0600, links refused)
// and keeps it for the life of the process. Returns PrevInstance: True when another live
// process holds the lock.
bool ClaimInstance(const std::string& lockFilePath);
bool PrevInstance();
void SetPrevInstance(bool value);  // for hosts that decide it themselves (the add-in: False)

// Command$: the arguments after the program name joined by single blanks; "" when none.
void SetCommandLine(int argc, const char* const* argv);
void SetCommand(std::string command);
std::string Command();

}  // namespace App

// What End does before the process goes: closing files, withdrawing object endpoints.
// Handlers run newest first; a run-time error in one does not stop the others.
using AtEndToken = std::uint64_t;
AtEndToken AtEnd(std::function<void()> handler);
void RemoveAtEnd(AtEndToken token);

// End: runs the AtEnd handlers, then exits with status 0 at once (no destructors). With a hook
// set, the hook replaces the exit; it must not return (if it does, EndRequested is thrown).
[[noreturn]] void End();
void SetEndHook(std::function<void()> hook);  // empty: the real exit

// The tests' End: unwinds to the test. Not a run-time error, so traps, ignored steps and the
// loop let it pass, and it leaves DoEvents and modal waits.
struct EndRequested {
  const char* what() const noexcept { return "End"; }
};
// Installs the hook that throws EndRequested.
void UseThrowingEndHook();

}  // namespace runtime
