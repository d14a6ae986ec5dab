// The mail program helpers: version, the user's name, folder paths, messages and questions.
#include "AddinFixture.h"
#include "addin/core/modAssistant.h"
#include "office/Assistant.h"
#include "support/TempHome.h"

namespace addintest {
namespace {

using namespace addin::modOutlookCode;

class HelpersTest : public AddinTest {
 protected:
  // A profile whose default store's top folder has this name.
  void UseStore(const std::string& topName) {
    // The counter gives every profile a database file of its own, 1.db, then 2.db and so on, so no
    // case opens a store left by an earlier one. The member keeps the profile while the add-in's
    // global uses its application.
    other = outlook::Profile::Open(home / (std::to_string(++profiles) + ".db"));
    other->AddMailbox(topName, "Someone", "someone@example.com");
    addin::gouaOutlook = other->App();
    // The name found before is remembered in this global. It has to be emptied, or the next case
    // could get the previous user's name.
    gstrCurrentUserName.clear();
  }
  outlook::ProfilePtr other;
  int profiles = 0;
};

TEST_F(HelpersTest, TheMajorVersionIsTheNumberBeforeTheFirstPoint) {
  EXPECT_EQ(fncMajorVersion("9.0.0.2711"), 9);
  EXPECT_EQ(fncMajorVersion("10.0.0.2627"), 10);
  EXPECT_EQ(fncMajorVersion("11.0.5510"), 11);
  // A version without a point is not read as a whole number; it raises error 5, invalid procedure
  // call.
  EXPECT_EQ(ErrorOf([] { fncMajorVersion("11"); }), 5);
  profile->SetVersion("10.0.0.2627");
  EXPECT_EQ(fncOutlookVersion(), 10);
  profile->SetVersion("11.0.5510");
  EXPECT_EQ(fncOutlookVersion(), 10);  // read once per process
}

TEST_F(HelpersTest, TheUsersNameComesFromTheMailboxElseFromTheEnvironment) {
  testsupport::ScopedEnv user("USERNAME", std::string("envuser"));
  struct Case {
    const char* top;
    const char* expected;
  };
  // The "Mailbox - " prefix is cut off and the rest trimmed, so extra blanks around the name
  // vanish. A top folder without the prefix is taken as the name itself, except "Personal
  // Folders", which names nobody and leads to the environment variable.
  const Case cases[] = {{"Mailbox - Ann Lee", "Ann Lee"},
                        {"Mailbox -  Bo Ek ", "Bo Ek"},
                        {"Lee, Ann", "Lee, Ann"},
                        {"Personal Folders", "envuser"}};
  for (const Case& c : cases) {
    UseStore(c.top);
    EXPECT_EQ(fncGetCurrentUserName(), c.expected) << c.top;
  }
}

TEST_F(HelpersTest, FolderPathsResolveBothWays) {
  auto ns = profile->App()->GetNamespace("MAPI");
  auto journal = ns->GetDefaultFolder(outlook::olFolderJournal);
  auto sub = profile->AddFolder(journal, "Calls", outlook::olJournalItem);
  EXPECT_EQ(fncGetFolderPath(journal, ns), "\\\\Mailbox - Ann Lee\\Journal");
  EXPECT_EQ(fncGetFolderPath(sub, ns), "\\\\Mailbox - Ann Lee\\Journal\\Calls");
  EXPECT_EQ(fncGetFolderFromPath("\\\\Mailbox - Ann Lee\\Journal\\Calls")->EntryID(), sub->EntryID());
  // An unknown folder and a blank path both give a null pointer rather than an error, so callers
  // have to test the result.
  EXPECT_EQ(fncGetFolderFromPath("\\\\Mailbox - Ann Lee\\Nowhere"), nullptr);
  EXPECT_EQ(fncGetFolderFromPath("  "), nullptr);

  profile->AddMailbox("Mailbox - Bob Smith", "Bob Smith", "bob@example.com", true);
  // A bare mailbox name without leading backslashes also resolves, and gives that mailbox's Inbox.
  auto shared = fncGetFolderFromPath("Bob Smith");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->Name(), "Inbox");

  // A reference found by its ids, and by its path when the ids are gone.
  auto ref = std::make_shared<addin::cOutlookFolder>();
  ref->Name = "Calls";
  ref->Path = "\\\\Mailbox - Ann Lee\\Journal\\Calls";
  ref->EntryID = "00DEAD";
  // The id matches no folder, so the path is tried. The folder at its end is called "Calls" like
  // the reference, and is accepted.
  EXPECT_EQ(ref->GetFolder()->EntryID(), sub->EntryID());
  ref->Name = "Renamed";
  // The path still leads to the same folder, but its name no longer equals the one in the
  // reference, so it is refused.
  EXPECT_EQ(ref->GetFolder(), nullptr);
}

TEST_F(HelpersTest, MessagesAndQuestionsFallBackToABoxWithoutTheAssistant) {
  auto app = profile->App();
  responder->Expect(forms::vbOK, "hello", forms::vbInformation, std::string("Zindo for Outlook"));
  addin::modAssistant::subShowMessage(app, "hello");
  responder->Expect(forms::vbYes, "again?", forms::vbYesNo + forms::vbQuestion);
  // The answers are the numbers of vbYes and vbNo, 6 and 7. The balloon's own answer is turned
  // into the same 7 further down, so callers need not know which way the question was asked.
  EXPECT_EQ(addin::modAssistant::fncAskQuestion(app, "again?"), 6);
  responder->Expect(forms::vbNo, "again?");
  EXPECT_EQ(addin::modAssistant::fncAskQuestion(app, "again?"), 7);
  responder->Expect(forms::vbOK, "no application");
  // Even without an application object the message is not lost; it goes to the plain box.
  addin::modAssistant::subShowMessage(nullptr, "no application");

  office::SetAssistantPresent(true);
  std::vector<office::Alert> alerts;
  office::SetAlertResponder([&](const office::Alert& a) {
    alerts.push_back(a);
    return a.buttons == office::msoAlertButtonYesNo ? office::kAnswerNo : office::kAnswerOK;
  });
  addin::modAssistant::subShowMessage(app, "through the balloon");
  EXPECT_EQ(addin::modAssistant::fncAskQuestion(app, "balloon?"), 7);
  // The responder refers to the local list of alerts, so it is removed before that list goes out
  // of scope. The assistant is switched off again so that later tests get boxes.
  office::SetAlertResponder(nullptr);
  office::SetAssistantPresent(false);
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].title, "Zindo for Outlook");
  EXPECT_EQ(alerts[0].icon, office::msoAlertIconInfo);
  EXPECT_EQ(alerts[1].icon, office::msoAlertIconQuery);
}

}  // namespace
}  // namespace addintest
