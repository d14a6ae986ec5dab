/*
 * Drives simulated clicks on command bar buttons and checks which handlers run, in what order, and
 * when a click is refused. Handlers write to a shared log, so one comparison shows both the
 * receivers and their order. A click goes first to the clicked button's own sinks, then to live
 * buttons with the same non-empty Tag, in the other window too, and last to the built-in action
 * unless a handler cancelled it. The returned connections must be held, because releasing one
 * detaches its handler.
 */
#include <gtest/gtest.h>

#include "office/CommandBars.h"
#include "office/Host.h"
#include "runtime/Error.h"

namespace {

using namespace office;
using runtime::Variant;

Variant I(int v) { return Variant(static_cast<std::int32_t>(v)); }

// Two windows, each with a visible bar; buttons are made with a Tag and a caption.
class ClickTest : public testing::Test {
 protected:
  // Also called by hand inside a test loop, so it has to rebuild everything: host, log and both
  // windows.
  void SetUp() override {
    ResetHostForTests();
    log.clear();
    for (auto& w : windows) {
      w = CommandBars::Create();
      w->Add(Variant("Zindo for Outlook"), I(1))->SetVisible(true);
    }
    // Only window 0 logs its activation, so a click in window 1 leaves no "activate" line in the
    // expected logs.
    windows[0]->SetActivator([this] { log.push_back("activate 0"); });
  }
  CommandBarButtonPtr Button(int window, const std::string& caption, const std::string& tag) {
    auto b = AsButton(Variant(windows[window]->Item(1)->Controls()->Add(I(1))));
    b->SetCaption(caption);
    b->SetTag(tag);
    return b;
  }
  // A sink that logs its name and the clicked caption.
  runtime::Connection Sink(const CommandBarButtonPtr& b, const std::string& name) {
    // The handler is given the clicked button, which need not be b: a sink on "Call Bert" logs
    // "Call Anna" when that one is clicked.
    return b->OnClick([this, name](const CommandBarButtonPtr& ctrl, bool&) {
      log.push_back(name + " got " + ctrl->Caption());
    });
  }
  CommandBarsPtr windows[2];
  std::vector<std::string> log;
};

TEST_F(ClickTest, SharedTagReachesEveryLiveCopyInAttachOrder) {
  auto a = Button(0, "Call Anna", "ZINDOOUT.BMP");
  auto b = Button(1, "Call Bert", "ZINDOOUT.BMP");
  auto c = Button(0, "Chat", "anna.z");
  auto d = Button(1, "Call Carl", "ZINDOOUT.BMP");
  auto sd = Sink(d, "d");
  auto sb = Sink(b, "b");
  auto sc = Sink(c, "c");
  auto sa = Sink(a, "a");
  // Sinks were attached as d, b, c, a. The clicked a comes first, then d and b follow in that
  // order; c has another Tag and is left out.
  ASSERT_TRUE(Click(a));
  // The clicked button's own sinks first, then the others with the same Tag by attach order.
  EXPECT_EQ(log, (std::vector<std::string>{"activate 0", "a got Call Anna", "d got Call Anna",
                                           "b got Call Anna"}));
}

TEST_F(ClickTest, EmptyTagReachesOnlyTheClickedButton) {
  auto logo = Button(0, "logo", "");
  auto settings = Button(0, "settings", "");
  auto s1 = Sink(logo, "logo");
  auto s2 = Sink(settings, "settings");
  ASSERT_TRUE(Click(settings));
  EXPECT_EQ(log, (std::vector<std::string>{"activate 0", "settings got settings"}));
}

TEST_F(ClickTest, DeletedCopiesFireNothingAndRefusedClicksDeliverNothing) {
  auto live = Button(1, "live", "T");
  auto stale = Button(1, "stale", "T");
  auto sLive = Sink(live, "live");
  auto sStale = Sink(stale, "stale");
  // sStale is still held here, so it is the deletion itself that drops the sinks.
  stale->Delete();
  EXPECT_FALSE(stale->HasSinks());
  EXPECT_FALSE(Click(stale));
  ASSERT_TRUE(Click(live));
  EXPECT_EQ(log, (std::vector<std::string>{"live got live"}));

  struct Case {
    const char* name;
    std::function<void(const CommandBarButtonPtr&)> make;
  } refused[] = {
      {"disabled", [](auto& b) { b->SetEnabled(false); }},
      {"hidden", [](auto& b) { b->SetVisible(false); }},
      {"bar hidden", [](auto& b) { b->Parent()->SetVisible(false); }},
      {"bar disabled", [](auto& b) { b->Parent()->SetEnabled(false); }},
      {"input blocked", [](auto&) { GetHost().inputBlocked = [] { return true; }; }},
  };
  for (const auto& c : refused) {
    // Starts each case from a fresh host and fresh windows, otherwise a hidden bar or blocked
    // input would refuse the next case for the wrong reason.
    SetUp();
    auto b = Button(1, "b", "");
    auto s = Sink(b, "b");
    c.make(b);
    EXPECT_FALSE(Click(b)) << c.name;
    EXPECT_TRUE(log.empty()) << c.name;
  }
}

TEST_F(ClickTest, EntriesOfPopupsNeedTheWholeChainShown) {
  auto popup = AsPopup(Variant(windows[1]->Item(1)->Controls()->Add(I(10))));
  auto sub = AsPopup(Variant(popup->Controls()->Add(I(10))));
  auto entry = AsButton(Variant(sub->Controls()->Add(I(1))));
  auto s = Sink(entry, "entry");
  EXPECT_TRUE(Click(entry));
  sub->SetVisible(false);
  EXPECT_FALSE(Click(entry));
  // Shown again, so that the next refusal can only come from the disabled outer popup.
  sub->SetVisible(true);
  popup->SetEnabled(false);
  EXPECT_FALSE(Click(entry));
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(ClickTest, RaisingHandlersAreSwallowedAndDetachedSinksSkipped) {
  auto a = Button(0, "a", "T");
  auto b = Button(1, "b", "T");
  auto c = Button(1, "c", "T");
  runtime::Connection sb, sc;
  auto sa = a->OnClick([&](const CommandBarButtonPtr&, bool&) {
    log.push_back("a");
    // b is next in the attach order, so its sink is gone before the delivery gets there, and the
    // error raised below does not keep c from its turn.
    sb.reset();  // a row released while the delivery runs
    runtime::Raise(5);
  });
  sb = Sink(b, "b");
  sc = Sink(c, "c");
  ASSERT_TRUE(Click(a));
  EXPECT_EQ(log, (std::vector<std::string>{"activate 0", "a", "c got a"}));
  ASSERT_EQ(GetHost().swallowed.size(), 1u);
  EXPECT_EQ(GetHost().swallowed[0].first, 5);

  // A handler that deletes a later copy stops that copy's sinks too.
  log.clear();
  auto sc2 = c->OnClick([&](const CommandBarButtonPtr&, bool&) { log.push_back("c2"); });
  // The assignment also releases the earlier handler of a, which is why no "a" is logged in the
  // next click.
  sa = a->OnClick([&](const CommandBarButtonPtr&, bool&) { c->Delete(); });
  ASSERT_TRUE(Click(a));
  EXPECT_EQ(log, (std::vector<std::string>{"activate 0"}));
}

TEST_F(ClickTest, BuiltInActionRunsUnlessAHandlerCancels) {
  std::vector<int> ran;
  GetHost().builtInAction = [&](const CommandBarControlPtr& c) { ran.push_back(c->Id()); };
  auto builtIn = AsButton(Variant(windows[1]->Item(1)->Controls()->Add(I(1), I(kIdContextEntry))));
  auto custom = Button(1, "custom", "");
  EXPECT_TRUE(Click(builtIn));
  EXPECT_TRUE(Click(custom));
  // The custom button was clicked too but runs no built-in action, so only one id is recorded.
  EXPECT_EQ(ran, (std::vector<int>{kIdContextEntry}));
  auto cancel = builtIn->OnClick([](const CommandBarButtonPtr&, bool& cancelDefault) { cancelDefault = true; });
  EXPECT_TRUE(Click(builtIn));
  EXPECT_EQ(ran.size(), 1u);
  // One CancelDefault is shared by every handler of a delivery.
  bool seen = false;
  // Attached after the cancelling handler and so run after it, which is how it can see the flag
  // already set.
  auto peek = builtIn->OnClick([&](const CommandBarButtonPtr&, bool& cancelDefault) { seen = cancelDefault; });
  EXPECT_TRUE(Click(builtIn));
  EXPECT_TRUE(seen);
}

}  // namespace
