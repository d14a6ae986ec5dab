#pragma once
// The sample profile a new user starts with: a mailbox and a personal store with contacts
// (phone numbers, Zindo names), mails with numbers and call links, meetings with attendees,
// busy appointments today, a journal entry.
#include "outlook/Outlook.h"

namespace outlooksim {

// The owner of the sample mailbox; the same person as the client stand-in's sample user.
inline constexpr const char* kSampleOwner = "Anna Berg";
inline constexpr const char* kSampleAddress = "anna.berg@example.com";

// True when the profile holds no store yet.
bool ProfileIsEmpty(outlook::Profile& profile);
// Fills an empty profile; "today" is the day of the loop's clock.
void SeedSampleProfile(outlook::Profile& profile);

}  // namespace outlooksim
