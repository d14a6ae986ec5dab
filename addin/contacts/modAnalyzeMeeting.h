#pragma once
// Rows for the attendees of the toolbar's current appointment or meeting, with the number of
// those online in the dropdown's caption and on the default-action button.
#include <cstdint>

#include "runtime/Object.h"

namespace addin::modAnalyzeMeeting {

inline constexpr const char* kSafeAppointmentItem = "SafeZindoO.SSafeAppointmentItem";
inline constexpr std::int32_t kTrackDeclined = 4;

// The attendees that received a submenu in the current meeting.
extern std::int16_t gintAttendeeCount;

void subAnalyzeMeeting();
void subAddAttendees(const runtime::ObjectPtr& objRecipients, const runtime::ObjectPtr& objSafeAppointment);
void subSetMeetingStatus();
// True when the entry is the meeting's organizer or the user.
bool fncIsOrganizer(const runtime::ObjectPtr& objSafeAppointment, const runtime::ObjectPtr& objEntry);

}  // namespace addin::modAnalyzeMeeting
