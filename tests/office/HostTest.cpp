/*
 * Checks the command bars of the host from the outside: a test builds or opens bars, then looks at
 * what a click, a text rendering or a lookup by path gives back. Each test gets freshly filled
 * Explorer bars and a loop of its own with a virtual clock, which is made the current one before
 * the bars are filled. OnUpdate is delivered when that loop runs, not inside the call that causes
 * it, so a test that depends on it has to call DoEvents first.
 */
#include <gtest/gtest.h>

#include "gdi/Dib.h"
#include "gdi/Picture.h"
#include "loop/Loop.h"
#include "office/CommandBars.h"
#include "office/Host.h"

namespace {

using namespace office;
using runtime::Variant;

// Pins the type to a 32-bit integer, so plain numbers, ids and enum values all reach the bars as
// the same kind of Variant.
Variant I(int v) { return Variant(static_cast<std::int32_t>(v)); }

class HostTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetHostForTests();
    loop::Loop::SetCurrent(&loop);
    loop.UseVirtualClock(0);
    CreateHostBars(*bars, WindowKind::Explorer);
  }
  // gtest destroys the fixture only after TearDown, so the current-loop pointer is cleared while
  // the loop it names is still alive.
  void TearDown() override { loop::Loop::SetCurrent(nullptr); }
  loop::Loop loop;
  CommandBarsPtr bars = CommandBars::Create();
};

// Walks through two showings of the same menu. The add-in part runs in OnUpdate, so the popup
// exists only after DoEvents, and the second showing must give a new popup instead of a second
// copy.
TEST_F(HostTest, ContextMenuIsRebuiltBeforeEachShowingAndUpdatesOncePerShow) {
  int updates = 0;
  CommandBarPopupPtr added;
  runtime::Connection sink;
  auto onUpdate = bars->OnUpdate.Connect([&] {
    ++updates;
    // What an add-in does on OnUpdate: put a popup with an entry before 568.
    auto menu = bars->Item(kContextMenuName);
    // An empty first argument leaves the control type open, so the entry is found by its id alone.
    auto before = menu->FindControl(Variant(), I(kIdContextEntry));
    // The arguments are type, id, parameter, before and temporary; 10 is msoControlPopup. Passing
    // the index of the found entry puts the popup in its place and moves the entry down by one,
    // which is why the popup ends up at index 3.
    added = AsPopup(Variant(menu->Controls()->Add(I(10), Variant(), Variant(), I(before->Index()), Variant(true))));
    added->SetCaption("Zindo for Outlook");
    auto entry = AsButton(Variant(added->Controls()->Add(I(1))));
    entry->SetCaption("Call Anna");
    // The connection is stored outside the handler because the click comes long after the handler
    // has returned. The click raises the same counter as the update does.
    sink = entry->OnClick([&](const CommandBarButtonPtr&, bool&) { ++updates; });
  });
  ASSERT_TRUE(OpenContextMenu(*bars));
  ASSERT_TRUE(OpenContextMenu(*bars));  // one update pending at a time
  EXPECT_EQ(updates, 0);                // never inside the call
  loop.DoEvents();
  EXPECT_EQ(updates, 1);
  auto menu = bars->Item(kContextMenuName);
  // Four entries of the host and the one popup added by the single update.
  EXPECT_EQ(menu->Controls()->Count(), 5);
  EXPECT_EQ(added->Index(), 3);

  EXPECT_TRUE(ClickByCaptions(*bars, {"Context Menu", "Zindo for Outlook", "Call Anna"}));
  // One from OnUpdate and one from the click handler; the click itself causes no further update.
  EXPECT_EQ(updates, 2);
  EXPECT_FALSE(menu->Shown());  // closed by the click
  EXPECT_FALSE(ClickByCaptions(*bars, {"Context Menu", "Zindo for Outlook", "Call Anna"}));

  // The next showing starts from the host's own entries again.
  auto old = added;
  // The rebuild happens inside this call, so the old popup is dead and the count is back to 4
  // before the loop runs. Holding the old pointer keeps the object around to be asked.
  ASSERT_TRUE(OpenContextMenu(*bars));
  EXPECT_FALSE(old->IsLive());
  EXPECT_EQ(menu->Controls()->Count(), 4);
  loop.DoEvents();
  EXPECT_EQ(menu->Controls()->Count(), 5);
  EXPECT_NE(added, old);
}

// Pins the exact text of the rendering. Children are indented by two more blanks than their
// parent, and marks such as tag, tip, group or disabled appear just where they were set.
TEST_F(HostTest, RenderShowsBarsAndControlsForAPerson) {
  auto bar = bars->Add(Variant("Zindo for Outlook"), I(1), Variant(false), Variant(true));
  bar->SetVisible(true);
  auto logo = AsButton(Variant(bar->Controls()->Add(I(1))));
  logo->SetStyle(msoButtonIcon);
  logo->SetWidth(16);
  logo->SetFaceId(487);
  auto popup = AsPopup(Variant(bar->Controls()->Add(I(10))));
  popup->SetCaption("Zindo for Outlook");
  popup->SetBeginGroup(true);
  auto row = AsButton(Variant(popup->Controls()->Add(I(1))));
  row->SetCaption("Call Anna");
  row->SetTag("ZINDOOUT.BMP");
  row->SetTooltipText("Testing tooltip");
  row->SetEnabled(false);
  std::string text = Render(*bar);
  EXPECT_EQ(text,
            "Bar \"Zindo for Outlook\" pos=1 row=0 prot=0 visible\n"
            "  [button] \"\" style=1 face=487 width=16\n"
            "  [popup] \"Zindo for Outlook\" width=23 group\n"
            "    [button] \"Call Anna\" tag=\"ZINDOOUT.BMP\" tip=\"Testing tooltip\" style=0 width=23 disabled\n");
  std::string all = Render(*bars);
  // The host's bars hold more than is checked here, so the whole text is searched for single lines
  // instead of being compared.
  EXPECT_NE(all.find("Bar \"Menu Bar\" pos=1 row=0 prot=0 menubar visible\n"), std::string::npos);
  EXPECT_NE(all.find("Bar \"Context Menu\" pos=5 row=0 prot=0 closed\n"), std::string::npos);
  EXPECT_NE(all.find("[popup] \"&Actions\" id=30131"), std::string::npos);
  // Once the bars are unreadable, one fixed line replaces the whole listing.
  bars->SetUnreadable(true);
  EXPECT_EQ(Render(*bars), "(command bars cannot be read)\n");
}

// The first name in a path is the bar and is matched without regard to case; the last one has to
// be a button.
TEST_F(HostTest, ClickByCaptionsWalksPopupsAndRefusesWhatIsNotThere) {
  int clicks = 0;
  auto entry = AsButton(Variant(bars->FindControl(Variant(), I(kIdActionsEntry))));
  // The handler cancels, yet the click still counts as done: the result tells whether a button was
  // found and clicked, not whether its default action ran.
  auto sink = entry->OnClick([&](const CommandBarButtonPtr&, bool& cancel) { ++clicks; cancel = true; });
  std::string caption = entry->Caption();
  EXPECT_TRUE(ClickByCaptions(*bars, {"menu bar", "&Actions", caption}));
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(ClickByCaptions(*bars, {"Menu Bar", "&Actions"}));  // a popup is no button
  EXPECT_FALSE(ClickByCaptions(*bars, {"Menu Bar", "&Nothing", caption}));
  EXPECT_FALSE(ClickByCaptions(*bars, {"No Bar", "&Actions", caption}));
  // Entries of the context menu need it open.
  EXPECT_FALSE(ClickByCaptions(*bars, {"Context Menu", "&Reply"}));
  OpenContextMenu(*bars);
  // No DoEvents is needed in between, because the host's own entries are there as soon as the menu
  // is open.
  EXPECT_TRUE(ClickByCaptions(*bars, {"Context Menu", "&Reply"}));
}

TEST_F(HostTest, FindAsShownMatchesWhatAPersonSeesAndListsTheCandidates) {
  // A bar as the add-in builds it: a logo and quick buttons without captions, told apart by
  // tooltip and face, and a dropdown whose caption is padded with blanks.
  auto bar = bars->Add("Zindo", I(msoBarTop));
  auto button = [&](const std::string& caption, const std::string& tip, const std::string& face,
                    const CommandBarPtr& on) {
    auto b = AsButton(Variant(on->Controls()->Add(I(msoControlButton))));
    b->SetCaption(caption);
    b->SetTooltipText(tip);
    // Without a face name the button gets no picture at all. The name given to the picture is what
    // a path can match later.
    if (!face.empty()) b->SetPicture(std::make_shared<gdi::Picture>(gdi::Dib(16, 16, 8), face));
    return b;
  };
  auto logo = button("", "", "ZINDOLOGO.BMP", bar);
  auto popup = AsPopup(Variant(bar->Controls()->Add(I(msoControlPopup))));
  popup->SetCaption("Tom Harlow      ");
  // A popup has a bar of its own, so the same helper can fill it.
  auto row = button("&Business +44 20 7987 6543", "", "ZINDOOUT.BMP", popup->Bar());
  // Has the same tooltip and face as the button added after it. A lookup that took the first match
  // without asking for visibility would return this one.
  auto hiddenCall = button("", "Call Tom Harlow", "ZINDOCALLNOW.BMP", bar);
  hiddenCall->SetVisible(false);
  auto call = button("", "Call Tom Harlow", "ZINDOCALLNOW.BMP", bar);
  auto chat = button("", "Chat with Tom Harlow ", "ZINDOSTARTCHAT.BMP", bar);

  struct Case {
    std::vector<std::string> path;
    CommandBarControlPtr want;
  };
  const Case cases[] = {
      {{"zindo", "call tom harlow"}, call},  // by tooltip, the shown one of two
      {{"Zindo", "Chat with Tom Harlow"}, chat},
      {{"Zindo", "ZINDOCALLNOW.BMP"}, call},  // by face, with or without ".BMP"
      {{"Zindo", "zindostartchat"}, chat},
      {{"Zindo", ""}, logo},  // an empty caption as written
      {{"Zindo", "Tom Harlow", "Business +44 20 7987 6543"}, row},  // blanks and "&" dropped
      {{"Zindo", "tom harlow      ", "ZINDOOUT"}, row},
      {{"Zindo", "Tom Harlow"}, popup},
  };
  std::string why;
  // Compares pointers, so a different control with the same look does not pass. For the empty name
  // the logo wins over the later buttons, whose captions are empty too.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.back());
    EXPECT_EQ(FindAsShown(*bars, c.path, why), c.want) << why;
  }

  EXPECT_EQ(FindAsShown(*bars, {"Zindo", "Hang up"}, why), nullptr);
  EXPECT_NE(why.find("no control \"Hang up\" in \"Zindo\"; there:"), std::string::npos) << why;
  // The list of candidates also holds hidden controls, marked as such, although a path cannot
  // reach them.
  EXPECT_NE(why.find("[button] \"\" tip=\"Call Tom Harlow\" face=ZINDOCALLNOW.BMP hidden"), std::string::npos) << why;
  EXPECT_NE(why.find("[popup] \"Tom Harlow      \""), std::string::npos) << why;
  // Only a menu leads further: the logo is no way to the row.
  EXPECT_EQ(FindAsShown(*bars, {"Zindo", "ZINDOLOGO", "Business +44 20 7987 6543"}, why), nullptr);
  EXPECT_NE(why.find("no menu \"ZINDOLOGO\""), std::string::npos) << why;
  EXPECT_EQ(FindAsShown(*bars, {"Nothing", "x"}, why), nullptr);
  EXPECT_NE(why.find("no bar \"Nothing\"; the bars:"), std::string::npos) << why;
  EXPECT_NE(why.find("\"Zindo\""), std::string::npos) << why;
}

}  // namespace
