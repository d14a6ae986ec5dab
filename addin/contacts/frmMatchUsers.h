#pragma once
// Gives an Outlook contact its Zindo name: lists the user's Zindo friends with the one that
// fits the person best preselected, and writes the chosen name into the contact.
#include <cstdint>
#include <memory>
#include <string>

#include "forms/Controls.h"
#include "forms/Forms.h"

namespace addin {

class frmMatchUsers : public forms::Form {
 public:
  frmMatchUsers();

  // Set by the dispatcher before the dialog is shown.
  std::string strEmail;
  std::string strName;
  std::string strHandle;

  std::shared_ptr<forms::Label> lblFindExpl;
  std::shared_ptr<forms::PictureBox> Picture1;
  std::shared_ptr<forms::ImageCombo> cmbZindoFriends;
  std::shared_ptr<forms::Label> lblFindExpl2;
  std::shared_ptr<forms::TextBox> txtUserName;
  std::shared_ptr<forms::Label> lblFindZindoExpl3;
  std::shared_ptr<forms::CommandButton> cmdFind;
  std::shared_ptr<forms::CommandButton> cmdOK;
  std::shared_ptr<forms::CommandButton> cmdCancel;
  std::shared_ptr<forms::ImageList> ImageList1;

  void subLoadResults();
  std::int16_t fncFindBestMatch(const std::string& strToMatch);
  static std::int16_t fncGetIcon(std::int32_t intOnlineCode);

  void cmbZindoFriends_Click();
  void cmdOK_Click();
  void cmdCancel_Click();
  void cmdFind_Click();

 protected:
  void Design() override;
  void Form_Load() override;
};

// Makes the contact dialogs known by class name, for loading by name.
void RegisterContactsForms();

}  // namespace addin
