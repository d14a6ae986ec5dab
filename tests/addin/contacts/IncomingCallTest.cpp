// An incoming call: the caller found by number or Zindo name, or a contact made for a stranger,
// then opened and journaled as the three incoming-call settings say.
#include "AddinFixture.h"
#include "../core/TraceLog.h"
#include "addin/contacts/modHandleIncoming.h"
#include "addin/contacts/modRedemption.h"
#include "addin/core/cOutlookFolder.h"
#include "redemption/Redemption.h"
#include "runtime/Strings.h"

namespace addintest {
namespace {

using addin::modHandleIncoming::subHandleIncoming;

class IncomingCallTest : public AddinTest {
 protected:
  void SetUp() override {
    AddinTest::SetUp();
    redemption::Register(profile->Context());
    settings = LoadedSettings();
    contacts = profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts);
    profile->SetAddressBook(contacts, true);
    ann = Contact("Ann Lee", "ann.lee", "BusinessTelephoneNumber", "+4681234");
    // Stored with blanks, as people type numbers; the client reports them without.
    bob = Contact("Bob Stone", "", "HomeTelephoneNumber", "+46 555 12");
    // Without the country code: not the number "+46 8 1234".
    Contact("Cay Holm", "", "MobileTelephoneNumber", "08 1234");
    // The indexes as a start with an incoming-call setting on builds them.
    Settings(true, false, false);
    addin::modRedemption::subGetAllContacts();
  }
  void TearDown() override {
    ann.reset();
    bob.reset();
    contacts.reset();
    settings.reset();
    addin::modRedemption::ResetForTests();
    AddinTest::TearDown();
  }

  outlook::ItemPtr Contact(const std::string& fullName, const std::string& zindoName, const std::string& phoneField,
                           const std::string& phone) {
    auto c = contacts->GetItems()->Add();
    c->SetText("FullName", fullName);
    c->SetText("RadioTelephoneNumber", zindoName);
    c->SetText(phoneField, phone);
    c->Save();
    loop::Current().Advance(0);  // the folder's events reach the add-in
    return c;
  }
  std::vector<outlook::InspectorPtr> Inspectors() const { return profile->App()->GetInspectors()->All(); }

  void Settings(bool open, bool create, bool journal) {
    settings->OpenContactOnIncomingCall = open;
    settings->CreateContactForUnkownCaller = create;
    settings->CreateJournalIncomingCalls = journal;
  }
  // The items of the open windows, by message class.
  std::vector<outlook::ItemPtr> Open(const std::string& messageClass) const {
    std::vector<outlook::ItemPtr> out;
    for (const auto& i : Inspectors())
      if (i->CurrentItem()->MessageClass() == messageClass) out.push_back(i->CurrentItem());
    return out;
  }
  void CloseAll() {
    for (const auto& i : Inspectors()) i->Close();
  }
  long SavedContacts() const { return contacts->GetItems()->Count(); }

  addin::cSettingsPtr settings;
  outlook::FolderPtr contacts;
  outlook::ItemPtr ann, bob;
};

TEST_F(IncomingCallTest, AKnownCallerIsOpenedAndJournaledAsTheSettingsSay) {
  struct Case {
    std::string caller;
    bool open, journal;
    std::string name;  // whose contact
  } cases[] = {
      {"+4681234", true, false, "Ann Lee"}, {"+4681234", false, true, "Ann Lee"},
      {"+4681234", true, true, "Ann Lee"},  {"ANN.LEE", true, true, "Ann Lee"},
      {"ann.lee", false, false, "Ann Lee"},
      // Numbers compare by their digits and the leading "+", separators on either side.
      {"+4655512", true, true, "Bob Stone"}, {"+46 8-12 34", true, false, "Ann Lee"},
  };
  for (const auto& c : cases) {
    CloseAll();
    Settings(c.open, false, c.journal);
    subHandleIncoming(c.caller);
    auto shownContacts = Open("IPM.Contact");
    if (c.open) {
      ASSERT_EQ(shownContacts.size(), 1u) << c.caller;
      EXPECT_EQ(shownContacts[0]->Text("FullName"), c.name) << c.caller;
    } else {
      EXPECT_TRUE(shownContacts.empty()) << c.caller;
    }
    auto journal = Open("IPM.Activity");
    ASSERT_EQ(journal.size(), c.journal ? 1u : 0u) << c.caller;
    if (c.journal) {
      ASSERT_EQ(journal[0]->Data().links.size(), 1u);
      EXPECT_EQ(journal[0]->Data().links[0].name, c.name);
    }
  }
  EXPECT_EQ(SavedContacts(), 3);
  EXPECT_EQ(responder->Answered().size(), 0u);
}

TEST_F(IncomingCallTest, AContactSavedWhileRunningIsFound) {
  auto dee = Contact("Dee Park", "dee.park", "MobileTelephoneNumber", "+44 20 7987 6543");
  ann->SetText("BusinessTelephoneNumber", "+46 8 9999");
  ann->Save();
  loop::Current().Advance(0);
  struct Case {
    std::string caller;
    std::string entryID;
  } cases[] = {{"+442079876543", dee->EntryID()}, {"dee.park", dee->EntryID()}, {"+4689999", ann->EntryID()}};
  for (const auto& c : cases) {
    CloseAll();
    Settings(true, false, true);
    subHandleIncoming(c.caller);
    auto shown = Open("IPM.Contact");
    ASSERT_EQ(shown.size(), 1u) << c.caller;
    EXPECT_EQ(shown[0]->EntryID(), c.entryID) << c.caller;
    EXPECT_EQ(Open("IPM.Activity").size(), 1u) << c.caller;
  }
  EXPECT_EQ(SavedContacts(), 4);
}

TEST_F(IncomingCallTest, AnUnknownCallerGetsANewContactOnlyWhenAsked) {
  struct Case {
    std::string caller;
    bool open, create, journal;
    long saved;  // contacts in the folder afterwards
  } cases[] = {
      {"+4699999", true, false, true, 3},  // not created: neither shown nor journaled
      {"+4699998", false, true, false, 3},  // created, but kept by nothing
      {"+4699997", true, true, false, 4},
      {"carl.berg", false, true, true, 5},
      // Cay's "08 1234" lacks the country code: another number.
      {"+081234", true, true, false, 6},
  };
  for (const auto& c : cases) {
    CloseAll();
    Settings(c.open, c.create, c.journal);
    subHandleIncoming(c.caller);
    loop::Current().Advance(0);
    EXPECT_EQ(SavedContacts(), c.saved) << c.caller;
    auto shown = Open("IPM.Contact");
    EXPECT_EQ(shown.size(), c.open && c.create ? 1u : 0u) << c.caller;
    EXPECT_EQ(Open("IPM.Activity").size(), c.journal && c.create ? 1u : 0u) << c.caller;
    if (!shown.empty()) {
      const bool number = c.caller[0] == '+';
      EXPECT_EQ(shown[0]->Text("FileAs"), number ? "Unknown caller" : c.caller);
      EXPECT_EQ(shown[0]->Text("BusinessTelephoneNumber"), number ? c.caller : "");
      EXPECT_TRUE(shown[0]->IsSaved());
    }
  }
  // The journaled Zindo name went into the Zindo name field.
  auto items = contacts->GetItems();
  bool found = false;
  for (long i = 1; i <= items->Count(); ++i) {
    auto item = items->Item(Variant(std::int32_t(i)));
    if (item->Text("FileAs") == "carl.berg") {
      found = true;
      EXPECT_EQ(item->Text("RadioTelephoneNumber"), "carl.berg");
    }
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(responder->Answered().size(), 0u);
}

TEST_F(IncomingCallTest, NothingIsLookedUpWithoutPhonesInTheLastBuildOrForAnEmptyCaller) {
  Settings(true, false, true);
  subHandleIncoming("");
  subHandleIncoming("+");
  Settings(false, false, false);
  addin::modRedemption::subGetAllContacts();
  Settings(true, false, true);
  subHandleIncoming("+4681234");
  subHandleIncoming("ann.lee");
  EXPECT_TRUE(Inspectors().empty());
  EXPECT_EQ(SavedContacts(), 3);
}

TEST_F(IncomingCallTest, TheBackEndsNewCallReachesTheHandler) {
  Settings(true, false, false);
  auto be = FakeBackEnd::last.lock();
  ASSERT_TRUE(be);
  be->RaiseEvent("NewCall", {Variant("+4681234")});
  auto shown = Open("IPM.Contact");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0]->EntryID(), ann->EntryID());
}

TEST_F(IncomingCallTest, OpeningTheContactClosesTheAddinsWindows) {
  forms::LoadForm("frmSettings")->Show(forms::vbModeless);
  ASSERT_FALSE(forms::LoadedForms().empty());
  Settings(true, false, false);
  subHandleIncoming("+4681234");
  EXPECT_TRUE(forms::LoadedForms().empty());
  EXPECT_EQ(Open("IPM.Contact").size(), 1u);
}

// The index still names a contact that was deleted since it was built: the call is logged and
// handled as one from a stranger, and the add-in goes on.
TEST_F(IncomingCallTest, ACallerWhoseContactWasDeletedIsTakenAsUnknown) {
  TraceLog log(home.path());
  ann->Delete();
  struct Case {
    bool create;
    std::size_t shown;
  } cases[] = {{false, 0}, {true, 1}};
  for (const auto& c : cases) {
    CloseAll();
    Settings(true, c.create, false);
    subHandleIncoming("+4681234");
    auto shown = Open("IPM.Contact");
    ASSERT_EQ(shown.size(), c.shown) << c.create;
    if (!shown.empty()) {
      EXPECT_EQ(shown[0]->Text("FileAs"), "Unknown caller");
    }
  }
  EXPECT_TRUE(log.Holds("The contact of +4681234 (Ann Lee) is gone from the store"));
  EXPECT_EQ(responder->Answered().size(), 0u);
  EXPECT_EQ(addin::gcSettings, settings);
}

}  // namespace
}  // namespace addintest
