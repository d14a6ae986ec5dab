#pragma once
// The hidden form whose 3-second timer does the add-in's slow background work in small steps:
// the calendar-driven online status, one friend matched with a contact, one contact's address
// looked up in the directory. Its font also measures the toolbar's texts.
#include <cstdint>
#include <memory>

#include "forms/Controls.h"
#include "forms/Forms.h"

namespace addin {

class frmDummy : public forms::Form {
 public:
  static constexpr long kInterval = 3000;

  frmDummy();

  std::shared_ptr<forms::Timer> timCheckSelected;

  // Per load: a new load walks again from the start.
  bool blnNameMatchDone = false;
  bool blnDirSearchDone = false;
  std::int32_t intNameMatchIndex = 0;
  std::int32_t intDirSearchIndex = 0;

  void timCheckSelected_Timer();
  void subDoNextNameMatch();
  void subSetCurrentOnlineStatus();

 protected:
  void Design() override;
  void Form_Load() override;
  void Form_Unload(int& Cancel) override;
};

// Makes the timer form known by name (the start-up routine loads it so).
void RegisterTimerForm();

}  // namespace addin
