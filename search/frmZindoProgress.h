#pragma once
// The search window: lists the people to look up, asks the back-end for one address at a time
// through the message file, shows each answer and writes the results at the end.
#include <cstdint>
#include <memory>
#include <string>

#include "common/cEmailsToSearch.h"
#include "common/cSearchResults.h"
#include "common/cSearchingMessage.h"
#include "common/cUser.h"
#include "forms/Controls.h"

namespace searching {

class frmZindoProgress : public forms::Form {
 public:
  frmZindoProgress();

  // The design controls (present while the window is loaded).
  std::shared_ptr<forms::ListView> lstContacts;
  std::shared_ptr<forms::Label> lblSearchingFor;
  std::shared_ptr<forms::ProgressBar> uscProgress;
  std::shared_ptr<forms::CommandButton> cmdCancel;
  std::shared_ptr<forms::Timer> timProgress;
  std::shared_ptr<forms::ImageList> ImageList1;

  common::cUserPtr objCurrUser;
  forms::ListItemPtr objListItem;
  common::cSearchResultsPtr colSMTP;
  common::cEmailsToSearchPtr colEmails;
  std::int16_t intSearchCount = 0;
  std::shared_ptr<common::cSearchingMessage> objMessage;
  bool blnStartNext = false;
  // Progress value and poll counter of the timer, 0 to 110 in steps of 10.
  std::int16_t intProgress = 0;
  // When the current request was written (the loop's clock); a request the back-end leaves
  // unanswered for kAnswerWait counts as not found, so the search always comes to an end.
  std::int64_t lngRequestedAt = 0;
  static constexpr std::int64_t kAnswerWait = 30000;

  void subLoadItems();
  void subStartSearch();
  void objZindoBE_ZindoFoundUser(const std::string& strFoundHandle);
  // Saves the results, writes the finished message, unloads the window and ends the program.
  void subFinishSearch();
  void subSetCaptions();
  // Shows the text in a critical box, then finishes.
  void subShowCritical(const std::string& strText);

  void cmdCancel_Click();
  void timProgress_Timer();

 protected:
  void Design() override;
  void Form_Load() override;
  void Form_Unload(int& Cancel) override;

 private:
  std::shared_ptr<frmZindoProgress> Self();
  // The 1-based position that follows the current one.
  long NextPosition() const { return static_cast<long>(intSearchCount) + 2; }
  void StepForward();
};

}  // namespace searching
