#pragma once
// The invitation e-mail: an HTML mail, made from the add-in's template, that invites a person
// to the Zindo client on the user's behalf. It is displayed for the user to edit and send.
#include <cstdint>
#include <string>

namespace addin::modSendInvitation {

// The template resource: type "CUSTOM", number 102, 8-bit text in the ANSI code page.
inline constexpr std::int32_t kInvitationResource = 102;
inline constexpr const char* kInvitationResourceType = "CUSTOM";

// The template as text, its placeholders filled: the user's name and own Zindo name.
std::string fncInvitationBody(const std::string& strUserName, const std::string& strZindoName);

// strAddresses: the person's address text; strName: the person's name.
void subSendInvitation(const std::string& strAddresses, const std::string& strName);

}  // namespace addin::modSendInvitation
