/*
 * Builds the language page, fills its list from kLanguageNames, shows the stored language and
 * writes the chosen one back to the shared settings object. DesignPage has to run before the other
 * steps, since they use the controls it creates.
 */
#include "addin/settings/uscOtherSettings.h"

#include "addin/core/modErroHandling.h"
#include "addin/core/modLangs.h"
#include "runtime/Error.h"

namespace addin {

void uscOtherSettings::DesignPage() {
  lblLanguage = AddHeading("lblLanguage", 120, 120);
  AddIcon("imgLanguage", 240, 615);
  cmbLanguage = Add<forms::ComboBox>("cmbLanguage");
  // This style takes only listed entries, so the page cannot save a language that is missing from
  // kLanguageNames.
  cmbLanguage->Style(forms::vbComboDropdownList);
  cmbLanguage->Sorted(true);
  cmbLanguage->Move(720, 615, 5175, 315);
  for (const char* name : kLanguageNames) cmbLanguage->AddItem(name);
}

void uscOtherSettings::subSetCaptions() {
  modErroHandling::subLog("Setting captions of the language settings page");
  lblLanguage->Caption(modLangs::fncLNGLANGUAGE());
}

void uscOtherSettings::subGetSettings() {
  auto self = Self();
  runtime::Trap("uscOtherSettings.subGetSettings", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Reading the language setting");
    cmbLanguage->Text(Settings()->Language);
  });
}

void uscOtherSettings::subSaveSettings() {
  modErroHandling::subLog("Saving the language setting");
  auto settings = Settings();
  // Nothing chosen keeps the language: an empty one has no phrases.
  if (cmbLanguage->ListIndex() >= 0) settings->Language = cmbLanguage->Text();
}

}  // namespace addin
