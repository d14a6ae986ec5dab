#include "search/modMain.h"

#include "forms/Forms.h"
#include "runtime/App.h"
#include "runtime/Error.h"
#include "search/frmZindoProgress.h"

namespace searching {

cSettingsPtr& gcSettings() {
  static cSettingsPtr settings;
  return settings;
}

namespace modMain {

void subCleanUp() {
  gcSettings().reset();
  // Only an existing window: asking for it must not create one.
  if (auto form = forms::DefaultSlot<frmZindoProgress>()) {
    if (form->Loaded()) form->Unload();
  }
}

void subEndProgram() {
  subCleanUp();
  runtime::End();
}

}  // namespace modMain
}  // namespace searching
