/*
 * Turns a command text or an argument vector into a running child process and keeps track of its
 * end. Shell splits its text and hands it to Spawn, which goes to the current launcher; the real
 * one checks the program path and calls posix_spawn. The pid is then noted as running and given to
 * the message loop, whose callback moves it to the exited table that ChildExited reads. One mutex
 * guards these tables, the recorded links and the launcher pointer.
 */
#include "win32/Process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <set>
#include <mutex>

#include "loop/Loop.h"
#include "runtime/Error.h"

extern char** environ;

namespace win32 {

// A blank text gives an empty vector. An argument written as "" is kept as an empty string, and a
// quote left open runs to the end of the text.
std::vector<std::string> SplitCommandLine(std::string_view cmd) {
  std::vector<std::string> out;
  std::size_t i = 0, n = cmd.size();
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (i < n && blank(cmd[i])) ++i;
  if (i >= n) return out;

  // The program: quotes group and are dropped; backslashes are plain characters.
  std::string program;
  bool quoted = false;
  for (; i < n; ++i) {
    char c = cmd[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (blank(c) && !quoted) {
      break;
    } else {
      program.push_back(c);
    }
  }
  out.push_back(std::move(program));

  // The arguments: 2k backslashes before a quote give k and the quote groups; 2k+1 give k
  // and a literal quote; inside quotes "" is a literal quote.
  for (;;) {
    while (i < n && blank(cmd[i])) ++i;
    if (i >= n) break;
    std::string arg;
    quoted = false;
    while (i < n) {
      char c = cmd[i];
      if (c == '\\') {
        std::size_t run = 0;
        while (i < n && cmd[i] == '\\') {
          ++run;
          ++i;
        }
        if (i < n && cmd[i] == '"') {
          // a\\\"b has a run of 3: one backslash and a literal quote, which is stepped over here.
          // After a run of 2 the quote is left for the next round, where it opens or closes a
          // group.
          arg.append(run / 2, '\\');
          if (run % 2) {
            arg.push_back('"');
            ++i;
          }
        } else {
          arg.append(run, '\\');
        }
        continue;
      }
      if (c == '"') {
        // Here "a""b" gives a"b as one argument.
        if (quoted && i + 1 < n && cmd[i + 1] == '"') {
          arg.push_back('"');
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      if (blank(c) && !quoted) break;
      arg.push_back(c);
      ++i;
    }
    out.push_back(std::move(arg));
  }
  return out;
}

namespace {

std::mutex gMutex;
std::vector<std::string> gLinks;
std::map<pid_t, int> gExited;
std::set<pid_t> gRunning;
Launcher* gLauncher = nullptr;

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// posix_spawn with the parent's environment, default signal handling, a clear signal mask
// and none of the parent's descriptors beyond the standard three.
pid_t SpawnArgv(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // posix_spawn wants char* but does not change the strings; the pointers hold as long as argv
  // does.
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The action of these two signals cannot be changed.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  // Blocked and ignored signals would otherwise stay so in the new program, since exec keeps both.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error number instead of setting errno.
  if (rc == ENOENT || rc == ENOTDIR) runtime::Raise(53);
  if (rc == EACCES || rc == EPERM) runtime::Raise(70);
  if (rc != 0) runtime::Raise(5);
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // Noted before the loop adopts the child, so the callback's erase comes after the insert. The
    // lock ends first because the callback takes the same mutex.
    gRunning.insert(pid);
  }
  loop::Loop::Current().AdoptChild(pid, [pid](int status) {
    std::lock_guard<std::mutex> lock(gMutex);
    gRunning.erase(pid);
    gExited[pid] = status;
  });
  return pid;
}

class RealLauncher : public Launcher {
 public:
  StartResult Start(const std::vector<std::string>& argv, int) override {
    // Only absolute paths: nothing is looked up in PATH or the working folder.
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/' || !IsExecutableFile(argv[0]))
      runtime::Raise(53);
    return StartResult{SpawnArgv(argv)};
  }

  void OpenLink(const std::string& link) override {
    if (link.empty() || link[0] == '-') runtime::Raise(5);  // never an option of the opener
    {
      // The link is recorded before an opener is looked for, so it stays recorded even when 53 is
      // raised or no opener exists.
      std::lock_guard<std::mutex> lock(gMutex);
      gLinks.push_back(link);
    }
    std::string opener;
    if (const char* env = std::getenv("ZINDO_LINK_OPENER"); env && *env) {
      opener = env;
      if (opener[0] != '/' || !IsExecutableFile(opener)) runtime::Raise(53);
    } else {
      for (const char* candidate : {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open", "/bin/xdg-open"})
        if (IsExecutableFile(candidate)) {
          opener = candidate;
          break;
        }
    }
    if (!opener.empty()) SpawnArgv({opener, link});
  }
};

}  // namespace

Launcher& CurrentLauncher() {
  static RealLauncher real;
  // The lock covers only the reading of the pointer; a replacement launcher is not owned and must
  // outlive the calls made through it.
  std::lock_guard<std::mutex> lock(gMutex);
  return gLauncher ? *gLauncher : real;
}

void SetLauncher(Launcher* launcher) {
  std::lock_guard<std::mutex> lock(gMutex);
  gLauncher = launcher;
}

pid_t Shell(std::string_view commandLine, int windowStyle) {
  return Spawn(SplitCommandLine(commandLine), windowStyle);
}

pid_t Spawn(const std::vector<std::string>& argv, int windowStyle) {
  if (argv.empty()) runtime::Raise(53);
  return CurrentLauncher().Start(argv, windowStyle).pid;
}

std::vector<std::string> RecordedLinks() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gLinks;
}

void ClearRecordedLinks() {
  std::lock_guard<std::mutex> lock(gMutex);
  gLinks.clear();
}

bool ChildExited(pid_t pid, int* status) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Running is asked first: a process id used again may still have an old status in gExited.
  if (gRunning.count(pid)) return false;
  auto it = gExited.find(pid);
  if (status) *status = it == gExited.end() ? 0 : it->second;
  return true;
}

}  // namespace win32
