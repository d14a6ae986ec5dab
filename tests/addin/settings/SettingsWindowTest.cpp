// The settings window: the first page from its timer, page switching through the buttons' tags,
// and what OK, Cancel and the close box store.
#include "SettingsFixture.h"
#include "addin/core/modLangs.h"
#include "addin/settings/uscCalendaring.h"
#include "addin/settings/uscCalling.h"
#include "addin/settings/uscEmail.h"

namespace settingstest {
namespace {

using addin::frmSettings;
using WindowTest = SettingsWindowFixture;

// Exercises the settings window itself: when the first page appears, how the page buttons switch
// pages, and what each way of closing does to the page, the live settings and the stored ones.
// Time moves only when a test advances the loop, so a window can be held in the state before its
// first tick, when no page exists yet. This helper checks a page button's whole selected look at
// once, including the Tag text that the window's switching goes by. Tests that need stored values
// read them through Restart, while the others look at the settings object in memory.
void ExpectSelected(const std::shared_ptr<forms::ButtonPlus>& b, bool selected) {
  SCOPED_TRACE(b->Name());
  EXPECT_EQ(b->Tag(), selected ? "True" : "False");
  EXPECT_EQ(b->ForeColor(), selected ? 0xFFFFFFu : 0u);
  EXPECT_EQ(b->BackColor(), selected ? 0xC56A31u : 0xFFFFFFu);
  EXPECT_EQ(b->Font()->Bold(), selected);
}

TEST_F(WindowTest, TheFirstTickShowsTheCallingPageOnce) {
  auto w = Window();
  w->Show(forms::vbModeless);
  EXPECT_EQ(w->Caption(), "Zindo for Outlook Configure");
  EXPECT_EQ(w->btnContacts->Caption(), "Contacts");
  EXPECT_EQ(w->btnCalling->Caption(), addin::modLangs::fncLNGPHONE());
  EXPECT_EQ(w->cmdOK->Caption(), addin::modLangs::fncLNGSAVE());
  EXPECT_EQ(w->ScaleWidth(), 8115);
  EXPECT_EQ(w->ScaleHeight(), 6105);

  // The first page is due at 100 ms: at 99 there must be none, and one more millisecond brings it.
  loop::Current().Advance(99);
  EXPECT_FALSE(w->fncControlExists());
  loop::Current().Advance(1);
  ASSERT_TRUE(w->fncControlExists());
  auto page = Page<addin::uscCalling>(w);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Name(), "CurrTab");
  EXPECT_EQ(page->Left(), 2160);
  EXPECT_EQ(page->Top(), 110);
  EXPECT_TRUE(page->Visible());
  ExpectSelected(w->btnCalling, true);
  for (const auto& b : {w->btnEmail, w->btnCalendar, w->btnContacts, w->btnJournal, w->btnOther})
    ExpectSelected(b, false);

  // One-shot: later ticks do not make a new page.
  EXPECT_FALSE(w->timDisplayFirstPage->Enabled());
  loop::Current().Advance(1000);
  // Compares the object and not its type, since a second tick would produce another Calling page
  // that looks the same.
  EXPECT_EQ(w->objPrevControl, page);
}

TEST_F(WindowTest, ClickingTheShownPageTwiceSavesItAndShowsAFreshCopy) {
  auto w = Open();
  auto first = w->objPrevControl;
  Tick(w, "chkAssumeCountry", true);

  // The first click on the shown page's button only turns its Tag to "False". The page stays and
  // nothing is saved, so AssumeCountry is still false although the box is ticked.
  Click(w, "btnCalling");
  EXPECT_EQ(w->objPrevControl, first);
  EXPECT_EQ(w->btnCalling->Tag(), "False");
  EXPECT_FALSE(settings->AssumeCountry);

  Click(w, "btnCalling");
  EXPECT_NE(w->objPrevControl, first);
  // The test still holds a pointer to the old page, so its removal shows in Alive and not in the
  // pointer becoming empty.
  EXPECT_FALSE(first->Alive());
  EXPECT_TRUE(settings->AssumeCountry);
  EXPECT_TRUE(Checked(w, "chkAssumeCountry"));
  ExpectSelected(w->btnCalling, true);
}

TEST_F(WindowTest, SwitchingPagesKeepsWhatWasChosen) {
  auto w = Open();
  Click(w, "btnEmail");
  ASSERT_NE(Page<addin::uscEmail>(w), nullptr);
  Tick(w, "chkAnalyzeBody", false);
  Click(w, "btnCalendar");
  ASSERT_NE(Page<addin::uscCalendaring>(w), nullptr);
  ExpectSelected(w->btnCalendar, true);
  ExpectSelected(w->btnEmail, false);
  // Exactly one page is hosted.
  int pages = 0;
  // Every page is hosted under the same name, so a page left behind would be counted here as a
  // second one.
  for (const auto& c : w->Controls().Snapshot()) pages += c->Name() == "CurrTab";
  EXPECT_EQ(pages, 1);

  Click(w, "btnEmail");
  EXPECT_FALSE(Checked(w, "chkAnalyzeBody"));
  EXPECT_FALSE(settings->AnalyzeEmailBody);
}

TEST_F(WindowTest, CancelAndTheCloseBoxStoreNothingButLeftPagesStayInEffect) {
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Cancel");
    settings->AnalyzeEmailBody = true;
    // Stores true as the baseline, so that the value found after the restart shows whether closing
    // stored anything.
    settings->SaveSettings();
    addin::gblnRebuildToolbar = false;
    auto w = Open();
    Click(w, "btnEmail");
    Tick(w, "chkAnalyzeBody", false);
    // Leaving the Email page writes false into the live object. The two checks after the close
    // differ for that reason: false in memory, true once Restart has read the stored item.
    Click(w, "btnCalendar");
    if (closeBox)
      forms::driver::Close(w);
    else
      Click(w, "cmdCancel");
    EXPECT_FALSE(w->Loaded());
    EXPECT_FALSE(settings->AnalyzeEmailBody);
    EXPECT_FALSE(addin::gblnRebuildToolbar);
    // The edited object is replaced by a freshly loaded one, so the second pass does not start
    // from the first pass's change.
    settings = Restart();
    EXPECT_TRUE(settings->AnalyzeEmailBody);
  }
}

TEST_F(WindowTest, ReopeningAfterCancelMakesANewCallingPageWithoutSavingTheOldOne) {
  auto w = Open();
  // Holding the old page keeps its address from being reused, which makes the later inequality a
  // real proof of a new page.
  auto old = w->objPrevControl;
  Tick(w, "chkAssumeCountry", true);
  Click(w, "cmdCancel");

  w = Open();
  // The button counts as selected again, although the window was closed while its page was shown.
  EXPECT_EQ(w->btnCalling->Tag(), "True");
  ASSERT_NE(Page<addin::uscCalling>(w), nullptr);
  EXPECT_NE(w->objPrevControl, old);
  EXPECT_FALSE(settings->AssumeCountry);
  EXPECT_FALSE(Checked(w, "chkAssumeCountry"));
}

TEST_F(WindowTest, OkSavesTheShownPageStoresEverythingAndCloses) {
  auto w = Open();
  Tick(w, "chkClearCityCodeZero", true);
  Click(w, "cmdOK");
  EXPECT_FALSE(w->Loaded());
  EXPECT_EQ(w->objPrevControl, nullptr);
  EXPECT_TRUE(addin::gblnRebuildToolbar);
  EXPECT_EQ(forms::Screen().MousePointer, forms::vbDefault);
  EXPECT_TRUE(Restart()->ClearCityZero);
}

TEST_F(WindowTest, OkBeforeTheFirstPageStoresWithoutAPageSave) {
  settings->SetZindoStatus = true;
  auto w = Window();
  w->Show(forms::vbModeless);
  // No time has passed since Show, so there is no page to save. OK must cope with that and still
  // store the settings object.
  Click(w, "cmdOK");
  EXPECT_FALSE(w->Loaded());
  loop::Current().Advance(1000);  // the timer went with the window
  EXPECT_FALSE(w->Loaded());
  EXPECT_TRUE(Restart()->SetZindoStatus);
}

TEST_F(WindowTest, OkAfterReopeningDoesNotSaveThePageOfTheClosedWindow) {
  for (bool closeBox : {false, true}) {
    SCOPED_TRACE(closeBox ? "close box" : "Cancel");
    auto w = Open();
    // A weak pointer, because a shared one would keep the page alive and the check for its end
    // could not hold.
    std::weak_ptr<forms::Control> old = w->objPrevControl;
    if (closeBox)
      forms::driver::Close(w);
    else
      Click(w, "cmdCancel");
    EXPECT_TRUE(old.expired());  // the closed window's page is gone with it
    auto w2 = Window();
    w2->Show(forms::vbModeless);  // no tick yet: no page
    EXPECT_EQ(w2->objPrevControl, nullptr);
    CatchReports();
    // The page of the closed window must not be saved here; trying to use it would show up as a
    // report.
    Click(w2, "cmdOK");
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(w2->Loaded());
  }
}

TEST_F(WindowTest, FailuresGoToTheReporterUnderTheirNames) {
  CatchReports();
  // A page whose caption step fails is reported while it is created.
  settings->objPhrases->Remove(runtime::Variant("LNGOUTGOINGCALLS"));
  auto w = Open();
  // The missing phrase raises error 5 while the page is created. The report carries the name of
  // the window's routine that creates it, and no page is left hosted.
  EXPECT_EQ(reports, (std::vector<std::string>{"subSetCurrentControlTab 5"}));
  EXPECT_FALSE(w->fncControlExists());

  // OK without a settings object.
  reports.clear();
  auto kept = addin::gcSettings;
  // The settings object is taken away just for the click and put back before the checks, because
  // the fixture and the window's later unloading may still use it.
  addin::gcSettings.reset();
  Click(w, "cmdOK");
  addin::gcSettings = kept;
  EXPECT_EQ(reports, (std::vector<std::string>{"frmSettings.cmdOK_Click 91"}));
  // The pointer must be back to its default on the failing path too, not only after a successful
  // OK.
  EXPECT_EQ(forms::Screen().MousePointer, forms::vbDefault);
}

TEST_F(WindowTest, SubUnloadClosesLikeCancel) {
  auto w = Open();
  Tick(w, "chkAssumeCountry", true);
  // Closing from code counts as a cancel: the ticked box on the shown page is dropped and never
  // reaches the settings object.
  w->subUnload();
  EXPECT_FALSE(w->Loaded());
  EXPECT_FALSE(settings->AssumeCountry);
}

}  // namespace
}  // namespace settingstest
