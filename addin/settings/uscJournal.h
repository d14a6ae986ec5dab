#pragma once
// The journal page: which calls are journalled, and in which folder.
#include "addin/settings/uscPage.h"

namespace addin {

class uscJournal : public uscPage {
 public:
  uscJournal() : uscPage("uscJournal") {}
  std::shared_ptr<forms::ButtonPlus> chkJournalLabel, lblJournalFolder;
  std::shared_ptr<forms::CheckBox> chkLNGLOGTOJOURNAL, chkCreateJournalOnIncomingCalll;
  std::shared_ptr<forms::TextBox> txtJournalFolder;
  std::shared_ptr<forms::CommandButton> cmdPickFolder;

  void subSetCaptions() override;
  void subGetSettings() override;
  void subSaveSettings() override;
  // Lets the user pick the journal folder; it takes effect at once.
  void cmdPickFolder_Click();

 protected:
  void DesignPage() override;
};

}  // namespace addin
