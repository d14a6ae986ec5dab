// The toolbar object: its six controls built and taken over, the rows of a contact, submenus,
// the default action, the quick Call and Chat buttons, the status menu, and the menu entries
// in the Actions menu and the context menu.
#include "WindowsFixture.h"
#include "addin/core/frmDummy.h"
#include "addin/core/modLangs.h"
#include "forms/Font.h"

namespace addintest {
namespace {

namespace L = addin::modLangs;
using addin::cToolBarItemPtr;

class ToolBarItemTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    Started();
    explorer = OpenExplorer();
  }
  // The toolbar showing a contact, as the selection of it does.
  cToolBarItemPtr Showing(const outlook::ItemPtr& item) {
    auto toolbar = addin::gcToolBarItem ? addin::gcToolBarItem : BoundToolbar(explorer);
    toolbar->blnButtonsEnabled(true);
    toolbar->ouiCurrItem(item);
    toolbar->GetCurrentValues();
    return toolbar;
  }
  office::CommandBarControlPtr ActionsMenu() {
    return BarsOf(explorer)->FindControl(Variant(), Variant(std::int32_t(office::kIdActionsMenu)));
  }
  office::CommandBarPtr ContextMenu() { return BarsOf(explorer)->Item(std::string(office::kContextMenuName)); }

  outlook::ExplorerPtr explorer;
};

TEST_F(ToolBarItemTest, BindingBuildsTheSixControlsOnceAndTakesThemOverAfterwards) {
  auto toolbar = BoundToolbar(explorer);
  auto bar = ZindoBar(explorer);
  ASSERT_NE(bar, nullptr);
  auto controls = bar->Controls();
  ASSERT_EQ(controls->Count(), 6);
  struct Expect {
    int type, width;
    const char* caption;
  };
  const Expect expect[] = {{1, 16, ""}, {10, 10, " "}, {1, 20, ""}, {10, 150, "Zindo for Outlook"}, {1, 20, ""}, {1, 20, ""}};
  for (long i = 1; i <= 6; ++i) {
    auto c = controls->Item(i);
    EXPECT_EQ(c->Type(), expect[i - 1].type) << i;
    EXPECT_EQ(c->Width(), expect[i - 1].width) << i;
    EXPECT_EQ(c->Caption(), expect[i - 1].caption) << i;
  }
  EXPECT_TRUE(toolbar->cmdDefaultAction()->BeginGroup() && toolbar->cmdCall()->BeginGroup());
  EXPECT_EQ(toolbar->cmdZindo()->GetFace().pictureName, "ZINDOLOGO.BMP");
  EXPECT_EQ(toolbar->cmdCall()->GetFace().pictureName, "ZINDOCALLNOWDIS.BMP");
  EXPECT_EQ(toolbar->cmdChat()->GetFace().pictureName, "ZINDOSTARTCHATDIS.BMP");
  EXPECT_EQ(Captions(toolbar->objMainPopup()),
            (std::vector<std::string>{L::fncLNGONLINESTATUS(), L::fncLNGSETTINGS(), L::fncLNGRUNZINDO(),
                                      L::fncLNGEXPORTCONTACTSTOZINDO(), L::fncLNGABOUT()}));
  EXPECT_EQ(toolbar->cmdContactExport()->GetFace().faceId, 682);
  EXPECT_EQ(toolbar->cmdAboutZXB()->GetFace().faceId, 487);
  ASSERT_EQ(toolbar->objStatusPopup()->Controls()->Count(), 7);
  EXPECT_EQ(toolbar->StatusEntry(3)->Caption(), L::fncLNGAWAY());
  EXPECT_EQ(toolbar->StatusEntry(3)->GetFace().pictureName, "ZINDOAWAY.BMP");

  // A second toolbar object (a restart) takes the six controls over without adding any.
  auto again = std::make_shared<addin::cToolBarItem>();
  addin::gcToolBarItem = again;
  again->ofbCurrCommandBar(bar);
  EXPECT_EQ(controls->Count(), 6);
  EXPECT_EQ(again->cmbZindoNumber, toolbar->cmbZindoNumber);
  EXPECT_EQ(again->StatusEntry(6), toolbar->StatusEntry(6));
  EXPECT_EQ(again->cmdAboutZXB(), toolbar->cmdAboutZXB());
  // A click on a taken-over control reaches the new object.
  toolbar.reset();
  ASSERT_TRUE(office::Click(again->cmdZindo()));
  EXPECT_EQ(BackEnd()->commands, (std::vector<std::string>{"ActivateApp()"}));

  // A bar with another number of controls gets a whole new set after its own.
  auto other = BarsOf(explorer)->Add(Variant("Other"));
  other->Controls()->Add(Variant(std::int32_t(1)));
  again->ofbCurrCommandBar(other);
  EXPECT_EQ(other->Controls()->Count(), 7);
  EXPECT_EQ(again->cmdZindo(), office::AsButton(Variant(other->Controls()->Item(2))));
}

TEST_F(ToolBarItemTest, AFirstControlThatCannotBeAddedLeavesTheBarAsItWas) {
  auto toolbar = std::make_shared<addin::cToolBarItem>();
  addin::gcToolBarItem = toolbar;
  auto bar = addin::modOutlookTools::fncGetToolbar(explorer);
  // Binding first adds the Actions-menu popup; the next add is the logo button.
  office::GetHost().failAddOnCall = 2;
  toolbar->ofbCurrCommandBar(bar);
  EXPECT_EQ(bar->Controls()->Count(), 0);
  EXPECT_TRUE(reports.empty());
}

TEST_F(ToolBarItemTest, AContactShowsItsZindoNameEachNumberItsChatAndItsEditRow) {
  AddFriend("anna.s", "Anna S", 1);
  auto contact = Contact("Anna Smith", "anna.s",
                         {{"BusinessTelephoneNumber", "555 1"}, {"MobileTelephoneNumber", "555 1"},
                          {"HomeTelephoneNumber", "   "}, {"Home2TelephoneNumber", " 555 2 "}});
  auto toolbar = Showing(contact);
  // The call row shows the friend's name, so the chat row names its action too.
  EXPECT_EQ(Captions(toolbar->cmbZindoNumber),
            (std::vector<std::string>{"Anna S", L::fncLNGBUSINESSPHONE() + " 555 1", L::fncLNGMOBILE() + " 555 1",
                                      L::fncLNGHOMEPHONE() + " 2 555 2", L::fncLNGSENDMESSAGE() + " Anna S",
                                      L::fncLNGEDITZINDONUMBER() + " anna.s"}));
  EXPECT_EQ(toolbar->colRows()->Count(), 6);
  EXPECT_EQ(toolbar->ouiContactItem, contact);
  EXPECT_EQ(toolbar->intConttactType, 1);
  // The same rows in the Actions menu's popup.
  ASSERT_NE(toolbar->cmbActionNumbers, nullptr);
  EXPECT_EQ(Captions(toolbar->cmbActionNumbers), Captions(toolbar->cmbZindoNumber));
  // The friend's record is copied, not changed.
  EXPECT_EQ(addin::gcSettings->Users->colUsers->Item(Variant("anna.s")).As<addin::cZindoUser>()->Email,
            "friend@example.com");
  EXPECT_EQ(toolbar->objZindoUser->Handle, "anna.s");

  // Default action and quick buttons follow the friend.
  EXPECT_EQ(runtime::Trim(toolbar->cmbZindoNumber->Caption()), "Anna S");
  EXPECT_EQ(toolbar->cmdDefaultAction()->GetFace().pictureName, "ZINDOONLINE.BMP");
  EXPECT_EQ(toolbar->cmdCall()->Tag(), "anna.s");
  EXPECT_EQ(toolbar->cmdCall()->TooltipText(), L::fncLNGCALL() + " Anna S");
  EXPECT_EQ(toolbar->cmdCall()->GetFace().pictureName, "ZINDOCALLNOW.BMP");
  EXPECT_EQ(toolbar->cmdChat()->TooltipText(), L::fncLNGSENDMESSAGE() + " Anna S");
  EXPECT_EQ(toolbar->cmdChat()->GetFace().pictureName, "ZINDOSTARTCHAT.BMP");

  // A click on a phone row runs the row's command: the number called, the friend chatted with.
  ASSERT_TRUE(office::ClickByCaptions(
      *BarsOf(explorer), {"Zindo for Outlook", toolbar->cmbZindoNumber->Caption(), L::fncLNGMOBILE() + " 555 1"}));
  ASSERT_TRUE(office::ClickByCaptions(*BarsOf(explorer), {"Zindo for Outlook", toolbar->cmbZindoNumber->Caption(),
                                                          L::fncLNGSENDMESSAGE() + " Anna S"}));
  EXPECT_EQ(BackEnd()->commands, (std::vector<std::string>{"StartCall(5551)", "StartChat(anna.s)"}));
}

TEST_F(ToolBarItemTest, AContactWithoutZindoNameGetsItsNumbersAndTheFindRows) {
  auto contact = Contact("Bob Brown", "", {{"MobileTelephoneNumber", "0171 22"}, {"Email1Address", "bob@example.com"}});
  profile->SetAddressBook(Default(outlook::olFolderContacts), true);
  addin::modRedemption::subGetAllContacts();
  auto toolbar = Showing(contact);
  // The find row carries the addresses the e-mail index holds for the name; they get the invitation.
  EXPECT_EQ(Captions(toolbar->cmbZindoNumber),
            (std::vector<std::string>{L::fncLNGMOBILE() + " 0171 22", L::fncLNGFINDZINDOID() + " Bob Brown",
                                      L::fncLNGSENDINVITATION()}));
  EXPECT_EQ(toolbar->colRows()->Item(Variant(std::int32_t(2))).As<addin::cToolbarRow>()->ExtraData, "bob@example.com");
  // The default action copies the first row; nobody to call or chat with.
  EXPECT_EQ(runtime::Trim(toolbar->cmbZindoNumber->Caption()), L::fncLNGMOBILE() + " 0171 22");
  EXPECT_EQ(toolbar->cmdDefaultAction()->GetFace().pictureName, "ZINDOOUT.BMP");
  EXPECT_EQ(toolbar->cmdCall()->Tag(), " ");
  EXPECT_EQ(toolbar->cmdCall()->GetFace().pictureName, "ZINDOCALLNOWDIS.BMP");
  bool cancel = false;
  toolbar->cmdDefaultAction_Click(toolbar->cmdDefaultAction(), cancel);
  EXPECT_TRUE(cancel);
  EXPECT_EQ(BackEnd()->commands, (std::vector<std::string>{"StartCall(017122)"}));
}

TEST_F(ToolBarItemTest, RowsAreUniqueByCaptionAndCallsNeedANumber) {
  auto toolbar = BoundToolbar(explorer);
  struct Case {
    const char *action, *value, *icon, *display;
    bool added;
  };
  const Case cases[] = {
      {"Call", "  +49 1  ", "ZINDOOUT.BMP", "", true},
      {"call", "+49 1", "ZINDOOUT.BMP", "", false},      // same caption in another case
      {"Call", "   ", "ZINDOOUT.BMP", "", false},        // blanks only: no number
      {"Call", "", "ZINDOCALLNOW.BMP", "", false},       // no number
      {"Find Zindo Name for", "", "FIND.BMP", "", true},  // no value: the action alone
      {"Call", "x", "1993", "Shown text", true},
      {"", "", "1993", "", false},                       // no caption at all
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    std::string value = c.value;
    toolbar->subAddPhoneNumber(c.action, value, c.icon, "", c.display);
    EXPECT_EQ(value, runtime::Trim(c.value));
    if (c.added) expected.push_back(*c.display ? c.display : runtime::Trim(std::string(c.action) + " " + value));
  }
  EXPECT_EQ(Captions(toolbar->cmbZindoNumber), expected);
  EXPECT_EQ(toolbar->colRows()->Count(), 3);
  EXPECT_TRUE(reports.empty());
}

TEST_F(ToolBarItemTest, SubmenusTakeTheRowsOfOnePersonInEveryMenu) {
  auto toolbar = BoundToolbar(explorer);
  ASSERT_TRUE(office::OpenContextMenu(*BarsOf(explorer)));
  toolbar->subAddContextZindoButton(explorer);
  ASSERT_NE(toolbar->cmbContectNumbers, nullptr);
  toolbar->subAddSubMenu("Anna");
  std::string v = "555";
  toolbar->subAddPhoneNumber("Mobile", v, "ZINDOOUT.BMP", "anna@example.com");
  toolbar->subClearSubMenus();
  toolbar->subAddSubMenu("Nobody");
  toolbar->subClearSubMenus();
  for (const auto& menu : {toolbar->cmbZindoNumber, toolbar->cmbActionNumbers, toolbar->cmbContectNumbers}) {
    // The submenu without rows is gone again.
    ASSERT_EQ(Captions(menu), (std::vector<std::string>{"Anna"}));
    auto sub = office::AsPopup(Variant(menu->Controls()->Item(1)));
    EXPECT_EQ(Captions(sub), (std::vector<std::string>{"Mobile 555"}));
  }
  EXPECT_EQ(toolbar->cmbZindoNumber->Controls()->Item(1)->TooltipText(), "Testing tooltip");
  // After the submenu the rows go to the top level again.
  v = "777";
  toolbar->subAddPhoneNumber("Home", v, "ZINDOOUT.BMP", "");
  EXPECT_EQ(Captions(toolbar->cmbZindoNumber), (std::vector<std::string>{"Anna", "Home 777"}));

  // A first row that is a submenu gives the default action nothing to run.
  bool cancel = false;
  toolbar->cmdDefaultAction_Click(toolbar->cmdDefaultAction(), cancel);
  EXPECT_TRUE(cancel);
  EXPECT_TRUE(BackEnd()->commands.empty());
}

TEST_F(ToolBarItemTest, TheCallButtonHangsUpDuringACallAndChatTakesTheSubjectOfAMail) {
  AddFriend("anna.s", "Anna S", 1);
  auto toolbar = Showing(Contact("Anna Smith", "anna.s"));
  auto be = BackEnd();
  // Call and Chat share their Tag: each click reaches both handlers, each acts on its own.
  ASSERT_TRUE(office::Click(toolbar->cmdCall()));
  ASSERT_TRUE(office::Click(toolbar->cmdChat()));
  EXPECT_EQ(be->commands, (std::vector<std::string>{"StartCall(anna.s)", "StartChat(anna.s)"}));

  // In a call the button hangs up, also with nobody selected, and turns back at once.
  be->commands.clear();
  be->inCall = true;
  be->connected = true;
  toolbar->ouiCurrItem(nullptr);
  toolbar->objZindoUser.reset();
  toolbar->subSetQuickCallButtons();
  EXPECT_EQ(toolbar->cmdCall()->Tag(), "END");
  EXPECT_EQ(toolbar->cmdCall()->GetFace().pictureName, "CALLEND.BMP");
  toolbar->subDisableActionButtons();  // keeps the Tag
  ASSERT_TRUE(office::Click(toolbar->cmdCall()));
  EXPECT_EQ(be->commands, (std::vector<std::string>{"HangUpActiveCall()"}));
  EXPECT_EQ(toolbar->cmdCall()->Tag(), "");
  EXPECT_EQ(toolbar->cmdCall()->GetFace().pictureName, "ZINDOCALLNOW.BMP");

  // Tag " ": nobody to call, nothing happens.
  be->inCall = false;
  toolbar->subSetQuickCallButtons();
  ASSERT_TRUE(office::Click(toolbar->cmdCall()));
  EXPECT_EQ(be->commands.size(), 1u);

  // A mail's chat takes its subject as the topic.
  auto mail = Default(outlook::olFolderInbox)->GetItems()->Add(outlook::olMailItem);
  mail->SetSubject("Budget");
  mail->Save();
  toolbar->objZindoUser = std::make_shared<addin::cZindoUser>();
  toolbar->objZindoUser->Handle = "bob.b";
  toolbar->ouiCurrItem(mail);
  toolbar->intConttactType = 2;
  toolbar->subSetQuickCallButtons();
  ASSERT_TRUE(office::Click(toolbar->cmdChat()));
  EXPECT_EQ(be->commands.back(), "StartChat(bob.b|Budget)");
}

TEST_F(ToolBarItemTest, StatusEntriesFollowTheStatusAndTheUsersChoice) {
  auto toolbar = BoundToolbar(explorer);
  auto enabled = [&] {
    std::string s;
    for (int i = 0; i < 7; ++i) s += toolbar->StatusEntry(i)->Enabled() ? '1' : '0';
    return s;
  };
  struct Case {
    const char* status;
    const char* entries;  // offline, online, Zindo me, away, NA, DND, invisible
  };
  for (const Case& c : {Case{"ONLINE", "1011111"}, Case{"LOGGEDOUT", "0111111"}, Case{"OFFLINE", "0111111"},
                        Case{"DND", "1111101"}, Case{"SOMETHING", "1111111"}}) {
    addin::gcSettings->OnlineStatus = c.status;
    toolbar->subSetOnlineStatus();
    EXPECT_EQ(enabled(), c.entries) << c.status;
  }
  addin::gcSettings->OnlineStatus = "ONLINE";
  toolbar->subClearButtons();  // clearing follows the status too
  EXPECT_EQ(enabled(), "1011111");
  // Choosing Away while online: every entry but Away, Online included.
  ASSERT_TRUE(office::ClickByCaptions(*BarsOf(explorer), {"Zindo for Outlook", " ", L::fncLNGONLINESTATUS(), L::fncLNGAWAY()}));
  EXPECT_EQ(enabled(), "1110111");
  ASSERT_TRUE(office::Click(toolbar->StatusEntry(1)));
  EXPECT_EQ(enabled(), "1011111");
  EXPECT_EQ(BackEnd()->commands, (std::vector<std::string>{"ChangeOnlineStatus(AWAY)", "ChangeOnlineStatus(ONLINE)"}));
}

TEST_F(ToolBarItemTest, DisablingResetsTheBarAndTheItemsIdFollowsOnlyWhileBuilt) {
  auto contact = Contact("Bob Brown", "", {{"MobileTelephoneNumber", "0171 22"}});
  auto loose = std::make_shared<addin::cToolBarItem>();
  loose->ouiCurrItem(contact);  // not built: the id is not taken
  EXPECT_EQ(loose->strEntryID(), "");

  auto toolbar = Showing(contact);
  EXPECT_EQ(toolbar->strEntryID(), contact->EntryID());
  toolbar->blnButtonsEnabled(false);
  EXPECT_EQ(runtime::Trim(toolbar->cmbZindoNumber->Caption()), "Zindo for Outlook");
  EXPECT_EQ(toolbar->cmdDefaultAction()->GetFace().faceId, 1);
  EXPECT_FALSE(toolbar->cmbZindoNumber->Enabled());
  EXPECT_EQ(toolbar->cmdChat()->TooltipText(), "");
  const std::string caption = toolbar->cmbZindoNumber->Caption();
  toolbar->blnButtonsEnabled(true);
  EXPECT_TRUE(toolbar->cmbZindoNumber->Enabled());
  EXPECT_EQ(toolbar->cmbZindoNumber->Caption(), caption);
  toolbar->ouiCurrItem(nullptr);
  EXPECT_EQ(toolbar->strEntryID(), "");

  // A caption of blanks leaves the caption as it is.
  toolbar->subSetDropdownCaption("   ");
  EXPECT_EQ(toolbar->cmbZindoNumber->Caption(), caption);
}

TEST_F(ToolBarItemTest, TheDropdownCaptionIsPaddedToTheWidthOfTheBar) {
  addin::RegisterTimerForm();
  auto toolbar = BoundToolbar(explorer);
  double width = 0;
  bool fails = false;
  forms::SetTextMeasure([&](const forms::Font&, std::string_view) {
    if (fails) runtime::Raise(5);
    return width;
  });
  struct Restore {
    ~Restore() { forms::SetTextMeasure({}); }
  } restore;
  struct Case {
    double twips;
    bool fails;
    long spaces;
  };
  for (const Case& c : {Case{2250, false, 0}, Case{3000, false, 0}, Case{2000, false, 5}, Case{1350, false, 20},
                        Case{0, true, 0}}) {
    width = c.twips;
    fails = c.fails;
    toolbar->subSetDropdownCaption("Anna");
    EXPECT_EQ(toolbar->cmbZindoNumber->Caption(), "Anna" + std::string(static_cast<std::size_t>(c.spaces), ' '))
        << c.twips;
  }
  // The first row's Call phrase is dropped from the caption; other rows keep their whole caption.
  width = 2000;
  fails = false;
  std::string v = "anna.s";
  toolbar->subAddPhoneNumber(L::fncLNGCALL(), v, "ZindoOnline.bmp", "");
  toolbar->subSetDefaultEmailValue();
  EXPECT_EQ(toolbar->cmbZindoNumber->Caption(), "anna.s     ");
  EXPECT_EQ(toolbar->cmdDefaultAction()->GetFace().pictureName, "ZINDOONLINE.BMP");
  toolbar->subClearButtons();
  v = "555";
  toolbar->subAddPhoneNumber(L::fncLNGMOBILE(), v, "1993", "");
  toolbar->subSetDefaultEmailValue();
  EXPECT_EQ(toolbar->cmbZindoNumber->Caption(), L::fncLNGMOBILE() + " 555     ");
  EXPECT_EQ(toolbar->cmdDefaultAction()->GetFace().faceId, 1993);
}

TEST_F(ToolBarItemTest, ItemsOtherThanContactsGoToTheirAnalysis) {
  auto toolbar = BoundToolbar(explorer);
  auto add = [&](const std::string& cls) {
    auto item = Default(outlook::olFolderInbox)->GetItems()->AddOfClass(cls);
    item->Save();
    toolbar->ouiCurrItem(item);
    toolbar->GetCurrentValues();
  };
  // A mail's analysis hides the bar of a mail without a sender; a meeting's leaves it showing.
  auto bar = ZindoBar(explorer);
  for (const char* cls : {"IPM.Note.Custom", "ipm.note"}) {
    bar->SetVisible(true);
    add(cls);
    EXPECT_FALSE(bar->Visible()) << cls;
  }
  bar->SetVisible(true);
  add("IPM.Appointment");
  EXPECT_TRUE(bar->Visible());
  EXPECT_EQ(toolbar->ouiContactItem, nullptr);
  auto contact = Default(outlook::olFolderContacts)->GetItems()->AddOfClass("ipm.contact.custom");
  contact->SetText("FullName", "Ann");
  contact->Save();
  toolbar->ouiCurrItem(contact);
  toolbar->GetCurrentValues();
  EXPECT_TRUE(bar->Visible());
  EXPECT_EQ(toolbar->ouiContactItem, contact);
}

TEST_F(ToolBarItemTest, TheActionsMenuGetsOnePopupBeforeItsEntry) {
  auto toolbar = BoundToolbar(explorer);
  auto actions = office::AsPopup(Variant(ActionsMenu()));
  auto entry = BarsOf(explorer)->FindControl(Variant(), Variant(std::int32_t(office::kIdActionsEntry)));
  ASSERT_NE(toolbar->cmbActionNumbers, nullptr);
  EXPECT_EQ(toolbar->cmbActionNumbers->Index() + 1, entry->Index());
  EXPECT_TRUE(toolbar->cmbActionNumbers->BeginGroup());
  EXPECT_FALSE(entry->BeginGroup());
  EXPECT_EQ(toolbar->cmbActionNumbers->Width(), 300);
  EXPECT_EQ(toolbar->cmbActionNumbers->Caption(), "Zindo for Outlook");
  // Binding again finds it: no second popup.
  const long count = actions->Controls()->Count();
  auto first = toolbar->cmbActionNumbers;
  toolbar->subAddButtons();
  EXPECT_EQ(actions->Controls()->Count(), count);
  EXPECT_EQ(toolbar->cmbActionNumbers, first);

  // Hidden 30131, no 30141, no 30173: nothing is added and the popup stays as it was.
  first->Delete();
  entry->Delete();
  actions->SetVisible(false);
  toolbar->subAddActionZindoButton();
  EXPECT_EQ(toolbar->cmbActionNumbers, first);
  // With an entry 30173 somewhere but no Actions menu, adding fails: no popup.
  BarsOf(explorer)->Item(std::string("Standard"))->Controls()->Add(Variant(std::int32_t(1)),
                                                                   Variant(std::int32_t(office::kIdActionsEntry)));
  toolbar->subAddActionZindoButton();
  EXPECT_EQ(toolbar->cmbActionNumbers, nullptr);
  EXPECT_TRUE(reports.empty());
}

TEST_F(ToolBarItemTest, ARebuildReplacesTheBarOfTheActiveWindowBeforeTheRows) {
  auto contact = Contact("Bob Brown", "", {{"MobileTelephoneNumber", "0171 22"}});
  auto toolbar = Showing(contact);
  auto old = ZindoBar(explorer);
  addin::gblnRebuildToolbar = true;
  toolbar->GetCurrentValues();
  EXPECT_FALSE(addin::gblnRebuildToolbar);
  EXPECT_FALSE(old->IsLive());
  auto bar = ZindoBar(explorer);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Controls()->Count(), 6);
  EXPECT_EQ(toolbar->mvarofbCurrCommandBar->CommandBar, bar);
  EXPECT_EQ(Captions(toolbar->cmbZindoNumber), (std::vector<std::string>{L::fncLNGMOBILE() + " 0171 22", Find("Bob Brown")}));
}

TEST_F(ToolBarItemTest, TheContextMenuKeepsOnePopupBeforeItsEntryAndEachUpdateRefillsIt) {
  auto contact = Contact("Bob Brown", "", {{"MobileTelephoneNumber", "0171 22"}});
  auto toolbar = Showing(contact);
  auto menu = ContextMenu();
  auto entry = menu->FindControl(Variant(), Variant(std::int32_t(office::kIdContextEntry)));
  ASSERT_NE(entry, nullptr);
  toolbar->subAddContextZindoButton(explorer);
  auto popup = toolbar->cmbContectNumbers;
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Index() + 1, entry->Index());
  EXPECT_TRUE(popup->BeginGroup());
  EXPECT_FALSE(entry->BeginGroup());
  EXPECT_EQ(popup->Caption(), "Zindo for Outlook");
  EXPECT_EQ(Captions(popup), (std::vector<std::string>{L::fncLNGMOBILE() + " 0171 22", Find("Bob Brown")}));
  EXPECT_EQ(menu->Protection(), office::msoBarNoCustomize);
  // Updates while the menu stays as it is refill that popup; no empty ones pile up, also
  // when the toolbar object that added it is gone.
  const long count = menu->Controls()->Count();
  toolbar->subAddContextZindoButton(explorer);
  addin::gcToolBarItem.reset();
  auto restarted = Showing(contact);
  restarted->subAddContextZindoButton(explorer);
  EXPECT_EQ(menu->Controls()->Count(), count);
  EXPECT_EQ(restarted->cmbContectNumbers, popup);
  EXPECT_EQ(Captions(popup), (std::vector<std::string>{L::fncLNGMOBILE() + " 0171 22", Find("Bob Brown")}));
  toolbar = restarted;

  // Without its entry the popup goes last.
  office::RebuildContextMenu(*BarsOf(explorer));
  menu->FindControl(Variant(), Variant(std::int32_t(office::kIdContextEntry)))->Delete();
  toolbar->subAddContextZindoButton(explorer);
  EXPECT_EQ(toolbar->cmbContectNumbers->Index(), menu->Controls()->Count());
  EXPECT_EQ(Captions(toolbar->cmbContectNumbers), (std::vector<std::string>{L::fncLNGMOBILE() + " 0171 22", Find("Bob Brown")}));

  // The host rebuilds its context menu: the popup is gone, and the next item still gets its rows.
  office::RebuildContextMenu(*BarsOf(explorer));
  Showing(Contact("Carl Cole", "", {{"HomeTelephoneNumber", "999"}}));
  EXPECT_EQ(Captions(toolbar->cmbZindoNumber), (std::vector<std::string>{L::fncLNGHOMEPHONE() + " 999", Find("Carl Cole")}));
  EXPECT_EQ(toolbar->cmbContectNumbers, nullptr);
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace addintest
