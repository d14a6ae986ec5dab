#pragma once
// The settings window: OK stores every setting in the settings item, Cancel closes. Its six
// pages join with the settings dialog's pages.
#include <memory>

#include "forms/Controls.h"
#include "forms/Forms.h"

namespace addin {

class frmSettings : public forms::Form {
 public:
  frmSettings() : forms::Form("frmSettings") {}

  std::shared_ptr<forms::ButtonPlus> cmdOK;
  std::shared_ptr<forms::ButtonPlus> cmdCancel;

  void subUnload();
  void cmdOK_Click();
  void cmdCancel_Click();

 protected:
  void Design() override;
  void Form_Load() override;

 private:
  void subSetCaptions();
};

// Makes the add-in's forms known by name.
void RegisterSettingsForms();

}  // namespace addin
