// The user record, the friends list and their text and file forms.
#include "BackendFixture.h"
#include "FakeOutlook.h"
#include "backend/cZindoFriends.h"
#include "backend/cZindoUser.h"
#include "runtime/Dates.h"

namespace backendtest {
namespace {

using backend::cZindoFriends;
using backend::cZindoUser;

// Checks how a user record and a friends list turn into text, files, contacts and snapshots, and
// back. A record is 17 fields joined by tabs in a fixed order, and a list is such records with a
// line end after each, so both depend on fields holding neither tabs nor line breaks. Input that
// is merely malformed passes silently, while real failures show a message box, which the tests
// answer with No and which then ends in EndRequested. The list is keyed by handle without regard
// to case, and its file form is the same text.
class UserRecord : public BackendTest {};

// Sets all 17 fields to something other than a new record's value. The " | Sales" tail is there
// for the name-cutting cases.
cZindoUser Filled() {
  cZindoUser u;
  u.FullName = "Ann Lee | Sales";
  u.Handle = "ann.lee";
  u.Email = "ann@example.org";
  u.OnlineStatus = "Online";
  u.OnlineCode = 1;
  u.BirthDate = runtime::DateSerial(1980, 5, 17);
  u.City = "Oslo";
  u.Country = "Norway";
  u.Province = "Oslo";
  u.HomePage = "http://ann.example.org";
  u.Phone_Mobile = "+4790000001";
  u.Phone_Office = "+4722000001";
  u.Phone_Home = "+4722000002";
  u.Authorized = true;
  u.BuddyStatus = 3;
  u.DisplayName = "Annie";
  u.About = "Hello there";
  return u;
}

// The text covers every field; the four that are not strings are compared again by value, since
// the text shows only their converted form.
void ExpectSameFields(const cZindoUser& a, const cZindoUser& b) {
  EXPECT_EQ(a.ToString(), b.ToString());
  EXPECT_EQ(a.BirthDate, b.BirthDate);
  EXPECT_EQ(a.OnlineCode, b.OnlineCode);
  EXPECT_EQ(a.Authorized, b.Authorized);
  EXPECT_EQ(a.BuddyStatus, b.BuddyStatus);
}

TEST_F(UserRecord, NewRecordTextAndRoundTrip) {
  cZindoUser fresh;
  // Sixteen tabs separate 17 fields. Only four of them show anything in a new record: online code
  // -1, the zero date as 00:00:00, False and buddy status 0.
  EXPECT_EQ(fresh.ToString(), "\t\t\t\t-1\t00:00:00\t\t\t\t\t\t\t\tFalse\t0\t\t");
  cZindoUser back;
  // Starts away from the defaults, so the comparison proves that FromString writes these two
  // fields and does not just leave them.
  back.Authorized = true;
  back.OnlineCode = 4;
  back.FromString(fresh.ToString());
  ExpectSameFields(fresh, back);

  cZindoUser full = Filled();
  EXPECT_EQ(full.ToString(),
            "Ann Lee | Sales\tann.lee\tann@example.org\tOnline\t1\t1980-05-17\tOslo\tNorway\tOslo\t"
            "http://ann.example.org\t+4790000001\t+4722000001\t+4722000002\tTrue\t3\tAnnie\tHello there");
  cZindoUser copy;
  copy.FromString(full.ToString());
  ExpectSameFields(full, copy);
}

TEST_F(UserRecord, LineBreaksAndTabsInsideFieldsBecomeBlanks) {
  cZindoUser u;
  u.Handle = "bob";
  u.About = "line one\r\nline\ttwo";
  u.FullName = "Bob\nSmith";
  std::string text = u.ToString();
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
  cZindoUser back;
  back.FromString(text);
  // Each character is replaced by itself: CR and LF give two blanks, the tab gives one. A tab left
  // in would shift the later fields, and a line break would split the record in a friends list.
  EXPECT_EQ(back.About, "line one  line two");
  EXPECT_EQ(back.FullName, "Bob Smith");
  EXPECT_EQ(back.Handle, "bob");
}

TEST_F(UserRecord, MalformedLinesKeepWhatTheyCannotSet) {
  const std::string good = Filled().ToString();
  // Swaps one field of a good line. The index counts from 0 in the order of ToString: 4 is the
  // online code, 5 the birth date, 13 the authorised flag and 14 the buddy status.
  auto withField = [&](int index, const std::string& value) {
    runtime::ArrayPtr parts = runtime::Split(good, "\t");
    (*parts)(index) = value;
    return runtime::Join(parts, "\t");
  };
  struct Case {
    const char* name;
    std::string line;
    // Gets the record as it was and as FromString left it, so a case can ask for "unchanged" as
    // well as for a value.
    std::function<void(const cZindoUser& before, const cZindoUser& after)> check;
  };
  // Two kinds of trouble are told apart: a line with too few fields changes nothing, while one bad
  // field in a full line leaves the others to be set.
  std::vector<Case> cases = {
      {"empty text", "", [](auto& b, auto& a) { ExpectSameFields(b, a); }},
      {"16 fields", good.substr(0, good.rfind('\t')), [](auto& b, auto& a) { ExpectSameFields(b, a); }},
      {"18 fields", good + "\tmore about", [](auto&, auto& a) {
         // The eighteenth piece is ignored; it is not joined to the last field.
         EXPECT_EQ(a.About, "Hello there");
         EXPECT_EQ(a.Handle, "ann.lee");
       }},
      {"birth date no date", withField(5, "someday"), [](auto& b, auto& a) {
         // The old date stays, and the fields before and after the bad one are still taken over.
         EXPECT_EQ(a.BirthDate, b.BirthDate);
         EXPECT_EQ(a.Handle, "ann.lee");
         EXPECT_EQ(a.City, "Oslo");
       }},
      {"empty authorised", withField(13, ""), [](auto& b, auto& a) { EXPECT_EQ(a.Authorized, b.Authorized); }},
      {"buddy status x", withField(14, "x"), [](auto& b, auto& a) { EXPECT_EQ(a.BuddyStatus, b.BuddyStatus); }},
      {"online code no number", withField(4, "abc"), [](auto&, auto& a) {
         // Unlike its neighbours, this field does not keep its old value of 4: text that is no
         // number sets it to -1.
         EXPECT_EQ(a.OnlineCode, -1);
         EXPECT_EQ(a.About, "Hello there");
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cZindoUser before;
    // These values differ from those of a new record, so a field that was kept can be told from
    // one that was reset.
    before.Handle = "old";
    before.BirthDate = runtime::DateSerial(1970, 1, 2);
    before.Authorized = true;
    before.BuddyStatus = 2;
    before.OnlineCode = 4;
    cZindoUser after = before;
    after.FromString(c.line);
    c.check(before, after);
  }
  EXPECT_TRUE(forms::ShownBoxes().empty());
}

TEST_F(UserRecord, AuthorisedFieldThatIsNoBooleanEndsInTheReport) {
  runtime::ArrayPtr parts = runtime::Split(Filled().ToString(), "\t");
  (*parts)(13) = "maybe";
  // Must be set before the call, because the box is shown and answered inside FromString. An empty
  // flag is passed over, but text that is no boolean is an error.
  boxes->Expect(forms::vbNo, "cZindoUser.FromString");
  cZindoUser u;
  EXPECT_THROW(u.FromString(runtime::Join(parts, "\t")), runtime::EndRequested);
  EXPECT_EQ(boxes->Pending(), 0u);
}

TEST_F(UserRecord, GetName) {
  struct Case {
    // The display name wins unless blank, then the full name, then the handle. With clear set,
    // "Ann Lee | Sales" is cut before the bar and trimmed to "Ann Lee", but a bar in first or
    // second place, as in "| Sales" and "A| Sales", cuts nothing.
    std::string display, full, handle;
    bool clear;
    std::string expected;
  } cases[] = {
      {"   ", "Ann Lee | Sales", "ann", true, "Ann Lee"},
      {"   ", "Ann Lee | Sales", "ann", false, "Ann Lee | Sales"},
      {"", "| Sales", "ann", true, "| Sales"},
      {"", "A| Sales", "ann", true, "A| Sales"},
      {"", "  ", "ann", true, "ann"},
      {"", "", "", false, ""},
      {"Annie", "Ann Lee | Sales", "ann", true, "Annie"},
  };
  for (const auto& c : cases) {
    cZindoUser u;
    u.DisplayName = c.display;
    u.FullName = c.full;
    u.Handle = c.handle;
    EXPECT_EQ(u.GetName(c.clear), c.expected) << c.full << " / " << c.clear;
  }
  // By name, the argument is optional.
  auto u = std::make_shared<cZindoUser>();
  u->FullName = "Ann Lee | Sales";
  // Left out, the argument counts as false, so the tail stays. The next call shows that the
  // method's name is matched without case.
  EXPECT_EQ(runtime::CStr(runtime::CallMethod(u, "GetName")), "Ann Lee | Sales");
  EXPECT_EQ(runtime::CStr(runtime::CallMethod(u, "getname", {true})), "Ann Lee");
}

TEST_F(UserRecord, ToOutlookFillsAContactAndSetsTheBirthdayOnlyWhenKnown) {
  FakeOutlook outlook;
  // ToOutlook takes the program from this global, so the fake must be in place first.
  backend::modOutlookCode::gouaOutlook() = outlook.app;
  cZindoUser u = Filled();
  // With "Annie" gone the contact's name comes from the full name, which shows that ToOutlook asks
  // for the cut form.
  u.DisplayName = "";
  auto contact = std::dynamic_pointer_cast<PropertyBag>(u.ToOutlook());
  ASSERT_TRUE(contact);
  EXPECT_EQ(contact->TypeName(), "ContactItem");
  EXPECT_EQ(runtime::CStr(contact->props["FullName"]), "Ann Lee");
  EXPECT_EQ(runtime::CStr(contact->props["RadioTelephoneNumber"]), "ann.lee");
  EXPECT_EQ(runtime::CStr(contact->props["BusinessAddressState"]), "Oslo");
  EXPECT_EQ(runtime::CStr(contact->props["MobileTelephoneNumber"]), "+4790000001");
  EXPECT_EQ(runtime::CStr(contact->props["Body"]), "Hello there");
  EXPECT_EQ(runtime::CDate(contact->props["Birthday"]), u.BirthDate);
  // The record has an e-mail address, but it is not put under this property.
  EXPECT_FALSE(contact->props.count("Email1Address"));
  EXPECT_TRUE(contact->calls.empty());  // not saved

  // The zero date stands for an unknown birthday; the property is then left out altogether.
  u.BirthDate = runtime::Date{};
  auto second = std::dynamic_pointer_cast<PropertyBag>(u.ToOutlook());
  EXPECT_FALSE(second->props.count("Birthday"));
}

TEST_F(UserRecord, ToOutlookWithoutTheMailProgramIsReported) {
  boxes->Expect(forms::vbNo, "cZindoUser.ToOutlook");
  cZindoUser u = Filled();
  EXPECT_THROW(u.ToOutlook(), runtime::EndRequested);
}

TEST_F(UserRecord, CrossesAsASnapshotWithItsText) {
  cZindoUser u = Filled();
  com::Snapshot s = u.TakeSnapshot();
  EXPECT_EQ(s.typeName, "cZindoUser");
  // Gives Empty for a name the snapshot lacks, so a missing field fails the comparison instead of
  // the lookup.
  auto field = [&](const std::string& name) {
    for (auto& [k, v] : s.fields)
      if (k == name) return v;
    return Variant();
  };
  EXPECT_EQ(runtime::CStr(field("ToString")), u.ToString());
  EXPECT_EQ(runtime::CStr(field("Email")), "ann@example.org");
  // The 17 fields and the ready-made text under "ToString".
  EXPECT_EQ(s.fields.size(), 18u);
}

// Each field is a property of its own name, put as the run time converts to the field's type,
// and a copy takes every field.
TEST_F(UserRecord, FieldsAreItsPropertiesByNameAndItsCopy) {
  auto u = std::make_shared<cZindoUser>();
  // Several values are put as another type than the field's, such as "3" for a number and 2.0 for
  // the online code, so that the conversion is exercised.
  struct Case {
    const char* name;
    Variant put;
    std::function<Variant(const cZindoUser&)> field;
  } cases[] = {
      {"About", "Hello", [](const cZindoUser& x) { return Variant(x.About); }},
      {"FullName", "Ann Lee", [](const cZindoUser& x) { return Variant(x.FullName); }},
      {"Handle", "ann.lee", [](const cZindoUser& x) { return Variant(x.Handle); }},
      {"BirthDate", "1980-05-17", [](const cZindoUser& x) { return Variant(x.BirthDate); }},
      {"Email", "ann@example.org", [](const cZindoUser& x) { return Variant(x.Email); }},
      {"OnlineStatus", "Away", [](const cZindoUser& x) { return Variant(x.OnlineStatus); }},
      {"City", "Oslo", [](const cZindoUser& x) { return Variant(x.City); }},
      {"Country", "Norway", [](const cZindoUser& x) { return Variant(x.Country); }},
      {"HomePage", "http://ann.example.org", [](const cZindoUser& x) { return Variant(x.HomePage); }},
      {"Phone_Home", "+4722000002", [](const cZindoUser& x) { return Variant(x.Phone_Home); }},
      {"Phone_Mobile", "+4790000001", [](const cZindoUser& x) { return Variant(x.Phone_Mobile); }},
      {"Phone_Office", "+4722000001", [](const cZindoUser& x) { return Variant(x.Phone_Office); }},
      {"Province", "Viken", [](const cZindoUser& x) { return Variant(x.Province); }},
      {"Authorized", "True", [](const cZindoUser& x) { return Variant(x.Authorized); }},
      {"BuddyStatus", "3", [](const cZindoUser& x) { return Variant(x.BuddyStatus); }},
      {"DisplayName", "Annie", [](const cZindoUser& x) { return Variant(x.DisplayName); }},
      {"OnlineCode", 2.0, [](const cZindoUser& x) { return Variant(x.OnlineCode); }},
  };
  runtime::ObjectPtr obj = u;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runtime::PutProperty(obj, c.name, c.put);
    Variant read = runtime::GetProperty(obj, c.name);
    // Comparing the kinds too shows that the read gives the field's own type and not the type that
    // was put.
    EXPECT_EQ(runtime::VarType(read), runtime::VarType(c.field(*u)));
    EXPECT_EQ(runtime::CStr(read), runtime::CStr(c.field(*u)));
  }
  EXPECT_EQ(u->ToString(),
            "Ann Lee\tann.lee\tann@example.org\tAway\t2\t1980-05-17\tOslo\tNorway\tViken\t"
            "http://ann.example.org\t+4790000001\t+4722000001\t+4722000002\tTrue\t3\tAnnie\tHello");
  cZindoUser copy(*u);
  ExpectSameFields(copy, *u);
  cZindoUser assigned;
  assigned = *u;
  ExpectSameFields(assigned, *u);
  // The copy's members stay its own.
  runtime::ObjectPtr copyObj = std::make_shared<cZindoUser>(*u);
  // If the copy's properties still led to the fields of the record it came from, this would change
  // that record's city.
  runtime::PutProperty(copyObj, "City", "Bergen");
  EXPECT_EQ(u->City, "Oslo");
}

// Works on records that have only a handle and a full name. Handles lists them in the order of the
// collection and needs a list whose colUsers is set.
class FriendsList : public BackendTest {
 protected:
  static std::shared_ptr<cZindoUser> User(const std::string& handle) {
    auto u = std::make_shared<cZindoUser>();
    u->Handle = handle;
    u->FullName = handle + " full";
    return u;
  }
  static std::vector<std::string> Handles(const cZindoFriends& list) {
    std::vector<std::string> out;
    for (auto& v : list.colUsers->Snapshot()) out.push_back(v.As<cZindoUser>()->Handle);
    return out;
  }
};

TEST_F(FriendsList, TextForm) {
  cZindoFriends list;
  EXPECT_EQ(list.ToString(), "");
  list.AddUnlessPresent(User("ann"));
  list.AddUnlessPresent(User("bob"));
  list.AddUnlessPresent(User("ANN"));
  EXPECT_EQ(list.ToString(), User("ann")->ToString() + "\r\n" + User("bob")->ToString() + "\r\n");

  cZindoFriends back;
  back.FromString(list.ToString());
  // The piece after the final line end is a record of its own, under the empty name.
  EXPECT_EQ(Handles(back), (std::vector<std::string>{"ann", "bob", ""}));
  // That last piece is empty text, which FromString ignores, so the record keeps its defaults.
  EXPECT_EQ(back.User("")->ToString(), cZindoUser().ToString());

  cZindoFriends dupes;
  // No line end follows the last record here, so no empty one is added, and "Ann" is dropped as a
  // repeat of "ann".
  dupes.FromString(User("ann")->ToString() + "\r\n" + User("Ann")->ToString());
  EXPECT_EQ(Handles(dupes), (std::vector<std::string>{"ann"}));
}

TEST_F(FriendsList, FileForm) {
  cZindoFriends missing;
  missing.AddUnlessPresent(User("old"));
  missing.ReadFromFile();
  // A missing file counts as an empty list: the old entry goes, and no error is raised.
  EXPECT_EQ(missing.colUsers->Count(), 0);

  cZindoFriends list;
  list.AddUnlessPresent(User("ann"));
  list.AddUnlessPresent(User("bob"));
  list.SaveToFile();
  EXPECT_EQ(testsupport::TempHome::ReadFile(cZindoFriends::FilePath()), list.ToString());
  cZindoFriends back;
  back.ReadFromFile();
  // Reading the file gives no extra empty record, although FromString on the same text does.
  EXPECT_EQ(Handles(back), (std::vector<std::string>{"ann", "bob"}));
  EXPECT_EQ(back.ToString(), list.ToString());
  EXPECT_TRUE(forms::ShownBoxes().empty());
}

// A client may set the list to Nothing by name: it then reads and writes as an empty list.
TEST_F(FriendsList, ListSetToNothingIsEmpty) {
  runtime::ObjectPtr list = std::make_shared<cZindoFriends>();
  runtime::CallMethod(list, "FromString", {User("ann")->ToString()});
  runtime::PutProperty(list, "colUsers", Variant(runtime::ObjectPtr()));
  EXPECT_TRUE(runtime::GetProperty(list, "colUsers").IsNothing());
  EXPECT_EQ(runtime::CStr(runtime::CallMethod(list, "ToString")), "");
  runtime::CallMethod(list, "SaveToFile");
  EXPECT_EQ(testsupport::TempHome::ReadFile(cZindoFriends::FilePath()), "");
  auto& friends = static_cast<cZindoFriends&>(*list);
  EXPECT_FALSE(friends.User("ann"));
  // Adding has to make a new collection first, since the property was set to Nothing.
  friends.AddUnlessPresent(User("bob"));
  EXPECT_EQ(Handles(friends), (std::vector<std::string>{"bob"}));
  EXPECT_TRUE(forms::ShownBoxes().empty());
}

TEST_F(FriendsList, FailingSaveIsReported) {
  cZindoFriends list;
  list.AddUnlessPresent(User("ann"));
  // Makes opening the file for writing fail with error 70, so the failure comes before anything is
  // written.
  win32::InjectFileFault(cZindoFriends::FilePath(), win32::FileOp::OpenOutput, 70);
  boxes->Expect(forms::vbNo, "cZindoFriends.SaveToFile");
  EXPECT_THROW(list.SaveToFile(), runtime::EndRequested);
}

}  // namespace
}  // namespace backendtest
