// The add-in's user records and friends list: the merge of the back-end's updates, a damaged
// saved list, found users, and contacts made from users.
#include <cstdio>

#include "AddinFixture.h"
#include "TraceLog.h"
#include "redemption/Redemption.h"
#include "runtime/Dates.h"
#include "runtime/Strings.h"
#include "support/ErrorOf.h"

namespace addintest {
namespace {

using addin::cZindoFriends;
using addin::cZindoUser;

// The code 1 is also what the damaged-list test searches for in the record text. Birth date and
// Authorized keep their defaults, which other tests rely on as "no birthday" and "False".
std::shared_ptr<cZindoUser> User(const std::string& handle, const std::string& status = "ONLINE") {
  auto u = std::make_shared<cZindoUser>();
  u->Handle = handle;
  u->FullName = "Name of " + handle;
  u->OnlineStatus = status;
  u->OnlineCode = 1;
  return u;
}

// A friends list as the back-end raises it: users that answer Handle and ToString by name.
std::shared_ptr<cZindoFriends> Friends(int from, int to, const std::string& status) {
  // Both ends are included: 1 to 3 gives friend1, friend2 and friend3. Each user is added under
  // its handle as key, and the merge test looks users up by that key.
  auto f = std::make_shared<cZindoFriends>();
  for (int i = from; i <= to; ++i) {
    auto u = User("friend" + std::to_string(i), status);
    f->colUsers->Add(Variant(u), u->Handle);
  }
  return f;
}

// The handles come out in the collection's own order, so comparing the result checks order as well
// as content.
std::vector<std::string> Handles(const std::shared_ptr<cZindoFriends>& f) {
  std::vector<std::string> out;
  for (const auto& v : f->colUsers->Snapshot()) out.push_back(v.As<cZindoUser>()->Handle);
  return out;
}

class FriendsTest : public AddinTest {};

TEST_F(FriendsTest, UpdatesMergeIntoTheCache) {
  struct Case {
    const char* name;
    int firstCount, secondCount;
    bool sameObjects;  // the first update's users are updated in place
  };
  // A second update with fewer users replaces the cache: after 12 then 10, friend11 and friend12
  // are gone and friend1 is a new object. With as many or more, known users are changed in place
  // and new ones go to the end, so 10 then 12 appends friend11 and friend12.
  const Case cases[] = {{"12 then 10 starts over", 12, 10, false},
                        {"10 then 12 adds two at the end", 10, 12, true},
                        {"the same set keeps its order", 10, 10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = NewSettings();
    // The flag false says the list is not complete yet, so the cached mark stays off until the
    // update with true arrives.
    s->objZindoBE_ZindoUserStatusUpdate(Friends(1, c.firstCount, "ONLINE"), false);
    // This pointer is kept so that the later comparison can tell an updated object from a replaced
    // one; equal handles alone would not show it.
    auto first = s->Users->colUsers->Item(Variant("friend1")).As<cZindoUser>();
    EXPECT_FALSE(s->ZindoFriendsCached);
    s->objZindoBE_ZindoUserStatusUpdate(Friends(1, c.secondCount, "AWAY"), true);

    std::vector<std::string> expected;
    for (int i = 1; i <= c.secondCount; ++i) expected.push_back("friend" + std::to_string(i));
    EXPECT_EQ(Handles(s->Users), expected);
    auto now = s->Users->colUsers->Item(Variant("friend1")).As<cZindoUser>();
    EXPECT_EQ(now->OnlineStatus, "AWAY");
    EXPECT_EQ(now == first, c.sameObjects);
    EXPECT_TRUE(s->ZindoFriendsCached);
    // A late partial update must not take the mark away. Only the mark is checked after it, not
    // the list.
    s->objZindoBE_ZindoUserStatusUpdate(Friends(1, 1, "ONLINE"), false);
    EXPECT_TRUE(s->ZindoFriendsCached);  // never set back
  }
}

TEST_F(FriendsTest, ADamagedSavedListLosesOnlyItsDamagedLines) {
  auto s = LoadedSettings();
  auto good = User("ann");
  auto other = User("bob");
  std::string badCode = User("carl")->ToString();
  // The start of 1 and count of 1 change just the first match. The online code becomes "x", which
  // cannot be read as a number, while the number of fields stays right.
  badCode = runtime::Replace(badCode, "\t1\t", "\tx\t", 1, 1);
  // A new user is not authorized, so its record holds "False"; "maybe" in its place cannot be read
  // as a yes or no value.
  std::string badAuthorized = runtime::Replace(User("dora")->ToString(), "False", "maybe");
  // Seven lines, two survivors. The bad code, the short line and the bad yes/no value are dropped
  // one by one, and bob after them is still read. The handle "None" is not taken as a user, and
  // "ANN" repeats "ann" because handles are compared without regard to case, so the first one
  // stays.
  const std::string text = good->ToString() + "\r\n" + badCode + "\r\n" + "eve\tshort line\r\n" +
                           badAuthorized + "\r\n" + other->ToString() + "\r\n" +
                           User("None")->ToString() + "\r\n" + User("ANN")->ToString() + "\r\n";
  auto list = std::make_shared<cZindoFriends>();
  list->FromString(text);
  EXPECT_EQ(Handles(list), (std::vector<std::string>{"ann", "bob"}));
  EXPECT_TRUE(forms::ShownBoxes().empty());
  // Every error report ends in a shut-down that clears this global, so finding the settings still
  // here shows that no report ran.
  EXPECT_EQ(addin::gcSettings, s);

  // The same text saved in the settings item reads back at the next start without a report.
  auto item = SettingsItems().at(0);
  addin::modOutlookCode::subFixLongProperty(item, text, "ZindoUsers");
  // The item has to be saved before new settings are made, since those read the list from the
  // stored item and not from this object.
  item->Save();
  addin::gcSettings.reset();
  auto r = NewSettings();
  r->GetSettings();
  EXPECT_EQ(addin::gcSettings, r);
  EXPECT_EQ(Handles(r->Users), (std::vector<std::string>{"ann", "bob"}));
}

TEST_F(FriendsTest, RecordTextRoundTripsAndNamesFollowTheBarRule) {
  auto u = User("ann.lee");
  u->BirthDate = runtime::DateSerial(1980, 5, 17);
  u->Authorized = true;
  u->BuddyStatus = 3;
  u->About = "about me";
  auto back = std::make_shared<cZindoUser>();
  back->FromString(u->ToString());
  // Comparing texts covers just the fields that ToString writes; a field left out of the record
  // would not be noticed here.
  EXPECT_EQ(back->ToString(), u->ToString());
  EXPECT_EQ(std::make_shared<cZindoFriends>()->ToString(), "");

  struct Case {
    const char* display;
    const char* full;
    bool clearBar;
    const char* expected;
  };
  // The display name wins unless it is blank after trimming, then the full name, then the handle.
  // Clearing the bar keeps the trimmed text before it, but a bar in first or second place leaves
  // the name whole: "|Sales" and "A|Sales" come back unchanged.
  const Case cases[] = {{"   ", "Ann Lee | Sales", true, "Ann Lee"},
                        {"   ", "Ann Lee | Sales", false, "Ann Lee | Sales"},
                        {"", "|Sales", true, "|Sales"},
                        {"", "A|Sales", true, "A|Sales"},
                        {"", "  ", true, "ann.lee"},
                        {"Annie", "Ann Lee", true, "Annie"}};
  for (const Case& c : cases) {
    u->DisplayName = c.display;
    u->FullName = c.full;
    EXPECT_EQ(u->GetName(c.clearBar), c.expected) << c.full;
  }
}

// Late-bound callers (the back-end's proxies, the forms) reach each field of the user they
// call, by any case, and get the run time's errors for what a user does not have.
TEST_F(FriendsTest, EveryMemberIsReachedByNameOnTheUserCalled) {
  using runtime::GetProperty;
  using runtime::PutProperty;
  auto a = User("ann.lee");
  auto b = User("bob.ray");
  const runtime::ObjectPtr oa = a, ob = b;
  const char* texts[] = {"FullName", "Handle",       "Email",        "OnlineStatus", "City",
                         "Country",  "Province",     "HomePage",     "Phone_Mobile", "Phone_Office",
                         "Phone_Home", "DisplayName", "About"};
  for (const char* name : texts) {
    // Each name is written in one case and read in another. The two users get different values, "a
    // ..." and "b ...", so a lookup that reached the wrong object would show at once.
    const std::string upper = runtime::UCase(name), lower = runtime::LCase(name);
    PutProperty(oa, upper, Variant("a " + lower));
    PutProperty(ob, lower, Variant("b " + lower));
    EXPECT_EQ(runtime::CStr(GetProperty(oa, lower)), "a " + lower);
    EXPECT_EQ(runtime::CStr(GetProperty(ob, name)), "b " + lower);
  }
  // Reading the members directly proves that the name leads to the right field. A put and a get
  // that were both wired to the same wrong field would still agree with each other.
  EXPECT_EQ(a->Phone_Office, "a phone_office");
  EXPECT_EQ(b->About, "b about");

  // A numeric text is converted on the way in, so "7" is stored as the number 7. The text "seven"
  // further down cannot be converted and raises error 13.
  PutProperty(oa, "onlinecode", Variant("7"));
  PutProperty(oa, "BIRTHDATE", Variant(runtime::DateSerial(1980, 5, 17)));
  PutProperty(oa, "authorized", Variant(true));
  PutProperty(oa, "buddyStatus", Variant(std::int32_t(3)));
  EXPECT_EQ(a->OnlineCode, 7);
  EXPECT_EQ(runtime::CLng(GetProperty(oa, "OnlineCode")), 7);
  EXPECT_EQ(runtime::CDate(GetProperty(oa, "birthdate")).value, runtime::DateSerial(1980, 5, 17).value);
  EXPECT_TRUE(runtime::CBool(GetProperty(oa, "Authorized")));
  EXPECT_EQ(runtime::CInt(GetProperty(oa, "BuddyStatus")), 3);
  // The second user still has the values it was made with, so the puts above touched only the
  // first.
  EXPECT_EQ(b->OnlineCode, 1);
  EXPECT_FALSE(b->Authorized);

  b->DisplayName = "";
  b->FullName = "Bob Ray | Sales";
  EXPECT_EQ(runtime::CStr(runtime::CallMethod(ob, "getname", {Variant(true)})), "Bob Ray");
  // Without the argument the bar is kept, so leaving it out means the same as passing False.
  EXPECT_EQ(runtime::CStr(runtime::CallMethod(ob, "GetName")), "Bob Ray | Sales");
  EXPECT_EQ(runtime::CStr(runtime::CallMethod(oa, "TOSTRING")), a->ToString());
  // Reading another user's record replaces what this one held, including the handle, so both give
  // the same text afterwards.
  runtime::CallMethod(ob, "fromstring", {Variant(a->ToString())});
  EXPECT_EQ(b->ToString(), a->ToString());

  // These are the run time's usual numbers: 438 for a member the object does not support, 450 for
  // a wrong number of arguments, 13 for a type mismatch. Assigning to ToString gives 438 because
  // it is a method and cannot be put.
  EXPECT_EQ(ErrorOf([&] { GetProperty(oa, "Nickname"); }), 438);
  EXPECT_EQ(ErrorOf([&] { runtime::CallMethod(oa, "FromString"); }), 450);
  EXPECT_EQ(ErrorOf([&] { PutProperty(oa, "ToString", Variant("x")); }), 438);
  EXPECT_EQ(ErrorOf([&] { PutProperty(oa, "OnlineCode", Variant("seven")); }), 13);
  EXPECT_TRUE(a->HasMember("phone_home"));
  // colUsers belongs to the friends list, not to a single user.
  EXPECT_FALSE(a->HasMember("colUsers"));
}

TEST_F(FriendsTest, TheFriendsFileKeepsTheListInOrder) {
  LoadedSettings();
  auto list = Friends(1, 3, "ONLINE");
  list->SaveToFile();
  auto back = std::make_shared<cZindoFriends>();
  back->ReadFromFile();
  EXPECT_EQ(back->ToString(), list->ToString());
  // The list still holds three users at this point. Reading with the file gone must therefore
  // empty it, not leave the old users in place, and must do so without a message.
  std::remove(cZindoFriends::FilePath().c_str());
  back->ReadFromFile();
  EXPECT_EQ(back->colUsers->Count(), 0);
  EXPECT_TRUE(forms::ShownBoxes().empty());
}

TEST_F(FriendsTest, ContactsFromUsersGetABirthdayOnlyWhenOneIsSet) {
  LoadedSettings();
  auto u = User("ann.lee");
  u->Email = "ann@example.com";
  u->Phone_Mobile = "+46701234567";
  auto contact = u->ToOutlook();
  ASSERT_NE(contact, nullptr);
  EXPECT_FALSE(contact->IsSaved());
  // A birth date that was never set has to become the mail program's own "no date" value, or the
  // contact would show a false birthday.
  EXPECT_EQ(contact->DateOf("Birthday"), outlook::kNoDate);
  // The handle is kept in the radio telephone field; the found-user tests below look for it in the
  // same place.
  EXPECT_EQ(contact->Text("RadioTelephoneNumber"), "ann.lee");
  EXPECT_EQ(contact->Text("FullName"), "Name of ann.lee");
  EXPECT_EQ(contact->Text("Email1Address"), "ann@example.com");
  EXPECT_EQ(contact->Text("Email1AddressType"), "SMTP");
  EXPECT_EQ(contact->Text("MobileTelephoneNumber"), "+46701234567");

  auto v = User("bob");
  v->BirthDate = runtime::DateSerial(1980, 5, 17);
  auto withBirthday = v->ToOutlook();
  EXPECT_EQ(withBirthday->DateOf("Birthday"), runtime::DateSerial(1980, 5, 17).value);
  EXPECT_EQ(withBirthday->Text("Email1Address"), "");
}

TEST_F(FriendsTest, FoundUsersNameIndexedContactsOrBecomeNewOnes) {
  auto s = LoadedSettings();
  auto contacts = profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts);
  auto known = profile->App()->CreateItem(outlook::olContactItem);
  known->SetText("FullName", "Ann Lee");
  known->SetText("Email1Address", "ann@example.com");
  known->Save();
  // The index entry is built by hand here: the two ids lead to the saved contact, and the
  // lower-case address is the key.
  auto entry = std::make_shared<addin::cOutlookContact>();
  entry->EntryID = known->EntryID();
  entry->StoreID = known->StoreIDOfItem();
  entry->EmailAddress = "ann@example.com";
  addin::gcolContactsByEmail = runtime::NewCollection();
  addin::gcolContactsByEmail->Add(Variant(entry), "ann@example.com");
  auto found = [](const std::string& handle, const std::string& email) {
    auto u = User(handle);
    u->Email = email;
    return u;
  };
  const long before = contacts->GetItems()->Count();

  s->objZindoBE_ZindoFoundUser(found("ann.lee", "ANN@example.com"));  // search off: nothing
  // The contact is fetched again by its id, so the check sees what is in the store and not the
  // object held by the test.
  EXPECT_EQ(profile->App()->GetNamespace("MAPI")->GetItemFromID(known->EntryID())->Text("RadioTelephoneNumber"), "");

  s->SearchZindoDir = true;
  s->objZindoBE_ZindoFoundUser(found("ann.lee", "ANN@example.com"));
  EXPECT_EQ(profile->App()->GetNamespace("MAPI")->GetItemFromID(known->EntryID())->Text("RadioTelephoneNumber"),
            "ann.lee");
  // This address is not in the index, and automatic creation is off, so the number of contacts
  // stays the same. The same call after the switch is turned on adds exactly one.
  s->objZindoBE_ZindoFoundUser(found("bob", "bob@example.com"));
  EXPECT_EQ(contacts->GetItems()->Count(), before);
  s->AutoCreateContacts = true;
  s->objZindoBE_ZindoFoundUser(found("bob", "bob@example.com"));
  EXPECT_EQ(contacts->GetItems()->Count(), before + 1);
  EXPECT_TRUE(forms::ShownBoxes().empty());
}

// The index still names a contact deleted since it was built: the found name is logged and
// dropped, no contact is made for it, and the add-in goes on.
TEST_F(FriendsTest, AFoundUserWhoseContactWasDeletedIsLoggedAndSkipped) {
  TraceLog log(home.path());
  redemption::Register(profile->Context());
  auto s = LoadedSettings();
  s->SearchZindoDir = true;
  s->AutoCreateContacts = true;
  auto contacts = profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts);
  profile->SetAddressBook(contacts, true);
  auto gone = contacts->GetItems()->Add();
  gone->SetText("FullName", "Ann Lee");
  gone->SetText("Email1Address", "ann@example.com");
  gone->Save();
  loop::Current().Advance(0);
  addin::modRedemption::subGetAllContacts();
  // The index must hold the address before the contact is deleted. Without it the user would count
  // as unknown and the test would no longer reach the case it is about. The first half of the
  // condition guards against an index that was never built.
  ASSERT_TRUE(addin::gcolContactsByEmail && addin::gcolContactsByEmail->Exists("ann@example.com"));
  // Deleting after the index was built leaves an entry that points at nothing.
  gone->Delete();
  const long before = contacts->GetItems()->Count();
  auto user = User("ann.lee");
  user->Email = "ann@example.com";
  s->objZindoBE_ZindoFoundUser(user);
  // Automatic creation is on, so an unchanged count shows that a stale entry is not treated like
  // an unknown address.
  EXPECT_EQ(contacts->GetItems()->Count(), before);
  EXPECT_TRUE(log.Holds("The contact of ann@example.com is gone from the store"));
  EXPECT_TRUE(forms::ShownBoxes().empty());
  EXPECT_EQ(addin::gcSettings, s);
}

}  // namespace
}  // namespace addintest
