#pragma once
// The search program's globals and its end.
#include "search/cSettings.h"

namespace searching::modMain {

// Releases the settings and unloads the search window (whose unload finishes the search and
// ends the program), then ends the program.
[[noreturn]] void subEndProgram();
void subCleanUp();

}  // namespace searching::modMain

namespace searching {
// The program's one settings object, created by the search window's load.
cSettingsPtr& gcSettings();
}  // namespace searching
