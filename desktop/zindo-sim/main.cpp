// zindo-sim: the stand-in for the Zindo client.
//   zindo-sim [--profile FILE] [--log FILE] [/import FILE]
//   zindo-sim ctl <command …>      (see `zindo-sim ctl help`)
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "Handover.h"
#include "SimHost.h"
#include "loop/Loop.h"
#include "runtime/Error.h"
#include "win32/Folders.h"
#include "win32/Registry.h"
#include "zindoapi/Wire.h"
#include "zindoapi/ZindoApi.h"

namespace {

// Compares exact spellings, so "/Import" is not a switch here and leads to the usage text.
bool IsImportSwitch(const std::string& a) {
  return a == "/import" || a == "/IMPORT" || a == "-import" || a == "--import";
}

// A folder, or a path that stat cannot read, counts as missing; a link to a regular file counts as
// present.
bool FileExists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int Usage() {
  std::cerr << "usage: zindo-sim [--profile FILE] [--log FILE] [/import FILE]\n"
               "       zindo-sim ctl <command …>   (zindo-sim ctl help)\n";
  return 2;
}

// Joins the arguments with single blanks into one command line, so {"status", "ann", "AWAY"} is
// sent as "status ann AWAY". Even help is answered by the running client. Exits with 0 when the
// command succeeded, 1 when it failed and 3 when no client runs.
int CtlMain(const std::vector<std::string>& args) {
  std::string command;
  for (const auto& a : args) command += (command.empty() ? "" : " ") + a;
  if (command.empty()) command = "help";
  std::vector<std::string> out;
  auto reach = zindosim::SendControl(command, out);
  if (reach == zindosim::Reach::NotRunning) {
    std::cerr << "zindo-sim is not running\n";
    return 3;
  }
  for (const auto& line : out) std::cout << line << "\n";
  return reach == zindosim::Reach::Ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "ctl") return CtlMain({args.begin() + 1, args.end()});

  std::string profilePath, logPath, importPath;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A switch without a value after it leads to the usage text; when a switch is repeated, the
    // last value wins.
    if ((a == "--profile" || a == "--log" || IsImportSwitch(a)) && i + 1 < args.size()) {
      std::string& target = a == "--profile" ? profilePath : a == "--log" ? logPath : importPath;
      target = args[++i];
    } else {
      return Usage();
    }
  }
  // Writing to a socket whose other end has closed then fails with an error instead of ending the
  // process.
  signal(SIGPIPE, SIG_IGN);

  zindoapi::Profile profile;
  try {
    if (profilePath.empty()) {
      std::string own = win32::ConfigFolder() + "zindo-sim-profile.txt";
      // Beside the program in a build, in the shared data folder of an install.
      std::string sample = zindosim::OwnFolder() + "/zindo-sim-sample-profile.txt";
      std::string installed = zindosim::OwnFolder() + "/../share/zindo/zindo-sim-sample-profile.txt";
      // The person's own profile wins over the samples. With none of the three, the path stays
      // empty and only the name is filled in, from USER.
      profilePath = FileExists(own) ? own : FileExists(sample) ? sample : FileExists(installed) ? installed : "";
    }
    if (!profilePath.empty()) {
      profile = zindoapi::LoadProfile(profilePath);
    } else if (const char* user = std::getenv("USER")) {
      profile.name = user;
    }
    // The path is filled in either way, so the host is always asked to keep a log.
    if (logPath.empty()) logPath = win32::TempFolder() + "zindo-sim.log";
  } catch (const runtime::Error& e) {
    std::cerr << "zindo-sim: " << e.Description << "\n";
    return 2;
  }

  bool console = isatty(0) != 0;
  // Passes a copy of the profile, which leaves profile.name usable for the ready line below.
  zindosim::SimHost host(profile, logPath, console);
  std::string error;
  if (!host.Start(error)) {
    // A client already runs: it gets the import.
    if (!importPath.empty()) {
      std::string answer;
      // Made absolute because the running client may have another working folder. Anything but Ok
      // falls through to the error from Start.
      if (zindosim::HandOverImport(zindosim::Absolute(importPath), answer) == zindosim::Reach::Ok)
        return 0;
    }
    std::cerr << "zindo-sim: " << error << "\n";
    return 1;
  }

  // The mail program's add-in starts the client's launcher from here.
  try {
    win32::reg::WriteString(win32::HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "ZindoPath",
                            zindosim::OwnFolder() + "/Zindo");
  } catch (const runtime::Error& e) {
    // Failing to record the path is only reported; the client goes on serving.
    std::cerr << "zindo-sim: cannot record ZindoPath: " << e.Description << "\n";
  }

  if (!importPath.empty()) {
    // Takes the same route as a typed import command. Success is shown only on a console, an error
    // in either case.
    for (const auto& line : host.Control("import " + zindosim::Absolute(importPath)))
      if (console || line.rfind("error:", 0) == 0) std::cout << line << "\n";
  }

  auto& lp = loop::Current();
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  // Blocked signals no longer end the process by default but wait to be read from the descriptor,
  // so both lead through lp.Quit to the orderly stop at the end.
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  int sfd = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
  if (sfd >= 0) lp.WatchFd(sfd, POLLIN, [&lp](short) { lp.Quit(); });

  std::cout << "zindo-sim: " << profile.name << " ready on " << zindoapi::ClientSocketPath()
            << std::endl;
  // Lives outside the callback because one read may end in the middle of a line: "fri" and then
  // "ends" with a line break should make one command.
  zindoapi::wire::LineReader stdinReader;
  if (console) {
    std::cout << "type help for the far side's commands\nzindo> " << std::flush;
    lp.WatchFd(0, POLLIN, [&](short) {
      char buf[4096];
      ssize_t n = read(0, buf, sizeof buf);
      // End of input, such as Ctrl-D, and a read error both quit the client.
      if (n <= 0) {
        lp.Quit();
        return;
      }
      stdinReader.Feed(std::string_view(buf, static_cast<std::size_t>(n)), [&](std::string line) {
        for (const auto& out : host.Control(line)) std::cout << out << "\n";
        std::cout << "zindo> " << std::flush;
      });
    });
  }
  // Blocks until something calls Quit: a signal, the end of console input or the quit command. The
  // callbacks refer to locals of main, which are still alive throughout.
  lp.Run();
  host.Stop();
  if (sfd >= 0) close(sfd);
  return 0;
}
