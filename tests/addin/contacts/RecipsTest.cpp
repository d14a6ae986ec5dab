// The wrapper's small services: the people of a mail or meeting, the unique contacts, the
// e-mail slots of a contact and the user's own address.
#include <string>
#include <vector>

#include "AddinFixture.h"
#include "addin/contacts/modRedemption.h"
#include "redemption/Redemption.h"

namespace addintest {
namespace {

namespace mr = addin::modRedemption;
using addin::cOutlookContact;
using runtime::GetProperty;

// Calls the wrapper's functions directly on items in a test profile and compares the collections,
// slots and addresses they return. Errors that the functions handle themselves arrive in the
// reports list, so a test can tell a quiet empty result from a reported one. The wrapper can be
// switched to absent to make its creation fail. That switch, the index and the cached values are
// global, so they are reset around each test.
class RecipsTest : public AddinTest {
 protected:
  void SetUp() override {
    AddinTest::SetUp();
    mr::ResetForTests();
    redemption::Register(profile->Context());
    redemption::SetAbsent(false);
    // Keeps each report as "procedure:number:description". The callback captures this, so it must
    // not be called once the fixture is gone.
    runtime::SetReporter([this](const std::string& d, long n, int, const std::string& p) {
      reports.push_back(p + ":" + std::to_string(n) + ":" + d);
    });
    ns = profile->App()->GetNamespace("MAPI");
  }
  void TearDown() override {
    redemption::SetAbsent(false);
    addin::gcolContactsByEmail.reset();
    mr::ResetForTests();
    addin::modMain::subInstallHooks();
    ns.reset();
    AddinTest::TearDown();
  }

  // An empty message class leaves the one that belongs to the item type.
  outlook::ItemPtr NewItem(int folder, int type, const std::string& messageClass = {}) {
    auto item = ns->GetDefaultFolder(folder)->GetItems()->Add(type);
    if (!messageClass.empty()) item->Data().messageClass = messageClass;
    return item;
  }
  static outlook::AddressData Person(const std::string& name, const std::string& address) {
    outlook::AddressData a;
    a.name = name;
    a.address = address;
    return a;
  }
  // Collections count from 1, and their order is kept so that tests can check it. A null
  // collection gives an empty list, so tests that care about null check for it separately.
  static std::vector<std::string> Keys(const runtime::CollectionPtr& col) {
    std::vector<std::string> out;
    if (!col) return out;
    for (long i = 1; i <= col->Count(); ++i) out.push_back(col->KeyAt(i));
    return out;
  }
  // Saved at once, so the contact has an entry ID under which it can be read back or made to fail.
  outlook::ItemPtr Contact(const std::string& e1, const std::string& e2, const std::string& e3) {
    auto c = ns->GetDefaultFolder(outlook::olFolderContacts)->GetItems()->Add();
    c->SetText("FullName", "Ann Lee");
    c->SetText("Email1Address", e1);
    c->SetText("Email2Address", e2);
    c->SetText("Email3Address", e3);
    c->Save();
    return c;
  }

  std::shared_ptr<outlook::NameSpace> ns;
  std::vector<std::string> reports;
};

// Both ends are included: "r" from 4 to 15 gives twelve addresses.
std::vector<std::string> Numbered(const std::string& prefix, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(prefix + std::to_string(i) + "@example.com");
  return out;
}

TEST_F(RecipsTest, MailGivesItsSenderAndTheFirstFifteenRecipients) {
  auto mail = NewItem(outlook::olFolderInbox, outlook::olMailItem);
  mail->Data().sender = Person("Bob Stone", "bob@example.com");
  for (const auto& address : Numbered("r", 1, 20)) mail->Data().recipients.push_back(Person(address, address));
  // The sender among the recipients is there once.
  mail->Data().recipients[2] = Person("Bob at home", "bob@example.com");

  auto recips = mr::fncGetRecips(mail);

  // The limit of 15 applies to the recipients read, not to the entries kept. The third of them
  // repeats the sender, so r1 to r15 without r3 give 14 entries, and with the sender 15; r16 does
  // not move up.
  std::vector<std::string> expected = {"bob@example.com", "r1@example.com", "r2@example.com"};
  for (const auto& a : Numbered("r", 4, 15)) expected.push_back(a);
  EXPECT_EQ(Keys(recips), expected);
  // The sender goes in first, so the entry keeps the sender's name and not "Bob at home".
  EXPECT_EQ(runtime::CStr(GetProperty(recips->Item(Variant("bob@example.com")).Obj(), "Name")), "Bob Stone");
  EXPECT_EQ(runtime::CStr(GetProperty(recips->Item(Variant("r1@example.com")).Obj(), "Address")), "r1@example.com");
  EXPECT_TRUE(reports.empty());
}

// The message class decides, compared without regard to case: "ipm.appointment" counts as a
// meeting, while a meeting request in the inbox gives nothing although it is created as a mail
// item.
TEST_F(RecipsTest, MeetingsGiveRecipientsOnlyAndOtherItemsNothing) {
  struct Case {
    int folder, type;
    const char* messageClass;
    std::size_t expected;
  };
  for (const Case& c : {Case{outlook::olFolderCalendar, outlook::olAppointmentItem, "", 15},
                        Case{outlook::olFolderCalendar, outlook::olAppointmentItem, "ipm.appointment", 15},
                        Case{outlook::olFolderTasks, outlook::olTaskItem, "", 0},
                        Case{outlook::olFolderInbox, outlook::olPostItem, "", 0},
                        Case{outlook::olFolderInbox, outlook::olMailItem, "IPM.Schedule.Meeting.Request", 0}}) {
    auto item = NewItem(c.folder, c.type, c.messageClass);
    item->Data().sender = Person("Bob Stone", "bob@example.com");
    for (const auto& address : Numbered("m", 1, 18)) item->Data().recipients.push_back(Person(address, address));
    auto recips = mr::fncGetRecips(item);
    // Items that give no people still return a collection, just an empty one.
    ASSERT_TRUE(recips);
    EXPECT_EQ(static_cast<std::size_t>(recips->Count()), c.expected) << item->MessageClass();
    // A sender is set on the item but must not appear for a meeting. The first key shows that
    // reading starts at the first recipient.
    if (c.expected) {
      EXPECT_FALSE(recips->Exists("bob@example.com"));
      EXPECT_EQ(recips->KeyAt(1), "m1@example.com");
    }
  }
  EXPECT_TRUE(reports.empty());
}

TEST_F(RecipsTest, MissingWrapperGoesToTheReporter) {
  auto mail = NewItem(outlook::olFolderInbox, outlook::olMailItem);
  auto contact = Contact("ann@example.com", "", "");
  // Switched off after the items are made, so that the calls below are what meets the missing
  // wrapper.
  redemption::SetAbsent(true);

  auto recips = mr::fncGetRecips(mail);
  ASSERT_TRUE(recips);
  EXPECT_EQ(recips->Count(), 0);
  // Null here marks the failure; a contact without addresses gives an empty collection instead.
  EXPECT_FALSE(mr::fncGetEmailsFromContact(contact));
  EXPECT_EQ(mr::fncAddEmailToContact(contact, "new@example.com"), 0);
  EXPECT_EQ(reports, (std::vector<std::string>{"modRedemption.fncGetRecips:429:" + runtime::ErrorText(429),
                                               "modRedemption.fncGetEmailsFromContact:429:" + runtime::ErrorText(429),
                                               "modRedemption.fncAddEmailToContact:429:" + runtime::ErrorText(429)}));
  // The message about the missing library belongs to the index build alone.
  EXPECT_TRUE(forms::ShownBoxes().empty());
}

TEST_F(RecipsTest, UniqueContactsTakeTheFirstEntryOfEachFullName) {
  addin::gcolContactsByEmail = runtime::NewCollection();
  // Fills the index row by row, which gives control over the order in which the entries are met.
  auto add = [](const std::string& key, const std::string& name, const std::string& handle) {
    mr::subAddContactRow(key, name, "ID-" + key, "", handle, addin::gcolContactsByEmail, 0);
  };
  add("ann@work.example", "Ann Lee", "ann.zindo");
  add("bob@example.com", "Bob Stone", "");
  add("ann@home.example", "Ann Lee", "");
  add("cid@example.com", "Cid Moe", "cid.moe");

  auto all = mr::fncGetUniqueContacts(true);
  EXPECT_EQ(Keys(all), (std::vector<std::string>{"Ann Lee", "Bob Stone", "Cid Moe"}));
  // Looked up in lower case on purpose: the keys ignore case.
  EXPECT_EQ(all->Item(Variant("ann lee")).As<cOutlookContact>()->EmailAddress, "ann@work.example");
  // The returned collection is also kept in the global, as the same object.
  EXPECT_EQ(mr::gcolUniqueContacts, all);

  // Without a Zindo name only; a rebuild starts empty.
  auto unnamed = mr::fncGetUniqueContacts(false);
  // The filter works on entries before the names are made unique. Ann's first entry has a Zindo
  // name and is skipped, so her second one represents her, after Bob. Cid has no entry without a
  // name and drops out.
  EXPECT_EQ(Keys(unnamed), (std::vector<std::string>{"Bob Stone", "Ann Lee"}));
  EXPECT_EQ(unnamed->Item(Variant("Ann Lee")).As<cOutlookContact>()->EmailAddress, "ann@home.example");

  // No index built yet: no contacts, no report.
  addin::gcolContactsByEmail.reset();
  EXPECT_EQ(mr::fncGetUniqueContacts(true)->Count(), 0);
  EXPECT_TRUE(reports.empty());
}

// Returns the slot number from 1 to 3, or 0 when the three are taken. A slot holding just blanks
// counts as free, so "   " is filled before the empty third one.
TEST_F(RecipsTest, NewAddressTakesTheFirstFreeSlot) {
  struct Case {
    const char *e1, *e2, *e3;
    std::int16_t slot;
  };
  for (const Case& c : {Case{"", "", "", 1}, Case{"   ", "b@example.com", "", 1}, Case{"a@example.com", "", "c@example.com", 2},
                        Case{"a@example.com", "b@example.com", " ", 3},
                        Case{"a@example.com", "b@example.com", "c@example.com", 0}}) {
    auto contact = Contact(c.e1, c.e2, c.e3);
    EXPECT_EQ(mr::fncAddEmailToContact(contact, "new@example.com"), c.slot) << c.e1 << "|" << c.e2 << "|" << c.e3;
    // Read back by its ID, so the check sees what was stored and not the object just changed.
    auto saved = ns->GetItemFromID(contact->EntryID());
    for (std::int16_t n = 1; n <= 3; ++n) {
      const std::string member = "Email" + std::to_string(n) + "Address";
      // Slots that were not chosen must keep their old text.
      const char* before = n == 1 ? c.e1 : n == 2 ? c.e2 : c.e3;
      EXPECT_EQ(saved->Text(member), n == c.slot ? std::string("new@example.com") : std::string(before)) << member;
    }
  }
  // A failed save gives 0 and no report.
  auto contact = Contact("", "", "");
  profile->Fault().failingSaves.insert(contact->EntryID());
  EXPECT_EQ(mr::fncAddEmailToContact(contact, "new@example.com"), 0);
  // The error of the failed save must not stay pending for the next caller.
  EXPECT_FALSE(runtime::Err().Pending());
  EXPECT_TRUE(reports.empty());
}

TEST_F(RecipsTest, ContactAddressesAreDistinctWithoutCase) {
  auto contact = Contact("Ann@Example.com", "ann@example.com", "ann@home.example");
  auto emails = mr::fncGetEmailsFromContact(contact);
  ASSERT_TRUE(emails);
  EXPECT_EQ(Keys(emails), (std::vector<std::string>{"Ann@Example.com", "ann@home.example"}));
  EXPECT_EQ(runtime::CStr(emails->Item(Variant(std::int32_t(1)))), "Ann@Example.com");
  EXPECT_EQ(mr::fncGetEmailsFromContact(Contact("", "", ""))->Count(), 0);
}

TEST_F(RecipsTest, OwnAddressIsReadOnce) {
  EXPECT_EQ(mr::fncGetCurrentUserEmail(), "ann@example.com");
  // Later reads keep the first answer, even without the wrapper.
  redemption::SetAbsent(true);
  EXPECT_EQ(mr::fncGetCurrentUserEmail(), "ann@example.com");
  EXPECT_TRUE(reports.empty());
  // Forgets the kept address, so the next call needs the wrapper again, fails, and gives an empty
  // string with one report.
  mr::ResetForTests();
  EXPECT_EQ(mr::fncGetCurrentUserEmail(), "");
  ASSERT_EQ(reports.size(), 1u);
  // Compares the start of the report, so the wording of the description does not matter.
  EXPECT_EQ(reports[0].rfind("fncGetCurrentUserEmail:429:", 0), 0u);
}

}  // namespace
}  // namespace addintest
