#pragma once
// Starting programs: always from an argument vector, never through a shell. A command given
// as one text is split by the Windows quoting rules first. Programs start only from an
// absolute path. Children outlive their parent and are reaped by the message loop.
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace win32 {

// Blanks separate, double quotes group (a backslash run before a quote as the Windows rules
// read it); an unquoted program path ends at its first blank.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

struct StartResult {
  pid_t pid = -1;
};

// The launcher every start goes through; tests replace it by a recording fake.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts argv[0] (absolute path) with the rest as arguments, without waiting; the child is
  // handed to the current loop for reaping. Raises 53 when the program is missing.
  virtual StartResult Start(const std::vector<std::string>& argv, int windowStyle) = 0;
  // Opens a link ("http…", "mailto…") with the desktop's link opener, from an argument vector.
  virtual void OpenLink(const std::string& link) = 0;
};
Launcher& CurrentLauncher();
void SetLauncher(Launcher* launcher);  // nullptr: the real one

// Shell(command, style): splits the text, starts it, returns the process id; missing [53].
pid_t Shell(std::string_view commandLine, int windowStyle = 1);
// Starts from an argument vector; missing [53].
pid_t Spawn(const std::vector<std::string>& argv, int windowStyle = 1);

// The real launcher records every link and opens it with the program named by
// ZINDO_LINK_OPENER (an absolute path), else with xdg-open from the system's folders, else not
// at all; the opener starts from an argument vector { opener, link }. A link beginning with
// "-" raises 5 (it would read as an option).
std::vector<std::string> RecordedLinks();
void ClearRecordedLinks();

// False while a child started by the real launcher runs; then true with its wait status
// (0 for a process this layer did not start).
bool ChildExited(pid_t pid, int* status = nullptr);

}  // namespace win32
