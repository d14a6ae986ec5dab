#pragma once
// The calendar page: the calendar toolbar and the status taken during meetings.
#include "addin/settings/uscPage.h"

namespace addin {

class uscCalendaring : public uscPage {
 public:
  uscCalendaring() : uscPage("uscCalendaring") {}
  std::shared_ptr<forms::ButtonPlus> btnCalendarCaption, lblShowCalendarExpl;
  std::shared_ptr<forms::CheckBox> chkShowCalendar, chkChangeStatus, chkSendInvitationAsChat, chkIncludeBody;
  std::shared_ptr<forms::ImageCombo> imgStatuses;
  std::shared_ptr<forms::ImageList> ImageList1;

  void subSetCaptions() override;
  void subGetSettings() override;
  void subSaveSettings() override;

 protected:
  void DesignPage() override;
};

}  // namespace addin
