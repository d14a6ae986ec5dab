#pragma once
// The add-in's use of the security wrapper: the contact indexes by e-mail address, phone
// number, Zindo name and full name (kept current by the folder monitors of
// cContacsToMonitor.h), and the small services that read recipients and addresses through the wrapper.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "addin/contacts/cContacsToMonitor.h"
#include "addin/core/cOutlookFolder.h"
#include "outlook/Outlook.h"
#include "runtime/Collection.h"
#include "runtime/Object.h"

namespace addin::modRedemption {

inline constexpr const char* kSMAPIUtils = "SafeZindoO.SMAPIUtils";
inline constexpr const char* kSMAPITable = "SafeZindoO.SMAPITable";
inline constexpr const char* kSAddressLists = "SafeZindoO.SAddressLists";
inline constexpr const char* kSafeContactItem = "SafeZindoO.SSafeContactItem";
inline constexpr const char* kSafeCurrentUser = "SafeZindoO.SSafeCurrentUser";
inline constexpr const char* kSafeAppointment = "SafeZindoO.SSafeAppointment";
inline constexpr const char* kRedemptionMissing = "Redemption missing!!";
// The wrapper's "unexpected" from its table: the end of a build, not a fault.
inline constexpr long kErrUnexpected = -2147418113;

// The phone types of the phone index.
inline constexpr std::int16_t kPhoneOther = 0, kPhoneOffice = 1, kPhoneHome = 2;

// Module state.
extern bool gblnReadPhoneNumbers;
extern std::vector<std::uint32_t> garrContactColumns;
extern runtime::ObjectPtr gobjMAPIUtils;
extern bool gblnRedemptionMissing;
extern std::string gstrCurrentUserEmail;
extern runtime::CollectionPtr gcolUniqueContacts;

// One contact as the indexes take it: what a build reads from a table row, or a folder monitor
// from a saved item. Texts are cleaned already; "" stands for a missing value.
struct ContactRow {
  std::string strFullName, strZindoName;
  SharedText strEntryID, strStoreID;  // every entry of the contact holds the same ids
  std::array<std::string, 3> strEmails;
  std::array<std::string, 15> strPhones;  // in the order of PhoneMembers()
};
// The indexes one build or one update writes to.
struct ContactIndexes {
  runtime::CollectionPtr byEmail, byPhone, byZindoName, byFullName;
  static ContactIndexes Current();  // the module's indexes as they stand
};

// Builds the four indexes and the folder monitors anew.
void subGetAllContacts();
// Enters one contact into the indexes, the same way for a build and a monitor: the Zindo name,
// the addresses (the Zindo name standing in for none), the phones when the last build read
// them (keyed by fncPhoneKey, the entry keeping the number as stored, lower-cased), and the
// full name. A key that is there already now names this contact.
void subIndexContact(const ContactRow& row, const ContactIndexes& indexes);
// The contact item members that hold the phone numbers, in the build's column order.
const std::array<const char*, 15>& PhoneMembers();
// The phone index key of a number: its digits, after a "+" when one comes before the first
// digit, so "+44 20 7987-6543" and "+442079876543" share a key. "" for a text without digits.
std::string fncPhoneKey(const std::string& strNumber);
// True when the wrapper's utility object exists or could be made; says once when it can't.
bool fncRedemptionAvailable();
// Adds or updates one index entry under the lower-cased key; the last contact wins.
void subAddContactRow(const std::string& strKey, const std::string& strFullName, const std::string& strEntryID,
                      const std::string& strStoreID, const std::string& strHandle,
                      const runtime::CollectionPtr& colIndex, std::int16_t intPhoneType);
// The text of a table cell; "" for a missing property (any text containing "error").
std::string fncCleanCellValue(const runtime::Variant& varCell);
// The folder behind an address list's ID, or nothing.
outlook::FolderPtr fncFindOutlookFolderFromABID(const std::string& strID);
// The addresses the e-mail index holds for one full name, TAB-joined.
std::string fncGetEmailsFromAllContacts(const std::string& strFullName);
// Ends the utility object and drops the e-mail, phone and Zindo-name indexes.
void subCleanupRedemption();

// The sender and the first 15 recipients of a mail or meeting, keyed by address.
runtime::CollectionPtr fncGetRecips(const runtime::ObjectPtr& ouiItem);
// Index entries, one per full name; with blnAll false only those without a Zindo name.
runtime::CollectionPtr fncGetUniqueContacts(bool blnAll);
// Puts the address in the first free e-mail slot and saves: the slot (1 to 3), or 0.
std::int16_t fncAddEmailToContact(const runtime::ObjectPtr& ouiContact, const std::string& strEmail);
// The contact's distinct addresses keyed by themselves; nothing after an error.
runtime::CollectionPtr fncGetEmailsFromContact(const runtime::ObjectPtr& ouiContact);
// The user's own address, lower case, read once.
std::string fncGetCurrentUserEmail();


}  // namespace addin::modRedemption
