// The contact indexes: built through the wrapper's tables over the address lists' folders, kept
// current by the folder monitors, and released at shut-down.
#include <map>
#include <string>
#include <vector>

#include "AddinFixture.h"
#include "addin/contacts/modRedemption.h"
#include "redemption/Redemption.h"
#include "runtime/Strings.h"

namespace addintest {
namespace {

namespace mr = addin::modRedemption;
using addin::cOutlookContact;

// The reporter receives the procedure name padded with blanks: 17 letters and 24 spaces make 41
// characters. Trimming this literal would break the prefix check in TableFailuresEndTheBuild.
const std::string kBuildName = "subGetAllContacts                        ";

// Each test starts with two empty contact folders in two stores, both set as address books, and
// with settings that hold the folder monitors. Whatever the runtime reports during a test is
// collected in `reports`, so an empty vector means that nothing failed loudly.
class IndexTest : public AddinTest {
 protected:
  void SetUp() override {
    AddinTest::SetUp();
    mr::ResetForTests();
    redemption::Register(profile->Context());
    redemption::SetAbsent(false);
    redemption::Fault() = {};
    // One report becomes "procedure:number:description", so a test can check the procedure name as
    // a prefix of the text.
    runtime::SetReporter([this](const std::string& d, long n, int, const std::string& p) {
      reports.push_back(p + ":" + std::to_string(n) + ":" + d);
    });
    contacts = profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts);
    profile->SetAddressBook(contacts, true);
    // The second folder lives in a store of its own, so the StoreID checks can tell which folder
    // an entry was read from.
    auto personal = profile->AddPersonalStore("Personal Folders");
    others = profile->AddFolder(personal, "Club", outlook::olContactItem);
    profile->SetAddressBook(others, true);
    settings = NewSettings();
  }
  void TearDown() override {
    // An empty factory replaces the fake address lists that the two-lists test registers;
    // otherwise they would stay registered after that test.
    runtime::RegisterClass(mr::kSAddressLists, {});
    redemption::SetAbsent(false);
    redemption::Fault() = {};
    settings.reset();
    // The indexes are globals, not fixture members, so their entries would otherwise outlive the
    // test that built them.
    addin::gcolContactsByPhone.reset();
    addin::gcolContactsByZindoName.reset();
    addin::gcolContactsByFullName.reset();
    mr::ResetForTests();
    addin::modMain::subInstallHooks();
    contacts.reset();
    others.reset();
    AddinTest::TearDown();
  }

  // Sets each field by its member name and saves once at the end, so the folder gets the contact
  // with its fields already filled. The map hands the fields over sorted by member name, not in
  // the order the caller wrote them.
  outlook::ItemPtr Contact(const outlook::FolderPtr& folder, const std::map<std::string, std::string>& fields) {
    auto c = folder->GetItems()->Add();
    for (const auto& [member, value] : fields) c->SetText(member, value);
    c->Save();
    return c;
  }
  // Returns the keys in index order; positions run from 1 to Count. A missing index gives the same
  // empty vector as an empty one, so tests that care about the difference assert the pointer
  // itself.
  template <class Keyed>
  static std::vector<std::string> Keys(const std::shared_ptr<Keyed>& index) {
    std::vector<std::string> out;
    if (!index) return out;
    for (long i = 1; i <= index->Count(); ++i) out.push_back(index->KeyAt(i));
    return out;
  }
  // Gives null both for a missing index and for an unknown key. Callers that read fields of the
  // result rely on the key being there.
  static std::shared_ptr<cOutlookContact> Entry(const runtime::CollectionPtr& index, const std::string& key) {
    if (!index || !index->Exists(key)) return nullptr;
    return index->Item(Variant(key)).As<cOutlookContact>();
  }

  outlook::FolderPtr contacts, others;
  addin::cSettingsPtr settings;
  std::vector<std::string> reports;
};

TEST_F(IndexTest, BuildReadsEveryListFolderIntoTheFourIndexes) {
  profile->SetDirectoryList(true);  // a list behind no folder is skipped
  // Ann has a first and a third address but no second: the gap does not stop the later column from
  // being read.
  auto ann = Contact(contacts, {{"FullName", "Ann Lee"}, {"Email1Address", "Ann.Lee@Example.com"},
                                {"Email3Address", "ann@home.example"}, {"RadioTelephoneNumber", "Ann.Zindo"},
                                {"BusinessTelephoneNumber", "+1 555 0100"}});
  auto bob = Contact(others, {{"FullName", "Bob Stone"}, {"Email2Address", "bob@example.com"}});

  mr::subGetAllContacts();

  EXPECT_TRUE(reports.empty()) << reports.front();
  // Entries follow the reading order: folder by folder, and within one contact address column by
  // address column. Ann's two addresses therefore come before Bob's.
  EXPECT_EQ(Keys(addin::gcolContactsByEmail),
            (std::vector<std::string>{"ann.lee@example.com", "ann@home.example", "bob@example.com"}));
  EXPECT_EQ(Keys(addin::gcolContactsByZindoName), std::vector<std::string>{"ann.zindo"});
  EXPECT_EQ(Keys(addin::gcolContactsByFullName), (std::vector<std::string>{"ann lee", "bob stone"}));
  // No incoming-call setting is on: no phones.
  EXPECT_FALSE(mr::gblnReadPhoneNumbers);
  // The phone index is still created, only empty, although Ann has a business number.
  EXPECT_EQ(addin::gcolContactsByPhone->Count(), 0);
  EXPECT_EQ(mr::garrContactColumns.size(), 6u);

  // Keys compare without case; the entry holds the row's facts.
  auto entry = Entry(addin::gcolContactsByEmail, "ANN.LEE@example.COM");
  ASSERT_TRUE(entry);
  // The address is stored lower-cased like its key, while the full name and the handle keep the
  // contact's own spelling.
  EXPECT_EQ(entry->EmailAddress, "ann.lee@example.com");
  EXPECT_EQ(entry->FullName, "Ann Lee");
  EXPECT_EQ(entry->Handle, "Ann.Zindo");
  EXPECT_EQ(entry->EntryID, ann->EntryID());
  EXPECT_EQ(entry->StoreID, contacts->StoreID());
  EXPECT_EQ(entry->intPhoneType, 0);
  EXPECT_EQ(entry->GetContact()->EntryID(), ann->EntryID());
  auto bobEntry = Entry(addin::gcolContactsByEmail, "bob@example.com");
  ASSERT_TRUE(bobEntry);
  EXPECT_EQ(bobEntry->StoreID, others->StoreID());
  EXPECT_EQ(bobEntry->Handle, "");
  // In the full-name index EmailAddress holds the lower-cased key, here "bob stone", and not one
  // of Bob's addresses.
  EXPECT_EQ(Entry(addin::gcolContactsByFullName, "Bob Stone")->EmailAddress, "bob stone");

  // One monitor per folder, under the folder's id, watching that folder.
  ASSERT_TRUE(settings->colContactItems);
  EXPECT_EQ(Keys(settings->colContactItems), (std::vector<std::string>{contacts->EntryID(), others->EntryID()}));
  ASSERT_EQ(settings->colContactItems->All().size(), 2u);
  EXPECT_EQ(settings->colContactItems->Item(2)->Folder()->EntryID(), others->EntryID());
  EXPECT_TRUE(forms::ShownBoxes().empty());
}

// Seven contacts are saved, and each breaks or bends one rule about missing values; the key lists
// below show which of them got through and under what key.
TEST_F(IndexTest, RowsFollowTheMissingValueRules) {
  // No display name: nothing at all, whatever else it has.
  Contact(contacts, {{"Email1Address", "nobody@example.com"}, {"RadioTelephoneNumber", "no.name"}});
  // "error" in any case marks a missing name or address; "Error" only marks a missing Zindo name.
  Contact(contacts, {{"FullName", "Terry Error"}, {"Email1Address", "terry@example.com"}});
  Contact(contacts, {{"FullName", "Eve Adams"}, {"Email1Address", "ERROR@example.com"},
                     {"Email2Address", "eve@example.com"}, {"RadioTelephoneNumber", "Error.eve"}});
  // No address: the Zindo name stands in, lower-cased.
  Contact(contacts, {{"FullName", "Tim Moss"}, {"RadioTelephoneNumber", "tim.terror"}});
  Contact(contacts, {{"FullName", "Zed Only"}, {"RadioTelephoneNumber", "Zed.Only"}});
  // A later contact owns a shared address.
  auto firstOwner = Contact(contacts, {{"FullName", "First Owner"}, {"Email1Address", "shared@example.com"}});
  auto secondOwner = Contact(others, {{"FullName", "Second Owner"}, {"Email1Address", " Shared@Example.com "}});

  mr::subGetAllContacts();

  EXPECT_EQ(Keys(addin::gcolContactsByEmail),
            (std::vector<std::string>{"eve@example.com", "tim.terror", "zed.only", "shared@example.com"}));
  // "tim.terror" contains "error" in small letters and is kept, since for this field just the
  // spelling "Error" counts as missing.
  EXPECT_EQ(Keys(addin::gcolContactsByZindoName), (std::vector<std::string>{"tim.terror", "zed.only"}));
  EXPECT_EQ(Entry(addin::gcolContactsByEmail, "eve@example.com")->Handle, "");
  EXPECT_EQ(Entry(addin::gcolContactsByEmail, "zed.only")->Handle, "Zed.Only");
  auto shared = Entry(addin::gcolContactsByEmail, "shared@example.com");
  EXPECT_EQ(shared->FullName, "Second Owner");
  EXPECT_EQ(shared->StoreID, others->StoreID());
  EXPECT_EQ(shared->EntryID, secondOwner->EntryID());
  // The first owner's other entries keep its own ids.
  auto first = Entry(addin::gcolContactsByFullName, "First Owner");
  EXPECT_EQ(first->EntryID, firstOwner->EntryID());
  EXPECT_EQ(first->StoreID, contacts->StoreID());
  // Five of the seven contacts have a name entry: Eve, Tim, Zed and both owners. The one without a
  // name and Terry Error have none, and losing the shared address does not cost the first owner
  // its name entry.
  EXPECT_EQ(Keys(addin::gcolContactsByFullName).size(), 5u);
}

TEST_F(IndexTest, IncomingCallSettingsAddThePhoneIndex) {
  // This must be set before the build, which decides at that point whether the phone columns are
  // read. One incoming-call setting is enough.
  settings->OpenContactOnIncomingCall = true;
  Contact(contacts, {{"FullName", "Ann Lee"},
                     {"BusinessTelephoneNumber", "+1 555 0100"},
                     {"HomeTelephoneNumber", "+1-555-0101"},
                     {"MobileTelephoneNumber", "+1 (555) 0199"},
                     {"OtherTelephoneNumber", " 0200 "},
                     {"AssistantTelephoneNumber", "n/a"}});
  // Both fields reduce to the key "+46777". The car number is read later and replaces the home
  // entry, so the stored text is "+46777" without the blank and the type is kPhoneOther instead of
  // kPhoneHome.
  Contact(contacts, {{"FullName", "Same Number Twice"},
                     {"HomeTelephoneNumber", "+46 777"},
                     {"CarTelephoneNumber", "+46777"}});

  mr::subGetAllContacts();

  EXPECT_TRUE(mr::gblnReadPhoneNumbers);
  // That is fifteen columns more than the six of a build that reads no phones.
  EXPECT_EQ(mr::garrContactColumns.size(), 21u);
  struct Case {
    const char* key;     // the number's digits, after its leading "+"
    const char* stored;  // the entry keeps the number as the contact holds it
    std::int16_t type;
    const char* name;
  };
  // A text without digits has no key; one number in two fields ends with the later column.
  for (const Case& c : {Case{"+15550100", "+1 555 0100", mr::kPhoneOffice, "Ann Lee"},
                        Case{"+15550101", "+1-555-0101", mr::kPhoneHome, "Ann Lee"},
                        Case{"+15550199", "+1 (555) 0199", mr::kPhoneOther, "Ann Lee"},
                        Case{"0200", "0200", mr::kPhoneOther, "Ann Lee"},
                        Case{"+46777", "+46777", mr::kPhoneOther, "Same Number Twice"}}) {
    auto e = Entry(addin::gcolContactsByPhone, c.key);
    ASSERT_TRUE(e) << c.key;
    // Inner blanks, dashes and brackets survive in the stored number, but outer blanks do not: "
    // 0200 " is kept as "0200".
    EXPECT_EQ(e->EmailAddress, c.stored) << c.key;
    EXPECT_EQ(e->intPhoneType, c.type) << c.key;
    EXPECT_EQ(e->FullName, c.name) << c.key;
  }
  // Ann gives four keys, her "n/a" none, and the number held twice gives one.
  EXPECT_EQ(addin::gcolContactsByPhone->Count(), 5);
}

TEST_F(IndexTest, PhoneKeysAreTheDigitsAfterALeadingPlus) {
  struct Case {
    const char* number;
    const char* key;
  };
  // A plus sign counts when no digit stands before it, so "(+44)" keeps it and "44+20" becomes
  // "4420". A plus without digits gives an empty key. The country code is not worked out: "020
  // 7987 6543" and "+44 20 7987 6543" get different keys.
  for (const Case& c : {Case{"+44 20 7987 6543", "+442079876543"}, Case{"+442079876543", "+442079876543"},
                        Case{"+44-20-7987-6543", "+442079876543"}, Case{"(+44) 20 7987.6543", "+442079876543"},
                        Case{"020 7987 6543", "02079876543"}, Case{"44+20", "4420"}, Case{"+", ""},
                        Case{"n/a", ""}, Case{"", ""}})
    EXPECT_EQ(mr::fncPhoneKey(c.number), c.key) << c.number;
}

TEST_F(IndexTest, AFolderBehindTwoListsIsReadOnceAndAnEmptyOneNotAtAll) {
  Contact(contacts, {{"FullName", "Ann Lee"}, {"Email1Address", "ann@example.com"}});
  auto empty = profile->AddFolder(top, "Empty", outlook::olContactItem);
  profile->SetAddressBook(empty, true);
  // Two lists on the same folder, then one on the empty folder.
  struct List : runtime::DispatchObject {
    explicit List(std::string id) {
      DefineProperty("ID", [id](auto&) { return Variant(id); });
    }
  };
  // Offers just Count and Item, with the lists' ids as the sole data, so the test controls exactly
  // which folders the build is led to.
  struct Lists : runtime::DispatchObject {
    explicit Lists(std::vector<std::string> ids) {
      for (auto& id : ids) lists.push_back(std::make_shared<List>(id));
      DefineProperty("Count", [this](auto&) { return Variant(std::int32_t(lists.size())); });
      DefineMethod("Item", [this](std::vector<Variant>& a) {
        // Positions start at 0 here, unlike the collections used elsewhere in these tests. A
        // negative position turns into a huge unsigned number and so gets the null object, as one
        // past the end does.
        auto i = static_cast<std::size_t>(runtime::CLng(a[0]));
        return i < lists.size() ? Variant(lists[i]) : Variant(nullptr);
      });
    }
    std::vector<std::shared_ptr<List>> lists;
  };
  // A list id ends with the id of its folder. The prefixes have different lengths (4, 8 and 2
  // characters), so the folder can be recognised by the tail alone and not by a fixed offset.
  const std::vector<std::string> ids = {"AAAA" + contacts->EntryID(), "BBBBBBBB" + contacts->EntryID(),
                                        "CC" + empty->EntryID()};
  // The ids are captured by value because the factory stays registered until TearDown, when this
  // local vector is gone.
  runtime::RegisterClass(mr::kSAddressLists, [ids] { return runtime::ObjectPtr(std::make_shared<Lists>(ids)); });

  mr::subGetAllContacts();

  EXPECT_TRUE(reports.empty());
  // The second list leads to a folder that already has its monitor and adds nothing. The empty
  // folder gets no monitor at all, so contacts added to it later go unnoticed until another build.
  EXPECT_EQ(Keys(settings->colContactItems), std::vector<std::string>{contacts->EntryID()});
  EXPECT_EQ(Keys(addin::gcolContactsByEmail), std::vector<std::string>{"ann@example.com"});
}

TEST_F(IndexTest, FolderLookupByTheListIdsTail) {
  const std::string id = contacts->EntryID();
  EXPECT_EQ(mr::fncFindOutlookFolderFromABID("FFFF" + id)->EntryID(), id);
  // A bare folder id, with no prefix before it, is a tail of itself and matches too.
  EXPECT_EQ(mr::fncFindOutlookFolderFromABID(id)->EntryID(), id);
  EXPECT_FALSE(mr::fncFindOutlookFolderFromABID("DC00000000000000000000000000000000000000000001"));
  EXPECT_FALSE(mr::fncFindOutlookFolderFromABID(""));
  // The two failed lookups return null and leave no runtime error behind for the caller to clear.
  EXPECT_FALSE(runtime::Err().Pending());
}

TEST_F(IndexTest, MissingWrapperLeavesEmptyIndexesAndSaysSoOnce) {
  Contact(contacts, {{"FullName", "Ann Lee"}, {"Email1Address", "ann@example.com"}});
  redemption::SetAbsent(true);
  responder->Expect(forms::vbOK, mr::kRedemptionMissing, forms::vbCritical, std::string("Zindo for Outlook"));

  mr::subGetAllContacts();
  mr::subGetAllContacts();

  // Two builds ran, but the user was told once.
  EXPECT_EQ(forms::ShownBoxes().size(), 1u);
  EXPECT_TRUE(mr::gblnRedemptionMissing);
  EXPECT_FALSE(mr::fncRedemptionAvailable());
  for (const auto& index : {addin::gcolContactsByEmail, addin::gcolContactsByPhone, addin::gcolContactsByZindoName,
                            addin::gcolContactsByFullName}) {
    // Even a build that could not start leaves four real, empty indexes, so lookups after it find
    // nothing instead of meeting a null pointer.
    ASSERT_TRUE(index);
    EXPECT_EQ(index->Count(), 0);
  }
  EXPECT_EQ(settings->colContactItems->Count(), 0);
  EXPECT_TRUE(reports.empty());
}

TEST_F(IndexTest, TableFailuresEndTheBuild) {
  Contact(contacts, {{"FullName", "Ann Lee"}, {"Email1Address", "ann@example.com"}});
  // The table's "unexpected" ends the build silently.
  redemption::Fault().tableError = mr::kErrUnexpected;
  mr::subGetAllContacts();
  EXPECT_TRUE(reports.empty());
  EXPECT_FALSE(runtime::Err().Pending());
  EXPECT_EQ(addin::gcolContactsByEmail->Count(), 0);
  // The folder's monitor is in place although none of its rows were read, so changes to its
  // contacts can still be noticed.
  EXPECT_EQ(settings->colContactItems->Count(), 1);

  // Any other failure goes to the reporter under the padded build name.
  redemption::Fault().tableError = -2147467259;
  mr::subGetAllContacts();
  ASSERT_EQ(reports.size(), 1u);
  // The comparison includes the colon after the name, so a missing or extra blank in the padding
  // would fail here.
  EXPECT_EQ(reports[0].substr(0, kBuildName.size() + 1), kBuildName + ":");
  EXPECT_EQ(kBuildName.size(), 41u);
}

TEST_F(IndexTest, MonitorsAddTheAddressesOfAddedAndChangedContacts) {
  auto ann = Contact(contacts, {{"FullName", "Ann Lee"}, {"Email1Address", "ann@example.com"}});
  mr::subGetAllContacts();

  ann->SetText("Email1Address", "ann.new@example.com");
  ann->SetText("Email2Address", "ANN.NEW@example.com");  // same address, other case
  ann->Save();
  // The club folder was empty at the build: it is not watched.
  Contact(others, {{"FullName", "Olga Berg"}, {"Email1Address", "olga@example.com"}});
  // FileAs and FullName differ here, and the check on the entry below shows that FullName is the
  // one that is indexed.
  auto cid = Contact(contacts, {{"FullName", "Cid Moe"}, {"FileAs", "Moe, Cid"},
                              {"Email2Address", "Cid@Example.com"}, {"RadioTelephoneNumber", "cid.moe"},
                              {"BusinessTelephoneNumber", "+1 555 0300"}});
  // A distribution list saved in a watched folder must neither add an entry nor cause a report.
  auto list = contacts->GetItems()->Add(outlook::olDistributionListItem);
  list->SetSubject("Team");
  list->Save();
  // The folder events are handled in this turn of the loop, so the checks on the indexes have to
  // come after it.
  loop::Current().Advance(0);

  EXPECT_TRUE(reports.empty()) << reports.front();
  // The old address stays until the next build.
  EXPECT_EQ(Keys(addin::gcolContactsByEmail),
            (std::vector<std::string>{"ann@example.com", "ann.new@example.com", "cid@example.com"}));
  auto entry = Entry(addin::gcolContactsByEmail, "cid@example.com");
  EXPECT_EQ(entry->FullName, "Cid Moe");
  EXPECT_EQ(entry->Handle, "cid.moe");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->EntryID, cid->EntryID());
  EXPECT_EQ(entry->StoreID, contacts->StoreID());
  // The other indexes follow too; the names a changed contact had before stay.
  EXPECT_EQ(Keys(addin::gcolContactsByZindoName), std::vector<std::string>{"cid.moe"});
  EXPECT_EQ(Keys(addin::gcolContactsByFullName), (std::vector<std::string>{"ann lee", "cid moe"}));
  EXPECT_EQ(Entry(addin::gcolContactsByZindoName, "cid.moe")->EntryID, cid->EntryID());
  EXPECT_EQ(addin::gcolContactsByPhone->Count(), 0);  // the build read no phones

  // A deleted contact stays.
  ann->Delete();
  loop::Current().Advance(0);
  EXPECT_TRUE(addin::gcolContactsByEmail->Exists("ann.new@example.com"));

  // The next build starts over and watches the club folder too.
  mr::subGetAllContacts();
  // Olga's contact now fills the club folder, so the second build gave it a monitor; Dee is
  // indexed through that monitor and not by a build.
  Contact(others, {{"FullName", "Dee Park"}, {"Email1Address", "dee@example.com"}});
  loop::Current().Advance(0);
  // Ann is gone because the rebuild no longer found her contact. Cid and Olga come in folder
  // order, and Dee is last because she arrived afterwards.
  EXPECT_EQ(Keys(addin::gcolContactsByEmail),
            (std::vector<std::string>{"cid@example.com", "olga@example.com", "dee@example.com"}));
  // The second build replaced the first one's monitor instead of adding to it: two folders, two
  // monitors.
  EXPECT_EQ(settings->colContactItems->Count(), 2);
}

TEST_F(IndexTest, EmailsOfAFullNameComeFromItsFirstRun) {
  Contact(contacts, {{"FullName", "Ann Lee"}, {"Email1Address", "a1@example.com"}, {"Email2Address", "a2@example.com"}});
  Contact(contacts, {{"FullName", "Bob Stone"}, {"Email1Address", "bob@example.com"}});
  Contact(contacts, {{"FullName", "Ann Lee"}, {"Email1Address", "a3@example.com"}});
  mr::subGetAllContacts();

  // The address index holds a1, a2, bob, a3. The search collects neighbouring entries with the
  // wanted name and ends at Bob, so a3 is left out; the addresses are joined with tabs.
  EXPECT_EQ(mr::fncGetEmailsFromAllContacts("Ann Lee"), "a1@example.com\ta2@example.com");
  EXPECT_EQ(mr::fncGetEmailsFromAllContacts("Bob Stone"), "bob@example.com");
  EXPECT_EQ(mr::fncGetEmailsFromAllContacts("ann lee"), "");  // case counts

  // Without an index: an empty one and no addresses.
  addin::gcolContactsByEmail.reset();
  EXPECT_EQ(mr::fncGetEmailsFromAllContacts("Ann Lee"), "");
  ASSERT_TRUE(addin::gcolContactsByEmail);
  EXPECT_EQ(addin::gcolContactsByEmail->Count(), 0);
}

TEST_F(IndexTest, CleanupDropsThreeIndexesAndTheUtilityObject) {
  Contact(contacts, {{"FullName", "Ann Lee"}, {"Email1Address", "ann@example.com"}});
  mr::subGetAllContacts();
  ASSERT_TRUE(mr::gobjMAPIUtils);

  mr::subCleanupRedemption();

  EXPECT_FALSE(mr::gobjMAPIUtils);
  EXPECT_FALSE(addin::gcolContactsByEmail);
  EXPECT_FALSE(addin::gcolContactsByPhone);
  EXPECT_FALSE(addin::gcolContactsByZindoName);
  // The full-name index is not part of the clean-up and keeps its entry.
  ASSERT_TRUE(addin::gcolContactsByFullName);
  EXPECT_EQ(addin::gcolContactsByFullName->Count(), 1);
  // A change after the clean-up finds no index to keep and reports nothing.
  Contact(contacts, {{"FullName", "Dee Park"}, {"Email1Address", "dee@example.com"}});
  // The settings still hold the folder's monitor, so this change does reach it after the indexes
  // are gone. It must cope with the null index and not create a new one.
  loop::Current().Advance(0);
  EXPECT_TRUE(reports.empty());
  EXPECT_FALSE(addin::gcolContactsByEmail);
}

TEST_F(IndexTest, SettingsBuildTheIndexesWhenAFeatureNeedsThem) {
  Contact(contacts, {{"FullName", "Ann Lee"}, {"Email1Address", "ann@example.com"}});
  settings.reset();
  addin::gcSettings.reset();
  // With the fixture's settings and the global both dropped, this load starts from nothing and
  // runs the build itself.
  auto first = LoadedSettings();  // the defaults show the mail toolbar
  ASSERT_TRUE(addin::gcolContactsByEmail);
  EXPECT_TRUE(addin::gcolContactsByEmail->Exists("ann@example.com"));
  EXPECT_EQ(first->colContactItems->Count(), 1);

  // An index that exists is not built again.
  Contact(contacts, {{"FullName", "Dee Park"}, {"Email1Address", "dee@example.com"}});
  addin::gcSettings.reset();
  auto second = LoadedSettings();
  EXPECT_FALSE(addin::gcolContactsByEmail->Exists("dee@example.com"));
  // Skipping the build also skips the monitors: they belong to the settings object whose load ran
  // the build, so the second one has none.
  EXPECT_EQ(second->colContactItems->Count(), 0);

  // No feature that needs them: none.
  second->ShowEmailToolbar = second->AutoAddZindoNames = second->SearchZindoDir = second->AutoCreateContacts = false;
  // The switches must be saved, since the next load makes a new settings object and reads them
  // back.
  second->SaveSettings();
  // The index has to go first. If it still existed, the load would skip the build for that reason
  // and the test would say nothing about the features.
  addin::gcolContactsByEmail.reset();
  addin::gcSettings.reset();
  settings = LoadedSettings();
  EXPECT_FALSE(addin::gcolContactsByEmail);
}

}  // namespace
}  // namespace addintest
