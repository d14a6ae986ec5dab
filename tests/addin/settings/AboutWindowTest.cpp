// The About window: title, version and the phrases of the loaded language.
#include "AddinFixture.h"
#include "addin/settings/frmAbout.h"
#include "forms/Driver.h"

namespace addintest {
namespace {

// Shows the About window modelessly and compares its captions with the phrases in force, first for
// two language names and then with no phrases at all. SetUp registers the form and sets Language
// before reading the phrases, because the read depends on it. Open then loads the form by name and
// fetches the shown instance back with its own type, giving null if no such form is found.
class AboutWindowTest : public AddinTest {
 protected:
  void SetUp() override {
    AddinTest::SetUp();
    addin::RegisterAboutForm();
    // Only the phrases: the window needs nothing else of the settings object.
    settings = NewSettings();
    settings->Language = "English";
    addin::modGenericLanguages::subReadPhrases();
  }
  void TearDown() override {
    settings.reset();
    AddinTest::TearDown();
  }
  std::shared_ptr<addin::frmAbout> Open() {
    forms::LoadForm("frmAbout")->Show(forms::vbModeless);
    return std::dynamic_pointer_cast<addin::frmAbout>(forms::driver::FindForm("frmAbout"));
  }
  addin::cSettingsPtr settings;
};

TEST_F(AboutWindowTest, NamesTheAddinAndItsVersionInTheLoadedLanguage) {
  struct Case {
    std::string language, caption, ok;
  } cases[] = {
      {"English", "About Zindo\u2122 for Outlook", "OK"},
      {"Klingon", "LNGABOUT Zindo\u2122 for Outlook", "LNGOK"},
  };
  for (const auto& c : cases) {
    // Changing Language alone swaps no text, so the phrases are read again before the window
    // opens. Klingon has no phrases, so the captions fall back to the keys LNGABOUT and LNGOK.
    settings->Language = c.language;
    addin::modGenericLanguages::subReadPhrases();
    auto about = Open();
    ASSERT_TRUE(about) << c.language;
    EXPECT_EQ(about->Caption(), c.caption);
    EXPECT_EQ(about->cmdOK->Caption(), c.ok);
    EXPECT_EQ(about->lblTitle->Caption(), "Zindo\u2122 for Outlook");
    EXPECT_EQ(about->lblVersion->Caption(), "Version 0.9.107");
    EXPECT_FALSE(about->Modal());
    EXPECT_FALSE(about->Text1->Text().empty());
    forms::driver::Click(about->cmdOK);
    EXPECT_FALSE(about->Loaded()) << c.language;
  }
  // Neither language may have raised a prompt that the responder had to answer.
  EXPECT_EQ(responder->Answered().size(), 0u);
}

TEST_F(AboutWindowTest, OpensWithoutPhrasesAndTheShutDownClosesIt) {
  // Without a phrase object the caption must still be built, from the bare key plus the product
  // name.
  settings->objPhrases.reset();
  auto about = Open();
  ASSERT_TRUE(about);
  EXPECT_EQ(about->Caption(), "LNGABOUT Zindo\u2122 for Outlook");
  addin::modMain::subUnloadForms();
  EXPECT_FALSE(about->Loaded());
}

}  // namespace
}  // namespace addintest
