#pragma once
// The security wrapper: "SafeZindoO." objects that read what the mail object model guards
// (addresses, bodies, recipients, MAPI tables) as views of the same store.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outlook/Outlook.h"
#include "runtime/Object.h"

namespace redemption {

// MAPI property tags (type 0x001E text, 0x0102 binary, 0x0003 32-bit integer).
inline constexpr std::uint32_t PR_DISPLAY_NAME = 0x3001001E;
inline constexpr std::uint32_t PR_ENTRYID = 0x0FFF0102;
inline constexpr std::uint32_t PR_RADIO_TELEPHONE_NUMBER = 0x3A1D001E;
inline constexpr std::uint32_t PR_PRIMARY_TELEPHONE_NUMBER = 0x3A1A001E;
inline constexpr std::uint32_t PR_TTYTDD_PHONE_NUMBER = 0x3A4B001E;
inline constexpr std::uint32_t PR_TELEX_NUMBER = 0x3A2C001E;
inline constexpr std::uint32_t PR_PAGER_TELEPHONE_NUMBER = 0x3A21001E;
inline constexpr std::uint32_t PR_OTHER_TELEPHONE_NUMBER = 0x3A1F001E;
inline constexpr std::uint32_t PR_BUSINESS_TELEPHONE_NUMBER = 0x3A08001E;
inline constexpr std::uint32_t PR_ISDN_NUMBER = 0x3A2D001E;
inline constexpr std::uint32_t PR_HOME_TELEPHONE_NUMBER = 0x3A09001E;
inline constexpr std::uint32_t PR_HOME2_TELEPHONE_NUMBER = 0x3A2F001E;
inline constexpr std::uint32_t PR_COMPANY_MAIN_PHONE_NUMBER = 0x3A57001E;
inline constexpr std::uint32_t PR_MOBILE_TELEPHONE_NUMBER = 0x3A1C001E;
inline constexpr std::uint32_t PR_CAR_TELEPHONE_NUMBER = 0x3A1E001E;
inline constexpr std::uint32_t PR_CALLBACK_TELEPHONE_NUMBER = 0x3A02001E;
inline constexpr std::uint32_t PR_BUSINESS2_TELEPHONE_NUMBER = 0x3A1B001E;
inline constexpr std::uint32_t PR_ASSISTANT_TELEPHONE_NUMBER = 0x3A2E001E;
inline constexpr std::uint32_t PR_RECIPIENT_TRACKSTATUS = 0x5FFF0003;
inline constexpr std::uint32_t PR_RECEIVED_BY_NAME = 0x0040001E;
inline constexpr std::uint32_t PR_RECEIVED_BY_EMAIL_ADDRESS = 0x0076001E;
// The property set of the contact e-mail named properties.
inline constexpr const char* PSETID_Address = "{00062004-0000-0000-C000-000000000046}";
inline constexpr int kEmail1Address = 0x8083, kEmail2Address = 0x8093, kEmail3Address = 0x80A3;
inline constexpr int kEmail1AddressType = 0x8082, kEmail2AddressType = 0x8092, kEmail3AddressType = 0x80A2;

// Registers the "SafeZindoO." classes for the profile the host opened (Register), or makes the
// library absent, so that creating any of them raises 429 (SetAbsent(true)).
void Register(const outlook::ContextPtr& profile);
void SetAbsent(bool absent);
bool Present();
const std::vector<std::string>& ProgIds();

// What tests make fail on purpose.
struct Faults {
  long tableError = 0;        // GetRow raises this number when not 0
  bool htmlBodyFails = false; // SSafeMailItem.HTMLBody raises
};
Faults& Fault();

// The value of a MAPI property of an item, or nothing when the item lacks it.
std::optional<runtime::Variant> ItemProperty(const outlook::OutlookItem& item, std::uint32_t tag);

}  // namespace redemption
