// The attendees of a meeting as submenus, the group chat and conference rows, and the count
// of attendees online in the caption and on the default-action button.
#include "EmailAnalysisTest.h"

namespace addintest {
namespace {

namespace M = addin::modAnalyzeMeeting;

// Selects meetings in a calendar window and checks what the toolbar makes of their attendees.
// Known sets up contacts with a Zindo name, Friend adds the cached online status, and Show has the
// meeting analysed. The results are then read back as submenus, rows, caption and button picture.
// Contacts and friends must be in place before Show, since the analysis joins the recipients with
// both.
class MeetingAnalysisTest : public AnalysisTest {
 protected:
  // The base class sets up the toolbar, so it runs first. The toolbar is then moved to the
  // calendar window's command bar and its buttons are enabled.
  void SetUp() override {
    AnalysisTest::SetUp();
    calendar = OpenExplorer(outlook::olFolderCalendar);
    toolbar->ofbCurrCommandBar(addin::modOutlookTools::fncGetToolbar(calendar));
    toolbar->blnButtonsEnabled(true);
  }
  // The window is released before the base class takes down what it belongs to.
  void TearDown() override {
    calendar.reset();
    AnalysisTest::TearDown();
  }

  // The first recipient is the organizer.
  outlook::ItemPtr Meeting(std::vector<outlook::AddressData> recipients) {
    auto item = Default(outlook::olFolderCalendar)->GetItems()->Add(outlook::olAppointmentItem);
    item->SetSubject("Review");
    item->Data().recipients = std::move(recipients);
    item->Save();
    return item;
  }
  // Works on its own copy and returns it with the declined status set, so it can wrap a Person
  // inside the recipient list.
  static outlook::AddressData Declined(outlook::AddressData a) {
    a.fields[redemption::PR_RECIPIENT_TRACKSTATUS] = Variant(std::int32_t(M::kTrackDeclined));
    return a;
  }
  // Text and code are independent: the text appears in the submenu caption, while the code decides
  // whether the attendee counts as online.
  void Friend(const std::string& handle, const std::string& fullName, const std::string& status, int code) {
    auto user = std::make_shared<addin::cZindoUser>();
    user->Handle = handle;
    user->FullName = fullName;
    user->OnlineStatus = status;
    user->OnlineCode = code;
    settings->Users->colUsers->Add(Variant(user), handle);
  }
  std::string Caption() const { return runtime::Trim(toolbar->cmbZindoNumber->Caption()); }
  std::string Face() const { return toolbar->cmdDefaultAction()->GetFace().pictureName; }

  outlook::ExplorerPtr calendar;
};

TEST_F(MeetingAnalysisTest, AttendeesGetSubmenusAndTheOnlineCount) {
  Known("Bob Stone", "bob.stone", "bob@example.com");
  Known("Carl Jones", "carl.j", "carl@example.com");
  Known("Dora King", "dora.k", "dora@example.com");
  // Bob alone is a cached friend, so his submenu takes the friend's full name and status. Carl has
  // a Zindo name but no status and keeps his plain name.
  Friend("bob.stone", "Robert Stone", "Online", 1);
  Show(Meeting({Person("Olga Organizer", "olga@example.com"), Person("Ann Lee", "ann@example.com"),
                Person("Bob Stone", "bob@example.com"), Person("Carl Jones", "carl@example.com"),
                Declined(Person("Dora King", "dora@example.com")), Person("Eve Unknown", "eve@example.com")}));

  // Organizer, user and the declined attendee are left out; a cached friend shows the status.
  EXPECT_EQ(SubMenus(), (std::vector<std::string>{"Robert Stone (Online)", "Carl Jones", "Eve Unknown"}));
  // Six recipients less the organizer, the user Ann and the declined Dora leave three.
  EXPECT_EQ(M::gintAttendeeCount, 3);
  // The chat row lists the Zindo names of the attendees who have one. Eve has none and is missing
  // here, though she still counts among the three.
  EXPECT_TRUE(HasRow("Chat with|bob.stone, carl.j|ZINDOSTARTCHAT.BMP|")) << testing::PrintToString(Rows());
  EXPECT_TRUE(HasRow("Start conference call...||CONFERENCE.BMP|"));
  // The last rows stand at the top level, not in Eve's submenu; Carl's rows name Carl.
  const auto menu = Menu();
  EXPECT_NE(std::find(menu.begin(), menu.end(), "Carl Jones: [Call carl.j; carl.j; Open Outlook Contact for Carl Jones]"), menu.end())
      << testing::PrintToString(menu);
  EXPECT_EQ(menu.back(), "Start conference call...");
  // Bob is online with code 1; Carl and Eve have no status and count as not online, which gives 1
  // of 3.
  EXPECT_EQ(Caption(), "1(3) attendees online");
  EXPECT_EQ(Face(), "MEETINGSOMEONLINE.BMP");

  // A meeting with a single recipient resets the caption and offers nothing.
  Show(Meeting({Person("Bob Stone", "bob@example.com")}));
  // Also shows that nothing of the previous meeting is left in the menu.
  EXPECT_EQ(SubMenus(), std::vector<std::string>{});
  EXPECT_EQ(Rows(), std::vector<std::string>{});
  EXPECT_EQ(Caption(), "Zindo for Outlook");
}

// The picture compares the online count with the number of attendees: equal gives the "all"
// picture, 0 the "none" picture, and anything between the "some" picture. Codes 1 and 2 count as
// online; 7, 0 and -1 do not.
TEST_F(MeetingAnalysisTest, FaceFollowsHowManyAttendeesAreOnline) {
  struct Case {
    int bobCode, carlCode;
    const char* caption;
    const char* face;
  };
  const Case cases[] = {
      {1, 2, "2(2) attendees online", "MEETINGALLONLINE.BMP"},
      {1, 7, "1(2) attendees online", "MEETINGSOMEONLINE.BMP"},
      {0, -1, "0(2) attendees online", "MEETINGNONEONLINE.BMP"},
  };
  Known("Bob Stone", "bob.stone", "bob@example.com");
  Known("Carl Jones", "carl.j", "carl@example.com");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    // Friends are keyed by handle, so those of the previous case must go before the same handles
    // are added again.
    settings->Users->colUsers->Clear();
    Friend("bob.stone", "Robert Stone", "", c.bobCode);
    Friend("carl.j", "", "Away", c.carlCode);
    Show(Meeting({Person("Olga Organizer", "olga@example.com"), Person("Bob Stone", "bob@example.com"),
                  Person("Carl Jones", "carl@example.com")}));
    // An empty status text shows as a question mark, and an empty full name falls back to the
    // contact's name.
    EXPECT_EQ(SubMenus(), (std::vector<std::string>{"Robert Stone (?)", "Carl Jones (Away)"}));
    EXPECT_EQ(Caption(), c.caption);
    EXPECT_EQ(Face(), c.face);
  }
}

// Carl has a contact without a Zindo name and Eve has no contact. Both still get a submenu and
// count in the total of 2, but with no found user there is no conference row.
TEST_F(MeetingAnalysisTest, AttendeesWithoutAContactOrZindoNameAreNoFoundUsers) {
  Known("Carl Jones", "", "carl@example.com");
  Show(Meeting({Person("Olga Organizer", "olga@example.com"), Person("Carl Jones", "carl@example.com"),
                Person("Eve Unknown", "eve@example.com")}));
  EXPECT_EQ(SubMenus(), (std::vector<std::string>{"Carl Jones", "Eve Unknown"}));
  EXPECT_EQ(addin::gcolFoundUsers->Count(), 0);
  for (const auto& row : Rows()) EXPECT_EQ(row.find("CONFERENCE.BMP"), std::string::npos) << row;
  EXPECT_EQ(Caption(), "0(2) attendees online");
  EXPECT_EQ(Face(), "MEETINGNONEONLINE.BMP");
}

}  // namespace
}  // namespace addintest
