/*
 * Exercises the command bar model without a user interface: adding, finding, changing and deleting
 * bars and controls, both directly and by name through the runtime. Bars hold controls, and a
 * popup holds a bar of its own, so deletion, visibility and search are checked down nested levels.
 * Errors are compared by number through ErrorOf. Each test starts from a reset host, whose fields
 * also inject failures; the change count is the exception and survives that reset.
 */
#include <gtest/gtest.h>

#include <functional>

#include "office/CommandBars.h"
#include "office/Host.h"
#include "runtime/Error.h"
#include "support/ErrorOf.h"

namespace {

using namespace office;
using runtime::Variant;

Variant I(int v) { return Variant(static_cast<std::int32_t>(v)); }

class CommandBarsTest : public testing::Test {
 protected:
  void SetUp() override { ResetHostForTests(); }
  CommandBarsPtr bars = CommandBars::Create();
};

TEST_F(CommandBarsTest, AddPlacesControlsBeforeAndShiftsIndexes) {
  auto bar = bars->Add(Variant("Zindo for Outlook"), I(1), Variant(false), Variant(true));
  EXPECT_FALSE(bar->Visible());
  EXPECT_EQ(bar->Protection(), 0);
  auto c = bar->Controls();
  auto a = c->Add(I(1));
  auto b = c->Add(I(10));
  // The fourth argument is the 1-based place to insert before, and an empty Variant leaves an
  // argument out. Place 1 pushes a from 1 to 2 and b from 2 to 3.
  auto first = c->Add(I(1), I(1), Variant(), I(1));
  EXPECT_EQ(first->Index(), 1);
  EXPECT_EQ(a->Index(), 2);
  EXPECT_EQ(b->Index(), 3);
  EXPECT_EQ(c->Add(I(1), Variant(), Variant(), I(4))->Index(), 4);  // Count + 1 is the end
  // Four controls exist now, so places 1 to 5 are valid and these values lie outside them on both
  // sides.
  for (int before : {0, 6, -1}) EXPECT_EQ(ErrorOf([&] { c->Add(I(1), I(1), Variant(), I(before)); }), 5) << before;
  EXPECT_EQ(ErrorOf([&] { c->Add(I(4)); }), 5);          // not a button or popup
  EXPECT_EQ(ErrorOf([&] { c->Add(I(1), I(99999)); }), 5);  // no such built-in
  // A bad index raises kMethodFailed here, while a bad place in Add, or a bad index into the bars,
  // raises 5.
  EXPECT_EQ(ErrorOf([&] { c->Item(5); }), kMethodFailed);
  EXPECT_EQ(ErrorOf([&] { c->Item(0); }), kMethodFailed);
  EXPECT_EQ(c->Item(3), b);
  EXPECT_EQ(a->Parent(), bar);
  // A control inside a popup has the popup's inner bar as its parent, not the popup itself.
  EXPECT_EQ(std::static_pointer_cast<CommandBarPopup>(b)->Controls()->Add(I(1))->Parent(),
            std::static_pointer_cast<CommandBarPopup>(b)->Bar());
  // Bars: names are unique without case; Item by name and place.
  EXPECT_EQ(ErrorOf([&] { bars->Add(Variant("ZINDO FOR OUTLOOK")); }), 5);
  EXPECT_EQ(bars->Item("zindo for outlook"), bar);
  EXPECT_EQ(bars->Item(1), bar);
  // Also shows that the refused duplicate above left no second bar behind.
  EXPECT_EQ(ErrorOf([&] { bars->Item(2); }), 5);
}

TEST_F(CommandBarsTest, TypedTakesOfTheOtherKindRaise13) {
  auto bar = bars->Add(Variant("b"));
  auto button = bar->Controls()->Add(I(msoControlButton));
  auto popup = bar->Controls()->Add(I(msoControlPopup));
  EXPECT_EQ(AsButton(Variant(button)), button);
  EXPECT_EQ(AsPopup(Variant(popup)), popup);
  EXPECT_EQ(ErrorOf([&] { AsButton(Variant(popup)); }), 13);
  EXPECT_EQ(ErrorOf([&] { AsPopup(Variant(button)); }), 13);
  // A bar is an object but not a control, and fails with the same type mismatch as a control of
  // the wrong kind.
  EXPECT_EQ(ErrorOf([&] { AsButton(Variant(bar)); }), 13);
  // Null is let through as null, so a caller has to test the result before using it.
  EXPECT_EQ(AsButton(Variant(nullptr)), nullptr);
  // By name too: the type name and the FaceId a popup lacks.
  EXPECT_EQ(popup->TypeName(), "CommandBarPopup");
  EXPECT_EQ(button->TypeName(), "CommandBarButton");
  EXPECT_EQ(ErrorOf([&] { runtime::GetProperty(popup, "FaceId"); }), 438);
}

TEST_F(CommandBarsTest, DeletedControlsAndBarsRaiseOnEveryUse) {
  auto bar = bars->Add(Variant("b"));
  bar->SetVisible(true);
  auto popup = std::static_pointer_cast<CommandBarPopup>(bar->Controls()->Add(I(10)));
  auto inner = std::static_pointer_cast<CommandBarButton>(popup->Controls()->Add(I(1)));
  auto innerPopup = std::static_pointer_cast<CommandBarPopup>(popup->Controls()->Add(I(10)));
  auto deep = innerPopup->Controls()->Add(I(1));
  auto keep = bar->Controls()->Add(I(1));
  // The tree is bar, popup, innerPopup, deep. Deleting the popup must end the entries two levels
  // down as well, while its sibling keep stays and moves from place 2 to 1.
  popup->Delete(Variant(false));
  EXPECT_FALSE(popup->IsLive());
  EXPECT_FALSE(inner->IsLive());
  EXPECT_FALSE(deep->IsLive());
  EXPECT_EQ(bar->Controls()->Count(), 1);
  EXPECT_EQ(keep->Index(), 1);
  // The shared pointers keep the deleted objects in memory, so each use must report an error of
  // its own. Reads, writes, a second delete and access by name are all covered.
  std::vector<std::function<void()>> uses = {
      [&] { popup->Caption(); },      [&] { inner->SetTag("x"); },   [&] { inner->Index(); },
      [&] { popup->Controls(); },     [&] { deep->Delete(); },        [&] { inner->SetFaceId(1); },
      [&] { runtime::GetProperty(inner, "Caption"); },
  };
  for (size_t i = 0; i < uses.size(); ++i) EXPECT_EQ(ErrorOf(uses[i]), kMethodFailed) << i;

  // Taken while the bar is live: a collection held from before must fail too once its bar is
  // deleted.
  auto controls = bar->Controls();
  bar->Delete();
  EXPECT_FALSE(keep->IsLive());
  EXPECT_EQ(ErrorOf([&] { bar->Controls(); }), kMethodFailed);
  EXPECT_EQ(ErrorOf([&] { controls->Count(); }), kMethodFailed);
  EXPECT_EQ(ErrorOf([&] { bar->Name(); }), kMethodFailed);
  EXPECT_EQ(bars->Count(), 0);
}

TEST_F(CommandBarsTest, FindControlSearchesNestedPopupsOnlyWhereAsked) {
  CreateHostBars(*bars, WindowKind::Explorer);
  // A search over all the bars looks inside nested popups without being asked to, unlike the
  // search on a single bar further down.
  auto entry = bars->FindControl(Variant(), I(kIdActionsEntry));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->Id(), kIdActionsEntry);
  EXPECT_GT(entry->Index(), 1);  // not first in the Actions menu
  auto actions = bars->FindControl(Variant(), I(kIdActionsMenu));
  ASSERT_TRUE(actions);
  EXPECT_EQ(entry->Parent()->OwnerPopup(), actions);
  // The two window kinds have different Actions menus, so the id of one is not found in the other.
  EXPECT_EQ(bars->FindControl(Variant(), I(kIdInspectorActionsMenu)), nullptr);

  auto menu = bars->ActiveMenuBar();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->FindControl(Variant(), I(kIdActionsEntry)), nullptr);  // top level only
  // The fifth argument asks for the nested search; with it the bar finds the same entry object as
  // the search over all bars.
  EXPECT_EQ(menu->FindControl(Variant(), I(kIdActionsEntry), Variant(), Variant(), Variant(true)), entry);

  // A hidden Actions menu is still found, unless only visible controls are asked for.
  actions->SetVisible(false);
  EXPECT_EQ(bars->FindControl(Variant(), I(kIdActionsMenu)), actions);
  EXPECT_EQ(bars->FindControl(Variant(), I(kIdActionsMenu), Variant(), Variant(true)), nullptr);
  // The entry itself was not hidden; its menu was, and that is enough to leave it out of a search
  // for visible controls.
  EXPECT_EQ(bars->FindControl(Variant(), I(kIdActionsEntry), Variant(), Variant(true)), nullptr);

  auto context = bars->Item(kContextMenuName);
  EXPECT_EQ(context->Position(), msoBarPopup);
  EXPECT_FALSE(context->Visible());
  auto e568 = context->FindControl(Variant(), I(kIdContextEntry));
  ASSERT_TRUE(e568);
  EXPECT_GT(e568->Index(), 1);

  // Tag and type criteria, and the late-bound form.
  auto own = bars->Add(Variant("own"));
  auto tagged = own->Controls()->Add(I(1));
  tagged->SetTag("T1");
  EXPECT_EQ(bars->FindControl(I(msoControlButton), Variant(), Variant("T1")), tagged);
  // The criteria are combined: the Tag matches, but the control is a button and not a popup.
  EXPECT_EQ(bars->FindControl(I(msoControlPopup), Variant(), Variant("T1")), nullptr);
  auto byName = runtime::CallMethod(bars, "FindControl", {Variant(), I(kIdActionsEntry)});
  EXPECT_EQ(byName.Obj(), entry);
  // No match gives Nothing through the late-bound call, not an error, just as the direct call
  // gives a null pointer.
  EXPECT_TRUE(runtime::CallMethod(bars, "FindControl", {Variant(), I(4242)}).IsNothing());

  CommandBarsPtr inspector = CommandBars::Create();
  CreateHostBars(*inspector, WindowKind::Inspector);
  EXPECT_TRUE(inspector->FindControl(Variant(), I(kIdInspectorActionsMenu)));
  EXPECT_EQ(inspector->FindControl(Variant(), I(kIdActionsMenu)), nullptr);
  EXPECT_TRUE(inspector->FindControl(Variant(), I(kIdActionsEntry)));
}

TEST_F(CommandBarsTest, ProtectionPositionAndRowAreStoredAndChecked) {
  auto bar = bars->Add(Variant("b"), I(1));
  bar->SetProtection(msoBarNoCustomize);
  EXPECT_EQ(bar->Protection(), 1);
  // Protection guards a person's customising, not the program's changes.
  auto c = bar->Controls()->Add(I(1));
  c->SetCaption("x");
  c->Delete();
  bar->SetProtection(0);
  // Values out of range are refused when they are set, above as well as below.
  EXPECT_EQ(ErrorOf([&] { bar->SetProtection(128); }), 5);
  EXPECT_EQ(ErrorOf([&] { bar->SetProtection(-1); }), 5);
  for (int p : {0, 1, 2, 3, 4}) {
    bar->SetPosition(p);
    EXPECT_EQ(bar->Position(), p);
  }
  EXPECT_EQ(ErrorOf([&] { bar->SetPosition(5); }), 5);
  EXPECT_EQ(ErrorOf([&] { bar->SetPosition(7); }), 5);
  // Unlike position and protection, a negative row is accepted and read back unchanged.
  bar->SetRowIndex(-3);
  EXPECT_EQ(bar->RowIndex(), -3);
  runtime::PutProperty(bar, "RowIndex", I(4));
  EXPECT_EQ(runtime::GetProperty(bar, "RowIndex"), I(4));
  runtime::PutProperty(bar, "Protection", I(1));
  EXPECT_EQ(runtime::GetProperty(bar, "Protection"), I(1));

  // A popup's holder is its bar: the protection a caller lifts around emptying a popup.
  auto popup = std::static_pointer_cast<CommandBarPopup>(bar->Controls()->Add(I(10)));
  // Protection is 1 at this point, and adding the popup above still went through.
  EXPECT_EQ(popup->Parent()->Protection(), 1);

  // Popup bars keep their position; built-in bars cannot be deleted.
  CreateHostBars(*bars, WindowKind::Explorer);
  auto context = bars->Item(kContextMenuName);
  context->SetVisible(true);  // stored, shows nothing
  EXPECT_TRUE(context->Visible());
  EXPECT_FALSE(context->Shown());
  // The position is refused although 1 is valid for the ordinary bar above.
  EXPECT_EQ(ErrorOf([&] { context->SetPosition(1); }), 5);
  EXPECT_EQ(ErrorOf([&] { context->Delete(); }), kMethodFailed);
}

TEST_F(CommandBarsTest, InjectedFailures) {
  auto bar = bars->Add(Variant("b"));
  // The count picks out a single call: the first Add works, the second fails and the third works
  // again.
  GetHost().failAddOnCall = 2;
  EXPECT_NO_THROW(bar->Controls()->Add(I(1)));
  EXPECT_EQ(ErrorOf([&] { bar->Controls()->Add(I(1)); }), kMethodFailed);
  EXPECT_NO_THROW(bar->Controls()->Add(I(1)));
  // This switch stays on for the bar, unlike the one-call failure above. The two controls added
  // before remain, and neither failed Add left one behind.
  bar->SetAddFails(true);
  EXPECT_EQ(ErrorOf([&] { bar->Controls()->Add(I(10)); }), kMethodFailed);
  EXPECT_EQ(bar->Controls()->Count(), 2);
  // Makes reads of the whole collection fail, by direct call and by name alike.
  bars->SetUnreadable(true);
  EXPECT_EQ(ErrorOf([&] { bars->Count(); }), kMethodFailed);
  EXPECT_EQ(ErrorOf([&] { runtime::GetProperty(bars, "Count"); }), kMethodFailed);
}

// What the bars show changes the count; a value set again, protection and reading do not.
TEST_F(CommandBarsTest, TheChangeCountFollowsWhatTheBarsShow) {
  auto bar = bars->Add(Variant("b"));
  auto popup = std::static_pointer_cast<CommandBarPopup>(bar->Controls()->Add(I(10)));
  auto button = AsButton(Variant(popup->Controls()->Add(I(1))));
  button->SetCaption("Call");
  button->SetTag("ZINDOOUT.BMP");
  // The cases run in order on the same objects and build on each other: "the bar shown again"
  // needs the bar shown just before, "a control deleted" removes the second entry that "a control
  // added" made, and "a bar deleted" needs bar "c". A new case that touches the popup or its
  // button must come before the popup is deleted.
  struct Case {
    const char* name;
    std::function<void()> act;
    bool counts;
  } cases[] = {
      {"the same caption", [&] { button->SetCaption("Call"); }, false},
      {"another caption", [&] { button->SetCaption("Chat"); }, true},
      {"the same tag", [&] { button->SetTag("ZINDOOUT.BMP"); }, false},
      {"another tooltip", [&] { button->SetTooltipText("tip"); }, true},
      {"disabled", [&] { button->SetEnabled(false); }, true},
      {"hidden", [&] { button->SetVisible(false); }, true},
      {"a group", [&] { button->SetBeginGroup(true); }, true},
      {"another width", [&] { button->SetWidth(99); }, true},
      {"another style", [&] { button->SetStyle(msoButtonIconAndCaption); }, true},
      {"pressed", [&] { button->SetState(msoButtonDown); }, true},
      {"a built-in face", [&] { button->SetFaceId(1993); }, true},
      {"the bar shown", [&] { bar->SetVisible(true); }, true},
      {"the bar shown again", [&] { bar->SetVisible(true); }, false},
      {"the bar disabled", [&] { bar->SetEnabled(false); }, true},
      {"the bar moved", [&] { bar->SetLeft(40); }, true},
      {"protection", [&] { bar->SetProtection(msoBarNoCustomize); }, false},
      {"reading", [&] { (void)button->Caption(), (void)popup->Controls()->Count(), (void)bar->FindControl(); }, false},
      {"a control added", [&] { popup->Controls()->Add(I(1)); }, true},
      {"a control deleted", [&] { popup->Controls()->Item(2)->Delete(); }, true},
      {"a popup deleted with its entries", [&] { popup->Delete(); }, true},
      {"a bar added", [&] { bars->Add(Variant("c")); }, true},
      {"a bar deleted", [&] { bars->Item(std::string("c"))->Delete(); }, true},
  };
  for (const auto& c : cases) {
    const std::uint64_t before = ChangeCount();
    c.act();
    // Only whether the count moved is compared, so an action may raise it by more than one, as
    // deleting a popup with its entries might.
    EXPECT_EQ(ChangeCount() != before, c.counts) << c.name;
  }
  // Reset for tests does not take it back: a count read before stays in the past.
  const std::uint64_t before = ChangeCount();
  ResetHostForTests();
  EXPECT_GE(ChangeCount(), before);
}

}  // namespace
