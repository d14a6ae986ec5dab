#pragma once
// The contacts page: the folders the contact indexes watch, and how Zindo names reach contacts.
#include "addin/settings/uscPage.h"

namespace addin {

class uscContacts : public uscPage {
 public:
  uscContacts() : uscPage("uscContacts") {}
  std::shared_ptr<forms::ButtonPlus> lblContactsFolders, lblContactsFoldersExpl, lblAutoAddZindoNames,
      lblSearchZindoDirExpl, lblAddNewcontactsExpl;
  std::shared_ptr<forms::ListBox> lstContactFolders;
  std::shared_ptr<forms::CheckBox> chkAutoAddZindoNames, chkLNGSEARCHZINDODIR, chkAddNewContactsForZindoUser;

  // Its design captions are phrase keys: translated instead.
  void subSetCaptions() override;
  void subGetSettings() override;
  void subSaveSettings() override;

 protected:
  void DesignPage() override;
};

}  // namespace addin
