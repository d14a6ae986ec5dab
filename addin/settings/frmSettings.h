#pragma once
// The settings window: a column of page buttons on the left, the chosen page on the right. A
// page is created by class name when its button is clicked and saves into the settings object
// when it is left; only OK stores the settings object in the settings item.
#include <array>
#include <memory>
#include <string>

#include "forms/Controls.h"
#include "forms/Forms.h"

namespace addin {

class frmSettings : public forms::Form {
 public:
  frmSettings() : forms::Form("frmSettings") {}

  std::shared_ptr<forms::ButtonPlus> btnCalling, btnEmail, btnCalendar, btnContacts, btnJournal, btnOther;
  std::shared_ptr<forms::Shape> shpTabs;
  std::shared_ptr<forms::ButtonPlus> cmdOK;
  std::shared_ptr<forms::ButtonPlus> cmdCancel;
  std::shared_ptr<forms::Timer> timDisplayFirstPage;

  // The hosted page ("CurrTab"), or none.
  forms::ControlPtr objPrevControl;

  // Closes the window without storing anything.
  void subUnload();
  void subSetButtonSelected(const std::shared_ptr<forms::ButtonPlus>& objButton, bool blnSelected);
  void subSetCurrentControlTab(const std::string& strControlName);
  bool fncControlExists();

  void btnCalling_Click();
  void btnEmail_Click();
  void btnCalendar_Click();
  void btnContacts_Click();
  void btnJournal_Click();
  void btnOther_Click();
  void cmdOK_Click();
  void cmdCancel_Click();
  void timDisplayFirstPage_Timer();

 protected:
  void Design() override;
  void Form_Load() override;
  void Form_Unload(int& Cancel) override;

 private:
  void subSetCaptions();
  void PageButtonClick(const std::shared_ptr<forms::ButtonPlus>& objButton, const std::string& strPage);
  std::array<std::shared_ptr<forms::ButtonPlus>, 6> PageButtons() const {
    return {btnCalling, btnEmail, btnCalendar, btnContacts, btnJournal, btnOther};
  }
};

// Makes the settings window and its pages known by name.
void RegisterSettingsForms();

}  // namespace addin
