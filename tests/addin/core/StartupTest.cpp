// Connection, start-up and shut-down of the add-in, and the filters for folders and items.
#include "AddinFixture.h"
#include "addin/core/ZindoForOutlook.h"
#include "addin/windows/cCalendarReactions.h"
#include "addin/windows/cToolBarItem.h"
#include "office/CommandBars.h"
#include "office/Host.h"

namespace addintest {
namespace {

using addin::modMain::CheckFolder;
using addin::modMain::fncCheckMessageClass;

// Plays the host's part: it connects the add-in by method name, raises the Startup and Quit
// events, and shuts down through OnBeginShutdown or directly through subRemoveAll. The state under
// test is a set of shared globals: connecting sets the mail program, the Startup event makes the
// settings, and the shut-down clears both again. Counts of live objects show whether something
// still holds on to them. The folder and item filters read their switches from the global
// settings, so those tests make a settings object first.
class StartupTest : public AddinTest {
 protected:
  outlook::FolderPtr Default(int n) { return profile->App()->GetNamespace("MAPI")->GetDefaultFolder(n); }
  std::shared_ptr<addin::ZindoForOutlook> Connect(int mode) {
    auto addinObject = std::make_shared<addin::ZindoForOutlook>();
    // The methods are called by name with packed arguments, so a changed name or argument list
    // shows up here at run time and not when compiling.
    runtime::CallMethod(addinObject, "OnConnection",
                        {Variant(profile->App()), Variant(std::int32_t(mode)), Variant(nullptr),
                         Variant(runtime::MakeArray({}))});
    runtime::CallMethod(addinObject, "OnStartupComplete", {Variant(runtime::MakeArray({}))});
    // The caller decides how long the object lives. The globals that connecting has set do not
    // depend on it: one test drops the object at once and shuts down afterwards.
    return addinObject;
  }
  // Counts exact names, so a missing bar, one bar and a duplicate can be told apart. The cast is
  // unchecked: the object passed in must be a CommandBars.
  static long Bars(const runtime::ObjectPtr& bars, const std::string& name) {
    long n = 0;
    for (const auto& bar : std::static_pointer_cast<office::CommandBars>(bars)->All())
      if (bar->Name() == name) ++n;
    return n;
  }
};

TEST_F(StartupTest, FoldersGetTheCommandBarByTheirItemType) {
  // CheckFolder gets only the folder. NewSettings also sets the global settings object the filter
  // reads, so changing s in the loop changes the filter's answer.
  auto s = NewSettings();
  auto inbox = Default(outlook::olFolderInbox);
  auto posts = profile->AddFolder(top, "Posts", outlook::olPostItem);
  struct Case {
    const char* name;
    outlook::FolderPtr folder;
    bool showEmail, showCalendar, expected;
  };
  // Rows that turn on one switch set the other one the opposite way, so reading the wrong switch
  // fails the row. The refused folder types have both switches on, which shows that no switch lets
  // them in.
  const Case cases[] = {
      {"contacts", Default(outlook::olFolderContacts), false, false, true},
      {"inbox with the mail bar", inbox, true, false, true},
      {"inbox without it", inbox, false, true, false},
      {"post folder with the mail bar", posts, true, false, true},
      {"the outbox never", Default(outlook::olFolderOutbox), true, true, false},
      {"calendar with the calendar bar", Default(outlook::olFolderCalendar), false, true, true},
      {"calendar without it", Default(outlook::olFolderCalendar), true, false, false},
      {"tasks", Default(outlook::olFolderTasks), true, true, false},
      {"journal", Default(outlook::olFolderJournal), true, true, false},
      {"notes", Default(outlook::olFolderNotes), true, true, false},
      {"no folder", nullptr, true, true, false},
  };
  for (const Case& c : cases) {
    s->ShowEmailToolbar = c.showEmail;
    s->ShowCalendar = c.showCalendar;
    EXPECT_EQ(CheckFolder(c.folder), c.expected) << c.name;
  }
}

TEST_F(StartupTest, ItemsGetTheCommandBarByTheFirstEightLettersOfTheirClass) {
  auto s = NewSettings();
  struct Case {
    const char* messageClass;
    bool showEmail, showCalendar, expected;
  };
  // Eight letters reach four past "IPM.": "IPM.Note.SMIME" is cut to "IPM.Note" and counts as
  // mail, while "IPM.Schedule.Meeting.Request" becomes "IPM.Sche" and matches nothing, although it
  // concerns the calendar. Case is ignored, and an empty class is refused.
  const Case cases[] = {{"IPM.Contact", false, false, true},
                        {"ipm.contact.Custom", false, false, true},
                        {"IPM.Note", true, false, true},
                        {"IPM.Note.SMIME", true, false, true},
                        {"IPM.Note", false, true, false},
                        {"IPM.Appointment", false, true, true},
                        {"IPM.Appointment", true, false, false},
                        {"IPM.Schedule.Meeting.Request", true, true, false},
                        {"IPM.Task", true, true, false},
                        {"", true, true, false}};
  for (const Case& c : cases) {
    s->ShowEmailToolbar = c.showEmail;
    s->ShowCalendar = c.showCalendar;
    EXPECT_EQ(fncCheckMessageClass(c.messageClass), c.expected) << c.messageClass;
  }
  // True has to give 1, the value of a ticked check box, and not the -1 that Visual Basic uses for
  // True as a number.
  EXPECT_EQ(addin::modMain::fncBoolToCheck(true), 1);
  EXPECT_EQ(addin::modMain::fncBoolToCheck(false), 0);
  // Without settings the filter raises error 91, object not set, and passes it on, so handling it
  // is up to the caller.
  addin::gcSettings.reset();
  EXPECT_EQ(ErrorOf([] { fncCheckMessageClass("IPM.Note"); }), 91);  // no trap of its own
}

TEST_F(StartupTest, TheStartupEventStartsTheAddinAndTheHostsExitReleasesEverything) {
  // The Startup event makes the back end along with the settings, so its class must be registered
  // by then.
  RegisterBackEnd();
  profile->App()->GetExplorers()->Add(Default(outlook::olFolderInbox), 0)->Activate();
  auto addinObject = Connect(1);
  EXPECT_TRUE(addin::gblnConnectedAsAddin);
  EXPECT_EQ(addin::gouaOutlook, profile->App());
  EXPECT_EQ(addin::gcSettings, nullptr);  // connecting does not start

  profile->App()->RaiseStartup();
  ASSERT_NE(addin::gcSettings, nullptr);
  // No settings item exists yet, so this start is a first run and opens the configure window.
  EXPECT_EQ(shown, (std::vector<std::string>{"frmSettings"}));
  EXPECT_EQ(addin::gstrContactsStoreID, Default(outlook::olFolderContacts)->StoreID());
  ASSERT_NE(addin::gcCalendarReactions, nullptr);
  EXPECT_EQ(addin::gcCalendarReactions->ouesMyExplorers(), profile->App()->GetExplorers());
  EXPECT_EQ(FakeBackEnd::alive, 1);

  // A second Startup (none comes while the host runs) would find the settings and do nothing.
  auto settings = addin::gcSettings;
  profile->App()->RaiseStartup();
  EXPECT_EQ(addin::gcSettings, settings);
  // The test's own reference would keep the settings object alive past the shut-down, and the
  // back-end count below could then not be relied on to reach 0.
  settings.reset();

  runtime::CallMethod(addinObject, "OnBeginShutdown", {Variant(runtime::MakeArray({}))});
  EXPECT_EQ(addin::gcSettings, nullptr);
  EXPECT_EQ(addin::gcCalendarReactions, nullptr);
  EXPECT_EQ(addin::gouaOutlook, nullptr);
  EXPECT_EQ(addin::goufContacts, nullptr);
  EXPECT_EQ(FakeBackEnd::alive, 0);
  EXPECT_TRUE(forms::LoadedForms().empty());
  // The disconnection comes after the globals are already cleared, so it has to cope with finding
  // nothing left to release.
  runtime::CallMethod(addinObject, "OnDisconnection", {Variant(std::int32_t(0)), Variant(runtime::MakeArray({}))});
  // The shut-down releases what the add-in made, but not the add-in object itself: that one lives
  // until its holder, here the test, lets go.
  EXPECT_EQ(addin::ZindoForOutlook::Alive(), 1);
  addinObject.reset();
  EXPECT_EQ(addin::ZindoForOutlook::Alive(), 0);
  EXPECT_FALSE(addin::gblnRemovingAll);
}

TEST_F(StartupTest, LoadedWhileTheHostRunsItStaysConnectedButInactive) {
  // No Startup event is raised in this case, so no settings are made. The calendar reactions come
  // from the connection alone and must be released all the same.
  auto addinObject = Connect(0);
  EXPECT_EQ(addin::gcSettings, nullptr);
  EXPECT_NE(addin::gcCalendarReactions, nullptr);
  // Quit runs the whole shut-down, also when nothing was started.
  profile->App()->RaiseQuit();
  EXPECT_EQ(addin::gcCalendarReactions, nullptr);
  EXPECT_EQ(addin::gouaOutlook, nullptr);
}

TEST_F(StartupTest, ShutDownRemovesTheBarsOfEveryWindowBeforeReleasing) {
  auto app = profile->App();
  auto e1 = app->GetExplorers()->Add(Default(outlook::olFolderContacts), 0);
  auto e2 = app->GetExplorers()->Add(Default(outlook::olFolderInbox), 0);
  // What the toolbar leaves in the windows it served: the popups in the Actions menus and in
  // the context menu.
  auto toolbar = std::make_shared<addin::cToolBarItem>();
  // The Actions menu call names no window, so the window in front decides where the popup goes: e1
  // for the first call, the displayed contact for the second.
  e1->Activate();
  toolbar->subAddActionZindoButton();
  toolbar->subAddContextZindoButton(e1);
  auto contact = app->CreateItem(outlook::olContactItem);
  contact->Save();
  contact->Display();
  auto inspector = app->GetInspectors()->Item(1);
  toolbar->subAddActionZindoButton();
  // All three windows get a bar of the same name before the add-in is connected, so the shut-down
  // has to find them by walking the windows.
  for (const runtime::ObjectPtr& bars : {e1->CommandBars(), e2->CommandBars(), inspector->CommandBars()})
    std::static_pointer_cast<office::CommandBars>(bars)->Add(Variant("Zindo for Outlook"));
  // Reading the bars of this window now fails, and the walk has to carry on with the others.
  std::static_pointer_cast<office::CommandBars>(e2->CommandBars())->SetUnreadable(true);

  Connect(1);
  addin::subRemoveAll();
  for (const runtime::ObjectPtr& bars : {e1->CommandBars(), inspector->CommandBars()}) {
    // The search runs over the whole rendered window, so a popup left behind in a menu is found as
    // well as a left-over bar.
    const std::string screen = office::Render(*std::static_pointer_cast<office::CommandBars>(bars));
    EXPECT_EQ(screen.find("Zindo for Outlook"), std::string::npos) << screen;
  }
  // The bars must be readable again before the test itself can count them.
  std::static_pointer_cast<office::CommandBars>(e2->CommandBars())->SetUnreadable(false);
  EXPECT_EQ(Bars(e2->CommandBars(), "Zindo for Outlook"), 1);  // skipped, the others cleaned
  EXPECT_EQ(addin::gcCalendarReactions, nullptr);
  EXPECT_EQ(addin::gouaOutlook, nullptr);

  addin::subRemoveAll();  // again: nothing left to do
  EXPECT_FALSE(addin::gblnRemovingAll);
}

TEST_F(StartupTest, ANestedShutDownReleasesTheObjectsButLeavesTheFlagToItsOwner) {
  auto s = LoadedSettings();
  // Leaves the global as the holder of the settings, so that the inner call can really bring the
  // back-end count down to 0.
  s.reset();
  addin::gblnRemovingAll = true;  // an outer call is running
  addin::subRemoveAll();
  EXPECT_EQ(addin::gcSettings, nullptr);
  EXPECT_EQ(FakeBackEnd::alive, 0);
  EXPECT_EQ(addin::gouaOutlook, nullptr);
  // The inner call found the flag set and leaves it so. Clearing it would tell the outer call's
  // other code that the removal is over.
  EXPECT_TRUE(addin::gblnRemovingAll);
  // The flag is a global and would otherwise stay set for the tests that follow.
  addin::gblnRemovingAll = false;
}

}  // namespace
}  // namespace addintest
