// The language on the command line chooses the window's texts.
#include "SearchFixture.h"
#include "runtime/Convert.h"
#include "search/cSettings.h"

namespace searchtest {
namespace {

// The language as given on the command line, and four texts in which its effect can be seen.
struct LanguageCase {
  const char* name;
  std::string language;
  std::string title, cancel, searching, none;
};
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class Languages : public SearchTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(Languages, ChooseTheTexts) {
  const LanguageCase& c = GetParam();
  WriteRequests("Ann Lee|a@x.org\r\n");
  // An empty answer stands for a contact with nothing found, which is what brings up the text in
  // none.
  backEnd.answers = {{"a@x.org", ""}};
  // The program has to be still running, or there would be no form to read.
  ASSERT_FALSE(Start(c.language));
  auto form = Form();
  EXPECT_EQ(form->Caption(), c.title);
  EXPECT_EQ(form->cmdCancel->Caption(), c.cancel);
  EXPECT_EQ(form->lblSearchingFor->Caption(), c.searching + " a@x.org");
  // No language given counts as English, and the settings then hold that name.
  EXPECT_EQ(searching::gcSettings()->Language, c.language.empty() ? "English" : c.language);
  // The answer reaches the list only after some time has passed, so its text cannot be checked
  // right after Start.
  RunFor(1200);
  EXPECT_EQ(form->lstContacts->Item(1)->SubItems(1), c.none);
}

// Russian shows both effects: its cancel cell holds question marks and is shown as it stands,
// while its empty cells give the English text. The German none keeps the no-break space that ends
// its cell.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Languages,
    ::testing::Values(
        LanguageCase{"Empty", "", "Find Zindo Name", "Cancel", "Searching for", "None"},
        LanguageCase{"English", "English", "Find Zindo Name", "Cancel", "Searching for", "None"},
        LanguageCase{"Swedish", "Swedish", "Hitta Zindo namn", "Avbryt", "S\xC3\xB6ker efter", "Ingen"},
        // Empty cells fall back to English.
        LanguageCase{"French", "French", "Find Zindo Name", "Annulez", "Searching for", "Aucun"},
        LanguageCase{"German", "German", "Find Zindo Name", "Abbrechen", "Searching for", "Keine\xC2\xA0"},
        LanguageCase{"Russian", "Russian", "Find Zindo Name", "??????", "Searching for", "None"},
        LanguageCase{"Japanese", "Japanese", "Find Zindo Name", "Cancel", "Searching for", "None"},
        LanguageCase{"TwoWordName", "Portuguese - Brazilian", "Localizar nome do Zindo", "Cancela",
                     "Procurando por", "Nenhum"},
        // Names compare exactly; anything else shows the keys.
        LanguageCase{"LowerCase", "english", "LNGFINDZINDOID", "LNGCANCEL", "LNGSEARCHINGFOR", "LNGNONE"},
        LanguageCase{"Unknown", "Italian", "LNGFINDZINDOID", "LNGCANCEL", "LNGSEARCHINGFOR", "LNGNONE"}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

// Column 0 of a phrase row is the key itself. That is why an unknown name, which gives 0, makes
// the window show keys. The empty name gives 0 here too; it becomes English only when the program
// starts.
TEST_F(SearchTest, LanguageColumns) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"Chinese - Simplified", 1}, {"Chinese - Traditional", 2}, {"Dutch", 3}, {"English", 4},
      {"Polish", 9},  {"Portuguese - Brazilian", 10}, {"Swedish", 13}, {"Italian", 0},
      {"SWEDISH", 0}, {"Portuguese", 0}, {"", 0}};
  for (const auto& [name, column] : cases) EXPECT_EQ(searching::modLangs::fncLanguageColumn(name), column) << name;
}

TEST_F(SearchTest, SameLanguageIsLoadedOnce) {
  // A reference to the shared settings pointer, so the assignment below also changes what
  // fncLNGCANCEL reads.
  auto& settings = searching::gcSettings();
  settings = std::make_shared<searching::cSettings>();
  settings->Language = "Dutch";
  settings->GetSettings();
  runtime::CollectionPtr first = settings->objPhrases;
  EXPECT_EQ(first->Count(), 67);
  EXPECT_EQ(runtime::CStr(searching::modLangs::fncLNGCANCEL()), "Cancel");
  settings->GetSettings();
  // The same object, not just equal contents: asking again for the loaded language must not build
  // a new collection.
  EXPECT_EQ(settings->objPhrases, first);
  settings->Language = "Swedish";
  settings->GetSettings();
  // first still holds the Dutch collection, so its address cannot have been reused for the new
  // one.
  EXPECT_NE(settings->objPhrases, first);
  EXPECT_EQ(runtime::CStr(searching::modLangs::fncLNGCANCEL()), "Avbryt");
}

}  // namespace
}  // namespace searchtest
