/*
 * Checks which events items and windows raise, and in what order. Each test connects handlers that
 * append a line of text to log_, acts on the object model, and compares the whole log, so a
 * surplus or misplaced event fails as surely as a lost one. Item events are posted and arrive only
 * when Pump runs the loop, while window events are expected as soon as the causing call returns.
 * The connections are held in conns_, since dropping one ends the listening.
 */
#include "Fixture.h"

namespace outlook::test {
namespace {

using runtime::Variant;

class ItemEventsTest : public ProfileTest {
 protected:
  // Tags each line so that several Items objects can share one log. The remove event brings no
  // item, which is why its line is the bare "a remove". The handlers do not hold the Items object,
  // so a test can release it.
  void Listen(const ItemsPtr& items, const std::string& tag) {
    conns_.push_back(items->OnItemAdd.Connect([this, tag](const ItemPtr& i) { log_.push_back(tag + " add " + i->Subject()); }));
    conns_.push_back(items->OnItemChange.Connect([this, tag](const ItemPtr& i) { log_.push_back(tag + " change " + i->Subject()); }));
    conns_.push_back(items->OnItemRemove.Connect([this, tag] { log_.push_back(tag + " remove"); }));
  }
  std::vector<std::string> log_;
  // Declared after log_ and so destroyed before it: the handlers are let go while the log still
  // exists.
  std::vector<runtime::Connection> conns_;
};

TEST_F(ItemEventsTest, SavesRaisePostedEventsOnEveryLiveItemsObject) {
  auto folder = Default(olFolderCalendar);
  auto a = folder->GetItems(), b = folder->GetItems();
  Listen(a, "a");
  Listen(b, "b");
  auto item = a->Add();
  item->SetSubject("X");
  item->Save();
  EXPECT_TRUE(log_.empty());  // never inside Save
  Pump();
  EXPECT_EQ(log_, (std::vector<std::string>{"a add X", "b add X"}));
  log_.clear();
  item->SetSubject("Y");
  item->Save();
  // The change is still waiting when the item is deleted. It is delivered all the same, with
  // subject Y and ahead of the removal, and each event reaches both listeners before the next one.
  item->Delete();
  Pump();
  EXPECT_EQ(log_, (std::vector<std::string>{"a change Y", "b change Y", "a remove", "b remove"}));

  // A released Items object hears nothing more.
  log_.clear();
  // Without this the second Listen on a would add to the first, and each event would be logged
  // twice.
  conns_.clear();
  b.reset();
  Listen(a, "a");
  // The new item has no subject, so its line ends in the space after "add".
  a->Add()->Save();
  Pump();
  EXPECT_EQ(log_, (std::vector<std::string>{"a add "}));
}

TEST_F(ItemEventsTest, MoveRaisesRemoveThereAndAddHere) {
  auto contacts = Default(olFolderContacts);
  auto other = profile_->AddFolder(contacts, "Friends", olContactItem);
  auto item = contacts->GetItems()->Add();
  item->SetSubject("C");
  item->Save();
  // Delivers what the first Save posted before anyone listens, so the log below holds only the
  // effects of Move.
  Pump();
  auto contactItems = contacts->GetItems();
  Listen(contactItems, "contacts");
  auto otherItems = other->GetItems();
  Listen(otherItems, "friends");

  EXPECT_EQ(item->Move(contacts), item);  // into its own folder: nothing happens
  Pump();
  EXPECT_TRUE(log_.empty());

  auto moved = item->Move(other);
  Pump();
  EXPECT_EQ(log_, (std::vector<std::string>{"contacts remove", "friends add C"}));
  // The entry ID survives the move, so an ID kept from before still names the item.
  EXPECT_EQ(moved->EntryID(), item->EntryID());
  EXPECT_EQ(std::dynamic_pointer_cast<MAPIFolder>(moved->Parent()), other);
  EXPECT_EQ(contacts->GetItems()->Count(), 0);
  EXPECT_EQ(otherItems->Count(), 1);
}

class WindowTest : public ProfileTest {
 protected:
  void SetUp() override {
    ProfileTest::SetUp();
    app_ = profile_->App();
    // A null explorer stands for the application-wide events, so every test here hears new windows
    // from its start.
    Track(nullptr, "");
  }
  void TrackWindow(const std::shared_ptr<Window>& w, const std::string& name) {
    conns_.push_back(w->OnActivate.Connect([this, name] { log_.push_back(name + " Activate"); }));
    conns_.push_back(w->OnDeactivate.Connect([this, name] { log_.push_back(name + " Deactivate"); }));
    conns_.push_back(w->OnClose.Connect([this, name] { log_.push_back(name + " Close"); }));
  }
  // With no explorer it listens to the two window collections and ignores the name; otherwise it
  // listens to that one window. An explorer is not tracked by itself: a test must call this after
  // adding it.
  void Track(const ExplorerPtr& e, const std::string& name) {
    if (!e) {
      // The inspector is tracked from inside its own NewInspector event, which comes before it is
      // activated; tracking it later would miss the first "insp Activate".
      conns_.push_back(app_->GetInspectors()->OnNewInspector.Connect([this](const InspectorPtr& i) {
        log_.push_back("NewInspector " + std::to_string(i->CurrentItem()->Size()));
        TrackWindow(i, "insp");
      }));
      conns_.push_back(app_->GetExplorers()->OnNewExplorer.Connect([this](const ExplorerPtr&) { log_.push_back("NewExplorer"); }));
      return;
    }
    TrackWindow(e, name);
    // Writes cancelSwitch_ back through the reference, so a test sets that field to refuse the
    // coming switches.
    conns_.push_back(e->OnBeforeFolderSwitch.Connect([this](const FolderPtr& f, bool& cancel) {
      log_.push_back("BeforeFolderSwitch " + (f ? f->Name() : std::string("Nothing")));
      cancel = cancelSwitch_;
    }));
    conns_.push_back(e->OnSelectionChange.Connect([this, e] {
      log_.push_back("SelectionChange " + std::to_string(e->GetSelection()->Count()));
    }));
  }
  ApplicationPtr app_;
  std::vector<std::string> log_;
  std::vector<runtime::Connection> conns_;
  bool cancelSwitch_ = false;
};

TEST_F(WindowTest, NewMailDisplayOpensItsInspectorInOrder) {
  auto e = app_->GetExplorers()->Add(Default(olFolderInbox), 0);
  Track(e, "expl");
  e->Activate();
  e->Activate();  // already active: no events
  // "NewExplorer" came from Add, before the window itself was tracked.
  EXPECT_EQ(log_, (std::vector<std::string>{"NewExplorer", "expl Activate"}));
  EXPECT_EQ(app_->ActiveExplorer(), e);

  log_.clear();
  auto mail = app_->CreateItem(olMailItem);
  mail->Display();
  EXPECT_EQ(log_, (std::vector<std::string>{"NewInspector 0", "expl Deactivate", "insp Activate"}));
  ASSERT_EQ(app_->GetInspectors()->Count(), 1);
  auto insp = app_->GetInspectors()->Item(1);
  EXPECT_EQ(insp->CurrentItem(), mail);
  EXPECT_EQ(app_->ActiveWindow(), insp);
  // The inspector is the active window, yet the explorer behind it still counts as the active
  // explorer.
  EXPECT_EQ(app_->ActiveExplorer(), e);

  log_.clear();
  mail->Display();  // brought forward, not opened twice
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(app_->GetInspectors()->Count(), 1);

  insp->Close();
  // A closing window reports Close without a Deactivate, and the explorer behind it becomes active
  // again.
  EXPECT_EQ(log_, (std::vector<std::string>{"insp Close", "expl Activate"}));
  EXPECT_EQ(app_->GetInspectors()->Count(), 0);
  EXPECT_EQ(app_->ActiveWindow(), e);
}

TEST_F(WindowTest, FolderSwitchAndSelection) {
  auto e = app_->GetExplorers()->Add(Default(olFolderInbox), 0);
  Track(e, "expl");
  auto c = Default(olFolderContacts)->GetItems()->Add();
  c->Save();
  // Drops the "NewExplorer" line that Add left.
  log_.clear();

  EXPECT_TRUE(e->SwitchFolder(Default(olFolderContacts)));
  e->Select({c});
  // The switch empties the selection, which gives the 0; Select then gives the 1.
  EXPECT_EQ(log_, (std::vector<std::string>{"BeforeFolderSwitch Contacts", "SelectionChange 0", "SelectionChange 1"}));
  EXPECT_EQ(e->GetSelection()->Item(1)->EntryID(), c->EntryID());

  log_.clear();
  cancelSwitch_ = true;
  EXPECT_FALSE(e->SwitchFolder(Default(olFolderCalendar)));
  // A refused switch raises no SelectionChange, and both folder and selection stay as they were.
  EXPECT_EQ(log_, (std::vector<std::string>{"BeforeFolderSwitch Calendar"}));
  EXPECT_EQ(e->CurrentFolder()->Name(), "Contacts");
  EXPECT_EQ(e->GetSelection()->Count(), 1);
}

// A handler closes its own window in the middle of the activation of another, so the window list
// changes while it is in use.
TEST_F(WindowTest, SinksMayCloseWindowsWhileTheyRun) {
  auto e1 = app_->GetExplorers()->Add(Default(olFolderInbox), 0);
  auto e2 = app_->GetExplorers()->Add(Default(olFolderContacts), 0);
  e1->Activate();
  // Deactivating e1 closes it; e2 still becomes active and e1 leaves the list.
  auto conn = e1->OnDeactivate.Connect([e1] { e1->Close(); });
  e2->Activate();
  EXPECT_EQ(app_->GetExplorers()->Count(), 1);
  EXPECT_EQ(app_->ActiveExplorer(), e2);

  log_.clear();
  Track(e2, "e2");
  // app_ and e2 are still held here, so it is the end of the profile that closes the window, not
  // the loss of its last reference. TearDown then resets an empty pointer, which does nothing.
  profile_.reset();  // the host ends: every window closes
  EXPECT_EQ(log_, (std::vector<std::string>{"e2 Close"}));
}

// GetInspector makes a window that is neither listed nor announced, and gives the same one when
// asked again. Activate then announces and lists it; no Deactivate is logged as no other window
// was active.
TEST_F(WindowTest, HiddenInspectorShowsOnActivate) {
  auto journal = app_->CreateItem(olJournalItem);
  auto insp = journal->GetInspector();
  EXPECT_EQ(app_->GetInspectors()->Count(), 0);
  EXPECT_EQ(journal->GetInspector(), insp);
  insp->Activate();
  EXPECT_EQ(log_, (std::vector<std::string>{"NewInspector 0", "insp Activate"}));
  EXPECT_EQ(app_->GetInspectors()->Count(), 1);
}

}  // namespace
}  // namespace outlook::test
