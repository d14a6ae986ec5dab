/*
 * Wraps one timer control in a form: Design creates the control stopped, its ticks go out through
 * the Timer signal, and the four accessors raise 364 unless the control exists and the form is
 * loaded.
 */
#include "backend/frmTimer.h"

#include "runtime/Error.h"

namespace backend {

frmTimer::frmTimer() : forms::Form("frmTimer") {}

void frmTimer::Design() {
  timTimer = Add<forms::Timer>("timTimer");
  timTimer->Interval(0);
  // Stopped at first, so listeners of Timer hear nothing until the owner enables it.
  timTimer->Enabled(false);
  On(timTimer->Tick, [this] { Timer(); });
}

bool frmTimer::TimerEnabled() const {
  if (!timTimer || !Loaded()) runtime::Raise(364);
  return timTimer->Enabled();
}

void frmTimer::TimerEnabled(bool value) {
  if (!timTimer || !Loaded()) runtime::Raise(364);
  timTimer->Enabled(value);
}

std::int32_t frmTimer::TimerInterval() const {
  if (!timTimer || !Loaded()) runtime::Raise(364);
  return static_cast<std::int32_t>(timTimer->Interval());
}

void frmTimer::TimerInterval(std::int32_t value) {
  if (!timTimer || !Loaded()) runtime::Raise(364);
  timTimer->Interval(value);
}

}  // namespace backend
