/*
 * Starts the back-end process in one of two roles. Both first install the logger, the error
 * reporter and the activator; without the embedding switch it then writes the registration and
 * ends, and with it it serves the two classes from the loop. The exit code is 1 when registering
 * or listening raises a runtime error.
 */
#include "backend/Program.h"

#include "backend/ZindoComm.h"
#include "backend/cZindoFriends.h"
#include "backend/modErroHandling.h"
#include "com/Com.h"
#include "common/Hooks.h"
#include "forms/MsgBox.h"
#include "loop/Loop.h"
#include "runtime/App.h"
#include "runtime/Error.h"
#include "win32/Folders.h"
#include "win32/Registry.h"

namespace backend {

void ConfigureProgram() {
  runtime::App::Configure("ZindoOBE", 0, 9, 18);
  common::SetLogger(modErroHandling::subLog);
  runtime::SetReporter(modErroHandling::subErrorHandler);
  forms::SetDefaultTitle(modErroHandling::kTitle);
}

void RegisterServer(const std::string& exePath) {
  com::RegisterLocalServer(kProgId, exePath);
  com::RegisterLocalServer(kFriendsProgId, exePath);
  std::string typeLib = std::string("Software\\Classes\\") + kProgId + "\\TypeLib";
  win32::reg::WriteString(win32::HKEY_CURRENT_USER, typeLib, "", "ZindoOBE");
  win32::reg::WriteString(win32::HKEY_CURRENT_USER, typeLib, "Version", "3.2");
  win32::reg::WriteString(win32::HKEY_CURRENT_USER, typeLib, "HelpString", modErroHandling::kTitle);
}

int RunProgram(int argc, const char* const* argv) {
  ConfigureProgram();
  runtime::App::SetCommandLine(argc, argv);
  forms::UseInteractiveResponder();
  // A failed claim does not stop the start; the pending error is cleared so that later checks do
  // not see it.
  runtime::Ignore([] { runtime::App::ClaimInstance(win32::RuntimeFolder() + "ZindoOBE.lock"); });
  runtime::Err().Clear();
  com::InstallActivator();

  if (!com::IsEmbedding(argc, argv)) {
    try {
      RegisterServer(runtime::App::Path() + "/ZindoOBE");
    } catch (const runtime::Error&) {
      return 1;
    }
    return 0;
  }

  com::Node& node = com::Node::Current();
  // Both factories are in place before Listen, so the first request that arrives finds its class.
  node.ServeClass(kProgId, [] { return runtime::ObjectPtr(ZindoComm::Create()); });
  node.ServeClass(kFriendsProgId, [] { return runtime::ObjectPtr(std::make_shared<cZindoFriends>()); });
  // A host that goes away without releasing its objects ends the back-end too.
  node.SetEndHook([] { ZindoComm::subEndProcess(); });
  try {
    node.Listen(true);
  } catch (const runtime::Error&) {
    return 1;
  }
  loop::Current().Run();
  return 0;
}

}  // namespace backend
