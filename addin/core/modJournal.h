#pragma once
// The journal entry of a call: linked to the contacts of the people called, its timer running,
// shown for the user to finish and save.
#include <string>

#include "outlook/Outlook.h"

namespace addin::modJournal {

inline constexpr const char* kJournalType = "Zindo Phone Call";

// With a contact, the entry links it; without one, the addresses (one, or several joined by
// ", ") are looked up in the e-mail index. Nothing found: no entry.
void subLogCall(const outlook::ItemPtr& ouiContact, const std::string& strPhone, const std::string& strAddresses);

}  // namespace addin::modJournal
