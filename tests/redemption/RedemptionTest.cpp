/*
 * Tests the wrapper objects that give scripts access to items, folder tables, address lists and
 * inspectors. They are created by class name and driven through CallMethod, GetProperty and
 * PutProperty, as late-bound callers would do. A wrapper gets its target through the Item property
 * and is then compared with the wrapped item or with the store. The fixture fills one contacts
 * folder with a known order of items, on which the table tests rely, and resets the wrappers'
 * shared fault and absence switches after each test.
 */
#include "redemption/Redemption.h"

#include <sqlite3.h>

#include "Fixture.h"
#include "runtime/Classes.h"

namespace outlook::test {
namespace {

using runtime::CallMethod;
using runtime::CreateObject;
using runtime::ObjectPtr;
using runtime::GetProperty;
using runtime::PutProperty;
using runtime::Variant;
using namespace redemption;

// The contacts folder holds Team, Bob Stone and Dee Park in this order. Tests read table rows and
// items by these positions, so a new item belongs at the end.
class WrapperTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    redemption::Register(profile_->Context());
    contacts_ = Default(olFolderContacts);
    profile_->SetAddressBook(contacts_, true);
    // A distribution list comes first so that tables also meet an item without the contact fields
    // and have to report them as missing.
    auto list = contacts_->GetItems()->Add(olDistributionListItem);
    list->SetSubject("Team");
    list->Save();
    bob_ = Contact("Bob Stone", "bob@example.com", "bob.stone");
    dee_ = Contact("Dee Park", "dee@example.com", "");
  }
  void TearDown() override {
    // These switches belong to the wrapper library and not to the profile. Left set, they would
    // make the wrappers of a later test fail.
    redemption::SetAbsent(false);
    redemption::Fault() = {};
    ProfileTest::TearDown();
  }
  ItemPtr Contact(const std::string& name, const std::string& email, const std::string& zindo) {
    auto c = contacts_->GetItems()->Add();
    c->SetText("FullName", name);
    c->SetText("Email1Address", email);
    // With an empty text the member is not set at all, which lets the table tests expect a missing
    // cell for it.
    if (!zindo.empty()) c->SetText("RadioTelephoneNumber", zindo);
    c->Save();
    return c;
  }
  // Asks a wrapper for the store's number of a named e-mail property. The number comes back in the
  // upper 16 bits with the lower half zero, and callers fill in the property type with | 0x1E.
  std::uint32_t EmailTag(const Variant& item, int number = kEmail1Address) {
    auto safe = CreateObject("SafeZindoO.SSafeContactItem");
    PutProperty(safe, "Item", item);
    auto id = CallMethod(safe, "GetIDsFromNames", {Variant(PSETID_Address), Variant(std::int32_t{number})});
    return static_cast<std::uint32_t>(ToLong(id));
  }
  FolderPtr contacts_;
  ItemPtr bob_, dee_;
};

// Brings error, binary and ordinary cells into one text form so that whole rows can be compared.
// Errors and bytes are handled before ToText() and get a prefix, so neither passes for normal
// text.
std::string CellText(const Variant& v) {
  if (v.IsError()) return "Error " + std::to_string(std::get<runtime::ErrorValue>(v.storage()).code);
  if (v.IsBytes()) return "bytes " + HexOf(v.Bin());
  return ToText(v);
}

TEST_F(WrapperTest, TableRowsGiveTheColumnsOfEachItemInFolderOrder) {
  // The id does not depend on the wrapped item: a distribution list gives the same one.
  auto first = contacts_->GetItems()->Item(Variant(std::int32_t{1}));
  const std::uint32_t email = EmailTag(Variant(first)) | 0x1E;
  EXPECT_EQ(email & 0xFFFF0000u, EmailTag(Variant(bob_)));
  EXPECT_NE(email >> 16, 0x8083u);  // the store's own number, not the one asked for
  // The same number as a signed 16-bit value: 0x8083 becomes -32637. It must lead to the same tag,
  // as must the unsigned form.
  EXPECT_EQ(EmailTag(Variant(bob_), static_cast<std::int16_t>(kEmail1Address)), email & 0xFFFF0000u);

  auto table = CreateObject("SafeZindoO.SMAPITable");
  PutProperty(table, "Item", Variant(contacts_->GetItems()));
  // Tags travel as signed 32-bit numbers, so those from 0x80000000 up arrive negative and the
  // table has to restore their bits. The last column uses 0x8083 directly as a tag, which is not
  // the number this store gave out, so it is missing in each row.
  std::vector<Variant> cols = {Variant(static_cast<std::int32_t>(PR_DISPLAY_NAME)),
                               Variant(static_cast<std::int32_t>(PR_ENTRYID)),
                               Variant(static_cast<std::int32_t>(email)),
                               Variant(static_cast<std::int32_t>(PR_RADIO_TELEPHONE_NUMBER)),
                               Variant(static_cast<std::int32_t>(0x8083001E))};
  PutProperty(table, "Columns", Variant(runtime::MakeArray(cols)));
  CallMethod(table, "GoToFirst");
  // An absent field does not fail the row; its cell holds this error value. As a signed number
  // 0x8004010F is -2147221233.
  const std::string missing = "Error " + std::to_string(static_cast<std::int32_t>(0x8004010F));
  std::vector<std::vector<std::string>> expected = {
      {"Team", "bytes " + first->EntryID(), missing, missing, missing},
      {"Bob Stone", "bytes " + bob_->EntryID(), "bob@example.com", "bob.stone", missing},
      {"Dee Park", "bytes " + dee_->EntryID(), "dee@example.com", missing, missing},
  };
  auto utils = CreateObject("SafeZindoO.SMAPIUtils");
  for (const auto& want : expected) {
    Variant row = CallMethod(table, "GetRow");
    ASSERT_TRUE(row.IsArray());
    std::vector<std::string> got;
    for (auto& cell : row.Arr()->items()) got.push_back(CellText(cell));
    EXPECT_EQ(got, want);
    // The hex of the entry id bytes is what GetItemFromID takes.
    auto hex = CallMethod(utils, "HexFromBinary", {row.Arr()->items()[1]});
    // substr(6) cuts off the "bytes " that CellText() puts in front.
    EXPECT_EQ(hex.Str(), want[1].substr(6));
    EXPECT_EQ(Ns()->GetItemFromID(hex.Str())->EntryID(), hex.Str());
  }
  // Past the last row GetRow gives Empty and raises nothing, so callers can loop until then.
  // GoToFirst makes the same table readable again.
  EXPECT_TRUE(CallMethod(table, "GetRow").IsEmpty());
  CallMethod(table, "GoToFirst");
  EXPECT_TRUE(CallMethod(table, "GetRow").IsArray());

  redemption::Fault().tableError = kErrUnexpected;
  EXPECT_EQ(ErrorOf([&] { CallMethod(table, "GetRow"); }), kErrUnexpected);
}

// Anything that is not an array gives an empty list, so the end of the table cannot be taken for
// an expected row.
std::vector<std::string> RowText(const Variant& row) {
  std::vector<std::string> got;
  if (row.IsArray())
    for (auto& cell : row.Arr()->items()) got.push_back(CellText(cell));
  return got;
}

// Builds a table on the folder with the given columns in order. It does not call GoToFirst; a new
// table starts at its first row anyway, which some tests use.
ObjectPtr TableOf(const FolderPtr& folder, const std::vector<std::uint32_t>& tags) {
  auto table = CreateObject("SafeZindoO.SMAPITable");
  PutProperty(table, "Item", Variant(folder->GetItems()));
  std::vector<Variant> cols;
  for (auto t : tags) cols.emplace_back(static_cast<std::int32_t>(t));
  PutProperty(table, "Columns", Variant(runtime::MakeArray(std::move(cols))));
  return table;
}

TEST_F(WrapperTest, TableGivesTheFolderAsReadWithTheColumnsOfEachGetRow) {
  const std::string missing = "Error " + std::to_string(static_cast<std::int32_t>(0x8004010F));
  // PR_DISPLAY_NAME is asked for twice on purpose: a row has one cell per requested column,
  // repeats included.
  auto table = TableOf(contacts_, {PR_DISPLAY_NAME, PR_RADIO_TELEPHONE_NUMBER, PR_DISPLAY_NAME});
  CallMethod(table, "GoToFirst");
  EXPECT_EQ(RowText(CallMethod(table, "GetRow")), (std::vector<std::string>{"Team", missing, "Team"}));

  // What changes after the read shows from the next GoToFirst on.
  bob_->SetText("FullName", "");
  // With an empty FullName the display name comes from FileAs, so the next read gives "Stone, Bob"
  // where the rows already read still give the old name.
  bob_->SetText("FileAs", "Stone, Bob");
  bob_->Save();
  dee_->Delete();
  Contact("Eve Moss", "eve@example.com", "eve.moss");
  EXPECT_EQ(RowText(CallMethod(table, "GetRow")), (std::vector<std::string>{"Bob Stone", "bob.stone", "Bob Stone"}));
  // Columns may change between two rows, and a single tag is accepted as well as an array. The
  // next row uses the new column but still comes from the earlier read, so the deleted contact
  // appears.
  PutProperty(table, "Columns", Variant(static_cast<std::int32_t>(PR_DISPLAY_NAME)));
  EXPECT_EQ(RowText(CallMethod(table, "GetRow")), (std::vector<std::string>{"Dee Park"}));
  EXPECT_TRUE(CallMethod(table, "GetRow").IsEmpty());

  CallMethod(table, "GoToFirst");
  std::vector<std::string> names;
  for (Variant row = CallMethod(table, "GetRow"); !row.IsEmpty(); row = CallMethod(table, "GetRow"))
    names.push_back(RowText(row).at(0));
  // The saved item keeps its second place, the deleted one is gone and the new one is last.
  EXPECT_EQ(names, (std::vector<std::string>{"Team", "Stone, Bob", "Eve Moss"}));
}

TEST_F(WrapperTest, TableCellsAreTheFieldsOfEachItemInAnyColumnOrder) {
  // An item's own MAPI property of a tag comes before the member the tag names.
  bob_->Data().mapi[PR_RADIO_TELEPHONE_NUMBER] = Variant("own.radio");
  bob_->Data().mapi[PR_RECEIVED_BY_NAME] = Variant("Ann Lee");
  bob_->SetText("PagerNumber", "555 01");
  bob_->SetText("HomeTelephoneNumber", "555 02");
  bob_->SetText("Email3Address", "bob3@example.com");
  bob_->Save();
  dee_->SetText("AssistantTelephoneNumber", "555 03");
  dee_->Save();
  const std::uint32_t email1 = EmailTag(Variant(bob_)) | 0x1E, email3 = EmailTag(Variant(bob_), kEmail3Address) | 0x1E;
  // The first layout mixes the columns out of any natural order. The second repeats some of them
  // and includes a tag without a value, so a cell put in the wrong place shows up.
  const std::vector<std::vector<std::uint32_t>> layouts = {
      {PR_HOME_TELEPHONE_NUMBER, PR_RECEIVED_BY_NAME, email3, PR_RADIO_TELEPHONE_NUMBER, PR_PAGER_TELEPHONE_NUMBER,
       PR_DISPLAY_NAME, email1, PR_ASSISTANT_TELEPHONE_NUMBER, PR_ENTRYID},
      {PR_PAGER_TELEPHONE_NUMBER, email1, PR_PAGER_TELEPHONE_NUMBER, PR_RECEIVED_BY_NAME, email1, PR_DISPLAY_NAME,
       PR_RECEIVED_BY_NAME, 0x8083001E, PR_ASSISTANT_TELEPHONE_NUMBER, PR_RADIO_TELEPHONE_NUMBER},
  };
  auto safe = CreateObject("SafeZindoO.SSafeContactItem");
  const std::string missing = "Error " + std::to_string(static_cast<std::int32_t>(0x8004010F));
  for (const auto& tags : layouts) {
    auto table = TableOf(contacts_, tags);
    for (int i = 1; i <= 3; ++i) {
      // The safe item's Fields serves as the reference for each cell of the same contact.
      PutProperty(safe, "Item", Variant(contacts_->GetItems()->Item(Variant(std::int32_t{i}))));
      std::vector<std::string> want;
      for (auto tag : tags) {
        Variant field = CallMethod(safe, "Fields", {Variant(static_cast<std::int32_t>(tag))});
        // Both sides report an absent field in their own way: Fields gives Empty, the table an
        // error cell.
        want.push_back(field.IsEmpty() ? missing : CellText(field));
      }
      EXPECT_EQ(RowText(CallMethod(table, "GetRow")), want) << "row " << i;
    }
  }
  // Compares one row with fixed texts too, since the loop above would miss a mistake that table
  // and Fields share. The first GetRow skips Team. "own.radio" shows that the item's own property
  // wins over the "bob.stone" set in the fixture.
  auto table = TableOf(contacts_, layouts[1]);
  CallMethod(table, "GetRow");
  EXPECT_EQ(RowText(CallMethod(table, "GetRow")),
            (std::vector<std::string>{"555 01", "bob@example.com", "555 01", "Ann Lee", "bob@example.com", "Bob Stone",
                                      "Ann Lee", missing, missing, "own.radio"}));
}

TEST_F(WrapperTest, ADamagedItemFailsOnlyTheRowThatReachesIt) {
  sqlite3* db = nullptr;
  // Spoils the row through a separate connection, which is closed before the table reads the
  // folder.
  ASSERT_EQ(sqlite3_open(profile_->Store().Path().c_str(), &db), SQLITE_OK);
  const std::string spoil = "UPDATE items SET data = x'5A495431FF' WHERE entry = '" + bob_->EntryID() + "'";
  EXPECT_EQ(sqlite3_exec(db, spoil.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  auto table = TableOf(contacts_, {PR_DISPLAY_NAME});
  CallMethod(table, "GoToFirst");
  EXPECT_EQ(RowText(CallMethod(table, "GetRow")), (std::vector<std::string>{"Team"}));
  // The error comes when the damaged row is reached, not at GoToFirst, and the position still
  // moves on: the next call gives the third item.
  EXPECT_EQ(ErrorOf([&] { CallMethod(table, "GetRow"); }), kErrFailed);
  EXPECT_EQ(RowText(CallMethod(table, "GetRow")), (std::vector<std::string>{"Dee Park"}));
  EXPECT_TRUE(CallMethod(table, "GetRow").IsEmpty());
}

TEST_F(WrapperTest, AddressListsEndWithNothingAndNameTheirFolders) {
  auto second = profile_->AddFolder(contacts_, "Suppliers", olContactItem);
  profile_->SetAddressBook(second, true);
  profile_->SetDirectoryList(true);
  auto lists = CreateObject("SafeZindoO.SAddressLists");
  const long count = ToLong(GetProperty(lists, "Count"));
  // Two address book folders plus the directory list.
  ASSERT_EQ(count, 3);
  std::vector<std::string> found;
  // Walks up from 0 until Item gives Nothing. With three lists, 0 to 2 exist and 3 ends the loop,
  // so positions here start at 0, unlike those of folders and items.
  for (std::int16_t i = 0;; ++i) {
    Variant list = CallMethod(lists, "Item", {Variant(i)});
    if (list.IsNothing()) {
      EXPECT_EQ(i, count);
      break;
    }
    std::string id = GetProperty(list.Obj(), "ID").Str();
    if (id.size() < 48) continue;
    // The last 48 characters of a folder list's ID are the folder's entry id. Shorter ids cannot
    // hold one and are skipped above.
    std::string tail = id.substr(id.size() - 48);
    auto folder = std::string();
    // A tail that names no folder raises an error, which is swallowed here; folder then stays
    // empty and the list is not counted.
    runtime::Ignore([&] { folder = Ns()->GetFolderFromID(tail)->Name(); });
    if (!folder.empty()) found.push_back(folder);
  }
  EXPECT_EQ(found, (std::vector<std::string>{"Contacts", "Suppliers"}));
}

TEST_F(WrapperTest, SafeItemsReadTheWrappedItemsCurrentState) {
  // The mail is not saved in this test, so all that the wrapper returns has to come from the
  // object in memory.
  auto mail = profile_->App()->CreateItem(olMailItem);
  mail->SetText("HTMLBody", "<html><body>Hi</body></html>");
  mail->Data().sender = AddressData{"Carl", "/o=Org/cn=carl", "EX", 1, {{PR_BUSINESS_TELEPHONE_NUMBER, Variant("555 12")}}};
  mail->Data().recipients = {AddressData{"Ann Lee", "ann@example.com", "SMTP", 1, {}},
                             AddressData{"Eve", "eve@example.com", "SMTP", 2, {{PR_RECIPIENT_TRACKSTATUS, Variant(std::int32_t{4})}}}};
  mail->Data().mapi[PR_RECEIVED_BY_NAME] = Variant("Ann Lee");
  auto safe = CreateObject("SafeZindoO.SSafeMailItem");
  PutProperty(safe, "Item", Variant(mail));
  // No body was set; the plain text is derived from the HTML.
  EXPECT_EQ(GetProperty(safe, "Body"), Variant("Hi"));
  EXPECT_EQ(CallMethod(safe, "Fields", {Variant(static_cast<std::int32_t>(PR_RECEIVED_BY_NAME))}), Variant("Ann Lee"));
  EXPECT_TRUE(CallMethod(safe, "Fields", {Variant(static_cast<std::int32_t>(PR_RECEIVED_BY_EMAIL_ADDRESS))}).IsEmpty());
  auto sender = GetProperty(safe, "Sender").Obj();
  EXPECT_EQ(GetProperty(sender, "Type"), Variant("EX"));
  EXPECT_EQ(CallMethod(sender, "Fields", {Variant(static_cast<std::int32_t>(PR_BUSINESS_TELEPHONE_NUMBER))}), Variant("555 12"));
  EXPECT_TRUE(CallMethod(sender, "Fields", {Variant(static_cast<std::int32_t>(PR_MOBILE_TELEPHONE_NUMBER))}).IsEmpty());
  auto recips = GetProperty(safe, "Recipients").Obj();
  ASSERT_EQ(GetProperty(recips, "Count"), Variant(std::int32_t{2}));
  auto eve = CallMethod(recips, "Item", {Variant(std::int32_t{2})}).Obj();
  EXPECT_EQ(GetProperty(eve, "Type"), Variant(std::int32_t{2}));
  EXPECT_EQ(CallMethod(eve, "Fields", {Variant(static_cast<std::int32_t>(PR_RECIPIENT_TRACKSTATUS))}), Variant(std::int32_t{4}));
  auto ann = CallMethod(recips, "Item", {Variant(std::int32_t{1})}).Obj();
  EXPECT_TRUE(CallMethod(ann, "Fields", {Variant(static_cast<std::int32_t>(PR_RECIPIENT_TRACKSTATUS))}).IsEmpty());
  EXPECT_EQ(GetProperty(GetProperty(ann, "AddressEntry").Obj(), "Address"), Variant("ann@example.com"));

  // The wrapper was attached before this change and must see it: without a sender it gives Nothing
  // and raises no error.
  mail->Data().sender.reset();
  EXPECT_TRUE(GetProperty(safe, "Sender").IsNothing());
  redemption::Fault().htmlBodyFails = true;
  EXPECT_NE(ErrorOf([&] { GetProperty(safe, "HTMLBody"); }), 0);

  auto appt = CreateObject("SafeZindoO.SSafeAppointment");
  // Wraps the same mail, whose sender has just been cleared, and Organizer still has to give a
  // name.
  PutProperty(appt, "Item", Variant(mail));
  EXPECT_EQ(GetProperty(appt, "Organizer"), Variant("Ann Lee"));

  auto contact = CreateObject("SafeZindoO.SSafeContactItem");
  PutProperty(contact, "Item", Variant(bob_));
  bob_->SetText("Email2Address", "b2@example.com");  // unsaved changes are seen
  EXPECT_EQ(GetProperty(contact, "Email2Address"), Variant("b2@example.com"));
  EXPECT_EQ(GetProperty(CreateObject("SafeZindoO.SSafeCurrentUser"), "Address"), Variant("ann@example.com"));
}

TEST_F(WrapperTest, SafeInspectorEditsTheOpenItem) {
  // The format is set before the mail is created. With a plain text mail, Text is the body as it
  // stands and WordEditor is Nothing.
  profile_->SetMailFormat(olFormatPlain);
  auto mail = profile_->App()->CreateItem(olMailItem);
  mail->SetBody("old");
  auto safe = CreateObject("SafeZindoO.SSafeInspector");
  PutProperty(safe, "Item", Variant(mail->GetInspector()));
  EXPECT_EQ(GetProperty(safe, "Text"), Variant("old"));
  PutProperty(safe, "Text", Variant("signed\r\nold"));
  EXPECT_EQ(mail->Body(), "signed\r\nold");
  // Writing Text changes the open item's body but must not save the item.
  EXPECT_FALSE(mail->IsSaved());
  EXPECT_TRUE(GetProperty(safe, "WordEditor").IsNothing());
}

TEST_F(WrapperTest, AbsentWrapperCannotBeCreated) {
  redemption::SetAbsent(true);
  // Without this check an empty list would let both loops pass without testing anything. A new
  // wrapper class has to raise the number.
  ASSERT_EQ(ProgIds().size(), 9u);
  for (const auto& id : ProgIds()) EXPECT_EQ(ErrorOf([&] { CreateObject(id); }), 429) << id;
  // Clearing the switch is enough: the classes can be created again without another Register().
  redemption::SetAbsent(false);
  for (const auto& id : ProgIds()) EXPECT_EQ(ErrorOf([&] { CreateObject(id); }), 0) << id;
}

}  // namespace
}  // namespace outlook::test
