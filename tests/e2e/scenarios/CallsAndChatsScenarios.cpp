// Calls, chats, the own status and incoming calls, from the toolbar of outlook-sim to the client.
#include <string>

#include "Scenario.h"

namespace scenarios {
namespace {

using e2e::ControlText;
using e2e::WaitFor;

class Calls : public Scenario {};

TEST_F(Calls, AContactsNumberFromItsRowIsPlacedByTheClient) {
  Begin(SampleProfile());
  if (HasFatalFailure()) return;
  desk.Type({"folder Contacts", "select \"Tom Harlow\""});
  std::string bars = desk.Type({"bars"});
  EXPECT_TRUE(Has(bars, "[button] \"Business +44 20 7987 6543\"")) << bars;
  EXPECT_TRUE(Has(bars, "[button] \"Mobile +44 7700 900123\"")) << bars;
  desk.Type({"click \"Menu Bar\" Actions \"Zindo for Outlook\" \"Business +44 20 7987 6543\""});
  // The client gets the number as it dials it: the stored blanks gone.
  EXPECT_TRUE(desk.WaitClient("PLACECALL +442079876543")) << desk.ClientLog();
  EXPECT_TRUE(Has(ControlText("calls"), "+442079876543")) << ControlText("calls");
  End();
}

TEST_F(Calls, TheQuickButtonCallsTheContactAndTheSameButtonHangsUp) {
  Begin(kOneFriend);  // the far side answers only by hand: the call rings until it is ended
  if (HasFatalFailure()) return;
  desk.Type({"folder Contacts", "select \"Tom Harlow\""});
  // The quick buttons have no caption; a person knows them by their face.
  desk.Type({"click \"Zindo for Outlook\" ZINDOCALLNOW.BMP"});
  EXPECT_TRUE(desk.WaitClient("PLACECALL tom.harlow")) << desk.ClientLog();
  EXPECT_TRUE(desk.WaitScreen("zindo: call 1001 (tom.harlow): RINGING")) << desk.Screen();
  // While the call runs the same button shows the hang-up face.
  EXPECT_TRUE(desk.WaitShown("bars", "tag=\"END\"")) << desk.Screen();
  desk.Type({"click \"Zindo for Outlook\" CALLEND.BMP"});
  EXPECT_TRUE(desk.WaitClient("SET CALL 1001 STATUS FINISHED")) << desk.ClientLog();
  EXPECT_TRUE(desk.WaitScreen("zindo: call 1001 (tom.harlow): FINISHED")) << desk.Screen();
  EXPECT_TRUE(desk.WaitShown("bars", "style=1 face=ZINDOCALLNOW.BMP+MZINDOCALLNOW.BMP")) << desk.Screen();
  End();
}

class Chats : public Scenario {};

TEST_F(Chats, FromAMailTheSubjectBecomesTheTopic) {
  Begin(SampleProfile());
  if (HasFatalFailure()) return;
  FriendsNamed();
  if (HasFatalFailure()) return;
  desk.Type({"folder Inbox", "select \"Call me tomorrow\""});
  desk.Type({"click \"Menu Bar\" Actions \"Zindo for Outlook\" \"Chat with Tom\""});
  EXPECT_TRUE(desk.WaitClient("SETTOPIC Call me tomorrow")) << desk.ClientLog();
  EXPECT_TRUE(Has(desk.ClientLog(), "CHAT CREATE tom.harlow")) << desk.ClientLog();
  End();
}

TEST_F(Chats, TheQuickChatButtonOfAMailTakesItsSubjectAndTheConsoleTellsIt) {
  Begin(SampleProfile());
  if (HasFatalFailure()) return;
  desk.Type({"folder Inbox", "select \"Call me tomorrow\"", "click \"Zindo for Outlook\" ZINDOSTARTCHAT.BMP"});
  EXPECT_TRUE(desk.WaitClient("SETTOPIC Call me tomorrow")) << desk.ClientLog();
  EXPECT_TRUE(desk.WaitScreen("zindo: chat window CH1001 shown (anna.berg, tom.harlow), topic: Call me tomorrow"))
      << desk.Screen();
  End();
}

class Status : public Scenario {};

TEST_F(Status, ChosenFromTheStatusMenuReachesTheClient) {
  Begin(kOneFriend);
  if (HasFatalFailure()) return;
  desk.Type({"click \"Zindo for Outlook\" \" \" Status Away"});
  EXPECT_TRUE(desk.WaitClient("SET USERSTATUS AWAY")) << desk.ClientLog();
  EXPECT_TRUE(desk.WaitScreen("zindo: own status: AWAY")) << desk.Screen();
  // The chosen entry is the one that cannot be chosen again.
  std::string bars = desk.Type({"bars"});
  EXPECT_TRUE(Has(bars, "\"Away\" style=3 face=ZINDOAWAY.BMP+MZINDOAWAY.BMP width=23 disabled")) << bars;
  EXPECT_TRUE(Has(bars, "\"Online\" style=3 face=ZINDOONLINE.BMP+MZINDOONLINE.BMP width=23\n")) << bars;
  End();
}

// The person switches on everything an incoming call can do, on the Phone and Journaling pages.
class Incoming : public Scenario {
 protected:
  void FirstRunSettings() override {
    desk.Type({"form tick frmSettings chkOpenContactOnIncomingCall on", "form click frmSettings btnJournal",
               "form tick frmSettings chkCreateJournalOnIncomingCalll on"});
  }
  // The indexes read the phone numbers once a start found an incoming-call setting on.
  void BeginAndRestart() {
    Begin(SampleProfile());
    if (HasFatalFailure()) return;
    Restart();
  }
};

TEST_F(Incoming, AZindoNameOpensItsContactAndTheJournalEntry) {
  BeginAndRestart();
  if (HasFatalFailure()) return;
  ASSERT_FALSE(ControlText("call maria.santos").empty());
  EXPECT_TRUE(desk.WaitScreen("inspector opened: \"Maria Santos")) << desk.Screen();
  std::string windows = desk.Type({"windows"});
  EXPECT_TRUE(Has(windows, "IPM.Contact")) << windows;
  EXPECT_TRUE(Has(windows, "IPM.Activity unsaved")) << windows;
  End();
}

TEST_F(Incoming, ANumberStoredWithBlanksOpensItsContact) {
  BeginAndRestart();
  if (HasFatalFailure()) return;
  ASSERT_FALSE(ControlText("call +442079876543").empty());
  EXPECT_TRUE(desk.WaitScreen("inspector opened: \"Tom Harlow")) << desk.Screen();
  EXPECT_TRUE(Has(desk.Type({"windows"}), "IPM.Activity unsaved")) << desk.Screen();
  End();
}

// No setting makes a contact for an unknown caller (its box stays hidden and every start clears
// it), so such a call opens nothing and journals nothing.
TEST_F(Incoming, AnUnknownCallerOpensNothing) {
  BeginAndRestart();
  if (HasFatalFailure()) return;
  const std::size_t shown = desk.Screen().size();
  ASSERT_FALSE(ControlText("call +4930123456789").empty());
  // The add-in has had the call once the back-end asked the client for its number.
  EXPECT_TRUE(desk.WaitClient("CALLINFO 1001 NUMBER")) << desk.ClientLog();
  std::string windows = desk.Type({"windows"});
  EXPECT_FALSE(Has(windows, "inspector")) << windows;
  EXPECT_FALSE(Has(desk.Screen().substr(shown), "inspector opened")) << desk.Screen();
  End();
  auto journal = Folder(Store(), outlook::olFolderJournal)->GetItems();
  EXPECT_EQ(journal->Count(), 1);  // the sample's own entry only
}

}  // namespace
}  // namespace scenarios
