#pragma once
// Rows for the people of the toolbar's current mail: the sender, each To and Cc recipient,
// what the body offers, a group chat with the Zindo users found and a conference call. The
// address-entry rows and the find and invite rows serve the meeting analysis and the toolbar
// too; gcolFoundUsers keeps the Zindo users found in the current item for the group chat.
#include <string>

#include "runtime/Object.h"

namespace addin::modAnalyzeCommon {

inline constexpr const char* kSafeMailItem = "SafeZindoO.SSafeMailItem";

// Analyses the toolbar's current item, a mail.
void subAnalyzeEmail();
// Rows for one address entry of the wrapper (sender, recipient's entry, attendee).
void subAddRecipientInfo(const runtime::ObjectPtr& objEntry, bool blnShowName, bool blnShowStatus);
// Find and invite rows of a person without a known Zindo name; strAddresses is TAB-joined.
void subAddFindInvite(const std::string& strName, const std::string& strAddresses);
void subAddFoundZindoUser(const std::string& strName);
std::string fncJoinFoundUsers();
// The display name without "(" address ")" and without apostrophes, trimmed.
std::string fncCleanName(const std::string& strName, const std::string& strAddress);
// True when the entry is the user who received the mail.
bool fncIsToMe(const runtime::ObjectPtr& objSafeMail, const runtime::ObjectPtr& objEntry);
// The part of an HTML text after its body tag.
std::string fncGetHTMLBody(const std::string& strHTML);


}  // namespace addin::modAnalyzeCommon
