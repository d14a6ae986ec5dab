#pragma once
// The back-end's hidden timer window: loaded, never shown, one per ZindoComm.
#include <cstdint>
#include <memory>

#include "forms/Controls.h"
#include "forms/Forms.h"
#include "runtime/Signal.h"

namespace backend {

class frmTimer : public forms::Form {
 public:
  frmTimer();

  bool TimerEnabled() const;
  void TimerEnabled(bool value);
  std::int32_t TimerInterval() const;
  void TimerInterval(std::int32_t value);

  // Raised by every tick of timTimer.
  runtime::Signal<> Timer;

 protected:
  void Design() override;

 private:
  std::shared_ptr<forms::Timer> timTimer;
};
using frmTimerPtr = std::shared_ptr<frmTimer>;

}  // namespace backend
