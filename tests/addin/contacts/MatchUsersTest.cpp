// The name score and the name matching dialog: the friend that fits best preselected, and the
// chosen Zindo name written into the right contact.
#include <functional>

#include "MatchDialogFixture.h"
#include "addin/contacts/frmMatchUsers.h"
#include "addin/contacts/modFindMatches.h"
#include "addin/core/cZindoUser.h"
#include "addin/core/modZindoCommands.h"
#include "addin/windows/cToolBarItem.h"
#include "forms/Driver.h"

namespace addintest {
namespace {

using addin::frmMatchUsers;
using addin::modFindMatches::fncGetScore;
using addin::modFindMatches::fncNormalizeName;

// Checks the name score by itself, then drives the matching dialog that relies on it. A dialog
// test first sets up friends and contacts, then calls Open with a callback that works the loaded
// form and ends it with Cancel or OK. What OK wrote is checked after Open has returned, in the
// contacts folder and the list of open inspectors. The last test reaches the same dialog through
// the command dispatcher, so its clicks have to be queued beforehand.
TEST(NameScoreTest, Table) {
  // The score counts the characters of the shorter name that occur anywhere in the longer one, and
  // becomes 100 when none is missing. "bo" against "ola" finds the o but no b, so it stays at the
  // bare count of 1.
  struct Case {
    const char* first;
    const char* second;
    int score;
  } cases[] = {
      {"Anna", "anna", 100},              // every character found without regard to case
      {"anna", "anna svensson", 100},     // the shorter one found in full
      {"anna svensson", "anna", 100},     // either order
      {"bo", "ola", 1},                   // only the o
      {"\u00e5sa", "asa", 100},           // lower-case vowels folded
      {"\u00c5sa", "asa", 2},             // capitals are not
      {"lund|sales", "lundqvist", 100},   // only up to the bar
      {"", "anyone", 100},                // an empty name fits any
      {"xxa", "abc", 1},                  // repeated characters count each time
      {"abc", "xyz", 0},
      {"abc", "abd", 2},                  // equal lengths: the first is the shorter
      {"m\u00fcller", "muller", 100},
  };
  for (const auto& c : cases) EXPECT_EQ(fncGetScore(c.first, c.second), c.score) << c.first << " / " << c.second;
}

// Folding touches the lower-case vowels and leaves their capitals as they are. The cut is at the
// first bar, so a second bar changes nothing and a leading one leaves an empty name.
TEST(NameScoreTest, Normalize) {
  EXPECT_EQ(fncNormalizeName("\u00e5\u00e4\u00f6\u00fc \u00c5\u00c4\u00d6\u00dc"), "aaou \u00c5\u00c4\u00d6\u00dc");
  EXPECT_EQ(fncNormalizeName("Lund|Sales|North"), "Lund");
  EXPECT_EQ(fncNormalizeName("|x"), "");
}

class MatchDialogTest : public DialogTest {
 protected:
  // Hides the base class's Open and fills the form's three inputs for it. The handle comes last
  // because it is the Zindo name already stored; left empty, the dialog looks for the best fit
  // instead.
  std::shared_ptr<frmMatchUsers> Open(const std::string& name, const std::string& email,
                                      std::function<void(frmMatchUsers&)> act, const std::string& handle = "") {
    return DialogTest::Open<frmMatchUsers>(
        [&](frmMatchUsers& f) {
          f.strName = name;
          f.strEmail = email;
          f.strHandle = handle;
        },
        act);
  }
  // The key of a list entry is the friend's handle. An empty result stands for no selection.
  static std::string Selected(frmMatchUsers& form) {
    auto item = form.cmbZindoFriends->SelectedItem();
    return item ? item->Key() : "";
  }
};

// Four friends go in and three come out: the one without a handle is left out. The blanks around "
// Bob " are gone from the captions, and an empty full name falls back to the fourth argument, "Ann
// X".
TEST_F(MatchDialogTest, LoadsSortedFriendsWithCaptionsAndHiddenFind) {
  Friend("zed", "Zed Zulu", 1);
  Friend("bob.k", "Bob Karlsson", 0);
  Friend("", "No Handle", 1);
  Friend("ann.x", "", -1, "Ann X");
  Open(" Bob ", "bob@example.com", [&](frmMatchUsers& f) {
    EXPECT_EQ(f.Caption(), "Find Zindo Name for Bob");
    EXPECT_EQ(f.lblFindExpl->Caption(), "Select Bob's Zindo Name from your Zindo Contacts:");
    EXPECT_EQ(f.lblFindZindoExpl3->Caption(), "Search Zindo for bob@example.com");
    EXPECT_EQ(f.cmdFind->Caption(), "Search Zindo...");
    // The search controls get their captions but stay hidden, so both states are checked.
    EXPECT_FALSE(f.cmdFind->Visible());
    EXPECT_FALSE(f.lblFindZindoExpl3->Visible());
    EXPECT_EQ(f.cmdOK->Caption(), "OK");
    // Asserted, since the lines below index the entries from 1 to 3.
    ASSERT_EQ(f.cmbZindoFriends->Count(), 3);
    EXPECT_EQ(f.cmbZindoFriends->Item(1)->Text(), "Ann X (ann.x)");
    EXPECT_EQ(f.cmbZindoFriends->Item(1)->Image(), 7);
    EXPECT_EQ(f.cmbZindoFriends->Item(2)->Text(), "Bob Karlsson (bob.k)");
    EXPECT_EQ(f.cmbZindoFriends->Item(2)->Image(), 5);
    EXPECT_EQ(f.cmbZindoFriends->Item(3)->Text(), "Zed Zulu (zed)");
    EXPECT_EQ(Selected(f), "bob.k");
    EXPECT_EQ(f.txtUserName->Text(), "bob.k");
    EXPECT_TRUE(addin::gblnRebuildToolbar);
    forms::driver::Click(f.cmdCancel);
  });
}

// Codes 1 to 4 and 6 are their own picture numbers, while 0 and 7 share picture 5. Code 5 does not
// give picture 5: like the unknown 8 it gives 0.
TEST_F(MatchDialogTest, StatusPictures) {
  const std::pair<int, int> cases[] = {{0, 5}, {7, 5}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {6, 6}, {-1, 7}, {5, 0}, {8, 0}};
  for (auto [code, picture] : cases) EXPECT_EQ(frmMatchUsers::fncGetIcon(code), picture) << code;
}

TEST_F(MatchDialogTest, BestMatchPreselection) {
  // In the first case the shorter name is "abcdefgh": f1 holds a, b and c (3), f2 and f3 hold a to
  // e (5 each), since the order of the characters does not matter. A later friend replaces an
  // equal one, which is also why f2 wins with two scores of 0. A stored handle bypasses the
  // scoring: "gone" selects nothing although Anna would score 100.
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> friends;  // handle, name
    std::string person, handle, selected;
  } cases[] = {
      // Scores 3, 5, 5: the later of the equal ones.
      {"equal scores", {{"f1", "abcmmmmmmmm"}, {"f2", "abcdemmmmm"}, {"f3", "edcbammmmm"}}, "abcdefgh", "", "f3"},
      {"nothing fits", {{"f1", "qqq"}, {"f2", "www"}}, "abc", "", "f2"},
      {"bracket in name", {{"f1", "Kim (work)"}, {"f2", "zzz"}}, "kim (work)", "", ""},
      {"stored name", {{"f1", "Anna"}, {"f2", "Bo"}}, "Anna", "f2", "f2"},
      {"stored name unknown", {{"f1", "Anna"}}, "Anna", "gone", ""},
  };
  for (const auto& c : cases) {
    // The handles f1 and f2 return in several cases and are keys of this collection, so each case
    // starts with a new one.
    settings->Users->colUsers = runtime::NewCollection();
    for (const auto& [handle, name] : c.friends) Friend(handle, name);
    Open(c.person, "", [&](frmMatchUsers& f) {
      EXPECT_EQ(Selected(f), c.selected) << c.what;
      // The text box follows the preselection, also when there is none.
      EXPECT_EQ(f.txtUserName->Text(), c.selected) << c.what;
      forms::driver::Click(f.cmdCancel);
    }, c.handle);
  }
}

// A stored handle turns the caption from "Find Zindo Name for" into "Edit Zindo Name". Entries
// read "name (handle)", but just the handle is copied to the text box.
TEST_F(MatchDialogTest, EditCaptionAndPickCopiesName) {
  Friend("f1", "Anna");
  Friend("f2", "Bo");
  Open("Anna", "", [&](frmMatchUsers& f) {
    EXPECT_EQ(f.Caption(), "Edit Zindo Name Anna");
    forms::driver::Pick(f.cmbZindoFriends, "Bo (f2)");
    EXPECT_EQ(f.txtUserName->Text(), "f2");
    forms::driver::Click(f.cmdCancel);
  }, "f1");
}

// With no friends and no typed name there is nothing to write, so OK must leave the form loaded
// and visible. The Cancel after it is what ends the dialog.
TEST_F(MatchDialogTest, OkWithoutNameStaysOpen) {
  Open("Nobody", "n@example.com", [&](frmMatchUsers& f) {
    EXPECT_EQ(f.cmbZindoFriends->Count(), 0);
    forms::driver::Click(f.cmdOK);
    EXPECT_TRUE(f.Loaded());
    EXPECT_TRUE(f.Visible());
    forms::driver::Click(f.cmdCancel);
  });
  EXPECT_TRUE(Inspectors().empty());
  EXPECT_EQ(contacts->GetItems()->Count(), 0);
}

// The contact is found by its address, not its name: "Bob" was asked for and "Bob Karlsson" is
// stored. The count of 1 shows that no second contact was made.
TEST_F(MatchDialogTest, OkWritesIndexedContact) {
  auto bob = Contact("Bob Karlsson", {"bob@example.com"});
  Friend("bob.k", "Bob Karlsson");
  Open("Bob", "bob@example.com", [&](frmMatchUsers& f) {
    // The typed text replaces the preselected "bob.k", so OK takes the text box and not the list.
    forms::driver::Type(f.txtUserName, "bobby");
    forms::driver::Click(f.cmdOK);
  });
  EXPECT_FALSE(forms::Default<frmMatchUsers>()->Loaded());
  auto items = contacts->GetItems();
  ASSERT_EQ(items->Count(), 1);
  // The Zindo name of a contact is kept in its RadioTelephoneNumber field.
  EXPECT_EQ(items->Item(Variant(std::int32_t(1)))->Text("RadioTelephoneNumber"), "bobby");
  EXPECT_TRUE(Inspectors().empty());  // an existing contact is not displayed
}

// No contact has this address, so OK makes one from the form's name and address and the
// preselected handle, and opens it in one inspector.
TEST_F(MatchDialogTest, OkCreatesSavesAndDisplaysNewContact) {
  Friend("carl.z", "Carl Zeta");
  Open("Carl Zeta", "carl@example.com", [&](frmMatchUsers& f) { forms::driver::Click(f.cmdOK); });
  auto items = contacts->GetItems();
  ASSERT_EQ(items->Count(), 1);
  auto c = items->Item(Variant(std::int32_t(1)));
  EXPECT_EQ(c->Text("FullName"), "Carl Zeta");
  EXPECT_EQ(c->Text("Email1Address"), "carl@example.com");
  EXPECT_EQ(c->Text("RadioTelephoneNumber"), "carl.z");
  EXPECT_EQ(Inspectors().size(), 1u);
}

TEST_F(MatchDialogTest, ToolbarContactGivesAddressesAndTakesTheName) {
  // The toolbar's contact is not in the e-mail index under the address the row carried.
  auto eve = Contact("Eve Moss", {"eve@example.com", "EVE@example.com", "eve@work.example"}, "eve.old");
  // An empty index leaves the toolbar item as the way to reach Eve's contact.
  addin::gcolContactsByEmail = runtime::NewCollection();
  addin::gcToolBarItem = std::make_shared<addin::cToolBarItem>();
  addin::gcToolBarItem->ouiContactItem = eve;
  Friend("eve.m", "Eve Moss");
  Friend("eve.old", "Someone Else");
  Open("Eve Moss", "eve@old.example", [&](frmMatchUsers& f) {
    // The contact's own addresses replace the one passed in. They are joined with a comma, and the
    // second, which differs just in case, is dropped.
    EXPECT_EQ(f.strEmail, "eve@example.com, eve@work.example");
    EXPECT_EQ(f.lblFindZindoExpl3->Caption(), "Search Zindo for eve@example.com, eve@work.example");
    EXPECT_EQ(f.txtUserName->Text(), "eve.old");  // the stored name, not the best fit
    forms::driver::Pick(f.cmbZindoFriends, "Eve Moss (eve.m)");
    forms::driver::Click(f.cmdOK);
  }, "eve.old");
  // Reset before the assertion below, which would leave the test on failure and pass the global on
  // to later tests.
  addin::gcToolBarItem.reset();
  ASSERT_EQ(contacts->GetItems()->Count(), 1);
  EXPECT_EQ(ContactAt(1)->Text("RadioTelephoneNumber"), "eve.m");
  EXPECT_TRUE(Inspectors().empty());
}

// The best fit "bob.k" is preselected here, yet without OK the stored "old" must stay.
TEST_F(MatchDialogTest, CancelChangesNothing) {
  Contact("Bob Karlsson", {"bob@example.com"}, "old");
  Friend("bob.k", "Bob Karlsson");
  Open("Bob", "bob@example.com", [&](frmMatchUsers& f) { forms::driver::Click(f.cmdCancel); });
  EXPECT_EQ(contacts->GetItems()->Item(Variant(std::int32_t(1)))->Text("RadioTelephoneNumber"), "old");
}

TEST_F(MatchDialogTest, OpenedByTheDispatcher) {
  Friend("dee", "Dee Ell");
  // Queued before the command is given, because the dialog is opened inside that call and the test
  // gets no form of its own to act on.
  forms::driver::Queue([] {
    auto f = forms::driver::FindForm("frmMatchUsers");
    EXPECT_EQ(f->Caption(), "Find Zindo Name for Dee Ell");
    forms::driver::Click(forms::driver::Find(f, "cmdOK"));
  });
  addin::modZindoCommands::subDoZindoCommand("Find Zindo Name for", "Dee Ell", "", "dee@example.com");
  // Drops the step if no dialog took it, so that it cannot run in a later one.
  forms::driver::ClearQueue();
  ASSERT_EQ(contacts->GetItems()->Count(), 1);
  EXPECT_EQ(contacts->GetItems()->Item(Variant(std::int32_t(1)))->Text("Email1Address"), "dee@example.com");
}

}  // namespace
}  // namespace addintest
