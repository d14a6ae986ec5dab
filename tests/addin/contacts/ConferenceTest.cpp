// The conference-call dialog: a row per person of the item, its layout by the number of rows,
// and one call to every ticked number.
#include <map>

#include "MatchDialogFixture.h"
#include "addin/contacts/frmConference.h"

namespace addintest {
namespace {

using addin::frmConference;

// An address entry of the item, as the security wrapper hands them out.
class Entry : public runtime::DispatchObject {
 public:
  // The three texts are copied into their getters, but Fields captures this and reads the map at
  // call time, so a test can fill fields after the entry is already in the collection.
  Entry(std::string name, std::string address, std::string type) {
    DefineProperty("Name", [name](auto&) { return Variant(name); });
    DefineProperty("Address", [address](auto&) { return Variant(address); });
    DefineProperty("Type", [type](auto&) { return Variant(type); });
    // An id that was not filled in yields an empty Variant rather than an error, so an Exchange
    // person needs only the phones the test cares about.
    DefineProperty("Fields", [this](std::vector<Variant>& a) {
      auto it = fields.find(runtime::CLng(a.at(0)));
      return it == fields.end() ? Variant() : it->second;
    });
  }
  std::map<long, Variant> fields;
};

class ConferenceTest : public DialogTest {
 protected:
  // Journaling is off by default here. The tests that want to see whether OK opens a journal entry
  // switch it on themselves before opening the form.
  void SetUp() override {
    DialogTest::SetUp();
    recips = runtime::NewCollection();
    settings->CreateJournalItems = false;
  }
  // The entry is returned so that an "EX" recipient can be given directory phones afterwards. The
  // address is also the collection key, so use a different one for each recipient.
  std::shared_ptr<Entry> Recip(const std::string& name, const std::string& address, const std::string& type = "SMTP") {
    auto e = std::make_shared<Entry>(name, address, type);
    recips->Add(Variant(e), address);
    return e;
  }
  // A person with a contact holding one business number.
  void Person(int i) {
    // Contact and recipient share one address, which is how the form gets from the recipient to
    // the number. Person(1) has "+1 555 011", which is dialled as "+1555011".
    const std::string n = std::to_string(i);
    auto c = Contact("Person " + n, {"p" + n + "@example.com"});
    c->SetText("BusinessTelephoneNumber", "+1 555 01" + n);
    c->Save();
    Recip("Person " + n, "p" + n + "@example.com");
  }
  // Hands recips to the form through its objRecips property, then lets act drive it. Pass false
  // for shownForm when the form is expected to close itself instead of being shown.
  std::shared_ptr<frmConference> Open(std::function<void(frmConference&)> act, bool shownForm = true) {
    return DialogTest::Open<frmConference>([&](frmConference& f) { runtime::PutProperty(f.shared_from_this(), "objRecips", Variant(recips)); },
                                           act, shownForm);
  }
  // Flattens the number menu of a row to "key=text". The key is "_" plus the number and the text
  // is its label plus the number, as in "_+46 8 9=TTYTDD +46 8 9".
  static std::vector<std::string> Entries(frmConference& f, int row) {
    std::vector<std::string> out;
    for (const auto& item : f.imgPhoneNumber(row)->Items()) out.push_back(item->Key() + "=" + item->Text());
    return out;
  }

  runtime::CollectionPtr recips;
};

// Four recipients give three rows, because the user is left out even though her address is written
// in another case. Rows count from 0, so intLastRow is 2.
TEST_F(ConferenceTest, RowsForOthersWithTheirNumbers) {
  Recip("Ann Lee", "ANN@Example.com");  // the user herself
  auto bob = Contact("Bob Karlsson", {"bob@example.com"}, "bob.k");
  bob->SetText("MobileTelephoneNumber", "+46 70 1");
  bob->SetText("HomeTelephoneNumber", "+46 70 1");  // the same number shows once
  bob->SetText("CarTelephoneNumber", "  ");
  bob->SetText("TTYTDDTelephoneNumber", "+46 8 9");
  bob->Save();
  Recip("'Bob Karlsson' (bob@example.com)", "bob@example.com");
  Person(2);
  Person(3);
  auto bobFriend = std::make_shared<addin::cZindoUser>();
  bobFriend->Handle = "bob.k";
  bobFriend->OnlineCode = 1;
  settings->Users->colUsers->Add(Variant(bobFriend), "bob.k");
  Open([&](frmConference& f) {
    EXPECT_EQ(f.Caption(), "Zindo Conference Call");
    EXPECT_TRUE(addin::gblnRebuildToolbar);
    // The form has let go of the collection by the time it is shown; the fixture's own reference
    // keeps it alive for a later Open.
    EXPECT_FALSE(f.objRecips);
    ASSERT_EQ(f.intLastRow, 2);
    EXPECT_EQ(f.chkAttendeeName(0)->Caption(), "Bob Karlsson");
    EXPECT_EQ(f.chkAttendeeName(0)->Tag(), "bob@example.com");
    // The Zindo name comes first with an empty label, hence the blank after "=". The number shared
    // by mobile and home stays under Mobile, and the blank car number adds nothing.
    EXPECT_EQ(Entries(f, 0), (std::vector<std::string>{"_bob.k= bob.k", "_+46 70 1=Mobile +46 70 1", "_+46 8 9=TTYTDD +46 8 9"}));
    EXPECT_EQ(f.imgPhoneNumber(0)->Item(1)->Image(), 1);
    EXPECT_EQ(f.imgPhoneNumber(0)->Item(2)->Image(), 2);
    EXPECT_EQ(f.imgPhoneNumber(0)->SelectedItem()->Key(), "_bob.k");
    // Only Bob has an entry among the settings' users, so only his row gets a status picture.
    ASSERT_TRUE(f.imgOnlineStatus(0)->Picture());
    EXPECT_FALSE(f.imgOnlineStatus(1)->Picture());
    for (int row = 1; row <= 2; ++row) {
      // Rows are 400 apart: row 1 stands at 520 and row 2 at 920, with their dividers at 880 and
      // 1280.
      EXPECT_EQ(f.chkAttendeeName(row)->Top(), 120 + 400 * row);
      EXPECT_EQ(f.imgPhoneNumber(row)->Top(), 120 + 400 * row);
      EXPECT_EQ(f.linPhoneDivider(row)->Y1(), 480 + 400 * row);
      EXPECT_TRUE(f.chkAttendeeName(row)->Visible());
      EXPECT_EQ(f.chkAttendeeName(row)->Value(), forms::vbChecked);
    }
    forms::driver::Click(f.cmdCancel);
  });
  EXPECT_TRUE(DialogBackEnd::calls.empty());
}

// Up to eight rows the form grows by 400 a row, so going from three people to eight adds 2000 to
// both the height and the button position. The ninth row brings the scroll bar and a fixed frame
// instead.
TEST_F(ConferenceTest, LayoutByRowCount) {
  struct Case {
    int people;
    int height, buttonsTop;
    bool scroll;
    int max;
  } cases[] = {{3, 3000, 2000, false, 0}, {8, 5000, 4000, false, 0}, {9, 4755, 4200, true, 105}};
  for (const auto& c : cases) {
    // Each pass creates Person 1 and those after it again under the same addresses, so the
    // recipients and the e-mail index must both start empty.
    recips = runtime::NewCollection();
    addin::gcolContactsByEmail = runtime::NewCollection();
    for (int i = 1; i <= c.people; ++i) Person(i);
    Open([&](frmConference& f) {
      EXPECT_EQ(f.intLastRow, c.people - 1);
      EXPECT_EQ(f.Height(), c.height) << c.people;
      EXPECT_EQ(f.cmdOK->Top(), c.buttonsTop) << c.people;
      EXPECT_EQ(f.cmdCancel->Top(), c.buttonsTop) << c.people;
      EXPECT_EQ(f.VScroll1->Visible(), c.scroll) << c.people;
      EXPECT_EQ(f.picExternal->BorderStyle(), c.scroll ? 1 : 0) << c.people;
      if (c.scroll) {
        // The inner picture holds all nine rows, 9 * 400 = 3600, and scrolling moves it up inside
        // the outer one: a scroll value of 80 puts its top at -80.
        EXPECT_EQ(f.picInternal->Height(), 3600);
        EXPECT_EQ(f.VScroll1->Max(), c.max);
        EXPECT_EQ(f.VScroll1->SmallChange(), 360);
        EXPECT_EQ(f.VScroll1->LargeChange(), 900);
        forms::driver::Scroll(f.VScroll1, 80);
        EXPECT_EQ(f.picInternal->Top(), -80);
      } else {
        EXPECT_EQ(f.picExternal->Height(), c.people * 400);
      }
      forms::driver::Click(f.cmdCancel);
    });
  }
}

// Two people with numbers are not enough, while the other tests open the form with three. The
// expected answer must be queued before Open, since the message comes up while the form is
// loading.
TEST_F(ConferenceTest, TooFewPeopleShowsMessageAndCloses) {
  Person(1);
  Person(2);
  Recip("Nobody", "nobody@example.com");  // neither a contact nor an Exchange entry: no row
  responder->Expect(forms::vbOK, "Not enough phone numbers found to make a conference call!");
  Open([](frmConference&) {}, false);
  EXPECT_TRUE(DialogBackEnd::calls.empty());
}

// Neither Eve, a contact without numbers, nor the stranger may use up a row. Five recipients
// therefore end as rows 0 to 2, with Person 1 in the first.
TEST_F(ConferenceTest, RowZeroReusedAfterPersonWithoutNumbers) {
  Contact("Empty Eve", {"eve@example.com"});
  Recip("Empty Eve", "eve@example.com");
  Recip("Stranger", "stranger@example.com");
  Person(1);
  Person(2);
  Person(3);
  Open([&](frmConference& f) {
    EXPECT_EQ(f.intLastRow, 2);
    EXPECT_EQ(f.chkAttendeeName(0)->Caption(), "Person 1");
    EXPECT_EQ(f.chkAttendeeName(2)->Caption(), "Person 3");
    EXPECT_FALSE(f.chkAttendeeName.Exists(3));
    forms::driver::Click(f.cmdCancel);
  });
}

// A row's Tag holds the address of its contact. Eve is looked at first and gets no row, so her
// address must not remain on row 0 when "Ex 1" takes it. Journaling is on to make a leftover
// address show up as an open window.
TEST_F(ConferenceTest, ReusedRowZeroForgetsThePersonBefore) {
  Contact("Empty Eve", {"eve@example.com"});  // found, but nothing to call
  Recip("Empty Eve", "eve@example.com");
  for (int i = 1; i <= 3; ++i) {
    auto ex = Recip("Ex " + std::to_string(i), "/cn=ex" + std::to_string(i), "EX");
    ex->fields[0x3A09001E] = Variant("+1 20" + std::to_string(i));
  }
  settings->CreateJournalItems = true;
  Open([&](frmConference& f) {
    EXPECT_EQ(f.chkAttendeeName(0)->Caption(), "Ex 1");
    EXPECT_EQ(f.chkAttendeeName(0)->Tag(), "");
    forms::driver::Click(f.cmdOK);
  });
  ASSERT_EQ(DialogBackEnd::calls.size(), 1u);
  EXPECT_EQ(DialogBackEnd::calls[0].second, "+1201, +1202, +1203");
  EXPECT_TRUE(Inspectors().empty());  // no journal entry for Eve
}

// Rows follow the recipients, so the Exchange entry is row 2 and Person 3 is row 3. Unticking row
// 1 drops Person 2, and picking the mobile number replaces the business one that would otherwise
// be used.
TEST_F(ConferenceTest, OkCallsTickedNumbersAtOnce) {
  Person(1);
  Person(2);
  auto ex = Recip("Ex Change", "/o=org/cn=ex", "EX");
  ex->fields[0x3A1C001E] = Variant("+44 7700 1");
  ex->fields[0x3A08001E] = Variant("+44 20 1");
  Person(3);
  Open([&](frmConference& f) {
    EXPECT_EQ(Entries(f, 2), (std::vector<std::string>{"_+44 20 1=Business +44 20 1", "_+44 7700 1=Mobile +44 7700 1"}));
    EXPECT_EQ(f.chkAttendeeName(2)->Tag(), "");
    forms::driver::Tick(f.chkAttendeeName(1), false);
    forms::driver::Pick(f.imgPhoneNumber(2), "Mobile +44 7700 1");
    forms::driver::Click(f.cmdOK);
  });
  // One StartCall carries all the numbers, joined with ", " in row order and stripped of their
  // blanks.
  ASSERT_EQ(DialogBackEnd::calls.size(), 1u);
  EXPECT_EQ(DialogBackEnd::calls[0], std::make_pair(std::string("StartCall"), std::string("+1555011, +4477001, +1555013")));
}

TEST_F(ConferenceTest, ExchangeOnlyCallAndNothingTicked) {
  for (int i = 1; i <= 3; ++i) {
    auto ex = Recip("Ex " + std::to_string(i), "/cn=ex" + std::to_string(i), "EX");
    ex->fields[0x3A09001E] = Variant("+1 20" + std::to_string(i));
  }
  settings->CreateJournalItems = true;  // with no address to log against, no journal entry
  Open([&](frmConference& f) { forms::driver::Click(f.cmdOK); });
  ASSERT_EQ(DialogBackEnd::calls.size(), 1u);
  EXPECT_EQ(DialogBackEnd::calls[0].second, "+1201, +1202, +1203");
  EXPECT_TRUE(Inspectors().empty());

  // The list of calls is static and still holds the first call, so it is emptied before the same
  // recipients are opened again.
  DialogBackEnd::calls.clear();
  Open([&](frmConference& f) {
    // With every row unticked, OK must not start a call with an empty list of numbers.
    for (int row = 0; row <= f.intLastRow; ++row) forms::driver::Tick(f.chkAttendeeName(row), false);
    forms::driver::Click(f.cmdOK);
  });
  EXPECT_TRUE(DialogBackEnd::calls.empty());
}

}  // namespace
}  // namespace addintest
