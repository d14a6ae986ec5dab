// outlook-sim: the stand-in for the mail program.
//   outlook-sim [--profile NAME] [--script FILE] [--real-clock] [--no-seed] [-Embedding]
// A person at a terminal types commands (help lists them); otherwise the commands come from
// the script file or from stdin, one per line, and run on the virtual clock unless
// --real-clock is given. Started with -Embedding (by object creation) it shows no window and
// reads no commands.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Console.h"
#include "SimHost.h"
#include "com/Com.h"
#include "forms/Desktop.h"
#include "forms/MsgBox.h"
#include "loop/Loop.h"
#include "runtime/App.h"
#include "runtime/Error.h"

namespace {

int Usage() {
  std::cerr << "usage: outlook-sim [--profile NAME] [--script FILE] [--real-clock] [--no-seed] [-Embedding]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  outlooksim::Options options;
  std::string script;
  bool realClock = false;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--profile" && i + 1 < args.size()) options.profileName = args[++i];
    else if (a == "--script" && i + 1 < args.size()) script = args[++i];
    else if (a == "--real-clock") realClock = true;
    else if (a == "--no-seed") options.seed = false;
    else if (com::IsEmbedding(2, std::vector<const char*>{argv[0], a.c_str()}.data())) options.embedding = true;
    else return Usage();
  }
  if (options.profileName.empty() || options.profileName.find('/') != std::string::npos ||
      options.profileName[0] == '.')
    return Usage();  // a profile is a name in the configuration folder, never a path
  signal(SIGPIPE, SIG_IGN);
  runtime::App::SetCommandLine(argc, argv);
  runtime::App::Configure("outlook-sim", 11, 0, 0);

  bool interactive = !options.embedding && script.empty() && isatty(0);
  auto& lp = loop::Current();
  if (!options.embedding && !interactive && !realClock) lp.UseVirtualClock(lp.WallClock());

  // Started by another program, the host has nobody to show its notes to.
  std::ostream quiet(nullptr);
  outlooksim::OutlookSim sim(options.embedding ? quiet : std::cout, std::cerr);
  if (options.embedding) forms::UseInteractiveResponder();
  else forms::SetResponder(outlooksim::MakeResponder(sim));

  outlooksim::CommandFeed feed(sim, lp, sim.Out(), interactive);
  sim.SetQuitHandler([&lp] { lp.Quit(); });

  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGHUP);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  int sfd = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
  if (sfd >= 0)
    lp.WatchFd(sfd, POLLIN, [&sim, sfd](short) {
      // Read, or the signal stays pending and the loop spins on it.
      signalfd_siginfo info;
      while (read(sfd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      }
      sim.RequestQuit();
    });

  std::string error;
  if (!sim.Start(options, error)) {
    std::cerr << "outlook-sim: " << error << "\n";
    return 1;
  }
  // Other programs' boxes show here too; only once this host is the user's one.
  std::unique_ptr<forms::DesktopServer> desktop;
  if (!options.embedding) {
    try {
      desktop = std::make_unique<forms::DesktopServer>(
          [&sim](const forms::MessageBox& box, forms::DesktopServer::Reply reply) { sim.ShowRemoteBox(box, reply); });
      sim.AttachDesktop(desktop.get());
    } catch (const runtime::Error& e) {
      std::cerr << "outlook-sim: no desktop for other programs' boxes: " << e.Description << "\n";
    }
  }
  if (options.embedding) {
    // Commands come from the creator; nothing is read here.
  } else if (!script.empty()) {
    std::ifstream in(script);
    if (!in) {
      std::cerr << "outlook-sim: cannot read " << script << "\n";
      sim.Exit();
      return 2;
    }
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      feed.Add(line);
    }
    feed.EndOfInput();
  } else {
    if (interactive) {
      std::cout << "outlook-sim: type help for the commands\n";
      feed.Ready();
    }
    feed.Watch(0);
  }

  if (!sim.QuitRequested()) lp.Run();
  sim.Exit();
  if (interactive) std::cout << "\n";
  std::cout << std::flush;
  sim.AttachDesktop(nullptr);
  desktop.reset();
  com::WithdrawAll();
  if (sfd >= 0) close(sfd);
  return sim.Failures() ? 1 : 0;
}
