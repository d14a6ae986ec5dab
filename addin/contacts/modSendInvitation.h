#pragma once
// The invitation e-mail: an HTML mail, made from the add-in's template, that invites a person
// to the Zindo client on the user's behalf. It is displayed for the user to edit and send.
#include <cstdint>
#include <string>

namespace addin::modSendInvitation {

// The template resource: type "CUSTOM", number 102, 8-bit text in the ANSI code page. The
// filled body is UTF-8 text, which the template declares.
inline constexpr std::int32_t kInvitationResource = 102;
inline constexpr const char* kInvitationResourceType = "CUSTOM";

// The template as text, its placeholders filled: the user's name and own Zindo name.
std::string fncInvitationBody(const std::string& strUserName, const std::string& strZindoName);

// The To line: one recipient "name <address>" per address of the TAB-joined strAddresses,
// separated by "; ", the name quoted where it holds separators.
std::string fncInvitationTo(const std::string& strAddresses, const std::string& strName);

// strAddresses: the person's address text; strName: the person's name.
void subSendInvitation(const std::string& strAddresses, const std::string& strName);

}  // namespace addin::modSendInvitation
