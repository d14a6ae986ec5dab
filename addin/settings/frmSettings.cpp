#include "addin/settings/frmSettings.h"

#include "addin/core/GlobalVariables.h"
#include "addin/core/cSettings.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modGenericLanguages.h"
#include "addin/core/modLangs.h"
#include "runtime/Error.h"

namespace addin {

void frmSettings::Design() {
  BorderStyle(forms::vbFixedDialog);
  MinButton(false);
  MaxButton(false);
  StartUpPosition(forms::vbStartUpOwner);
  ClientSize(8115, 6105);
  cmdOK = Add<forms::ButtonPlus>("cmdOK");
  cmdOK->Move(5040, 5505, 1455, 495);
  cmdOK->Caption("LNGSAVE");
  cmdCancel = Add<forms::ButtonPlus>("cmdCancel");
  cmdCancel->Move(6600, 5505, 1455, 495);
  cmdCancel->Caption("LNGCANCEL");
  std::weak_ptr<frmSettings> weak = std::static_pointer_cast<frmSettings>(shared_from_this());
  auto click = [weak](void (frmSettings::*handler)()) {
    return [weak, handler](int event, std::vector<runtime::Variant>&) {
      if (event != forms::ButtonPlus::kClickEvent) return;
      if (auto self = weak.lock()) ((*self).*handler)();
    };
  };
  On(cmdOK->Event, click(&frmSettings::cmdOK_Click));
  On(cmdCancel->Event, click(&frmSettings::cmdCancel_Click));
}

void frmSettings::Form_Load() { subSetCaptions(); }

void frmSettings::subSetCaptions() {
  modGenericLanguages::subSetFormCharSet(*this);
  runtime::Ignore([this] {
    cmdOK->Caption(modLangs::fncLNGSAVE());
    cmdCancel->Caption(modLangs::fncLNGCANCEL());
    Caption(std::string("Zindo for Outlook ") + modLangs::fncLNGSETTINGS());
  });
  runtime::Err().Clear();
}

void frmSettings::subUnload() { Unload(); }

void frmSettings::cmdOK_Click() {
  auto self = std::static_pointer_cast<frmSettings>(shared_from_this());
  runtime::Trap("frmSettings.cmdOK_Click", [&](runtime::Steps& Step) {
    Step(1);
    forms::Screen().MousePointer = forms::vbHourglass;
    Step(3);
    modErroHandling::subLog("Saving common settings");
    std::shared_ptr<cSettings> settings = gcSettings;
    if (!settings) runtime::Raise(91);
    settings->SaveSettings();
    if (gcSettings != settings) return;
    Step(4);
    modGenericLanguages::subReadPhrases();
    Step(5);
    gblnRebuildToolbar = true;
    Step(6);
    forms::Screen().MousePointer = forms::vbDefault;
    Unload();
  });
  forms::Screen().MousePointer = forms::vbDefault;
}

void frmSettings::cmdCancel_Click() { Unload(); }

void RegisterSettingsForms() { forms::RegisterFormClass<frmSettings>("frmSettings"); }

}  // namespace addin
