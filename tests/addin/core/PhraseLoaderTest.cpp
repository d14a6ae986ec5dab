// The phrase loader, the language columns, the getters and the form helpers, on a small table.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "addin/core/cPhrase.h"
#include "addin/core/modGenericLanguages.h"
#include "addin/core/modLangs.h"
#include "common/Hooks.h"
#include "forms/Controls.h"
#include "forms/Forms.h"
#include "runtime/Encoding.h"
#include "runtime/Error.h"
#include "runtime/Resources.h"

namespace {

using namespace addin;
using namespace addin::modGenericLanguages;

// Test settings for the loader. PhraseCollection hands out a reference, so subReadPhrases can put
// a new collection into objPhrases itself; the pointer starts null, and the tests read it directly
// to see whether a load took place.
struct FakeSettings : PhraseHolder {
  std::string Language;
  runtime::CollectionPtr objPhrases;
  const std::string& PhraseLanguage() const override { return Language; }
  runtime::CollectionPtr& PhraseCollection() override { return objPhrases; }
};

struct Report {
  long number;
  int erl;
  std::string procedure;
};

// A row of 16 fields: the key, 14 cells, the empty last field.
std::string Row(const std::string& key, std::vector<std::string> cells) {
  std::string row = key;
  for (auto& c : cells) row += "\t" + c;
  // The first tab here closes the last cell, so 14 cells give the key, 14 texts and one empty
  // field behind them. Fewer cells give a shorter row.
  return row + "\t\r\n";
}

// Cell i of a key reads "<key>@<column>", so every test sees which column it got.
std::string FullRow(const std::string& key) {
  std::vector<std::string> cells;
  // Columns count from 1 because field 0 is the key: "LNGCALL@14" can only have come from the
  // Swedish column.
  for (int col = 1; col <= 14; ++col) cells.push_back(key + "@" + std::to_string(col));
  return Row(key, cells);
}

// Only English (column 4) and Swedish (14) filled, with blanks and a bare LF kept as they stand.
std::string SparseRow() {
  // The vector counts from 0 and the columns from 1, so cells[3] is column 4 and cells[13] is
  // column 14. The other twelve cells stay empty and must fall back to English.
  std::vector<std::string> cells(14);
  cells[3] = " Two  blanks ";
  // The LF without a CR shows that rows are split at CR LF and not at any line feed.
  cells[13] = "rad\nett";
  return Row("LNGSPARSE", cells);
}

const std::string kFixture = FullRow("LNGABOUT") + FullRow("LNGCALL") + SparseRow() + FullRow("LNGOK");

// Fixture that swaps the process-wide phrase resource, settings source, reporter and logger for
// its own. The callbacks capture this, so TearDown has to remove them before the object goes away.
class PhraseLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before UseTable, which registers under the same name. The optional is empty if
    // nothing was registered, and TearDown then unregisters instead of restoring.
    saved_ = runtime::FindResource("CUSTOM/101");
    // The NUL is built as a one-character string because a literal "\0" would be taken as an empty
    // C string and add nothing.
    UseTable(kFixture + std::string(1, '\0'));
    settings_ = std::make_shared<FakeSettings>();
    SetPhraseHolderSource([this] { return PhraseHolderPtr(settings_); });
    // The name of the last loaded language outlives a test. Left in place, it could make the same
    // language look loaded although this settings object is new and has no collection.
    strLoadedLanguage().clear();
    // The description is dropped on purpose: the tests compare only the number and the procedure.
    runtime::SetReporter([this](const std::string&, long number, int erl, const std::string& procedure) {
      reports_.push_back({number, erl, procedure});
    });
    common::SetLogger([this](const std::string& text) { log_.push_back(text); });
  }
  // Undoes SetUp in the global state, so that other tests in the same program find the table that
  // was registered before.
  void TearDown() override {
    if (saved_) runtime::RegisterResource("CUSTOM/101", saved_->data(), saved_->size());
    else runtime::UnregisterResource("CUSTOM/101");
    SetPhraseHolderSource({});
    runtime::SetReporter({});
    common::SetLogger({});
    strLoadedLanguage().clear();
    forms::ResetForTests();
  }
  // The resource as the build writes it: FF FE, then the text in UTF-16LE.
  void UseTable(const std::string& text) {
    // RegisterResource receives a pointer into bytes_, which is why the buffer is a member and not
    // a local. Each new text is registered at once with its new address and its size in bytes, not
    // characters.
    bytes_ = runtime::Utf8ToUtf16Le(text, true);
    runtime::RegisterResource("CUSTOM/101", reinterpret_cast<const std::uint8_t*>(bytes_.data()),
                              bytes_.size());
  }
  // Needs a loaded collection. Positions count from 1, and the result is in the order the entries
  // were added.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (long i = 1; i <= settings_->objPhrases->Count(); ++i) keys.push_back(settings_->objPhrases->KeyAt(i));
    return keys;
  }
  // Goes through the add-in's own lookup instead of the collection, so a test sees the text a
  // caller would get.
  std::string Phrase(const std::string& key) const { return modLangs::fncPhrase(key); }

  std::optional<std::span<const std::uint8_t>> saved_;
  std::string bytes_;
  std::shared_ptr<FakeSettings> settings_;
  std::vector<Report> reports_;
  std::vector<std::string> log_;
};

TEST(PhraseColumns, LanguageNamesAreComparedExactly) {
  // Near misses give 0 like unknown names: a small "s" in "simplified", "english" in lower case, a
  // trailing blank, or only the first word of "Portuguese - Brazilian".
  const std::vector<std::pair<std::string, int>> cases = {
      {"Chinese - Simplified", 1}, {"Chinese - Traditional", 2}, {"Dutch", 3}, {"English", 4},
      {"French", 5}, {"German", 6}, {"Italian", 7}, {"Japanese", 8}, {"Korean", 9},
      {"Polish", 10}, {"Portuguese - Brazilian", 11}, {"Russian", 12}, {"Spanish", 13},
      {"Swedish", 14}, {"Chinese - simplified", 0}, {"english", 0}, {"English ", 0}, {"", 0},
      {"Portuguese", 0}};
  for (const auto& [name, column] : cases) EXPECT_EQ(fncGetLanguageColumn(name), column) << name;
}

TEST(PhraseColumns, CharacterSetPerLanguage) {
  // Here too the name must match exactly: "Korean" gives 949 but "korean" gives 0, the same value
  // as Dutch or an empty name.
  const std::vector<std::pair<std::string, int>> cases = {
      {"Chinese - Simplified", 936}, {"Chinese - Traditional", 950}, {"Japanese", 932},
      {"Korean", 949}, {"Russian", 204}, {"Dutch", 0}, {"English", 0}, {"Polish", 0},
      {"korean", 0}, {"", 0}};
  for (const auto& [name, charset] : cases) EXPECT_EQ(fncLanguageCharSet(name), charset) << name;
}

TEST_F(PhraseLoader, LoadsTheLanguageColumnWithEnglishForEmptyCells) {
  settings_->Language = "Swedish";
  subReadPhrases();
  // The two assertions stop the test early, since Keys() would otherwise follow a null collection.
  ASSERT_TRUE(reports_.empty());
  ASSERT_TRUE(settings_->objPhrases);
  // The NUL behind the last row is no entry; rows keep their order; the BOM is not in the first key.
  EXPECT_EQ(Keys(), (std::vector<std::string>{"LNGABOUT", "LNGCALL", "LNGSPARSE", "LNGOK"}));
  EXPECT_EQ(Phrase("LNGCALL"), "LNGCALL@14");
  EXPECT_EQ(Phrase("LNGSPARSE"), "rad\nett");
  // The collection finds the entry without regard to case, while LangConstant keeps the spelling
  // of the table.
  auto entry = settings_->objPhrases->Item(runtime::Variant("lngabout")).As<cPhrase>();
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->LangConstant, "LNGABOUT");
  EXPECT_EQ(strLoadedLanguage(), "Swedish");
  EXPECT_EQ(log_, (std::vector<std::string>{"Reading language phrases from resource file"}));

  // Nothing is reset between the two loads; the changed name alone has to bring about the second
  // one.
  settings_->Language = "French";
  subReadPhrases();
  // French is column 5. LNGCALL has a text there; LNGSPARSE does not, so the next line expects its
  // column 4 text.
  EXPECT_EQ(Phrase("LNGCALL"), "LNGCALL@5");
  EXPECT_EQ(Phrase("LNGSPARSE"), " Two  blanks ");  // the English cell, blanks kept
}

TEST_F(PhraseLoader, ANameOutsideTheColumnsGivesTheKeys) {
  // An unknown name still produces entries, each with its key as the text. The English fallback
  // does not apply: LNGSPARSE has an English cell and gives its key all the same.
  for (std::string language : {"Chinese - simplified", "Klingon"}) {
    settings_->Language = language;
    subReadPhrases();
    EXPECT_EQ(modLangs::fncLNGCALL(), "LNGCALL") << language;
    EXPECT_EQ(modLangs::fncLNGOK(), "LNGOK") << language;
    EXPECT_EQ(Phrase("LNGSPARSE"), "LNGSPARSE") << language;
  }
  EXPECT_TRUE(reports_.empty());
}

TEST_F(PhraseLoader, TheSameLanguageAgainKeepsTheEntries) {
  settings_->Language = "English";
  subReadPhrases();
  // Holding the old collection keeps it alive, so a new one cannot get the same address and the
  // pointer comparisons below stay meaningful.
  auto first = settings_->objPhrases;
  auto entry = first->Item(runtime::Variant("LNGCALL")).Obj();
  subReadPhrases();
  EXPECT_EQ(settings_->objPhrases, first);
  EXPECT_EQ(settings_->objPhrases->Item(runtime::Variant("LNGCALL")).Obj(), entry);

  // A change of language replaces the collection, and the getter follows at once.
  settings_->Language = "German";
  // German is column 6, hence "LNGCALL@6" below.
  subReadPhrases();
  EXPECT_NE(settings_->objPhrases, first);
  EXPECT_EQ(modLangs::fncLNGCALL(), "LNGCALL@6");
}

TEST_F(PhraseLoader, NothingLoadsForAnEmptyFirstLanguageOrWithoutSettings) {
  // SetUp has emptied the loaded language as well. The collection must stay null here, whereas an
  // unknown name such as "Klingon" would fill it with keys.
  settings_->Language = "";
  subReadPhrases();
  EXPECT_FALSE(settings_->objPhrases);

  settings_->Language = "English";
  // A source is set but returns a null pointer, which is a different case from having no source.
  // The load must end quietly and leave the loaded language empty.
  SetPhraseHolderSource([] { return PhraseHolderPtr(); });
  subReadPhrases();
  EXPECT_EQ(strLoadedLanguage(), "");
  EXPECT_TRUE(reports_.empty());
}

TEST_F(PhraseLoader, FailuresGoToTheReporter) {
  struct Case {
    const char* what;
    std::optional<std::string> table;  // nothing: no resource
    const char* language;
    long number;
    std::vector<std::string> kept;  // entries added before the failure
  };
  // The Dutch case reads column 3, but "LNGB\tonly\t" has only fields 0 to 2, so it fails with 9
  // after LNGA was added and before LNGC is reached. In the last case "lnga" meets "LNGA" in a
  // collection that ignores case, which gives 457.
  const std::vector<Case> cases = {
      {"missing resource", std::nullopt, "English", 326, {}},
      {"row shorter than the column", FullRow("LNGA") + "LNGB\tonly\t\r\n" + FullRow("LNGC") + '\0',
       "Dutch", 9, {"LNGA"}},
      {"duplicate key", FullRow("LNGA") + FullRow("lnga") + '\0', "English", 457, {"LNGA"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from nothing. A partly filled collection or a remembered language from the
    // case before would change what the next load does.
    reports_.clear();
    strLoadedLanguage().clear();
    settings_->objPhrases.reset();
    if (c.table) UseTable(*c.table);
    else runtime::UnregisterResource("CUSTOM/101");
    settings_->Language = c.language;
    subReadPhrases();
    // Exactly one report also shows that the error does not leave subReadPhrases. The assertion
    // guards the index used below.
    ASSERT_EQ(reports_.size(), 1u);
    EXPECT_EQ(reports_[0].procedure, "subReadPhrases");
    EXPECT_EQ(reports_[0].number, c.number);
    // A failure may come before the collection exists; then no entries can have been expected.
    if (settings_->objPhrases) EXPECT_EQ(Keys(), c.kept);
    else EXPECT_TRUE(c.kept.empty());
  }
}

TEST_F(PhraseLoader, GettersFailInsteadOfGivingEmptyText) {
  // Runs f and returns the number of the runtime error, or 0 if there was none. Other exceptions
  // pass through and fail the test.
  auto errorOf = [](auto f) -> long {
    try {
      f();
    } catch (const runtime::Error& e) {
      return e.Number;
    }
    return 0;
  };
  EXPECT_EQ(errorOf([] { modLangs::fncLNGCALL(); }), 91);  // no phrases loaded
  settings_->Language = "English";
  subReadPhrases();
  EXPECT_EQ(errorOf([] { modLangs::fncLNGSETTINGS(); }), 5);  // not in this table
  // The phrases are still in settings_, but the getter can no longer reach them, so it fails with
  // 91 as it does before any load.
  SetPhraseHolderSource({});
  EXPECT_EQ(errorOf([] { modLangs::fncLNGCALL(); }), 91);  // no settings object
}

// A settings page: offers SetCharSet and records what it got.
class uscProbe : public forms::UserControl {
 public:
  uscProbe() : UserControl("Zindo_for_Outlook.uscProbe") {
    Method("SetCharSet", [this](std::vector<runtime::Variant>& a) {
      // std::get throws unless the variant holds a 16-bit integer, so the type of the argument is
      // tested along with its value.
      got.push_back(static_cast<int>(std::get<std::int16_t>(a.at(0).storage())));
      return runtime::Variant();
    });
  }
  std::vector<int> got;
};

// Form with two controls that show text, a timer that shows none, and a page added at run time.
// The members are null until Load has run Design and Form_Load.
class frmProbe : public forms::Form {
 public:
  frmProbe() : Form("frmProbe") {}
  std::shared_ptr<forms::Label> lbl;
  std::shared_ptr<forms::Timer> tmr;
  std::shared_ptr<forms::CommandButton> cmd;
  std::shared_ptr<uscProbe> page;

 protected:
  void Design() override {
    lbl = Add<forms::Label>("lblHeading");
    tmr = Add<forms::Timer>("tmrFirstPage");
    cmd = Add<forms::CommandButton>("cmdOK");
  }
  void Form_Load() override {
    // The class must be registered before Controls().Add can create it by name. The cast below
    // relies on that registration producing a uscProbe.
    forms::RegisterUserControl<uscProbe>("Zindo_for_Outlook.uscProbe");
    page = std::static_pointer_cast<uscProbe>(Controls().Add("Zindo_for_Outlook.uscProbe", "CurrTab"));
  }
};

TEST_F(PhraseLoader, FormCharacterSetReachesFontsAndPages) {
  for (auto [language, charset] : {std::pair{"Korean", 949}, std::pair{"Dutch", 0}}) {
    auto frm = std::make_shared<frmProbe>();
    frm->Load();
    // Starting from 1 makes a result of 0 for Dutch distinguishable from a font that was never
    // touched.
    frm->lbl->Font()->Charset(1);
    frm->cmd->Font()->Charset(1);
    settings_->Language = language;
    // Drops what was logged up to here, so the comparison below sees only the line from
    // subSetFormCharSet.
    log_.clear();
    subSetFormCharSet(*frm);
    EXPECT_EQ(frm->lbl->Font()->Charset(), charset) << language;
    EXPECT_EQ(frm->cmd->Font()->Charset(), charset) << language;
    EXPECT_EQ(frm->page->Font()->Charset(), charset) << language;
    // The list must hold one value: the page gets its font set and also exactly one SetCharSet
    // call.
    EXPECT_EQ(frm->page->got, std::vector<int>{charset}) << language;
    EXPECT_EQ(log_, std::vector<std::string>{"Setting character set for all controls on form frmProbe"});
    // An error met on a single control, such as the timer, must not be left pending for the
    // caller.
    EXPECT_FALSE(runtime::Err().Pending());
    frm->ForceUnload();
  }
  EXPECT_TRUE(reports_.empty());

  // Without a settings object the value cannot be chosen: that is reported.
  auto frm = std::make_shared<frmProbe>();
  frm->Load();
  SetPhraseHolderSource({});
  subSetFormCharSet(*frm);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].procedure, "subSetFormCharSet");
  EXPECT_EQ(reports_[0].number, 91);
  frm->ForceUnload();
}

TEST_F(PhraseLoader, CaptionsThatAreKeysAreTranslated) {
  settings_->Language = "Italian";
  subReadPhrases();
  auto frm = std::make_shared<frmProbe>();
  frm->Load();
  frm->lbl->Caption("LNGCALL");
  frm->cmd->Caption("Not a key");
  // A second form supplies two more captions. The helper takes a plain list of controls, so both
  // forms can be mixed in one call, the timer included.
  auto empty = std::make_shared<frmProbe>();
  empty->Load();
  empty->lbl->Caption("");
  empty->cmd->Caption("lngok");  // keys compare without case, as the collection does
  subTranslateCaptions(std::vector<forms::ControlPtr>{frm->cmd, frm->tmr, frm->lbl, empty->lbl, empty->cmd});
  EXPECT_EQ(frm->lbl->Caption(), "LNGCALL@7");
  EXPECT_EQ(frm->cmd->Caption(), "Not a key");
  EXPECT_EQ(empty->lbl->Caption(), "");
  EXPECT_EQ(empty->cmd->Caption(), "LNGOK@7");

  // Without phrases nothing changes and nothing is reported.
  settings_->objPhrases.reset();
  // With phrases loaded this caption would become "LNGOK@7"; with the collection gone it has to
  // stay the key.
  frm->cmd->Caption("LNGOK");
  subTranslateCaptions(frm->Controls());
  EXPECT_EQ(frm->cmd->Caption(), "LNGOK");
  EXPECT_FALSE(runtime::Err().Pending());
  EXPECT_TRUE(reports_.empty());
  frm->ForceUnload();
  empty->ForceUnload();
}

}  // namespace
