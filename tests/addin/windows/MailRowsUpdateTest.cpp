// The context menu's update right after a mail's rows were filled: the rows stay while nothing
// they were built from changed, and are built again after any change a refill would show.
#include <functional>

#include "addin/contacts/EmailAnalysisTest.h"
#include "addin/core/modLangs.h"

namespace addintest {
namespace {

namespace L = addin::modLangs;

class MailRowsUpdateTest : public AnalysisTest {
 public:
  using AnalysisTest::AddFriend;
  using AnalysisTest::Person;

 protected:
  void SetUp() override {
    AnalysisTest::SetUp();
    addin::gcSettings->AnalyzeEmailBody = false;
    Known("Bob Stone", "bob.stone", "bob@example.com", {{"MobileTelephoneNumber", "+1 555 0100"}});
    mail = Mail(Person("Tom Harlow", "tom@example.com"),
                {Person("Bob Stone", "bob@example.com"), Person("Carl Jones", "carl@example.com")},
                "Call me on +1 555 0199 today");
    Show(mail);
    toolbar->subAddContextZindoButton(explorer);
    ASSERT_NE(toolbar->cmbContectNumbers, nullptr);
  }

  // A popup's entries, a submenu as "caption: [entries]", each with what a person sees of it.
  static std::vector<std::string> Shown(const office::CommandBarPopupPtr& popup) {
    std::vector<std::string> out;
    for (const auto& c : popup->Controls()->All()) {
      std::string text = c->Caption();
      if (auto sub = std::dynamic_pointer_cast<office::CommandBarPopup>(c)) {
        text += ": [";
        for (const auto& entry : Shown(sub)) text += entry + "; ";
        text += "]";
      } else {
        auto button = office::AsButton(Variant(c));
        const office::Face& face = button->GetFace();
        text += " <" + c->Tag() + "|" + c->TooltipText() + "|" + face.pictureName + "|" + std::to_string(face.faceId) +
                (c->BeginGroup() ? "|group" : "") + (c->Enabled() ? "" : "|off") + ">";
      }
      out.push_back(text);
    }
    return out;
  }
  // The context menu's rows, which the update refills.
  std::vector<std::string> Context() const { return Shown(toolbar->cmbContectNumbers); }

  outlook::ItemPtr mail;
};

TEST_F(MailRowsUpdateTest, AnUpdateKeepsTheRowsWhileNothingChanged) {
  const auto rows = toolbar->colRows();
  const auto context = Context();
  EXPECT_EQ(context, Shown(toolbar->cmbZindoNumber));
  toolbar->subAddContextZindoButton(explorer);
  toolbar->subAddContextZindoButton(explorer);
  EXPECT_EQ(toolbar->colRows(), rows);
  EXPECT_EQ(Context(), context);
  EXPECT_EQ(toolbar->cmbContectNumbers->Parent()->Protection(), office::msoBarNoCustomize);
}

struct Change {
  const char* name;
  // Changes what the rows are built from; the update must then show `seen` in the context menu.
  std::function<void(MailRowsUpdateTest&, addin::cToolBarItem&, outlook::OutlookItem&)> change;
  std::string seen;
};

class MailRowsChangeTest : public MailRowsUpdateTest, public ::testing::WithParamInterface<int> {
 public:
  static const std::vector<Change>& Changes() {
    static const std::vector<Change> changes = {
        {"a friend enters the list",
         [](auto& t, auto&, auto&) { t.AddFriend("bob.stone", "Bobby", 1); },
         "To: Bob Stone: [Bobby <ZindoOnline.bmp|"},
        {"a friend's status changes",
         [](auto& t, auto&, auto&) {
           t.AddFriend("bob.stone", "Bobby", 1);
           addin::gcSettings->Users->colUsers->Item(Variant("bob.stone")).As<addin::cZindoUser>()->OnlineCode = 2;
         },
         "To: Bob Stone: [Bobby <ZindoAway.bmp|"},
        {"a recipient is added to the mail",
         [](auto& t, auto&, auto& item) { item.Data().recipients.push_back(t.Person("Dora King", "dora@example.com")); },
         "To: Dora King: ["},
        {"the body is to be analysed",
         [](auto&, auto&, auto&) { addin::gcSettings->AnalyzeEmailBody = true; },
         "Body:"},
        {"someone changed a row's caption on the bar",
         [](auto&, auto& toolbar, auto&) { toolbar.cmbContectNumbers->Controls()->Item(1)->SetCaption("x"); },
         "To: Bob Stone: ["},
        {"the rows were taken away and the bar switched on again",
         [](auto&, auto& toolbar, auto&) {
           toolbar.blnButtonsEnabled(false);
           toolbar.blnButtonsEnabled(true);
         },
         "To: Carl Jones: ["},
    };
    return changes;
  }
};

TEST_P(MailRowsChangeTest, AnUpdateShowsWhatChanged) {
  const Change& c = Changes()[static_cast<std::size_t>(GetParam())];
  SCOPED_TRACE(c.name);
  const auto rows = toolbar->colRows();
  c.change(*this, *toolbar, *mail);
  toolbar->subAddContextZindoButton(explorer);
  EXPECT_NE(toolbar->colRows(), rows);
  const auto context = Context();
  EXPECT_EQ(context, Shown(toolbar->cmbZindoNumber));
  bool found = false;
  for (const auto& entry : context) found = found || entry.find(c.seen) != std::string::npos;
  EXPECT_TRUE(found) << testing::PrintToString(context);
  // What the update built is kept by the next one.
  const auto rebuilt = toolbar->colRows();
  toolbar->subAddContextZindoButton(explorer);
  EXPECT_EQ(toolbar->colRows(), rebuilt);
}

INSTANTIATE_TEST_SUITE_P(Changes, MailRowsChangeTest,
                         ::testing::Range(0, static_cast<int>(MailRowsChangeTest::Changes().size())));

TEST_F(MailRowsUpdateTest, TheQuickButtonsFollowTheCallStateOfTheBackEnd) {
  Known("Tom Harlow", "tom.h", "tom@example.com");
  Show(mail);
  toolbar->subAddContextZindoButton(explorer);
  EXPECT_EQ(toolbar->cmdCall()->GetFace().pictureName, "ZINDOCALLNOW.BMP");
  // The call starts without the event that would change the button.
  Searching()->inCall = true;
  toolbar->subAddContextZindoButton(explorer);
  EXPECT_EQ(toolbar->cmdCall()->GetFace().pictureName, "CALLEND.BMP");
  EXPECT_EQ(toolbar->cmdCall()->Tag(), "END");
}

TEST_F(MailRowsUpdateTest, ANewContextMenuIsFilledAndOtherItemsAreNotKept) {
  // The host rebuilt its menu: the new popup gets the rows.
  office::RebuildContextMenu(*BarsOf(explorer));
  toolbar->subAddContextZindoButton(explorer);
  EXPECT_EQ(Context(), Shown(toolbar->cmbZindoNumber));
  EXPECT_FALSE(Context().empty());
  // A contact's rows are built again on every update.
  Show(Contact("Eve Adams", "", {{"HomeTelephoneNumber", "999"}}));
  toolbar->subAddContextZindoButton(explorer);
  const auto rows = toolbar->colRows();
  toolbar->subAddContextZindoButton(explorer);
  EXPECT_NE(toolbar->colRows(), rows);
  EXPECT_EQ(Context(), (std::vector<std::string>{L::fncLNGHOMEPHONE() + " 999 <ZINDOOUT.BMP||ZINDOOUT.BMP|0>",
                                                 Find("Eve Adams") + " <FIND.BMP||FIND.BMP|0|group>"}));
}

}  // namespace
}  // namespace addintest
