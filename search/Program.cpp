#include "search/Program.h"

#include <cstdint>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "com/Com.h"
#include "common/Hooks.h"
#include "forms/Desktop.h"
#include "forms/Forms.h"
#include "forms/MsgBox.h"
#include "loop/Loop.h"
#include "runtime/App.h"
#include "runtime/Error.h"
#include "search/frmZindoProgress.h"
#include "search/modErroHandling.h"

namespace searching {

void ConfigureProgram() {
  runtime::App::Configure("ZindoSearching", 1, 0, 0);
  common::SetLogger(modErroHandling::subLog);
  runtime::SetReporter(modErroHandling::subErrorHandler);
  forms::SetDefaultTitle(modErroHandling::kTitle);
  forms::RegisterFormClass<frmZindoProgress>("frmZindoProgress");
}

int RunProgram(int argc, const char* const* argv) {
  ConfigureProgram();
  runtime::App::SetCommandLine(argc, argv);
  forms::UseInteractiveResponder();
  com::InstallActivator();
  // The window and its boxes appear on the desktop when one runs.
  forms::DesktopWindows windows(modErroHandling::kTitle);

  // A termination or a closed session ends the search as the close box does: the back-end
  // still gets the result file and the finished message, instead of polling for ever.
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGTERM);
  sigaddset(&mask, SIGHUP);
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  int sfd = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
  if (sfd >= 0)
    loop::Current().WatchFd(sfd, POLLIN, [sfd](short) {
      signalfd_siginfo info;
      std::uint32_t signo = 0;
      while (read(sfd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) signo = info.ssi_signo;
      modErroHandling::subLog("Ending on signal " + std::to_string(signo));
      auto shown = forms::DefaultSlot<frmZindoProgress>();
      if (shown && shown->Loaded()) shown->CloseBox();
      else runtime::End();
    });

  auto form = forms::Default<frmZindoProgress>();
  form->Load();
  if (form->Loaded()) form->Show();
  // The program ends through End, from the window's finish or the error report.
  loop::Current().Run();
  return 0;
}

}  // namespace searching
