// The window tracker: which window the one toolbar serves, event by event, and the shut-down
// when the last explorer closes.
#include <tuple>

#include "WindowsFixture.h"
#include "addin/core/modLangs.h"
#include "loop/Loop.h"

namespace addintest {
namespace {

namespace L = addin::modLangs;
using addin::cCalendarReactions;

// Wires the tracker by hand instead of calling subStartAddin. The tests open their windows after
// SetUp, so the tracker has to learn of each one through the collections it is given here. The
// toolbar and the tracker are reached through globals, which the add-in code replaces or clears
// itself.
class WindowTrackingTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    Started();
    addin::gstrContactsStoreID = Default(outlook::olFolderContacts)->StoreID();
    // The toolbar object has to exist before the tracker gets its collections, because from then
    // on a window event may want to bind it.
    addin::gcToolBarItem = std::make_shared<addin::cToolBarItem>();
    tracker = std::make_shared<cCalendarReactions>();
    // Two owners from here on: the fixture's member and the global. A test about the release of
    // the tracker has to keep the member in mind.
    addin::gcCalendarReactions = tracker;
    auto app = profile->App();
    tracker->ouaMyOutlook(app);
    tracker->ouesMyExplorers(app->GetExplorers());
    tracker->ouisMyInspectors(app->GetInspectors());
  }
  // Reads the global on each call, so it follows a release or replacement; a local copy in a test
  // keeps the old toolbar object alive instead.
  addin::cToolBarItemPtr Toolbar() { return addin::gcToolBarItem; }
  std::shared_ptr<cCalendarReactions> tracker;
};

TEST_F(WindowTrackingTest, TheSelectionPointsTheToolbarAtItsExplorerAndItsItem) {
  auto anna = Contact("Anna Smith", "", {{"MobileTelephoneNumber", "555"}});
  auto bob = Contact("Bob Brown", "", {{"HomeTelephoneNumber", "777"}});
  auto explorer = OpenExplorer();
  ASSERT_EQ(tracker->colExplorers->Count(), 1);
  explorer->Select({anna});
  auto toolbar = Toolbar();
  // SetUp made only the toolbar object; its controls come with the binding to a bar. A null here
  // means the selection never bound it, and the lines below would dereference null.
  ASSERT_NE(toolbar->cmbZindoNumber, nullptr);
  EXPECT_EQ(toolbar->mvarofbCurrCommandBar->CommandBar, ZindoBar(explorer));
  EXPECT_EQ(toolbar->strEntryID(), anna->EntryID());
  EXPECT_FALSE(toolbar->blnInInspector());
  EXPECT_EQ(Captions(toolbar->cmbZindoNumber), (std::vector<std::string>{L::fncLNGMOBILE() + " 555", Find("Anna Smith")}));

  // The same item again changes nothing: the rows are the same objects.
  auto rows = toolbar->colRows();
  explorer->Select({anna});
  EXPECT_EQ(toolbar->colRows(), rows);

  // Two items, or none: disabled, no item, a blank default action.
  explorer->Select({anna, bob});
  EXPECT_FALSE(toolbar->cmbZindoNumber->Enabled());
  EXPECT_EQ(toolbar->strEntryID(), "");
  EXPECT_EQ(toolbar->cmdDefaultAction()->GetFace().faceId, 1);
  explorer->Select({bob});
  EXPECT_TRUE(toolbar->cmbZindoNumber->Enabled());
  EXPECT_EQ(Captions(toolbar->cmbZindoNumber), (std::vector<std::string>{L::fncLNGHOMEPHONE() + " 777", Find("Bob Brown")}));
  // The selection changed several times, from one item to two and back to one, yet the explorer
  // has a single bar: it is taken over, not added again.
  EXPECT_EQ(ZindoBarCount(explorer), 1);
  EXPECT_TRUE(reports.empty());
}

TEST_F(WindowTrackingTest, OpeningTheContextMenuAddsTheRowsOfTheSelection) {
  auto explorer = OpenExplorer();
  explorer->Select({Contact("Anna Smith", "", {{"MobileTelephoneNumber", "555"}})});
  // Lets work already due from the selection run first, so that the popup found further down comes
  // from the opening of the menu.
  loop::Current().Advance(0);
  ASSERT_TRUE(office::OpenContextMenu(*BarsOf(explorer)));
  loop::Current().Advance(0);
  auto popup = Toolbar()->cmbContectNumbers;
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Parent(), BarsOf(explorer)->Item(std::string(office::kContextMenuName)));
  EXPECT_EQ(Captions(popup), (std::vector<std::string>{L::fncLNGMOBILE() + " 555", Find("Anna Smith")}));
  // A click on the copy in the context menu reaches the row.
  ASSERT_TRUE(office::ClickByCaptions(*BarsOf(explorer), {office::kContextMenuName, "Zindo for Outlook",
                                                          L::fncLNGMOBILE() + " 555"}));
  EXPECT_EQ(BackEnd()->commands, (std::vector<std::string>{"StartCall(555)"}));
  // Another window active: no more updates from this explorer.
  Toolbar()->cmbContectNumbers.reset();
  auto contact = Contact("Bob Brown", "", {});
  // Displaying the contact makes its inspector the active window while the explorer stays open
  // behind it.
  contact->Display();
  office::OpenContextMenu(*BarsOf(explorer));
  loop::Current().Advance(0);
  // The pointer was cleared by hand above, so it can only be set again by an update from this
  // explorer. Without that reset the old popup would still be there and the check could not tell
  // the two cases apart.
  EXPECT_EQ(Toolbar()->cmbContectNumbers, nullptr);
}

TEST_F(WindowTrackingTest, ASecondExplorerActivatesTheFirstAndARejectedFolderLosesItsBar) {
  auto first = OpenExplorer();
  first->Select({Contact("Anna Smith", "", {{"MobileTelephoneNumber", "555"}})});
  auto second = profile->App()->GetExplorers()->Add(Default(outlook::olFolderInbox));
  EXPECT_EQ(tracker->colExplorers->Count(), 2);
  // Opening a second window must not pull the toolbar away: the first explorer is still the active
  // one, and the toolbar's bar is still the one in that window.
  EXPECT_EQ(profile->App()->ActiveWindow(), runtime::ObjectPtr(first));
  EXPECT_EQ(Toolbar()->mvarofbCurrCommandBar->CommandBar, ZindoBar(first));

  // Tasks are not handled: the explorer's bar goes; back on contacts it comes again.
  ASSERT_TRUE(first->SwitchFolder(Default(outlook::olFolderTasks)));
  EXPECT_EQ(ZindoBarCount(first), 0);
  ASSERT_TRUE(first->SwitchFolder(Default(outlook::olFolderContacts)));
  first->Select({Contact("Bob Brown", "", {{"HomeTelephoneNumber", "777"}})});
  // Exactly one bar after leaving and returning: the removed bar was built anew, and the selection
  // that followed did not add another.
  EXPECT_EQ(ZindoBarCount(first), 1);
  EXPECT_TRUE(reports.empty());
}

TEST_F(WindowTrackingTest, AnOpenedContactGetsTheToolbarAndANewMailOnlyItsSignature) {
  auto explorer = OpenExplorer();
  auto anna = Contact("Anna Smith", "", {{"MobileTelephoneNumber", "555"}});
  anna->Display();
  // Only opened items count here; the explorer has its sink in colExplorers.
  ASSERT_EQ(tracker->colInspectors->Count(), 1);
  auto inspector = anna->GetInspector();
  auto toolbar = Toolbar();
  EXPECT_TRUE(toolbar->blnInInspector());
  EXPECT_EQ(toolbar->mvarofbCurrCommandBar->CommandBar, ZindoBar(inspector));
  EXPECT_EQ(Captions(toolbar->cmbZindoNumber), (std::vector<std::string>{L::fncLNGMOBILE() + " 555", Find("Anna Smith")}));
  // Its Actions menu (30141) holds the rows too.
  auto actions = office::AsPopup(
      Variant(BarsOf(inspector)->FindControl(Variant(), Variant(std::int32_t(office::kIdInspectorActionsMenu)))));
  ASSERT_NE(toolbar->cmbActionNumbers, nullptr);
  // The parent of a control is a command bar, so the popup is compared with the bar inside the
  // Actions menu, not with the menu control itself.
  EXPECT_EQ(toolbar->cmbActionNumbers->Parent(), actions->Bar());
  EXPECT_EQ(Captions(toolbar->cmbActionNumbers), (std::vector<std::string>{L::fncLNGMOBILE() + " 555", Find("Anna Smith")}));

  // Back in the explorer, the toolbar serves its bar again.
  explorer->Activate();
  EXPECT_EQ(toolbar->mvarofbCurrCommandBar->CommandBar, ZindoBar(explorer));
  EXPECT_FALSE(toolbar->cmbZindoNumber->Enabled());  // nothing selected there
  // A task is not handled: no sink, no bar.
  auto task = Default(outlook::olFolderTasks)->GetItems()->Add();
  task->Save();
  task->Display();
  // The one sink left is that of Anna's inspector, which is still open behind the other windows.
  EXPECT_EQ(tracker->colInspectors->Count(), 1);
  EXPECT_EQ(ZindoBar(task->GetInspector()), nullptr);

  auto mail = profile->App()->CreateItem(outlook::olMailItem);
  mail->Display();
  auto mailInspector = mail->GetInspector();
  EXPECT_EQ(ZindoBar(mailInspector), nullptr);
  // The mail's window has no bar, so the right side is null: the check says that the toolbar still
  // holds a bar after the mail was opened.
  EXPECT_NE(toolbar->mvarofbCurrCommandBar->CommandBar, ZindoBar(mailInspector));
  EXPECT_TRUE(reports.empty());
}

TEST_F(WindowTrackingTest, ClosingTheLastExplorerShutsTheAddinDown) {
  auto first = OpenExplorer();
  auto second = OpenExplorer(outlook::olFolderInbox);
  first->Select({Contact("Anna Smith", "", {{"MobileTelephoneNumber", "555"}})});
  ASSERT_EQ(ZindoBarCount(first), 1);
  auto contact = Contact("Bob Brown", "", {{"HomeTelephoneNumber", "777"}});
  contact->Display();
  auto inspector = contact->GetInspector();
  ASSERT_EQ(ZindoBarCount(inspector), 1);
  // Gives up the fixture's reference, so that the test does not keep the tracker alive through the
  // shut-down; from here on it is read through the global.
  tracker.reset();

  // One of two: only its sink goes.
  second->Close();
  ASSERT_NE(addin::gcCalendarReactions, nullptr);
  EXPECT_EQ(addin::gcCalendarReactions->colExplorers->Count(), 1);
  EXPECT_NE(addin::gcToolBarItem, nullptr);

  // The last one: every window loses its bar and the objects are released.
  first->Close();
  EXPECT_EQ(addin::gcCalendarReactions, nullptr);
  EXPECT_EQ(addin::gcToolBarItem, nullptr);
  EXPECT_EQ(addin::gcSettings, nullptr);
  // The local pointers keep both windows readable after the shut-down. The inspector was never
  // closed by the test, so its bar can only have gone through the clean-up.
  EXPECT_EQ(ZindoBarCount(first), 0);
  EXPECT_EQ(ZindoBarCount(inspector), 0);
  EXPECT_TRUE(reports.empty());
}

TEST_F(WindowTrackingTest, BackFromAnInspectorOfItsSelectionTheExplorerShowsItAgain) {
  auto explorer = OpenExplorer();
  auto anna = Contact("Anna Smith", "", {{"MobileTelephoneNumber", "555"}});
  auto bob = Contact("Bob Brown", "", {{"HomeTelephoneNumber", "777"}});
  explorer->Select({anna});
  bob->Display();  // stays open
  explorer->Activate();
  auto toolbar = Toolbar();
  // The inspector and the selection hold the same item, so its entry id does not change when the
  // windows do. Selecting an unchanged item normally leaves the rows alone, but here the
  // explorer's own bar must be bound and filled. A failed ASSERT leaves only this lambda, not the
  // test.
  auto showsAnna = [&] {
    ASSERT_EQ(profile->App()->ActiveWindow(), runtime::ObjectPtr(explorer));
    EXPECT_EQ(toolbar->mvarofbCurrCommandBar->CommandBar, ZindoBar(explorer));
    EXPECT_TRUE(toolbar->cmbZindoNumber->Enabled());
    EXPECT_EQ(Captions(toolbar->cmbZindoNumber), (std::vector<std::string>{L::fncLNGMOBILE() + " 555", Find("Anna Smith")}));
    EXPECT_EQ(toolbar->strEntryID(), anna->EntryID());
  };
  // Anna's inspector stays open behind the explorer, then it is closed.
  anna->Display();
  explorer->Activate();
  showsAnna();
  anna->Display();
  // Here the explorer becomes active through the closing of the window in front, without a call to
  // Activate, although Bob's inspector is open as well.
  anna->GetInspector()->Close();
  showsAnna();
  EXPECT_TRUE(reports.empty());
}

TEST_F(WindowTrackingTest, AnInspectorsSinkGoesWithItsWindow) {
  OpenExplorer();
  auto bob = Contact("Bob Brown", "", {{"HomeTelephoneNumber", "777"}});
  bob->Display();  // stays open
  auto anna = Contact("Anna Smith", "", {{"MobileTelephoneNumber", "555"}});
  // Repeats opening and closing so that leftover sinks add up: if none were released, the count
  // below would be 22, with one for Bob, twenty for Anna and one for the mail.
  for (int i = 0; i < 20; ++i) {
    anna->Display();
    anna->GetInspector()->Close();
  }
  // A new mail's sink has done its work once the signature is in.
  profile->App()->CreateItem(outlook::olMailItem)->Display();
  ASSERT_EQ(tracker->colInspectors->Count(), 1);
  EXPECT_EQ(tracker->colInspectors->Item(Variant(std::int32_t(1))).As<addin::cInspectorEvents>()->ouiMyInspector(),
            bob->GetInspector());
  // Closing a window the toolbar does not serve leaves its item.
  auto toolbar = Toolbar();
  ASSERT_EQ(toolbar->mvarouiCurrItem, bob);
  // The toolbar moves to Anna's window, which leaves Bob's inspector as the one in the background
  // that is closed next.
  anna->Display();
  bob->GetInspector()->Close();
  EXPECT_EQ(toolbar->mvarouiCurrItem, anna);
  EXPECT_TRUE(reports.empty());
}

TEST_F(WindowTrackingTest, AfterTheExplorerWithTheContextMenuClosedEachItemGetsItsOwnRows) {
  auto anna = Contact("Anna Smith", "", {{"MobileTelephoneNumber", "555"}});
  auto bob = Contact("Bob Brown", "", {{"HomeTelephoneNumber", "777"}});
  auto first = OpenExplorer();
  auto second = OpenExplorer();
  first->Select({anna});
  ASSERT_TRUE(office::OpenContextMenu(*BarsOf(first)));
  loop::Current().Advance(0);
  ASSERT_NE(Toolbar()->cmbContectNumbers, nullptr);
  first->Close();
  // Drops the test's own reference to the closed window, while the toolbar may still point at the
  // popup in that window's context menu.
  first.reset();
  ASSERT_EQ(profile->App()->ActiveWindow(), runtime::ObjectPtr(second));
  auto toolbar = Toolbar();
  for (const auto& [item, row, name] : {std::tuple{bob, L::fncLNGHOMEPHONE() + " 777", "Bob Brown"},
                                        std::tuple{anna, L::fncLNGMOBILE() + " 555", "Anna Smith"}}) {
    second->Select({item});
    EXPECT_EQ(Captions(toolbar->cmbZindoNumber), (std::vector<std::string>{row, Find(name)}));
    // Both items have a phone row and a find row. Rows left over from Bob would make this 4 in the
    // second round, even if the menu itself looked right.
    EXPECT_EQ(toolbar->colRows()->Count(), 2);
  }
  EXPECT_TRUE(reports.empty());
}

TEST_F(WindowTrackingTest, TheWindowCleanUpSkipsAnUnreadableExplorer) {
  auto first = OpenExplorer();
  auto second = OpenExplorer();
  // Gives the first explorer a bar directly, so there is something whose survival can be checked
  // after the clean-up.
  addin::modOutlookTools::fncGetToolbar(first);
  // What the add-in leaves in a window it served: its bar, the Actions menu's popup and the
  // context menu's popup.
  second->Activate();
  second->Select({Contact("Anna Smith", "", {{"MobileTelephoneNumber", "555"}})});
  ASSERT_TRUE(office::OpenContextMenu(*BarsOf(second)));
  loop::Current().Advance(0);
  ASSERT_NE(Toolbar()->cmbContectNumbers, nullptr);
  ASSERT_NE(Toolbar()->cmbActionNumbers, nullptr);
  // Unreadable only during the clean-up; the bars have to answer again before they can be counted.
  BarsOf(first)->SetUnreadable(true);
  addin::modOutlookTools::subRemoveWindowParts(tracker);
  BarsOf(first)->SetUnreadable(false);
  // The bar that survives shows that this window was skipped, and the check on the second one that
  // the clean-up went on after it.
  EXPECT_EQ(ZindoBarCount(first), 1);
  // The rendered text covers the bars and menus of the window together, so one search finds a
  // leftover in any of the three places.
  EXPECT_EQ(office::Render(*BarsOf(second)).find("Zindo for Outlook"), std::string::npos)
      << office::Render(*BarsOf(second));
}

TEST_F(WindowTrackingTest, TheToolbarIsReleasedWhenTheWindowCleanUpFails) {
  // A window whose bars answer their count but are no command bars the clean-up can walk.
  class ForeignBars : public runtime::DispatchObject {
   public:
    ForeignBars() {
      DefineProperty("Count", [](auto&) { return Variant(std::int32_t(0)); });
    }
    std::string TypeName() const override { return "CommandBars"; }
  };
  outlook::SetCommandBarsFactory([](const runtime::ObjectPtr&) { return runtime::ObjectPtr(std::make_shared<ForeignBars>()); });
  auto odd = OpenExplorer();
  // Asks for the bars while the factory is still in place, so this window has the foreign ones
  // before the default is restored.
  odd->CommandBars();
  outlook::SetCommandBarsFactory({});
  // A weak pointer does not keep the toolbar alive, so expired() proves that every owner let go.
  // The fixture still holds the tracker, which therefore must not hold on to the toolbar either.
  std::weak_ptr<addin::cToolBarItem> toolbar = Toolbar();
  // Opening the odd window may have reported something already; only what subRemoveAll reports is
  // counted below.
  reports.clear();
  addin::subRemoveAll();
  EXPECT_TRUE(toolbar.expired());
  EXPECT_EQ(addin::gcCalendarReactions, nullptr);
  ASSERT_EQ(reports.size(), 1u);
  // With start position 0, rfind can match only at the beginning, so this tests the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(reports[0].rfind("subRemoveAll:", 0), 0u) << reports[0];
  // The flag has to be cleared on the failing path too, not just after a complete removal.
  EXPECT_FALSE(addin::gblnRemovingAll);
}

// The add-in started the way the host starts it: its first explorer was open before it loaded.
class StartedAddinTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    Started();
    explorer = OpenExplorer();
    // Runs after OpenExplorer on purpose: no event announces this window to the tracker, so the
    // start itself has to pick it up.
    addin::modMain::subStartAddin();
    ASSERT_NE(addin::gcCalendarReactions, nullptr);
    explorer->Select({Contact("Anna Smith", "", {{"MobileTelephoneNumber", "555"}})});
  }
  // Looks the row up by captions in the explorer's bars, not through the toolbar object, so it
  // sees what the menu really contains.
  office::CommandBarControlPtr ContextRow() {
    return office::FindByCaptions(*BarsOf(explorer),
                                  {office::kContextMenuName, "Zindo for Outlook", L::fncLNGMOBILE() + " 555"});
  }
  outlook::ExplorerPtr explorer;
};

TEST_F(StartedAddinTest, TheFirstExplorersContextMenuGetsTheRowsOfTheSelection) {
  ASSERT_TRUE(office::OpenContextMenu(*BarsOf(explorer)));
  loop::Current().Advance(0);
  ASSERT_NE(ContextRow(), nullptr) << office::Render(*BarsOf(explorer));
  EXPECT_TRUE(reports.empty());
}

TEST_F(StartedAddinTest, TheShutDownLeavesNoZindoEntryInAnyMenu) {
  ASSERT_TRUE(office::OpenContextMenu(*BarsOf(explorer)));
  loop::Current().Advance(0);
  auto bob = Contact("Bob Brown", "", {{"HomeTelephoneNumber", "777"}});
  bob->Display();
  auto inspector = bob->GetInspector();
  // This and the check after Activate make sure that entries exist in both windows; otherwise
  // finding none after the shut-down would prove nothing.
  ASSERT_NE(office::FindByCaptions(*BarsOf(inspector), {office::kMenuBarName, "&Actions", "Zindo for Outlook",
                                                        L::fncLNGHOMEPHONE() + " 777"}),
            nullptr);
  explorer->Activate();
  ASSERT_NE(office::FindByCaptions(*BarsOf(explorer), {office::kMenuBarName, "&Actions", "Zindo for Outlook"}), nullptr);
  addin::modMain::subShutDown();
  for (const runtime::ObjectPtr& window : {runtime::ObjectPtr(explorer), runtime::ObjectPtr(inspector)})
    EXPECT_EQ(office::Render(*BarsOf(window)).find("Zindo for Outlook"), std::string::npos)
        << office::Render(*BarsOf(window));
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace addintest
