#pragma once
// Adds a person's e-mail address to one of the Outlook contacts, the contact whose name fits
// best preselected.
#include <cstdint>
#include <memory>
#include <string>

#include "forms/Controls.h"
#include "forms/Forms.h"
#include "runtime/Collection.h"

namespace addin {

class frmNewZindoContact : public forms::Form {
 public:
  frmNewZindoContact();

  // Set by the dispatcher before the dialog is shown.
  std::string strHandle;
  std::string strFullName;     // the address to add
  std::string strExplanation;  // shown at the top

  std::shared_ptr<forms::ButtonPlus> lblZindoUserAdded;
  std::shared_ptr<forms::ImageCombo> cmbOutlookContacts;
  std::shared_ptr<forms::CommandButton> cmdOK;
  std::shared_ptr<forms::CommandButton> cmdCancel;
  std::shared_ptr<forms::ImageList> imgContact;

  // The candidate contacts (contact index entries), from loading to OK.
  runtime::CollectionPtr colContacts;

  void subSetCaptions();
  void subFillCombo();
  std::int16_t fncFindBestMatch();

  void cmdOK_Click();
  void cmdCancel_Click();

 protected:
  void Design() override;
  void Form_Load() override;
};

}  // namespace addin
