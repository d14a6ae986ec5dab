#pragma once
// The commands behind the toolbar's rows and the conference dialog's Call button: the row's
// action text (a phrase of the loaded language) picks the command. Also the preparation of
// phone numbers, the back-end connection check with its reconnect question, and small
// command routines other parts use.
#include <cstdint>
#include <string>

namespace addin::modZindoCommands {

// Reports its failures and so shuts the add-in down; a call or chat is never placed while the
// back-end is disconnected.
void subDoZindoCommand(std::string strAction, std::string strValue, const std::string& strIcon,
                       const std::string& strExtraData);

// Separators removed, the country prefix and the removal of the national trunk zero applied as
// the settings say. A number in international form ("+", "00") gets no prefix and keeps every
// digit but a bracketed "(0)" after its country code.
std::string fncPreparePhoneNumber(const std::string& strNumber);

// True when the back-end is connected. Otherwise, when blnPrompt is set, asks whether to
// reconnect; Yes replaces the back-end with a new one and connects it. The answer is False
// then as well: the caller's command waits for the next click.
bool fncVerifyConnection(bool blnPrompt);

// Displays the contact of an address of the e-mail index; an address no longer indexed, or a
// contact gone from the store, is logged and nothing opens.
void subOpenContact(const std::string& strEmail);
// strText: e-mail address, "|" and full name (raises without "|"). The new contact is shown
// unsaved.
void subCreateContact(const std::string& strText, const std::string& strZindoName);
// Writes the search request for one person and starts the directory search. strEmail becomes
// every address the e-mail index holds for that person's full name.
void subFindUserByEmail(std::string& strEmail, const std::string& strFullName);

std::string fncStatusBitmap(std::int32_t intStatus);
// The client program's path without ".exe", or "" when it is not recorded.
std::string fncGetZindoPath();


}  // namespace addin::modZindoCommands
