// The store keeps what was saved when the host dies without a word: a real outlook-sim is
// killed with SIGKILL right after its saves, and the profile reopens with every saved item.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "SimProcess.h"
#include "outlook/Outlook.h"

namespace {

using runtime::Variant;

// Collects the ids the host printed for its saves, in the order of the saves, so index 0 is the
// first item saved. Only ids of 48 upper-case hex digits match.
std::vector<std::string> SavedIds(const std::string& out) {
  std::vector<std::string> ids;
  std::regex saved("saved ([0-9A-F]{48})");
  for (auto it = std::sregex_iterator(out.begin(), out.end(), saved); it != std::sregex_iterator(); ++it)
    ids.push_back((*it)[1]);
  return ids;
}

// Walks the items from 1 to Count, as the collection is not zero-based, and returns the first
// exact match or null.
outlook::ItemPtr FindByLabel(const outlook::ItemsPtr& items, const std::string& member, const std::string& text) {
  for (long i = 1; i <= items->Count(); ++i) {
    auto item = items->Item(Variant(static_cast<std::int32_t>(i)));
    if (item->Text(member) == text) return item;
  }
  return nullptr;
}

TEST(Durability, HostKilledAfterSaveKeepsEverySavedItem) {
  // Lives outside the inner block, because the profile is opened again after the child is gone.
  simtest::TempHome home;
  std::vector<std::string> ids;
  {
    simtest::Child host({simtest::BinDir() + "/outlook-sim"});
    host.Write(
        "folder Contacts\n"
        "open \"Tom Harlow\"\n"
        "set MobileTelephoneNumber \"+44 7700 900999\"\n"
        "save\n"
        "new contact\n"
        "set FullName \"Kill Test\"\n"
        "set RadioTelephoneNumber kill.test\n"
        "save\n"
        "set FullName \"Changed after the save\"\n"
        "new mail\n"
        "set To \"Tom Harlow <tom.harlow@example.com>\"\n"
        "set Subject \"Kill test mail\"\n"
        "set Body \"line 1\\nline 2\"\n"
        "save\n"
        "new contact\n"
        "set FullName \"Never saved\"\n"
        "echo ready\n");
    // The echo is the last line sent, so seeing it means the three saves before it have run and
    // their ids have been read. Killing earlier could hit a save that was never made.
    ASSERT_TRUE(host.ReadUntil("ready")) << host.out << host.err;
    host.Kill(SIGKILL);
    int status = host.Wait();
    // Death by signal shows that the host had no orderly exit in which it could still have written
    // something.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    ids = SavedIds(host.out);
  }
  // Tom Harlow, the new contact and the mail. The checks below index into the list, so a wrong
  // count has to stop the test here.
  ASSERT_EQ(ids.size(), 3u);

  auto profile = outlook::Profile::Open(outlook::Profile::PathFor("Outlook"));
  auto ns = profile->App()->GetNamespace("MAPI");
  auto contacts = ns->GetDefaultFolder(outlook::olFolderContacts)->GetItems();
  EXPECT_EQ(contacts->Count(), 7);  // the sample's six and the new one; the unsaved one is gone

  auto tom = ns->GetItemFromID(ids[0]);
  EXPECT_EQ(tom->Text("FullName"), "Tom Harlow");
  EXPECT_EQ(tom->Text("MobileTelephoneNumber"), "+44 7700 900999");

  auto created = ns->GetItemFromID(ids[1]);
  EXPECT_EQ(created->Text("FullName"), "Kill Test");  // the later, unsaved change is not there
  EXPECT_EQ(created->Text("RadioTelephoneNumber"), "kill.test");
  EXPECT_EQ(FindByLabel(contacts, "FullName", "Never saved"), nullptr);

  auto mail = ns->GetItemFromID(ids[2]);
  EXPECT_EQ(mail->Subject(), "Kill test mail");
  // The typed \n escape arrives as a line break and is kept as CR LF.
  EXPECT_EQ(mail->Body(), "line 1\r\nline 2");
  EXPECT_EQ(mail->Text("To"), "Tom Harlow <tom.harlow@example.com>");
  auto drafts = ns->GetDefaultFolder(outlook::olFolderDrafts)->GetItems();
  EXPECT_NE(FindByLabel(drafts, "Subject", "Kill test mail"), nullptr);
}

}  // namespace
