#pragma once
// Prepares one conference call with the people of the current mail or meeting: a row per
// person (tick, number or Zindo name, status), and one call to every ticked number on OK.
#include <cstdint>
#include <memory>
#include <string>

#include "forms/Controls.h"
#include "forms/Forms.h"
#include "runtime/Collection.h"

namespace addin {

class frmConference : public forms::Form {
 public:
  frmConference();

  // Set by the dispatcher before the dialog is shown; released once the rows are built.
  runtime::CollectionPtr objRecips;
  std::int16_t intLastRow = -1;

  std::shared_ptr<forms::Image> Image1;
  std::shared_ptr<forms::ButtonPlus> lblConferenceExpl;
  std::shared_ptr<forms::PictureBox> picExternal;
  std::shared_ptr<forms::PictureBox> picInternal;
  std::shared_ptr<forms::VScrollBar> VScroll1;
  std::shared_ptr<forms::CommandButton> cmdOK;
  std::shared_ptr<forms::CommandButton> cmdCancel;
  std::shared_ptr<forms::ImageList> ImageList1;
  forms::ControlArray<forms::CheckBox> chkAttendeeName{this, "chkAttendeeName"};
  forms::ControlArray<forms::ImageCombo> imgPhoneNumber{this, "imgPhoneNumber"};
  forms::ControlArray<forms::ButtonPlus> imgOnlineStatus{this, "imgOnlineStatus"};
  forms::ControlArray<forms::Line> linPhoneDivider{this, "linPhoneDivider"};

  void subAddRecips();
  void subAddRow();
  void subAddRecipientInfo(const runtime::ObjectPtr& objEntry);
  void subAddNumber(const std::string& strLabel, const std::string& strNumber, bool blnPhone);
  void subRemoveRow();

  void VScroll1_Change();
  void cmdOK_Click();
  void cmdCancel_Click();

 protected:
  void Design() override;
  void Form_Load() override;
};

}  // namespace addin
