#pragma once
// An incoming Zindo call: the caller is found among the Outlook contacts (or, as the settings
// say, a contact is made for an unknown caller), then opened and journaled as the settings say.
#include <string>

namespace addin::modHandleIncoming {

inline constexpr const char* kUnknownCaller = "Unknown caller";

// strCaller: a phone number beginning with "+" or a Zindo name, as the back-end reports it.
// Failures go to the error reporter; the call itself goes on in the client.
void subHandleIncoming(const std::string& strCaller);

}  // namespace addin::modHandleIncoming
