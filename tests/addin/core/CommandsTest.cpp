// The command dispatcher: the command picked by the row's action text, phone-number
// preparation, the reconnect question, and the small command routines.
#include <fstream>
#include <sstream>
#include <tuple>

#include "CommandsFixture.h"
#include "TraceLog.h"
#include "addin/contacts/frmMatchUsers.h"
#include "addin/contacts/frmNewZindoContact.h"
#include "addin/core/modLangs.h"
#include "addin/core/modZindoCommands.h"
#include "addin/windows/cToolBarItem.h"
#include "common/cEmailsToSearch.h"
#include "win32/Registry.h"

namespace addintest {
namespace {

using namespace addin::modZindoCommands;

// Runs rows through the real dispatcher and watches three outlets: commands in sent, dialogs in
// opened and message boxes in the responder.
class DispatcherTest : public CommandsTest {
 protected:
  // A dialog the dispatcher showed modal, with the members it set; closed again at once.
  struct Opened {
    std::string name;
    std::map<std::string, std::string> members;
  };

  void SetUp() override {
    CommandsTest::SetUp();
    settings->Users = std::make_shared<addin::cZindoFriends>();
    // The members are copied while the dialog is being shown, as the form is unloaded soon after.
    dialogs = forms::Events().Shown.Connect([this](const forms::FormPtr& form) {
      Opened dialog{form->Name(), {}};
      if (auto match = std::dynamic_pointer_cast<addin::frmMatchUsers>(form))
        dialog.members = {{"strEmail", match->strEmail}, {"strName", match->strName}, {"strHandle", match->strHandle}};
      if (auto add = std::dynamic_pointer_cast<addin::frmNewZindoContact>(form))
        dialog.members = {{"strExplanation", add->strExplanation}, {"strFullName", add->strFullName}};
      opened.push_back(std::move(dialog));
      // Posted and not done at once, because the form is still in the middle of its Shown event.
      // The modal loop runs the unload, which lets the dispatcher return; the captured pointer
      // keeps the form alive until then.
      loop::Current().Post([form] { form->Unload(); });
    });
    // A new back-end reports that it is not connected, and the dispatcher would then ask about
    // reconnecting and send nothing.
    BackEnd()->connected = true;
  }
  void TearDown() override {
    // Disconnected before the base unloads forms and before opened, which the handler writes to,
    // is destroyed.
    dialogs.reset();
    CommandsTest::TearDown();
  }
  void Run(const std::string& action, const std::string& value, const std::string& icon = "",
           const std::string& extra = "") {
    subDoZindoCommand(action, value, icon, extra);
  }

  std::vector<Opened> opened;
  runtime::Connection dialogs;
};

// The first row shows the steps: "08-123 456 78" without separators is 0812345678, without the
// city zero 812345678, and with the prefix +46812345678. With clearZero off the second row keeps
// the zero and gives +460812345678.
TEST(PhoneNumberTest, SeparatorsPrefixAndCityZero) {
  struct Case {
    std::string number;
    bool assume;
    std::string prefix;
    bool clearZero;
    std::string prepared;
  } cases[] = {
      {"08-123 456 78", true, "+46", true, "+46812345678"},
      {"08-123 456 78", true, "+46", false, "+460812345678"},
      {"(555) 123-4567", true, "+1", true, "+15551234567"},
      {"a/b\\c (d)", true, "+1", false, "abcd"},       // not a digit first: no prefix
      {"+46 8 123 45", true, "+1", true, "+46812345"},  // has its own prefix
      {"+49 (0)89 1234567", true, "+1", true, "+49891234567"},
      {"2101234567", true, "+30", true, "+302101234567"},    // the prefix keeps its zero
      {"02101234567", true, "+30", true, "+302101234567"},   // the city code loses its zero
      {"01234", false, "+46", true, "01234"},                // five characters keep their zeros
      {"012345", false, "+46", true, "12345"},
      {"123405", false, "+46", true, "123405"},              // only a leading zero is a trunk zero
      {"1034567", true, "+46", true, "+461034567"},          // so is an area code's own zero
      // International numbers keep every digit of their country and area codes.
      {"+44 20 7946 0000", true, "+46", true, "+442079460000"},
      {"+30 210 123 4567", true, "+46", true, "+302101234567"},
      {"+20 2 1234 5678", false, "+46", true, "+20212345678"},
      {"0044 20 7946 0000", true, "+46", true, "00442079460000"},  // no second prefix either
      {"0049 (0)89 1234567", true, "+46", true, "0049891234567"},
      {"+44 (0) 20 7946 0000", true, "+46", true, "+442079460000"},
      {"+49 (0)89 1234567", true, "+46", false, "+490891234567"},  // the zero stays when asked
      {"", true, "+46", true, ""},
  };
  // The settings object is only created, never loaded, so this test needs neither a profile nor a
  // back-end.
  auto settings = std::make_shared<addin::cSettings>();
  addin::gcSettings = settings;
  for (const auto& c : cases) {
    settings->AssumeCountry = c.assume;
    settings->DefaultPrefix = c.prefix;
    settings->ClearCityZero = c.clearZero;
    EXPECT_EQ(fncPreparePhoneNumber(c.number), c.prepared) << c.number << " " << c.prefix;
  }
  // Dropped, so that the next test does not find these settings in the global.
  addin::gcSettings.reset();
}

TEST(StatusBitmapTest, EveryCodeHasItsBitmap) {
  const std::pair<int, const char*> cases[] = {
      {0, "ZindoOffLine.bmp"}, {7, "ZindoOffLine.bmp"}, {1, "ZindoOnline.bmp"}, {2, "ZindoAway.bmp"},
      {3, "ZindoNotAvailable.bmp"}, {4, "ZindoDontDisturb.bmp"}, {6, "ZindoMe.bmp"},
      {-1, "ZindoUnknown.bmp"}, {5, "ZINDOUNKNOWN.BMP"}, {42, "ZINDOUNKNOWN.BMP"}};
  // The comparison is exact in case: -1 gives the mixed-case unknown bitmap, while codes without
  // an entry of their own, such as 5 and 42, give the upper-case one.
  for (const auto& [code, name] : cases) EXPECT_EQ(fncStatusBitmap(code), name) << code;
}

TEST_F(DispatcherTest, TheActionTextPicksTheCommand) {
  // With a prefix set, the rows show which commands prepare the number: 08-123 45 becomes
  // +46812345 on a phone-number row, while a plain Call sends its value untouched. Icon and action
  // are both matched by exact case, so zindocallnow.bmp marks no phone-number row and "call" does
  // nothing.
  settings->AssumeCountry = true;
  settings->DefaultPrefix = "+46";
  settings->ClearCityZero = true;
  struct Case {
    std::string action, value, icon;
    Commands sent;
  } cases[] = {
      {"Call", "ann.lee", "", {{"StartCall", "ann.lee"}}},
      {"Chat with", "ann.lee", "", {{"StartChat", "ann.lee"}}},
      // A phone-number row calls whatever its caption says, in any language.
      {"Anrufen 08-123 45", "08-123 45", "ZINDOCALLNOW.BMP", {{"StartCall", "+46812345"}}},
      {"Office 08-123 45", "08-123 45", "ZINDOOUT.BMP", {{"StartCall", "+46812345"}}},
      {"Anrufen", "ann.lee", "", {}},
      {"call", "ann.lee", "", {}},
      {"Call", "08-123", "zindocallnow.bmp", {{"StartCall", "08-123"}}},
      {"Zindo Meeting options...", "", "", {}},
      {"Zindo Meeting options", "", "", {}},
  };
  for (const auto& c : cases) {
    sent.clear();
    Run(c.action, c.value, c.icon);
    EXPECT_EQ(sent, c.sent) << c.action;
  }
  EXPECT_TRUE(opened.empty());
  // No row led to a message box, not even those whose action is unknown.
  EXPECT_EQ(responder->Answered().size(), 0u);
}

TEST_F(DispatcherTest, DialogRowsSetTheDialogsMembersAndShowItModal) {
  // The value becomes the dialog's name and the extra text its address. In the third row the value
  // alone is used, and the X in the caption is ignored.
  Run("Find Zindo Name for", "Ann Lee", "", "ann@example.com");
  Run("Edit Zindo Name", "Bob Stone", "", "bob@example.com");
  Run("Add the address X to an existing contact", "new@example.com");
  loop::Current().Advance(0);
  // Asserted, since the lines below index into the list.
  ASSERT_EQ(opened.size(), 3u);
  auto& find = opened[0];
  EXPECT_EQ(find.name, "frmMatchUsers");
  EXPECT_EQ(find.members["strEmail"], "ann@example.com");
  EXPECT_EQ(find.members["strName"], "Ann Lee");
  EXPECT_EQ(find.members["strHandle"], "");  // no current contact
  EXPECT_EQ(opened[1].members["strName"], "Bob Stone");
  auto& add = opened[2];
  EXPECT_EQ(add.name, "frmNewZindoContact");
  EXPECT_EQ(add.members["strFullName"], "new@example.com");
  EXPECT_EQ(add.members["strExplanation"],
            "Please select the Outlook contact to which you want to add the email address \r\n"
            "new@example.com!");
  EXPECT_EQ(responder->Answered().size(), 0u);
}

TEST_F(DispatcherTest, TheToolbarsItemGivesTheChatTopicAndTheContactCalled) {
  auto ann = Contact("Ann Lee", {"ann@example.com"}, "ann.lee");
  auto toolbar = std::make_shared<addin::cToolBarItem>();
  addin::gcToolBarItem = toolbar;
  auto mail = profile->App()->CreateItem(outlook::olMailItem);
  mail->SetSubject("Budget 2027");
  toolbar->mvarouiCurrItem = mail;
  struct Case {
    int contactType;
    bool subjectToTopic;
    std::string chat;
  } cases[] = {{2, true, "ann.lee|Budget 2027"}, {2, false, "ann.lee"}, {1, true, "ann.lee"}, {3, true, "ann.lee"}};
  for (const auto& c : cases) {
    toolbar->intConttactType = c.contactType;
    settings->SubjectToTopic = c.subjectToTopic;
    sent.clear();
    Run("Chat with", "ann.lee");
    EXPECT_EQ(sent, (Commands{{"StartChat", c.chat}})) << c.contactType << c.subjectToTopic;
  }

  // A contact on show: the matching dialog gets its Zindo name, a call is journaled with it.
  toolbar->ouiContactItem = ann;
  settings->CreateJournalItems = true;
  Run("Edit Zindo Name", "Ann Lee", "", "ann@example.com");
  loop::Current().Advance(0);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].members["strHandle"], "ann.lee");
  // No address data is passed, so the journal entry's link can only come from the contact held by
  // the toolbar's item.
  Run("Call", "ann.lee");
  ASSERT_EQ(Inspectors().size(), 1u);
  ASSERT_EQ(Inspectors()[0]->CurrentItem()->Data().links.size(), 1u);
  EXPECT_EQ(Inspectors()[0]->CurrentItem()->Data().links[0].name, "Ann Lee");
}

TEST_F(DispatcherTest, ContactRowsOpenOrCreateTheContact) {
  Contact("Ann Lee", {"ann@example.com"});
  Run("Open Outlook Contact for", "Ann Lee", "", "ann@example.com");
  ASSERT_EQ(Inspectors().size(), 1u);
  EXPECT_EQ(Inspectors()[0]->CurrentItem()->Text("FullName"), "Ann Lee");

  // For this command the extra text carries address and name, parted by "|".
  Run("Create Outlook Contact", "", "", "bob@example.com|Bob Stone");
  ASSERT_EQ(Inspectors().size(), 2u);
  auto created = Inspectors()[1]->CurrentItem();
  EXPECT_EQ(created->Text("FullName"), "Bob Stone");
  EXPECT_EQ(created->Text("Email1Address"), "bob@example.com");
  // The new contact is opened but not stored; saving it is left to the user.
  EXPECT_FALSE(created->IsSaved());

  // Without the "|" the dispatcher fails and shows its error box. Answering No shuts the add-in
  // down, which is why the global settings are gone afterwards. The text given here is only a part
  // of the box's message.
  responder->Expect(forms::vbNo, "Sub routine : modZindoCommands.subDoZindoCommand");
  Run("Create Outlook Contact", "", "", "bob@example.com");  // no "|"
  EXPECT_EQ(addin::gcSettings, nullptr);
}

// A row outlives its contact (deleted, or its address gone from the index): opening it is
// logged and nothing else happens; the add-in stays.
TEST_F(DispatcherTest, OpeningARowWhoseContactIsGoneIsLoggedAndSkipped) {
  TraceLog log(home.path());
  Contact("Ann Lee", {"ann@example.com"});
  // Deleted after it was indexed, so the index still leads to an item the store no longer has.
  // Nobody covers the other case, an address the index never held.
  Contact("Bob Stone", {"bob@example.com"})->Delete();
  Run("Open Outlook Contact for", "Nobody", "", "nobody@example.com");
  Run("Open Outlook Contact for", "Bob Stone", "", "bob@example.com");
  EXPECT_TRUE(Inspectors().empty());
  EXPECT_TRUE(log.Holds("No contact holds nobody@example.com any more"));
  EXPECT_TRUE(log.Holds("The contact of bob@example.com is gone from the store"));
  EXPECT_EQ(responder->Answered().size(), 0u);
  // The same settings object is still in place, so neither row took the error path that shuts the
  // add-in down.
  EXPECT_EQ(addin::gcSettings, settings);
  // The dispatcher still works after the two skipped rows.
  Run("Open Outlook Contact for", "Ann Lee", "", "ann@example.com");
  EXPECT_EQ(Inspectors().size(), 1u);
}

TEST_F(DispatcherTest, ChatHistoryIsNotThereYet) {
  responder->Expect(forms::vbOK, "Not yet implemented");
  Run("View Chat History", "ann.lee");
  EXPECT_TRUE(sent.empty());
}

TEST_F(DispatcherTest, ACallIsJournaledWhenLoggingIsOn) {
  Contact("Ann Lee", {"ann@example.com"});
  Run("Call", "ann.lee", "", "ann@example.com");
  // The call went out, but journaling is off until the next line turns it on.
  EXPECT_TRUE(Inspectors().empty());
  settings->CreateJournalItems = true;
  Run("Call", "ann.lee", "", "ann@example.com");
  ASSERT_EQ(Inspectors().size(), 1u);
  auto entry = Inspectors()[0]->CurrentItem();
  EXPECT_EQ(entry->Text("Type"), "Zindo Phone Call");
  ASSERT_EQ(entry->Data().links.size(), 1u);
  EXPECT_EQ(entry->Data().links[0].name, "Ann Lee");
  // Without address data or a current contact there is nothing to journal.
  Run("Call", "ann.lee");
  EXPECT_EQ(Inspectors().size(), 1u);
  // All three calls reached the back-end, so journaling or its absence does not affect the call
  // itself.
  EXPECT_EQ(sent, (Commands{{"StartCall", "ann.lee"}, {"StartCall", "ann.lee"}, {"StartCall", "ann.lee"}}));
}

TEST_F(DispatcherTest, DisconnectedTheQuestionReplacesTheCall) {
  settings->CreateJournalItems = true;
  Contact("Ann Lee", {"ann@example.com"});
  auto first = BackEnd();
  // From here on the connection check fails, while the object itself still exists and answers.
  first->connected = false;

  responder->Expect(forms::vbNo, "Unable to connect to Zindo! Would you like to try again?", forms::vbYesNo + 32);
  Run("Call", "ann.lee", "", "ann@example.com");
  // After No the back-end stays the one it was, and no further Connect was tried.
  EXPECT_EQ(BackEnd(), first);
  EXPECT_EQ(first->connects, 1);  // only the start's

  // Yes creates a new back-end and calls Connect on it once. The chat that led to the question is
  // dropped and not sent later; the user has to click again.
  responder->Expect(forms::vbYes, "Unable to connect");
  Run("Chat with", "ann.lee");
  auto second = BackEnd();
  ASSERT_NE(second, first);
  EXPECT_EQ(settings->objZindoBE(), second);
  EXPECT_EQ(second->connects, 1);
  // This pointer would keep the old back-end alive by itself, so it goes before the count. The one
  // left is the new back-end, which settings and second share.
  first.reset();
  EXPECT_EQ(FakeBackEnd::alive, 1);  // the old one is released
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(Inspectors().empty());  // nor journaled

  // Once connected, the next click places the call.
  second->connected = true;
  Run("Call", "ann.lee", "", "ann@example.com");
  EXPECT_EQ(sent, (Commands{{"StartCall", "ann.lee"}}));
  EXPECT_EQ(Inspectors().size(), 1u);
}

TEST_F(DispatcherTest, AFailedReconnectAsksAgainUntilNo) {
  BackEnd()->connected = false;
  // With the class taken away each creation fails, so every Yes leads to the same question again
  // and only No ends the loop.
  runtime::RegisterClass(addin::kBackEndProgId, {});
  responder->Expect(forms::vbYes, "Unable to connect").Expect(forms::vbYes, "Unable to connect").Expect(forms::vbNo, "Unable to connect");
  EXPECT_FALSE(fncVerifyConnection(true));
  // The old back-end is released even though no new one could be made.
  EXPECT_EQ(settings->objZindoBE(), nullptr);
  // Without prompting, or without phrases to ask with, nobody is asked.
  EXPECT_FALSE(fncVerifyConnection(false));
  settings->objPhrases.reset();
  EXPECT_FALSE(fncVerifyConnection(true));
  // The count covers the whole test: the three answers above, and none for the two calls after
  // them.
  EXPECT_EQ(responder->Answered().size(), 3u);
}

TEST_F(DispatcherTest, FindUserByEmailWritesTheRequestAndStartsTheSearch) {
  // The index as the add-in's start builds it: every address of the contact found asks.
  for (const auto& [name, first, second] : {std::tuple{"Ann Lee", "ann@example.com", "ann.lee@work.example"},
                                            std::tuple{"Bob Stone", "bob@example.com", ""}}) {
    // Made by hand and not with Contact, since the second address must be on the item for the real
    // index build to find it.
    auto c = contacts->GetItems()->Add();
    c->SetText("FullName", name);
    c->SetText("Email1Address", first);
    c->SetText("Email2Address", second);
    c->Save();
  }
  profile->SetAddressBook(contacts, true);
  addin::modRedemption::subGetAllContacts();
  settings->Language = "Deutsch";
  // The address is passed by reference and is changed by the call: searching with the second
  // address of Ann Lee returns both of hers, joined by a TAB.
  std::string address = "ann.lee@work.example";
  subFindUserByEmail(address, "Somebody");
  EXPECT_EQ(address, "ann@example.com\tann.lee@work.example");
  auto request = std::make_shared<common::cEmailsToSearch>();
  // Reads back the file the call has just written. The name in it is the one of the contact found,
  // not the "Somebody" that was passed.
  request->ReadFromFile(false);
  ASSERT_EQ(request->Coll->Count(), 1);
  EXPECT_EQ(runtime::CStr((*request->Coll)[1]), "Ann Lee|ann@example.com\tann.lee@work.example");
  // The command carries only the language; names and addresses travel in the request file.
  EXPECT_EQ(sent, (Commands{{"DoSearch", "Deutsch"}}));

  sent.clear();
  // An empty address ends in a message box, and no search is started.
  address = "";
  responder->Expect(forms::vbOK, "E-mail address missing");
  subFindUserByEmail(address, "Nobody");
  EXPECT_TRUE(sent.empty());
}

// The search program splits the request at "|" and TAB: a name holding them must not move the
// addresses.
TEST_F(DispatcherTest, FindUserByEmailKeepsTheRequestFieldsApart) {
  Contact("Ann Lee", {"ann@example.com"});
  // This address is not in the index, so the name passed in is used, which is what the test needs.
  std::string address = "x@example.org";
  subFindUserByEmail(address, "Lee | Sales\tTeam\r\nNorth");
  auto request = std::make_shared<common::cEmailsToSearch>();
  request->ReadFromFile(false);
  ASSERT_EQ(request->Coll->Count(), 1);
  // Each separator becomes one space, so " | " turns into three spaces, the TAB into one and the
  // line break's two characters into two. The single "|" left is the one between name and address.
  EXPECT_EQ(runtime::CStr((*request->Coll)[1]), "Lee   Sales Team  North|x@example.org");
}

TEST_F(DispatcherTest, TheClientPathComesFromTheRegistry) {
  // Without the registry value the path is empty and no error is raised.
  EXPECT_EQ(fncGetZindoPath(), "");
  win32::reg::WriteString(win32::HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "ZindoPath", "/opt/zindo/Zindo.exe");
  // The .exe ending of the stored path is cut off.
  EXPECT_EQ(fncGetZindoPath(), "/opt/zindo/Zindo");
}

}  // namespace
}  // namespace addintest
