// The journal entry of a call: which contacts it links, where it is created, its body.
#include "CommandsFixture.h"
#include "addin/core/modJournal.h"
#include "TraceLog.h"

namespace addintest {
namespace {

using addin::modJournal::subLogCall;

class JournalTest : public CommandsTest {
 protected:
  // The entry the last call displayed, or Nothing.
  outlook::ItemPtr Entry() const {
    // The newest open window is taken as the result of the last call, so tests close the older
    // ones first. Otherwise an entry from an earlier call would pass for a new one.
    auto open = Inspectors();
    return open.empty() ? nullptr : open.back()->CurrentItem();
  }
  static std::vector<std::string> LinkedNames(const outlook::ItemPtr& entry) {
    std::vector<std::string> out;
    for (const auto& l : entry->Data().links) out.push_back(l.name);
    return out;
  }
};

TEST_F(JournalTest, LinksEachContactOfTheAddressesOnce) {
  Contact("Ann Lee", {"ann@example.com", "ann.lee@work.example"});
  Contact("Bob Stone", {"bob@example.com"});
  struct Case {
    std::string addresses;
    std::vector<std::string> linked;  // empty: no entry at all
  } cases[] = {
      {"", {}},
      {"nobody@example.com", {}},
      {"ann@example.com", {"Ann Lee"}},
      {"ann@example.com, nobody@example.com, bob@example.com, ann.lee@work.example", {"Ann Lee", "Bob Stone"}},
      {"nobody@example.com, other@example.com", {}},
  };
  // In the fourth row the unknown address is skipped, and the last address belongs to the contact
  // already linked by the first, so four addresses give two links in the order of first mention.
  // When no address leads to a contact, no entry is made.
  for (const auto& c : cases) {
    for (const auto& i : Inspectors()) i->Close();
    subLogCall(nullptr, "+4681234", c.addresses);
    auto entry = Entry();
    if (c.linked.empty()) {
      EXPECT_FALSE(entry) << c.addresses;
      continue;
    }
    ASSERT_TRUE(entry) << c.addresses;
    EXPECT_EQ(LinkedNames(entry), c.linked) << c.addresses;
    EXPECT_EQ(entry->MessageClass(), "IPM.Activity");
    EXPECT_EQ(entry->Text("Type"), "Zindo Phone Call");
    // The entry opens with its timer already running, and the next check shows that it is
    // displayed but not yet saved.
    EXPECT_EQ(entry->Data().props["@TimerRunning"], Variant(true));
    EXPECT_FALSE(entry->IsSaved());
    EXPECT_EQ(entry->Folder()->EntryID(),
              profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderJournal)->EntryID());
  }
  EXPECT_EQ(responder->Answered().size(), 0u);
}

TEST_F(JournalTest, AGivenContactIsLinkedAndTheTemplateFillsTheBody) {
  auto ann = Contact("Ann Lee", {"ann@example.com"});
  settings->NewItemTemplate = "[CALLERNAME] called [CALLEDPHONE].\r\n[CALLERNAME], [callername]";
  subLogCall(ann, "bob.stone", "bob@example.com");
  auto entry = Entry();
  ASSERT_TRUE(entry);
  EXPECT_EQ(LinkedNames(entry), std::vector<std::string>{"Ann Lee"});
  // Every "[CALLERNAME]" is replaced, not just the first, and the match minds letter case: the
  // lower-case "[callername]" stays as it was written.
  EXPECT_EQ(entry->Body(), "Ann Lee called bob.stone.\r\nAnn Lee, [callername]");

  // An unsaved contact (an unknown caller) cannot be linked; the entry is made all the same.
  settings->NewItemTemplate.clear();
  auto caller = profile->App()->CreateItem(outlook::olContactItem);
  caller->SetText("FullName", "Unknown caller");
  // A given contact is enough to make an entry although the address list is empty; with no
  // contact, an empty list makes none.
  subLogCall(caller, "+4681234", "");
  entry = Entry();
  ASSERT_TRUE(entry);
  EXPECT_TRUE(LinkedNames(entry).empty());
  EXPECT_EQ(entry->Body(), "");
}

TEST_F(JournalTest, TheChosenJournalFolderDecidesWhereAndWhether) {
  Contact("Ann Lee", {"ann@example.com"});
  auto journals = profile->AddFolder(top, "Calls", outlook::olJournalItem);
  // This is the settings' own folder object, so the changes below take effect on the next call
  // without being saved or loaded.
  auto folder = settings->objJournalFolder;
  folder->Path = "\\\\Mailbox - Ann Lee\\Calls";
  folder->EntryID = journals->EntryID();
  folder->Name = "Calls";
  subLogCall(nullptr, "+4681234", "ann@example.com");
  ASSERT_TRUE(Entry());
  EXPECT_EQ(Entry()->Folder()->EntryID(), journals->EntryID());

  // A folder of other items gets no entry and no report.
  for (const auto& i : Inspectors()) i->Close();
  folder->Path = "\\\\Mailbox - Ann Lee\\Contacts";
  // The id leads to a folder that exists but holds contacts, so the entry is refused. This differs
  // from the missing folder below, where the default journal takes over.
  folder->EntryID = contacts->EntryID();
  folder->Name = contacts->Name();
  subLogCall(nullptr, "+4681234", "ann@example.com");
  EXPECT_FALSE(Entry());
  EXPECT_EQ(responder->Answered().size(), 0u);

  // A folder that is gone since it was chosen: the entry goes to the default journal, the
  // log says why, and the add-in goes on (no report, the settings stay).
  TraceLog log(home.path());
  folder->Path = "\\\\Mailbox - Ann Lee\\Gone";
  folder->EntryID = "00FF";
  folder->Name = "Gone";
  // The second round shows that the fallback works again on the next call and is not used up by
  // the first.
  for (int call = 0; call < 2; ++call) {
    for (const auto& i : Inspectors()) i->Close();
    subLogCall(nullptr, "+4681234", "ann@example.com");
    ASSERT_TRUE(Entry());
    EXPECT_EQ(Entry()->Folder()->EntryID(),
              profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderJournal)->EntryID());
    EXPECT_EQ(LinkedNames(Entry()), std::vector<std::string>{"Ann Lee"});
  }
  EXPECT_EQ(responder->Answered().size(), 0u);
  // The settings are still in place, so no error report and shut-down took place.
  EXPECT_EQ(addin::gcSettings, settings);
  EXPECT_TRUE(log.Holds("The journal folder \\\\Mailbox - Ann Lee\\Gone no longer exists"));
}

TEST_F(JournalTest, AContactGoneFromTheStoreIsSkippedLikeAnUnknownAddress) {
  Contact("Ann Lee", {"ann@example.com"});
  Contact("Bob Stone", {"bob@example.com"})->Delete();
  // The deleted contact is the only match, so there is nothing to link and no entry opens.
  subLogCall(nullptr, "+4681234", "bob@example.com");
  EXPECT_FALSE(Entry());
  // A contact that is gone must not stop the search: the address after it is still looked up and
  // linked.
  subLogCall(nullptr, "+4681234", "bob@example.com, ann@example.com");
  ASSERT_TRUE(Entry());
  EXPECT_EQ(LinkedNames(Entry()), std::vector<std::string>{"Ann Lee"});
  EXPECT_EQ(responder->Answered().size(), 0u);
}

}  // namespace
}  // namespace addintest
