#pragma once
// The call-me signature of new mails: a "Callto://" line in plain and rich text, a linked
// button picture in HTML, and the same in mail edited with Word.
#include <string>

#include "outlook/Outlook.h"
#include "runtime/Object.h"

namespace addin::modRedemption {

inline constexpr const char* kSafeInspector = "SafeZindoO.SSafeInspector";
inline constexpr const char* kSafeMailItem = "SafeZindoO.SSafeMailItem";
inline constexpr long kErrWordBadFileName = 5152;

// Signs the inspector's new mail when the settings ask for it; a failure only costs the
// signature and is shown as an information message.
void subAddSignature(const outlook::InspectorPtr& ouiInspector);
// True for an unsaved mail that the settings sign (new mails and replies apart).
bool fncToSign(const outlook::InspectorPtr& ouiInspector);
// The linked button picture in the mail's HTML body. The wrapper steps raise to the caller.
void subAddHtmlSignature(const outlook::ItemPtr& ouiMail);
// The signature in the Word document that edits the mail.
void subFixWordSignature(const outlook::ItemPtr& ouiMail, const runtime::ObjectPtr& objDocument);
// The address of the signature's button picture.
std::string fncGetSignatureImageUrl();

// The picture host (scheme and host name) of this build.
std::string fncSignatureHost();

}  // namespace addin::modRedemption
