// The analysis of a received mail into toolbar rows: sender, To and Cc submenus, the group
// chat and conference rows, Exchange entries, the find and invite rows, and the small helpers.
#include "EmailAnalysisTest.h"

namespace addintest {
namespace {

namespace C = addin::modAnalyzeCommon;

class EmailAnalysisTest : public AnalysisTest {};

TEST_F(EmailAnalysisTest, KnownAndUnknownPeopleGetTheirRowsAndSubmenus) {
  Known("Bob Stone", "bob.stone", "bob@example.com", {{"MobileTelephoneNumber", "+1 555 0100"}});
  Known("Dora King", "dora.k", "dora@example.com");
  auto mail = Mail(Person("Bob Stone", "bob@example.com"),
                   {Person("Ann Lee", "ann.lee@corp.example"), Person("Carl Jones (carl@example.com)", "carl@example.com"),
                    Person("Dora King", "dora@example.com", 2), Person("Me Again", "ann@example.com", 2),
                    Person("Eve Hidden", "eve@example.com", 3)});
  Show(mail);

  // The user (by mailbox name or address, or own address) and Bcc get no submenu.
  EXPECT_EQ(SubMenus(), (std::vector<std::string>{"To: Carl Jones", "Cc: Dora King"}));
  const auto menu = Menu();
  EXPECT_NE(std::find(menu.begin(), menu.end(),
                      "To: Carl Jones: [Find Zindo Name for Carl Jones (carl@example.com); Send invitation; "
                      "Add the address 'carl@example.com' to an existing contact; "
                      "Create Outlook Contact Carl Jones (carl@example.com)]"),
            menu.end())
      << testing::PrintToString(menu);
  // A recipient's rows carry the recipient's own name, not the sender's.
  EXPECT_NE(std::find(menu.begin(), menu.end(), "Cc: Dora King: [Call dora.k; dora.k; Open Outlook Contact for Dora King]"),
            menu.end());
  // Sender: a known contact with a Zindo name and a phone, shown with the name (five recipients).
  EXPECT_TRUE(HasRow("Mobile|+1 555 0100|ZINDOOUT.BMP|bob@example.com")) << testing::PrintToString(Rows());
  EXPECT_TRUE(HasRow("Open Outlook Contact for|Bob Stone|1993|bob@example.com")) << testing::PrintToString(Rows());
  EXPECT_TRUE(HasRow("Create Outlook Contact|Carl Jones (carl@example.com)|1993|carl@example.com|Carl Jones (carl@example.com)"));
  // The two Zindo users found make one group chat with the subject; five recipients a conference.
  EXPECT_TRUE(HasRow("Chat with|bob.stone, dora.k|ZINDOSTARTCHAT.BMP|Planning")) << testing::PrintToString(Rows());
  EXPECT_TRUE(HasRow("Start conference call...||CONFERENCE.BMP|"));
  EXPECT_EQ(addin::gcolFoundUsers->Count(), 2);
  ASSERT_NE(toolbar->objZindoUser, nullptr);
  EXPECT_EQ(toolbar->objZindoUser->Handle, "bob.stone");
  EXPECT_EQ(toolbar->objZindoUser->Email, "bob@example.com");
  EXPECT_EQ(toolbar->intConttactType, 2);
}

TEST_F(EmailAnalysisTest, MailFromTheUserWithOneRecipientHasNoSenderRowsAndNoConference) {
  Known("Bob Stone", "", "bob@example.com");
  Show(Mail(Person("Ann Lee", "someone@else.example"), {Person("Bob Stone", "bob@example.com")}));
  EXPECT_EQ(SubMenus(), (std::vector<std::string>{"To: Bob Stone"}));
  EXPECT_FALSE(HasRow("Find Zindo Name for|Ann Lee|FIND.BMP|someone@else.example"));
  EXPECT_TRUE(HasRow("Find Zindo Name for|Bob Stone|FIND.BMP|bob@example.com")) << testing::PrintToString(Rows());
  ASSERT_NE(toolbar->objZindoUser, nullptr);
  EXPECT_EQ(toolbar->objZindoUser->Handle, "");
  for (const auto& row : Rows()) EXPECT_EQ(row.find("CONFERENCE.BMP"), std::string::npos) << row;
}

TEST_F(EmailAnalysisTest, OneFoundZindoUserIsNoGroupChat) {
  Known("Bob Stone", "bob.stone", "bob@example.com");
  Known("Dora King", "+15550100", "dora@example.com");
  Show(Mail(Person("Bob Stone", "bob@example.com"), {Person("Dora King", "dora@example.com")}));
  // Bob's own chat row is there; no group chat with the subject, and a number is no user.
  EXPECT_TRUE(HasRow("Chat with|bob.stone|ZINDOSTARTCHAT.BMP|")) << testing::PrintToString(Rows());
  for (const auto& row : Rows()) EXPECT_EQ(row.find("|Planning"), std::string::npos) << row;
  EXPECT_EQ(addin::gcolFoundUsers->Count(), 1);
}

TEST_F(EmailAnalysisTest, ExchangeSenderRowsCarryTheNameOnlyWithSeveralRecipients) {
  struct Case {
    int recipients;
    const char* prefix;
  };
  for (const Case& c : {Case{1, ""}, Case{2, "Bob Stone"}}) {
    SCOPED_TRACE(c.recipients);
    outlook::AddressData sender = Person("Bob Stone", "/o=corp/cn=bob");
    sender.entryType = "EX";
    sender.fields[redemption::PR_BUSINESS_TELEPHONE_NUMBER] = Variant("+1 555 0101");
    sender.fields[redemption::PR_HOME2_TELEPHONE_NUMBER] = Variant("+1 555 0102");
    std::vector<outlook::AddressData> to;
    for (int i = 0; i < c.recipients; ++i)
      to.push_back(Person("Guest " + std::to_string(i), "guest" + std::to_string(i) + "@example.com"));
    Show(Mail(sender, to));
    const std::string prefix = c.prefix;
    EXPECT_TRUE(HasRow(prefix + "Business|+1 555 0101|ZINDOOUT.BMP|")) << testing::PrintToString(Rows());
    EXPECT_TRUE(HasRow(prefix + "Home 2|+1 555 0102|ZINDOOUT.BMP|")) << testing::PrintToString(Rows());
    // Empty directory phones are no rows; the sender's rows stand at the top level.
    const auto menu = Menu();
    EXPECT_EQ(menu.front(), prefix + "Business +1 555 0101");
    EXPECT_EQ(std::count_if(menu.begin(), menu.end(), [](const std::string& s) { return s.find("Mobile") != s.npos; }), 0);
  }
  EXPECT_EQ(toolbar->intConttactType, 3);
}

TEST_F(EmailAnalysisTest, MailsWithoutRowsLeaveTheDropdownEmpty) {
  // No sender: the dropdown is disabled and the bar hidden.
  Show(Mail(std::nullopt, {Person("Bob Stone", "bob@example.com")}));
  EXPECT_EQ(Rows(), std::vector<std::string>{});
  EXPECT_FALSE(toolbar->cmbZindoNumber->Enabled());
  EXPECT_FALSE(toolbar->mvarofbCurrCommandBar->CommandBar->Visible());

  // Only the header downloaded: nothing is analysed.
  auto header = Mail(Person("Bob Stone", "bob@example.com"), {Person("Ann Lee", "ann@example.com")});
  header->Set("MarkForDownload", Variant(std::int32_t(1)));
  Show(header);
  EXPECT_EQ(Rows(), std::vector<std::string>{});

  // Without the wrapper library: said once, then no mail rows.
  redemption::SetAbsent(true);
  addin::modRedemption::ResetForTests();
  responder->Expect(forms::vbOK, "Redemption missing!!");
  Show(Mail(Person("Bob Stone", "bob@example.com"), {Person("Carl Jones", "carl@example.com")}));
  EXPECT_EQ(Rows(), std::vector<std::string>{});
  redemption::SetAbsent(false);
}

TEST_F(EmailAnalysisTest, FindRowsSearchTheDirectoryForEachAddressWhenAsked) {
  settings->SearchZindoDir = true;
  C::subAddFindInvite("Carl Jones", "carl@example.com\tcj@example.org");
  C::subAddFindInvite("Nobody", "");
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "Find Zindo Name for|Carl Jones|FIND.BMP|carl@example.com\tcj@example.org",
                        "Send invitation|carl@example.com\tcj@example.org|ZINDOLOGO.BMP|Carl Jones",
                        "Find Zindo Name for|Nobody|FIND.BMP|",
                    }));
  EXPECT_EQ(Searching()->commands,
            (std::vector<std::string>{"SearchForUser(carl@example.com)", "SearchForUser(cj@example.org)"}));
}

TEST_F(EmailAnalysisTest, BodySubmenuHoldsThePlainAndHtmlFinds) {
  settings->AnalyzeEmailBody = true;
  settings->AssumeCountry = false;
  const std::string html = "<html><head><title>callto://head.only</title></head><BODY class=x>"
                           "Call <a href=\"callto://dora.king\">Dora</a> or +1 555 0199</body></html>";
  Show(Mail(Person("Bob Stone", "bob@example.com"), {Person("Ann Lee", "ann@example.com")},
            "Reach me at +44 20 7946 0958, thanks", html));
  const auto menu = Menu();
  EXPECT_NE(std::find(menu.begin(), menu.end(),
                      "Message Body:: [Call +44 20 7946 0958; Call +1 555 0199; Call dora.king; Chat with dora.king]"),
            menu.end())
      << testing::PrintToString(menu);

  // A body whose HTML cannot be read still gives its plain finds, without a report.
  redemption::Fault().htmlBodyFails = true;
  Show(Mail(Person("Bob Stone", "bob@example.com"), {Person("Ann Lee", "ann@example.com")},
            "Reach me at +44 20 7946 0958, thanks", html));
  const auto again = Menu();
  EXPECT_NE(std::find(again.begin(), again.end(), "Message Body:: [Call +44 20 7946 0958]"), again.end())
      << testing::PrintToString(again);
}

TEST_F(EmailAnalysisTest, HelpersCleanNamesJoinUsersAndCutHtml) {
  struct Clean {
    const char* name;
    const char* address;
    const char* expect;
  };
  for (const Clean& c : {Clean{" Bob 'Bobby' Stone (bob@example.com) ", "bob@example.com", "Bob Bobby Stone"},
                         Clean{"Bob Stone (Sales)", "bob@example.com", "Bob Stone (Sales)"},
                         Clean{"(bob@example.com)", "bob@example.com", ""}})
    EXPECT_EQ(C::fncCleanName(c.name, c.address), c.expect) << c.name;

  EXPECT_EQ(C::fncGetHTMLBody("<html><body bgcolor=white>Hi <b>there</b></body>"), "Hi <b>there</b></body>");
  EXPECT_EQ(C::fncGetHTMLBody("no tags here"), "no tags here");

  addin::gcolFoundUsers.reset();
  EXPECT_EQ(C::fncJoinFoundUsers(), "");
  for (const char* name : {"bob.stone", "+15550100", "", "BOB.STONE", "dora.k"}) C::subAddFoundZindoUser(name);
  EXPECT_EQ(C::fncJoinFoundUsers(), "bob.stone, dora.k");
}

TEST_F(EmailAnalysisTest, IsToMeNeedsAKnownMailboxToMatchByIt) {
  auto mail = Mail(Person("Bob Stone", "bob@example.com"), {});
  auto safe = runtime::CreateObject(addin::modAnalyzeCommon::kSafeMailItem);
  runtime::PutProperty(safe, "Item", Variant(mail));
  auto entry = [&](const std::string& name, const std::string& address) {
    auto sender = Mail(Person(name, address), {});
    auto s = runtime::CreateObject(addin::modAnalyzeCommon::kSafeMailItem);
    runtime::PutProperty(s, "Item", Variant(sender));
    return runtime::GetProperty(s, "Sender").Obj();
  };
  EXPECT_TRUE(C::fncIsToMe(safe, entry("Ann Lee", "x@example.com")));
  EXPECT_TRUE(C::fncIsToMe(safe, entry("A. Lee", "ann.lee@corp.example")));
  EXPECT_TRUE(C::fncIsToMe(safe, entry("A. Lee", "ann@example.com")));
  EXPECT_FALSE(C::fncIsToMe(safe, entry("A. Lee", "ANN@example.com")));  // case counts
  EXPECT_FALSE(C::fncIsToMe(safe, nullptr));
  // A mail without received-by facts does not take a nameless sender for the user.
  mail->Data().mapi.clear();
  mail->Save();
  EXPECT_FALSE(C::fncIsToMe(safe, entry("", "")));
}

}  // namespace
}  // namespace addintest
