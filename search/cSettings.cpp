/*
 * Loads the settings by handing the phrase reading to modLangs.
 */
#include "search/cSettings.h"

#include "search/modLangs.h"

namespace searching {

void cSettings::GetSettings() { modLangs::subReadPhrases(); }

}  // namespace searching
