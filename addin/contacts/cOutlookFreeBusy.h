#pragma once
// Whether the present minute lies in a busy appointment of today in the default calendar:
// a table of today's minutes, rebuilt on a new day or a while after the calendar changed.
#include <array>
#include <cstdint>
#include <memory>

#include "outlook/Outlook.h"
#include "runtime/Collection.h"
#include "runtime/Object.h"
#include "runtime/Signal.h"
#include "runtime/Variant.h"

namespace addin {

class cOutlookFreeBusy : public runtime::Object {
 public:
  static constexpr int kMinutes = 1441;  // 0 .. 1440, the last one midnight at the day's end

  // Takes the default calendar's Items and listens to their item events.
  cOutlookFreeBusy();
  ~cOutlookFreeBusy() override;
  std::string TypeName() const override { return "cOutlookFreeBusy"; }

  // 2 when the present minute is busy, else 0. Reading the calendar may raise.
  std::int32_t CurrentStatus();
  // The appointments of the folder that touch the days dteStart to dteEnd, keyed by their
  // UniqueKey; Nothing after a reported failure.
  runtime::CollectionPtr fncGetBookingInfo(const outlook::FolderPtr& oufFolder, runtime::Date dteStart,
                                           runtime::Date dteEnd);

  const std::array<std::int16_t, kMinutes>& intMinuteStatus() const { return intMinuteStatus_; }
  runtime::Date dteTableDate() const { return dteTableDate_; }
  bool blnItemsChanged() const { return blnItemsChanged_; }

 private:
  void subRefreshTable();
  static std::int16_t fncMinuteOfDay(runtime::Date dteTime);
  static runtime::Date fncDateOnly(runtime::Date dteDate);
  static std::int64_t fncSecondsSince(runtime::Date dteTime);

  outlook::ItemsPtr objAppointments_;
  std::array<runtime::Connection, 3> events_;
  std::array<std::int16_t, kMinutes> intMinuteStatus_{};
  runtime::Date dteTableDate_;
  runtime::Date dteLastRefresh_;
  bool blnItemsChanged_ = false;
};
using cOutlookFreeBusyPtr = std::shared_ptr<cOutlookFreeBusy>;

}  // namespace addin
