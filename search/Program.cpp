#include "search/Program.h"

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

  auto form = forms::Default<frmZindoProgress>();
  form->Load();
  if (form->Loaded()) form->Show();
  // The program ends through End, from the window's finish or the error report.
  loop::Current().Run();
  return 0;
}

}  // namespace searching
