/*
 * Builds in-memory indexes of the Outlook contacts and answers questions from them. A build
 * resolves address lists to folders, reads each folder's rows through a table object and files the
 * usable rows in four collections held in globals, which the lookup functions then read. Rows are
 * read only after fncRedemptionAvailable has succeeded, because it creates the shared utility
 * object that turns entry IDs into hex. The remaining functions work on a single item: they read
 * addresses through a late-bound wrapper and make changes through the original item.
 */
#include "addin/contacts/modRedemption.h"

#include <algorithm>
#include <array>
#include <utility>
#include <variant>

#include "addin/contacts/Testing.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/cOutlookFolder.h"
#include "addin/core/cSettings.h"
#include "addin/core/modErroHandling.h"
#include "common/Hooks.h"
#include "runtime/Classes.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace addin {

using modErroHandling::subLog;
using runtime::CallMethod;
using runtime::GetProperty;
using runtime::ObjectPtr;
using runtime::PutProperty;
using runtime::Variant;

namespace modRedemption {

// Set by each build from three call-related settings. It decides both the number of columns read
// and whether the phone index is filled, so a changed setting takes effect with the next build.
bool gblnReadPhoneNumbers = false;
// The property tags of a row's cells, by position: 0 the name, 1 to 3 the e-mail addresses, 4 the
// entry ID, 5 the Zindo name and, when phones are read, 6 to 20 the phone numbers.
std::vector<std::uint32_t> garrContactColumns;
ObjectPtr gobjMAPIUtils;
// Set once the missing-component message has been shown, so the user sees it one time and not at
// each build.
bool gblnRedemptionMissing = false;
// Filled by the first successful fncGetCurrentUserEmail; while it is empty, each call asks again.
std::string gstrCurrentUserEmail;
// The collection last returned by fncGetUniqueContacts, shared with that caller rather than
// copied.
runtime::CollectionPtr gcolUniqueContacts;

namespace {

constexpr const char* kSafeMail = "SafeZindoO.SSafeMailItem";
constexpr const char* kAddressSet = "{00062004-0000-0000-C000-000000000046}";
constexpr std::uint32_t kTextType = 0x001E;
// Limits the recipients fncGetRecips examines; the sender comes on top, so its result holds at
// most 16 entries.
constexpr std::int32_t kMaxRecipients = 15;

// The fixed columns of a build; 1 to 3 are the store's named e-mail properties.
constexpr std::uint32_t PR_DISPLAY_NAME = 0x3001001E;
constexpr std::uint32_t PR_ENTRYID = 0x0FFF0102;
constexpr std::uint32_t PR_RADIO_TELEPHONE_NUMBER = 0x3A1D001E;
constexpr std::array<int, 3> kEmailIds = {0x8083, 0x8093, 0x80A3};

// Pairs a column's tag with the phone type that is stored in the index entry made from it.
struct PhoneColumn {
  std::uint32_t tag;
  std::int16_t type;
};
// Columns 6 to 20, in this order; PhoneMembers() names the same fields of the item.
constexpr std::array<PhoneColumn, 15> kPhoneColumns = {{
    {0x3A1A001E, kPhoneOther},   // primary
    {0x3A4B001E, kPhoneOther},   // TTY/TDD
    {0x3A2C001E, kPhoneOther},   // telex
    {0x3A21001E, kPhoneOther},   // pager
    {0x3A1F001E, kPhoneOther},   // other
    {0x3A08001E, kPhoneOffice},  // business
    {0x3A2D001E, kPhoneOther},   // ISDN
    {0x3A09001E, kPhoneHome},    // home
    {0x3A2F001E, kPhoneOther},   // home 2
    {0x3A57001E, kPhoneOther},   // company main
    {0x3A1C001E, kPhoneOther},   // mobile
    {0x3A1E001E, kPhoneOther},   // car
    {0x3A02001E, kPhoneOther},   // callback
    {0x3A1B001E, kPhoneOther},   // business 2
    {0x3A2E001E, kPhoneOther},   // assistant
}};
// Position c here, in kPhoneColumns and in a row's strPhones means the same number, so a change of
// order or length must be made in all of them.
constexpr std::array<const char*, 15> kPhoneMembers = {
    "PrimaryTelephoneNumber",  "TTYTDDTelephoneNumber",      "TelexNumber",           "PagerNumber",
    "OtherTelephoneNumber",    "BusinessTelephoneNumber",    "ISDNNumber",            "HomeTelephoneNumber",
    "Home2TelephoneNumber",    "CompanyMainTelephoneNumber", "MobileTelephoneNumber", "CarTelephoneNumber",
    "CallbackTelephoneNumber", "Business2TelephoneNumber",   "AssistantTelephoneNumber",
};
// The 15 phone columns follow the 6 fixed ones, which gives the 21 columns of a build with phones.
constexpr std::size_t kFirstPhoneColumn = 6;

// The build reports under its name padded to 41 characters.
const std::string kBuildProcedure = std::string("subGetAllContacts") + std::string(24, ' ');

// CStr of a value nobody needs any more: a text gives up its string.
std::string TakeStr(Variant&& v) {
  if (auto* text = std::get_if<std::string>(&v.storage())) return std::move(*text);
  return runtime::CStr(v);
}

// A cell's text: Empty, Null and a missing column's error value read as "" (an error's text
// would be cleared as an error anyway).
std::string CellText(Variant&& v) {
  if (v.IsEmpty() || v.IsNull() || v.IsError()) return {};
  return TakeStr(std::move(v));
}

// A cell's text as the indexes take it: "" for any text containing "error", else trimmed.
std::string CleanText(std::string strText) {
  if (strText.empty() || runtime::InStr(strText, "error", runtime::vbTextCompare) > 0) return {};
  // The usual text has no outer spaces and is passed on as it is. Looking at front and back is
  // allowed only because the empty text has already returned.
  if (strText.front() != ' ' && strText.back() != ' ') return strText;
  return runtime::Trim(strText);
}

// A value that is not an object becomes a null pointer, which callers test for instead of handling
// a conversion error.
ObjectPtr ObjectOf(const Variant& v) { return v.IsObject() ? v.Obj() : nullptr; }

// Raises error 91 when no application is set, so callers can use the result without a null test.
outlook::ApplicationPtr App() {
  outlook::ApplicationPtr app = gouaOutlook;
  if (!app) runtime::Raise(91);
  return app;
}

// Makes a new wrapper for each call and binds it to the item; properties read from the result are
// those of that item.
ObjectPtr Wrap(const char* progId, const ObjectPtr& item) {
  ObjectPtr safe = runtime::CreateObject(progId);
  PutProperty(safe, "Item", Variant(item));
  return safe;
}

}  // namespace

// The order of the tests matters: a known absence answers at once without a message, and an
// existing utility object is reused. Only the first failed creation reaches the message box.
bool fncRedemptionAvailable() {
  if (gblnRedemptionMissing) return false;
  if (gobjMAPIUtils) return true;
  runtime::Ignore([] { gobjMAPIUtils = runtime::CreateObject(kSMAPIUtils); });
  runtime::Err().Clear();
  if (gobjMAPIUtils) return true;
  common::MsgBox(kRedemptionMissing, common::vbCritical + common::vbOKOnly, modErroHandling::kTitle);
  gblnRedemptionMissing = true;
  runtime::Err().Clear();
  return false;
}

// Works on a copy, because CellText empties the value it is given.
std::string fncCleanCellValue(const Variant& varCell) { return CleanText(CellText(Variant(varCell))); }

// Tries the tail of the address-book ID as a folder's entry ID, in two lengths: the last 48
// characters, then the last 92. Both are first tried without a store and then with each top
// folder's store, and the first folder found wins. Null means that no combination worked.
outlook::FolderPtr fncFindOutlookFolderFromABID(const std::string& strID) {
  const std::string strShort = runtime::Right(strID, 48);
  const std::string strLong = runtime::Right(strID, 92);
  auto ns = App()->GetNamespace("MAPI");
  if (!ns) runtime::Raise(91);
  // A failed attempt counts as "not found" and its error is cleared, so the search can go on with
  // the next length or store.
  auto lookup = [&](const std::string& strEntryID, std::optional<std::string> strStoreID) {
    outlook::FolderPtr folder;
    runtime::Ignore([&] { folder = ns->GetFolderFromID(strEntryID, std::move(strStoreID)); });
    runtime::Err().Clear();
    return folder;
  };
  outlook::FolderPtr folder = lookup(strShort, std::nullopt);
  if (!folder) folder = lookup(strLong, std::nullopt);
  if (folder) return folder;
  // Declared outside the guarded call: if the top folders cannot be read, the list stays empty and
  // the search ends with null.
  std::vector<outlook::FolderPtr> tops;
  runtime::Ignore([&] { tops = ns->GetFolders()->All(); });
  runtime::Err().Clear();
  for (const auto& top : tops) {
    std::string strStore;
    // A store that does not give its ID is passed over; the others are still tried.
    if (!runtime::Ignore([&] { strStore = top->StoreID(); })) {
      runtime::Err().Clear();
      continue;
    }
    folder = lookup(strShort, strStore);
    if (!folder) folder = lookup(strLong, strStore);
    if (folder) return folder;
  }
  return nullptr;
}

namespace {

// One entry of an index under strIndexKey; the entry's EmailAddress is strKey lower-cased.
void AddRow(const std::string& strIndexKey, const std::string& strKey, const std::string& strFullName,
            const SharedText& strEntryID, const SharedText& strStoreID, const std::string& strHandle,
            const runtime::CollectionPtr& colIndex, std::int16_t intPhoneType) {
  // Updates or creates one entry. An existing key keeps its entry object, whose fields are
  // overwritten, so the row indexed last wins. An empty key is ignored, while a missing collection
  // raises error 91.
  runtime::Trap("modRedemption.subAddContactRow", [&](runtime::Steps& Step) {
    Step(1);
    if (strIndexKey.empty()) return;
    if (!colIndex) runtime::Raise(91);
    Step(2);
    std::string strEmailAddress = runtime::LCase(strKey);
    // Only the phone index has a key other than the entry's text.
    const std::string strOtherKey = strIndexKey == strKey ? std::string() : runtime::LCase(strIndexKey);
    // For a phone the two differ: "+46 70-12" is filed under "+467012" but keeps its own text.
    // This is a reference, often to strEmailAddress, so that string must not be moved away before
    // the lookup below is done.
    const std::string& strLower = strIndexKey == strKey ? strEmailAddress : strOtherKey;
    // One lookup finds the entry or adds a new one.
    cOutlookContact* entry = nullptr;
    // The callback runs only for a key not yet present, so a still null entry afterwards means
    // that the key was already there.
    const Variant& item = colIndex->FindOrAdd(strLower, [&] {
      auto made = std::make_shared<cOutlookContact>();
      entry = made.get();
      return Variant(std::move(made));
    });
    cOutlookContactPtr known;
    if (!entry) {
      known = item.As<cOutlookContact>();
      if (!known) return;  // another kind of item holds the key: nothing to update
      entry = known.get();
    }
    Step(3);
    entry->EmailAddress = std::move(strEmailAddress);
    entry->EntryID = strEntryID;
    entry->StoreID = strStoreID;
    entry->FullName = strFullName;
    entry->Handle = strHandle;
    entry->intPhoneType = intPhoneType;
  });
}

}  // namespace

// The single-row way into AddRow, with the same text serving as key and as the entry's address.
void subAddContactRow(const std::string& strKey, const std::string& strFullName, const std::string& strEntryID,
                      const std::string& strStoreID, const std::string& strHandle,
                      const runtime::CollectionPtr& colIndex, std::int16_t intPhoneType) {
  AddRow(strKey, strKey, strFullName, SharedText(strEntryID), SharedText(strStoreID), strHandle, colIndex,
         intPhoneType);
}

const std::array<const char*, 15>& PhoneMembers() { return kPhoneMembers; }

// Reduces a number to its digits and a leading plus: "+46 (0)70-12 34" becomes "+460701234". Index
// and caller lookup both use this form, so a change here must suit both.
std::string fncPhoneKey(const std::string& strNumber) {
  // The key is never longer than the number: written in place, cut once.
  std::string strKey(strNumber.size(), '\0');
  std::size_t n = 0;
  bool blnDigits = false;
  for (char c : strNumber) {
    if (c >= '0' && c <= '9') {
      strKey[n++] = c;
      blnDigits = true;
    } else if (c == '+' && n == 0) {
      // A plus counts only before the first kept character, though brackets or spaces may precede
      // it: "(+46) 7" gives "+467", while "46+7" gives "467".
      strKey[n++] = '+';
    }
  }
  // A text without digits, even a lone "+", has no key, and AddRow then files nothing for it.
  if (!blnDigits) return std::string();
  strKey.resize(n);
  return strKey;
}

// Copies the pointers, not the contents: the result goes on naming the same four collections after
// the globals are replaced.
ContactIndexes ContactIndexes::Current() {
  return {gcolContactsByEmail, gcolContactsByPhone, gcolContactsByZindoName, gcolContactsByFullName};
}

// Files one row in the indexes. The row's texts must already be cleaned, since an address or phone
// is tested here only for being empty.
void subIndexContact(const ContactRow& row, const ContactIndexes& indexes) {
  auto add = [&](const std::string& key, const runtime::CollectionPtr& index, std::int16_t type) {
    AddRow(key, key, row.strFullName, row.strEntryID, row.strStoreID, row.strZindoName, index, type);
  };
  // Empty addresses and phones add nothing; they are not offered at all. The last call, for the
  // full name, is always made, so the error state ends as it did.
  if (!row.strZindoName.empty()) add(row.strZindoName, indexes.byZindoName, 0);
  bool blnAnyAddress = false;
  for (const std::string& strAddress : row.strEmails) {
    if (strAddress.empty()) continue;
    blnAnyAddress = true;
    add(strAddress, indexes.byEmail, 0);
  }
  // The Zindo name stands in for a missing address.
  if (!blnAnyAddress && !row.strZindoName.empty()) add(row.strZindoName, indexes.byEmail, 0);
  if (gblnReadPhoneNumbers)
    for (std::size_t c = 0; c < kPhoneColumns.size(); ++c)
      if (!row.strPhones[c].empty())
        AddRow(fncPhoneKey(row.strPhones[c]), row.strPhones[c], row.strFullName, row.strEntryID, row.strStoreID,
               row.strZindoName, indexes.byPhone, kPhoneColumns[c].type);
  // Contacts with the same full name share one entry here, and it describes the one indexed last.
  add(row.strFullName, indexes.byFullName, 0);
}

// Rebuilds the indexes from scratch. It runs in its own try block with its own step counter and
// clears the error state at both ends, so callers see no error from it.
void subGetAllContacts() {
  cSettingsPtr settings = gcSettings;
  runtime::Err().Clear();
  runtime::Steps Step;
  // One block surrounds the whole walk: an error in any folder ends the build, not just that
  // folder, and the entries filed so far remain in the indexes.
  try {
    Step(1);
    subLog("Reading all contacts from all address books");
    Step(2);
    const bool blnAvailable = fncRedemptionAvailable();
    Step(3);
    // The new collections are in place before availability is tested, so without the component the
    // lookups find empty indexes rather than old ones.
    gcolContactsByEmail = runtime::NewCollection();
    gcolContactsByPhone = runtime::NewCollection();
    gcolContactsByZindoName = runtime::NewCollection();
    gcolContactsByFullName = runtime::NewCollection();
    if (!settings) runtime::Raise(91);
    // Holds the watched folders by entry ID and also serves as the record of folders already read
    // in this build.
    settings->colContactItems = std::make_shared<cContactFolders>();
    cContactFoldersPtr colMonitors = settings->colContactItems;
    Step(4);
    if (!blnAvailable) return;
    Step(5);
    gblnReadPhoneNumbers = settings->OpenContactOnIncomingCall || settings->CreateContactForUnkownCaller ||
                           settings->CreateJournalIncomingCalls;
    // With phones 21 columns, without them 6; the tags are filled in anew for each folder below.
    garrContactColumns.assign(gblnReadPhoneNumbers ? 21 : 6, 0);
    // The indexes this build fills, even if a nested call replaces the globals meanwhile.
    const ContactIndexes indexes = ContactIndexes::Current();
    ObjectPtr utils = gobjMAPIUtils;
    Step(6);
    ObjectPtr table = runtime::CreateObject(kSMAPITable);
    ObjectPtr lists = runtime::CreateObject(kSAddressLists);
    Step(7);
    const long lngCount = runtime::CLng(GetProperty(lists, "Count"));
    for (long i = 0; i <= lngCount; ++i) {
      Step(71);
      ObjectPtr list = ObjectOf(CallMethod(lists, "Item", {Variant(static_cast<std::int16_t>(i))}));
      if (!list) break;
      outlook::FolderPtr folder = fncFindOutlookFolderFromABID(runtime::CStr(GetProperty(list, "ID")));
      Step(72);
      if (!folder) continue;
      outlook::ItemsPtr items = folder->GetItems();
      // An empty folder has no first item to ask for the property tags, and a folder reached
      // through a second address list must not be read twice.
      if (items->Count() < 1 || colMonitors->Exists(folder->EntryID())) continue;
      Step(73);
      colMonitors->Add(cContacsToMonitor::Watch(items), folder->EntryID());
      Step(74);
      const std::string strStoreID = folder->StoreID();
      Step(75);
      // The first item serves only to look up the named e-mail properties. Their tags belong to a
      // store, so they are asked for again in each folder.
      ObjectPtr safeContact = Wrap(kSafeContactItem, items->Item(Variant(std::int32_t(1))));
      garrContactColumns[0] = PR_DISPLAY_NAME;
      for (std::size_t c = 0; c < kEmailIds.size(); ++c) {
        const Variant tag =
            CallMethod(safeContact, "GetIDsFromNames", {Variant(kAddressSet), Variant(std::int32_t(kEmailIds[c]))});
        // The type goes into the low 16 bits of the tag: 0x80120000 becomes 0x8012001E, which asks
        // for the address as text.
        garrContactColumns[c + 1] = static_cast<std::uint32_t>(runtime::CLng(tag)) | kTextType;
      }
      garrContactColumns[4] = PR_ENTRYID;
      garrContactColumns[5] = PR_RADIO_TELEPHONE_NUMBER;
      if (gblnReadPhoneNumbers)
        for (std::size_t c = 0; c < kPhoneColumns.size(); ++c)
          garrContactColumns[kFirstPhoneColumn + c] = kPhoneColumns[c].tag;
      Step(76);
      std::vector<Variant> columns;
      // Tags are handed over as signed 32-bit values, so one with the top bit set turns negative:
      // 0x8012001E is passed as -2146303970.
      for (auto tag : garrContactColumns) columns.emplace_back(static_cast<std::int32_t>(tag));
      PutProperty(table, "Item", Variant(items));
      PutProperty(table, "Columns", Variant(runtime::MakeArray(std::move(columns))));
      // The table needs its items and columns first; the read position is then put at the start
      // for the GetRow loop.
      CallMethod(table, "GoToFirst");
      Step(77);
      // One object is reused for all rows of the folder. Each field that subIndexContact reads
      // must therefore be set for each row, or the previous contact's value would carry over; only
      // the store ID stays.
      ContactRow contact;
      contact.strStoreID = strStoreID;
      for (;;) {
        const Variant row = CallMethod(table, "GetRow");
        // An Empty value instead of an array marks the end of the table.
        if (row.IsEmpty()) break;
        runtime::Array& cells = *row.Arr();
        // A row nobody else holds gives up its cells; otherwise they are copied.
        const bool blnOwnRow = row.Arr().use_count() == 1;
        // May move the value out, so each cell can be asked for only once per row.
        auto cell = [&](std::size_t c) -> Variant {
          Variant& v = cells(static_cast<long>(c));
          if (blnOwnRow) return std::move(v);
          return v;
        };
        std::vector<Variant> args;
        args.push_back(cell(4));
        contact.strEntryID = TakeStr(CallMethod(utils, "HexFromBinary", std::move(args)));
        contact.strFullName = CleanText(CellText(cell(0)));
        // A contact without a usable name is left out of all indexes, even if it has addresses or
        // phones.
        if (contact.strFullName.empty()) continue;
        contact.strZindoName = CellText(cell(5));
        // Unlike the other cells, the Zindo name is not trimmed before it is indexed.
        if (runtime::InStr(contact.strZindoName, "Error") > 0) contact.strZindoName.clear();
        for (std::size_t c = 0; c < contact.strEmails.size(); ++c)
          contact.strEmails[c] = CleanText(CellText(cell(c + 1)));
        if (gblnReadPhoneNumbers)
          for (std::size_t c = 0; c < contact.strPhones.size(); ++c)
            contact.strPhones[c] = CleanText(CellText(cell(kFirstPhoneColumn + c)));
        subIndexContact(contact, indexes);
      }
    }
    Step(8);
  } catch (const runtime::Error& e) {
    // The wrapper's table ends a build with "unexpected"; what was read stays.
    if (e.Number != kErrUnexpected) runtime::Report(e.Description, e.Number, Step.current, kBuildProcedure);
  }
  runtime::Err().Clear();
}

// Returns the addresses of one full name, separated by tabs, or "" when there are none. The name
// must match exactly, including case.
std::string fncGetEmailsFromAllContacts(const std::string& strFullName) {
  std::string strEmails;
  runtime::Trap("fncGetEmailsFromAllContacts", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Finding all email addresses for the user " + strFullName);
    Step(2);
    // Before the first build an empty index is put in place and the answer is "".
    if (!gcolContactsByEmail) {
      gcolContactsByEmail = runtime::NewCollection();
      return;
    }
    Step(3);
    // Walked in place: nothing here changes the index, and a copy of it per selection is large.
    const runtime::CollectionPtr colEmail = gcolContactsByEmail;
    for (long i = 1; i <= colEmail->Count(); ++i) {
      auto entry = (*colEmail)[i].As<cOutlookContact>();
      if (!entry) runtime::Raise(13);
      if (entry->FullName == strFullName) {
        if (!strEmails.empty()) strEmails += "\t";
        // For a contact filed under its Zindo name for want of an address, this is that name in
        // lower case.
        strEmails += entry->EmailAddress;
      } else if (!strEmails.empty()) {
        break;  // one contact's addresses lie side by side
      }
    }
  });
  return strEmails;
}

// Lets the utility object clean up before the global reference to it is dropped. A later
// fncRedemptionAvailable can create a new one.
void subCleanupRedemption() {
  if (ObjectPtr utils = gobjMAPIUtils) {
    // Shut-down goes on whatever the wrapper says.
    runtime::Ignore([&] { CallMethod(utils, "Cleanup"); });
    runtime::Err().Clear();
  }
  gobjMAPIUtils.reset();
  gcolContactsByEmail.reset();
  gcolContactsByPhone.reset();
  gcolContactsByZindoName.reset();
}

// Collects the address entries of a mail or appointment, keyed by address. The sender goes first,
// so someone who is both sender and recipient appears once, as the sender. The result is never
// null.
runtime::CollectionPtr fncGetRecips(const ObjectPtr& ouiItem) {
  runtime::CollectionPtr colRecips = runtime::NewCollection();
  runtime::Trap("modRedemption.fncGetRecips", [&](runtime::Steps& Step) {
    Step(2);
    // The first eight characters are enough to cover derived classes: "IPM.Note.SMIME" gives
    // "IPM.NOTE" and "IPM.Appointment" gives "IPM.APPO". Any other class leaves the result empty.
    const std::string strClass = runtime::UCase(runtime::Left(runtime::CStr(GetProperty(ouiItem, "MessageClass")), 8));
    ObjectPtr safe, recips, sender;
    if (strClass == "IPM.NOTE") {
      safe = Wrap(kSafeMail, ouiItem);
      recips = ObjectOf(GetProperty(safe, "Recipients"));
      sender = ObjectOf(GetProperty(safe, "Sender"));
    } else if (strClass == "IPM.APPO") {
      safe = Wrap(kSafeAppointment, ouiItem);
      recips = ObjectOf(GetProperty(safe, "Recipients"));
    }
    Step(3);
    if (sender) {
      const std::string strAddress = runtime::CStr(GetProperty(sender, "Address"));
      if (!colRecips->Exists(strAddress)) colRecips->Add(Variant(sender), strAddress);
    }
    Step(4);
    if (!recips) return;
    // A message to 20 people has only its first 15 looked at, duplicates among them included.
    const long lngCount = std::min<long>(runtime::CLng(GetProperty(recips, "Count")), kMaxRecipients);
    for (long i = 1; i <= lngCount; ++i) {
      ObjectPtr recip = ObjectOf(CallMethod(recips, "Item", {Variant(static_cast<std::int32_t>(i))}));
      ObjectPtr entry = ObjectOf(GetProperty(recip, "AddressEntry"));
      const std::string strAddress = runtime::CStr(GetProperty(entry, "Address"));
      if (!colRecips->Exists(strAddress)) colRecips->Add(Variant(entry), strAddress);
    }
  });
  return colRecips;
}

runtime::CollectionPtr fncGetUniqueContacts(bool blnAll) {
  gcolUniqueContacts = runtime::NewCollection();
  runtime::CollectionPtr colUnique = gcolUniqueContacts;
  runtime::CollectionPtr colEmail = gcolContactsByEmail;
  runtime::Trap("fncGetUniqueContacts", [&](runtime::Steps& Step) {
    Step(2);
    if (!colEmail) return;  // no index built yet: no contacts
    // Walks a snapshot, so changes to the index meanwhile do not disturb the loop.
    for (const Variant& v : colEmail->Snapshot()) {
      auto entry = v.As<cOutlookContact>();
      if (!entry) runtime::Raise(13);
      // Without blnAll only contacts that have no Zindo name are wanted.
      if (!blnAll && !entry->Handle.empty()) continue;
      // A contact with several addresses has several entries in the index; the first one met
      // stands for the name and later ones are passed over.
      if (!colUnique->Exists(entry->FullName)) colUnique->Add(Variant(entry), entry->FullName);
    }
  });
  return colUnique;
}

// Puts the address into the first free of the three e-mail fields and returns its number: with the
// first taken and the second blank, the result is 2. Zero means that all were taken or the change
// was not saved.
std::int16_t fncAddEmailToContact(const ObjectPtr& ouiContact, const std::string& strEmail) {
  std::int16_t intSlot = 0;
  runtime::Trap("modRedemption.fncAddEmailToContact", [&](runtime::Steps& Step) {
    Step(1);
    ObjectPtr safe = Wrap(kSafeContactItem, ouiContact);
    Step(2);
    for (std::int16_t n = 1; n <= 3; ++n) {
      const std::string strMember = "Email" + std::to_string(n) + "Address";
      // The wrapper is asked whether a field is free, but the value is written to the item itself.
      // A field holding only spaces counts as free.
      if (!runtime::Trim(runtime::CStr(GetProperty(safe, strMember))).empty()) continue;
      PutProperty(ouiContact, strMember, Variant(strEmail));
      intSlot = n;
      break;
    }
    Step(3);
    // A failed save turns the result into 0 but does not take the address back from the open item.
    if (intSlot > 0 && !runtime::Ignore([&] { CallMethod(ouiContact, "Save"); })) intSlot = 0;
    runtime::Err().Clear();
  });
  return intSlot;
}

// Returns the distinct addresses of one contact, in field order. An empty collection means that it
// has none, and null means that reading failed.
runtime::CollectionPtr fncGetEmailsFromContact(const ObjectPtr& ouiContact) {
  runtime::CollectionPtr colEmails;
  runtime::Trap("modRedemption.fncGetEmailsFromContact", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Trying to find all emails from " + runtime::CStr(GetProperty(ouiContact, "FileAs")));
    Step(2);
    ObjectPtr safe = Wrap(kSafeContactItem, ouiContact);
    Step(3);
    auto col = runtime::NewCollection();
    for (const char* member : {"Email1Address", "Email2Address", "Email3Address"}) {
      const std::string strAddress = runtime::CStr(GetProperty(safe, member));
      if (!strAddress.empty() && !col->Exists(strAddress)) col->Add(Variant(strAddress), strAddress);
    }
    // Handed over only after all three fields were read, so a failure midway gives null and not a
    // partial list.
    colEmails = std::move(col);
  });
  return colEmails;
}

// Asks for the address once and then answers from the stored lower-case text; a failed or empty
// answer leaves "" and the next call tries again.
std::string fncGetCurrentUserEmail() {
  runtime::Trap("fncGetCurrentUserEmail", [&](runtime::Steps& Step) {
    Step(1);
    if (!gstrCurrentUserEmail.empty()) return;
    Step(2);
    ObjectPtr user = runtime::CreateObject(kSafeCurrentUser);
    gstrCurrentUserEmail = runtime::LCase(runtime::CStr(GetProperty(user, "Address")));
  });
  return gstrCurrentUserEmail;
}

void ResetForTests() {
  gblnReadPhoneNumbers = false;
  garrContactColumns.clear();
  gobjMAPIUtils.reset();
  gblnRedemptionMissing = false;
  gstrCurrentUserEmail.clear();
  gcolUniqueContacts.reset();
}

}  // namespace modRedemption
}  // namespace addin
