#pragma once
// One calendar appointment as read from the mail program, and the key that tells two readings
// of the same appointment apart from two different appointments.
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/Object.h"
#include "runtime/Variant.h"

namespace addin {

class OutlookBooking : public runtime::Object {
 public:
  std::string TypeName() const override { return "OutlookBooking"; }

  runtime::Date StartDate;
  runtime::Date EndDate;
  std::string Subject;
  runtime::Variant Categories;
  std::string Location;
  bool AllDay = false;
  std::int32_t FreeBusyStatus = 0;
  std::string EntryID;
  std::string StoreID;
  runtime::Variant Duration;  // hours, with fraction
  bool IsReccurring = false;
  bool IsMultiDay = false;
  runtime::Date RecurrenceStart;
  runtime::Date RecurrenceEnd;
  std::string Description;
  runtime::Date CreationDate;

  // Fills the fields from an appointment, read by member name; a field that cannot be read
  // keeps its value.
  void subGetAppData(const runtime::ObjectPtr& ouiCurrItem);
  std::string UniqueKey() const;
};
using OutlookBookingPtr = std::shared_ptr<OutlookBooking>;

}  // namespace addin
