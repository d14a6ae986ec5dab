#pragma once
// The calling page: the country whose prefix goes before numbers without one, the city-code
// zero, and what happens on an incoming call.
#include "addin/settings/uscPage.h"

namespace addin {

class uscCalling : public uscPage {
 public:
  uscCalling() : uscPage("uscCalling") {}
  std::shared_ptr<forms::ButtonPlus> lblOutgoingCalls, lblAssumeCountryExpl, lblClearCityCodeZeroExpl,
      lblIncomingCalls;
  std::shared_ptr<forms::CheckBox> chkAssumeCountry, chkClearCityCodeZero, chkOpenContactOnIncomingCall,
      chkCreateContactForUnkownCaller;
  std::shared_ptr<forms::ComboBox> cmbCountry;

  void subSetCaptions() override;
  void subGetSettings() override;
  void subSaveSettings() override;

 protected:
  void DesignPage() override;
};

}  // namespace addin
