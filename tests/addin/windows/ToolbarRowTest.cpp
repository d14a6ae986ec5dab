// A row's buttons: face and Tag from its icon, grouping by icon, the cut caption, and clicks
// that reach the row through the shared Tag.
#include "WindowsFixture.h"
#include "addin/windows/cToolbarRow.h"

namespace addintest {
namespace {

using addin::cToolbarRow;

class ToolbarRowTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    bars = office::CreateWindowBars(office::WindowKind::Explorer);
    bar = bars->Add(Variant("Rows"));
    bar->SetVisible(true);
    popup = office::AsPopup(Variant(bar->Controls()->Add(Variant(std::int32_t(10)))));
  }
  std::shared_ptr<cToolbarRow> Row(const std::string& caption, const std::string& icon, const std::string& value = "v") {
    auto row = std::make_shared<cToolbarRow>();
    row->ButtonCaption = caption;
    row->Icon = icon;
    row->Value = value;
    row->Action = "Act";
    row->ExtraData = "extra";
    return row;
  }
  office::CommandBarButtonPtr Button(long index) { return office::AsButton(Variant(popup->Controls()->Item(index))); }

  office::CommandBarsPtr bars;
  office::CommandBarPtr bar;
  office::CommandBarPopupPtr popup;
};

TEST_F(ToolbarRowTest, IconGivesFaceAndTagAndEachRunOfAnIconOpensAGroup) {
  std::vector<std::shared_ptr<cToolbarRow>> rows = {Row("a", "1993"), Row("b", "1993"), Row("c", "ZINDOOUT.BMP"),
                                                    Row("d", "ZINDOOUT.BMP"), Row("e", "1993")};
  for (auto& r : rows) r->AddButton(popup->Controls());
  ASSERT_EQ(popup->Controls()->Count(), 5);
  const bool groups[] = {false, false, true, false, true};
  for (long i = 1; i <= 5; ++i) {
    auto b = Button(i);
    EXPECT_EQ(b->Tag(), rows[i - 1]->Icon);
    EXPECT_EQ(b->Style(), office::msoButtonIconAndCaption);
    EXPECT_EQ(b->BeginGroup(), groups[i - 1]) << i;
    EXPECT_EQ(rows[i - 1]->ofbButton(), b);
  }
  EXPECT_EQ(Button(1)->GetFace().faceId, 1993);
  EXPECT_EQ(Button(3)->GetFace().pictureName, "ZINDOOUT.BMP");
  // After a submenu the next row starts a group.
  popup->Controls()->Add(Variant(std::int32_t(10)));
  Row("f", "1993")->AddButton(popup->Controls());
  EXPECT_TRUE(Button(7)->BeginGroup());
  Row("g", "1993")->AddButton(nullptr);  // nowhere to go
  EXPECT_EQ(popup->Controls()->Count(), 7);
}

TEST_F(ToolbarRowTest, ClicksReachTheRowOfTheCaptionThroughEveryCopy) {
  Started();
  const std::string longCaption(160, 'x');
  auto call = Row(longCaption, "ZINDOOUT.BMP", "+4912");
  auto other = Row("Mobile 555", "ZINDOOUT.BMP", "555");
  // The call row shows in two menus; it keeps only its last button.
  auto second = office::AsPopup(Variant(bar->Controls()->Add(Variant(std::int32_t(10)))));
  call->AddButton(popup->Controls());
  other->AddButton(popup->Controls());
  call->AddButton(second->Controls());
  EXPECT_EQ(Button(1)->Caption(), std::string(150, 'x'));
  EXPECT_EQ(call->ofbButton(), office::AsButton(Variant(second->Controls()->Item(1))));

  // A click on the first copy (not the row's own button) runs the call row alone.
  ASSERT_TRUE(office::Click(Button(1)));
  EXPECT_EQ(BackEnd()->commands, (std::vector<std::string>{"StartCall(+4912)"}));
  // The command works on copies: the row keeps its value for the next click.
  EXPECT_EQ(call->Value, "+4912");

  // A caption that is not the row's runs nothing but still cancels the default.
  bool cancel = false;
  call->ofbButton_Click(Button(2), cancel);
  EXPECT_TRUE(cancel);
  EXPECT_EQ(BackEnd()->commands.size(), 1u);
}

TEST_F(ToolbarRowTest, RemovingDeletesTheLastButtonAndCloningKeepsTheTexts) {
  auto row = Row("Call Ann", "1993");
  row->RemoveButton();  // never placed one: nothing
  row->AddButton(popup->Controls());
  row->AddButton(popup->Controls());
  row->RemoveButton();
  EXPECT_EQ(popup->Controls()->Count(), 1);
  EXPECT_FALSE(row->ofbButton()->IsLive());

  auto copy = row->Clone();
  EXPECT_EQ(copy->ButtonCaption, "Call Ann");
  EXPECT_EQ(copy->Icon, "1993");
  EXPECT_EQ(copy->ExtraData, "extra");
  EXPECT_TRUE(copy->Value.empty() && copy->Action.empty() && !copy->ofbButton());
}

}  // namespace
}  // namespace addintest
