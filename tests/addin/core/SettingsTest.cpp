// The settings object and its item: the first run, the round trip through a restart, and the
// values that read back as their defaults.
#include <algorithm>

#include "AddinFixture.h"
#include "runtime/Strings.h"

namespace addintest {
namespace {

using addin::cSettingsPtr;

// Drives the settings object through its saved item: load, change, save, then load again with a
// fresh object. Restart drops the global settings object and the forms first, so the values
// checked afterwards come from the item or from the defaults. The list of shown forms tells
// whether the configure window was opened, and the fake back end supplies the own name while it is
// connected.
class SettingsTest : public AddinTest {
 protected:
  // A restart of the mail program: a new settings object reads the saved item.
  cSettingsPtr Restart() {
    // Only the global reference is dropped here. A test that still holds its own pointer keeps the
    // old object, which is how a restarted object can be compared with the one that was saved.
    addin::gcSettings.reset();
    UnloadForms();
    auto s = NewSettings();
    s->GetSettings();
    return s;
  }
  long ShownCount(const std::string& form) { return std::count(shown.begin(), shown.end(), form); }
};

TEST_F(SettingsTest, FirstRunCreatesOneItemWithDefaultsAndOpensTheWindowOnce) {
  // The back end has to be registered before GetSettings, because loading the settings already
  // connects to it: the fake counts one connect at the end of the first run.
  RegisterBackEnd();
  auto s = NewSettings();
  s->GetSettings();
  ASSERT_EQ(SettingsItems().size(), 1u);
  EXPECT_EQ(ShownCount("frmSettings"), 1);
  auto window = forms::DefaultForm("frmSettings");
  EXPECT_TRUE(window->Visible());
  EXPECT_FALSE(window->Modal());
  EXPECT_EQ(window->Caption(), "Zindo for Outlook Configure");
  EXPECT_FALSE(s->blnInstall);

  EXPECT_EQ(s->DefaultPrefix, "+1");
  EXPECT_EQ(s->Language, "English");
  EXPECT_EQ(s->CountryName, "USA");
  EXPECT_EQ(s->SignColor, "green");
  EXPECT_EQ(s->MeetingZindoStatus, 1);
  EXPECT_TRUE(s->AnalyzeEmailBody && s->ShowEmailToolbar && s->SubjectToTopic && s->AutoAddZindoNames);
  EXPECT_FALSE(s->AssumeCountry || s->ClearCityZero || s->SetZindoStatus || s->ShowCalendar ||
               s->SearchZindoDir || s->AutoCreateContacts || s->CreateJournalItems);
  EXPECT_EQ(s->OnlineStatus, "OFFLINE");
  ASSERT_NE(s->objPhrases, nullptr);
  // The fake is reached through a weak reference, so this works only while something else, outside
  // the test, keeps the back end alive.
  EXPECT_EQ(FakeBackEnd::last.lock()->connects, 1);

  // The next start finds the item and leaves the window closed.
  Restart();
  // Both counts run over the whole test, so an unchanged 1 means that the restart added no second
  // item and did not show the window again.
  EXPECT_EQ(SettingsItems().size(), 1u);
  EXPECT_EQ(ShownCount("frmSettings"), 1);
}

TEST_F(SettingsTest, EveryValueSurvivesASaveAndARestart) {
  auto s = LoadedSettings();
  // Where the first-run test checks a default, the value set here differs from it. A setting lost
  // on the way would then come back as its default and fail below.
  s->CreateJournalItems = true;
  s->CreateJournalIncomingCalls = true;
  s->CreateContactForUnkownCaller = true;  // saved, but never read back
  s->OpenContactOnIncomingCall = true;
  s->DefaultPrefix = "+46";
  s->AssumeCountry = true;
  s->ClearCityZero = true;
  s->Language = "Swedish";
  s->CountryName = "Sweden";
  s->SignNew = true;
  s->SignReplies = true;
  s->SignBigIcon = true;
  s->SignColor = "blue";
  s->AnalyzeEmailBody = false;
  s->ShowEmailToolbar = false;
  s->SubjectToTopic = false;
  s->ShowCalendar = true;
  s->SetZindoStatus = true;
  s->MeetingZindoStatus = 3;
  s->SendInvitationsGroupChat = true;
  s->InvitationSendBody = true;
  s->SearchZindoDir = true;
  s->AutoAddZindoNames = false;
  s->AutoCreateContacts = true;
  // The text has 2303 characters and an ending of its own, so a text cut at a chunk boundary or
  // joined in the wrong order would not compare equal.
  s->NewItemTemplate = std::string(2300, 'n') + "end";
  s->objJournalFolder->Name = "Journal";
  s->objJournalFolder->Path = "\\\\Mailbox - Ann Lee\\Journal";
  s->objJournalFolder->EntryID = "00AB";
  s->objJournalFolder->StoreID = "00CD";
  auto friends = std::make_shared<addin::cZindoFriends>();
  for (int i = 0; i < 60; ++i) {  // more than one chunk of friends
    auto u = std::make_shared<addin::cZindoUser>();
    u->Handle = "friend" + std::to_string(i);
    u->FullName = "Friend Number " + std::to_string(i);
    friends->colUsers->Add(Variant(u), u->Handle);
  }
  // The list is complete before it is handed over, and the test keeps its own reference to compare
  // with after the restart.
  s->Users = friends;
  s->SaveSettings();
  ASSERT_EQ(SettingsItems().size(), 1u);
  // Looks at the item itself instead of going through the settings object: the Boolean is stored
  // as the text "True", and the reading side has to turn it back.
  EXPECT_EQ(SettingsItems()[0]->GetUserProperties()->Find("blnClearCityZero")->Value(), Variant("True"));

  auto r = Restart();
  EXPECT_EQ(ShownCount("frmSettings"), 0);
  EXPECT_TRUE(r->CreateJournalItems);
  EXPECT_TRUE(r->CreateJournalIncomingCalls);
  EXPECT_FALSE(r->CreateContactForUnkownCaller);
  EXPECT_TRUE(r->OpenContactOnIncomingCall);
  EXPECT_EQ(r->DefaultPrefix, "+46");
  EXPECT_TRUE(r->AssumeCountry);
  EXPECT_TRUE(r->ClearCityZero);
  EXPECT_EQ(r->Language, "Swedish");
  EXPECT_EQ(r->CountryName, "Sweden");
  EXPECT_TRUE(r->SignNew);
  EXPECT_TRUE(r->SignReplies);
  EXPECT_TRUE(r->SignBigIcon);
  EXPECT_EQ(r->SignColor, "blue");
  EXPECT_FALSE(r->AnalyzeEmailBody);
  EXPECT_FALSE(r->ShowEmailToolbar);
  EXPECT_FALSE(r->SubjectToTopic);
  EXPECT_TRUE(r->ShowCalendar);
  EXPECT_TRUE(r->SetZindoStatus);
  EXPECT_EQ(r->MeetingZindoStatus, 3);
  EXPECT_TRUE(r->SendInvitationsGroupChat);
  EXPECT_TRUE(r->InvitationSendBody);
  EXPECT_TRUE(r->SearchZindoDir);
  EXPECT_FALSE(r->AutoAddZindoNames);
  EXPECT_TRUE(r->AutoCreateContacts);
  EXPECT_EQ(r->NewItemTemplate, s->NewItemTemplate);
  EXPECT_EQ(r->objJournalFolder->Name, "Journal");
  EXPECT_EQ(r->objJournalFolder->Path, "\\\\Mailbox - Ann Lee\\Journal");
  EXPECT_EQ(r->objJournalFolder->EntryID, "00AB");
  EXPECT_EQ(r->objJournalFolder->StoreID, "00CD");
  ASSERT_EQ(r->Users->colUsers->Count(), 60);
  // Comparing the whole lists as text also covers the order and contents of the friends, which the
  // count of 60 alone does not.
  EXPECT_EQ(r->Users->ToString(), friends->ToString());
  // The own name saved from the back-end's answer, as read while it was connected.
  EXPECT_EQ(r->ZindoHandle(), "");
}

TEST_F(SettingsTest, EmptiedTextsReadAsTheirDefaultsAgain) {
  auto s = LoadedSettings();
  // The empty texts are really saved, yet they read like missing ones. An emptied prefix therefore
  // cannot be told from one that was never set, and comes back as "+1".
  s->DefaultPrefix = "";
  s->Language = "";
  s->CountryName = "";
  s->SignColor = "";
  s->SaveSettings();
  auto r = Restart();
  EXPECT_EQ(r->DefaultPrefix, "+1");
  EXPECT_EQ(r->Language, "English");
  EXPECT_EQ(r->CountryName, "USA");
  EXPECT_EQ(r->SignColor, "green");
}

TEST_F(SettingsTest, OwnNameComesFromTheConnectedBackEndThenFromTheSavedItem) {
  auto s = LoadedSettings();
  auto be = FakeBackEnd::last.lock();
  EXPECT_EQ(s->ZindoHandle(), "");  // not connected, nothing saved yet
  be->connected = true;
  // The empty answer from the call before was not kept, so the object asks again once the back end
  // is connected.
  EXPECT_EQ(s->ZindoHandle(), "ann.lee");
  be->handle = "CURRENTUSERHANDLE someone.else";
  EXPECT_EQ(s->ZindoHandle(), "ann.lee");  // kept for the object's life
  // Saving puts the name in the item; without it the restarted object below would have no name to
  // fall back on.
  s->SaveSettings();

  auto r = Restart();
  // The fake is looked up again because the earlier pointer belongs to the object before the
  // restart. Its new answer must not show up, as it is not connected.
  FakeBackEnd::last.lock()->handle = "CURRENTUSERHANDLE bob";
  EXPECT_EQ(r->ZindoHandle(), "ann.lee");  // not connected: the saved name
}

TEST_F(SettingsTest, TwoSettingsItemsUseTheFirstOne) {
  // Both items exist before the settings object does and are marked as settings items by their
  // subject alone. The one with "+44" is added first and must win.
  for (const char* prefix : {"+44", "+33"}) {
    auto item = top->GetItems()->Add();
    item->SetSubject(addin::kSettingsSubject);
    addin::modOutlookCode::subSetOutlookValue(item, "strDefaultPrefix", Variant(prefix), 8);
    item->Save();
  }
  RegisterBackEnd();
  auto s = NewSettings();
  s->GetSettings();
  EXPECT_EQ(s->DefaultPrefix, "+44");
  // The second item is neither merged nor deleted, and as an item was found this is no first run,
  // so no window opens.
  EXPECT_EQ(SettingsItems().size(), 2u);
  EXPECT_TRUE(shown.empty());
}

TEST_F(SettingsTest, NoSettingsItemShowsTheFailureAndShutsDown) {
  // The test holds its own pointer, so the object can still be examined after the failed load has
  // cleared the global one.
  auto s = NewSettings();
  addin::gouaOutlook.reset();  // no mail program to hold the item
  // The expected message and its answer must be set up before the call that shows it.
  responder->Expect(forms::vbOK, "Failed to find settings item in current folder!\r\n", forms::vbInformation);
  s->GetSettings();
  EXPECT_EQ(addin::gcSettings, nullptr);
  EXPECT_EQ(s->objZindoBE(), nullptr);  // nothing more was made
  EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace addintest
