// The Zindo bar of a window and the position the toolbar carries from window to window and
// keeps in the settings item.
#include "WindowsFixture.h"
#include "addin/windows/cOfficeCommandbar.h"

namespace addintest {
namespace {

class KeptPositionTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    Started();
    first = OpenExplorer();
    second = OpenExplorer(outlook::olFolderInbox);
  }
  Variant Prop(const std::string& name) {
    auto prop = addin::gcSettings->fncGetSettingsItem()->GetUserProperties()->Find(name);
    return prop ? prop->Value() : Variant();
  }
  outlook::ExplorerPtr first, second;
};

TEST_F(KeptPositionTest, ThePositionTravelsWithTheToolbarAndSurvivesASave) {
  auto toolbar = BoundToolbar(first);
  // Nothing kept yet: the top, and the row left to the host.
  EXPECT_EQ(toolbar->mvarofbCurrCommandBar->BarPos, office::msoBarTop);
  EXPECT_EQ(toolbar->mvarofbCurrCommandBar->BarRowIndex, 0);
  EXPECT_EQ(ZindoBar(first)->Position(), office::msoBarTop);

  struct Move {
    int position, row;
    int shownNext;  // where the next window's bar goes
  };
  // A floating bar stays floating; one docked left comes back at the top.
  const Move moves[] = {{office::msoBarFloating, 2, office::msoBarFloating}, {office::msoBarLeft, 3, office::msoBarTop},
                        {office::msoBarBottom, 1, office::msoBarBottom}};
  outlook::ExplorerPtr from = first, to = second;
  for (const Move& m : moves) {
    ZindoBar(from)->SetPosition(m.position);
    ZindoBar(from)->SetRowIndex(m.row);
    toolbar->ofbCurrCommandBar(addin::modOutlookTools::fncGetToolbar(to));
    EXPECT_EQ(ZindoBar(to)->Position(), m.shownNext) << m.position;
    EXPECT_EQ(ZindoBar(to)->RowIndex(), m.row) << m.position;
    std::swap(from, to);
  }

  // Saving writes all four, top and left as 0; a restart reads position and row back.
  addin::gcSettings->SaveSettings();
  EXPECT_EQ(runtime::CLng(Prop("ToolbarPos")), office::msoBarBottom);
  EXPECT_EQ(runtime::CLng(Prop("ToolbarRowIndex")), 1);
  EXPECT_EQ(runtime::CLng(Prop("ToolbarTop")), 0);
  EXPECT_EQ(runtime::CLng(Prop("ToolbarLeft")), 0);
  auto restarted = BoundToolbar(first);
  EXPECT_EQ(restarted->mvarofbCurrCommandBar->BarPos, office::msoBarBottom);
  EXPECT_EQ(restarted->mvarofbCurrCommandBar->BarRowIndex, 1);
  EXPECT_TRUE(reports.empty());
}

TEST_F(KeptPositionTest, AStoredPositionNoBarTakesCountsAsNone) {
  struct Case {
    std::int32_t pos, row;
    int shownPos, shownRow;
  };
  const Case cases[] = {
      {7, 2, office::msoBarTop, 2}, {-1, 2, office::msoBarTop, 2}, {office::msoBarPopup, 0, office::msoBarTop, 0},
      {office::msoBarBottom, 40000, office::msoBarBottom, 0}, {office::msoBarFloating, 3, office::msoBarFloating, 3}};
  auto item = addin::gcSettings->fncGetSettingsItem();
  for (const Case& c : cases) {
    addin::modOutlookCode::subSetOutlookValue(item, "ToolbarPos", Variant(c.pos), addin::modOutlookCode::kTypeInteger);
    addin::modOutlookCode::subSetOutlookValue(item, "ToolbarRowIndex", Variant(c.row),
                                              addin::modOutlookCode::kTypeInteger);
    runtime::CallMethod(item, "Save");
    auto toolbar = BoundToolbar(first);
    EXPECT_NE(toolbar->cmbZindoNumber, nullptr) << c.pos << "/" << c.row;
    EXPECT_EQ(ZindoBar(first)->Position(), c.shownPos) << c.pos << "/" << c.row;
    EXPECT_EQ(ZindoBar(first)->RowIndex(), c.shownRow) << c.pos << "/" << c.row;
    ZindoBar(first)->SetRowIndex(0);
  }
  EXPECT_TRUE(reports.empty()) << testing::PrintToString(reports);
}

TEST_F(KeptPositionTest, SavingBeforeAnyBarWasBoundWritesNoPosition) {
  addin::gcToolBarItem = std::make_shared<addin::cToolBarItem>();
  addin::gcSettings->SaveSettings();
  EXPECT_TRUE(Prop("ToolbarPos").IsEmpty());
  EXPECT_TRUE(Prop("ToolbarRowIndex").IsEmpty());
  EXPECT_TRUE(reports.empty());
}

TEST_F(KeptPositionTest, EachWindowHasOneZindoBarUntilItIsRemoved) {
  auto bar = addin::modOutlookTools::fncGetToolbar(first);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->Visible());
  EXPECT_EQ(addin::modOutlookTools::fncGetToolbar(first), bar);
  EXPECT_EQ(ZindoBarCount(first), 1);
  addin::modOutlookTools::subRemoveCommandBar(first->CommandBars());
  EXPECT_EQ(ZindoBarCount(first), 0);
  EXPECT_FALSE(bar->IsLive());
  // A window whose bars cannot be read gets none.
  BarsOf(second)->SetUnreadable(true);
  EXPECT_EQ(addin::modOutlookTools::fncGetToolbar(second), nullptr);
  BarsOf(second)->SetUnreadable(false);
  // A bar that is gone leaves the toolbar not built.
  auto toolbar = BoundToolbar(second);
  ASSERT_NE(toolbar->cmbZindoNumber, nullptr);
  bar = addin::modOutlookTools::fncGetToolbar(first);
  bar->Delete();
  toolbar->ofbCurrCommandBar(bar);
  EXPECT_EQ(toolbar->cmbZindoNumber, nullptr);
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace addintest
