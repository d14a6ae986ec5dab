/*
 * Loads one language's column of a tab-separated phrase table into the settings object's
 * collection, and applies that language to forms. The settings object is reached through an
 * installed source function, so SetPhraseHolderSource has to run before phrases can be loaded.
 * subReadPhrases fills a collection keyed by the table's first column; subTranslateCaptions then
 * uses a control's caption as a key into it, while subSetFormCharSet needs only the language name.
 */
#include "addin/core/modGenericLanguages.h"

#include "addin/core/cPhrase.h"
#include "common/Hooks.h"
#include "forms/Resources.h"
#include "runtime/Encoding.h"
#include "runtime/Error.h"
#include "runtime/Object.h"

namespace addin {

namespace {
// The static is built on first use, so a source can be installed at any time, whatever the
// initialisation order of other globals.
PhraseHolderSource& Source() {
  static PhraseHolderSource source;
  return source;
}

PhraseHolderPtr RequireHolder() {
  auto holder = fncPhraseHolder();
  if (!holder) runtime::Raise(91);
  return holder;
}

// Pieces of text between separators; the piece after the last separator included.
std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separator) {
  // The pieces are views into text, which must outlive them. Empty pieces are kept, so fields hold
  // their column positions: "a", tab, tab, "b" gives three pieces with an empty middle one.
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    auto at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

// The order has to match the table's columns. Column 0 there is the key, so index 0 here means
// column 1, and English at index 3 means column 4.
constexpr std::string_view kColumns[] = {
    "Chinese - Simplified", "Chinese - Traditional", "Dutch", "English", "French", "German",
    "Italian", "Japanese", "Korean", "Polish", "Portuguese - Brazilian", "Russian", "Spanish",
    "Swedish"};
constexpr std::size_t kEnglishColumn = 4;
}  // namespace

void SetPhraseHolderSource(PhraseHolderSource source) { Source() = std::move(source); }

PhraseHolderPtr fncPhraseHolder() { return Source() ? Source()() : nullptr; }

namespace modGenericLanguages {

std::string& strLoadedLanguage() {
  static std::string loaded;
  return loaded;
}

void subReadPhrases() {
  runtime::Trap("subReadPhrases", [](runtime::Steps& Step) {
    Step(1);
    common::subLog("Reading language phrases from resource file");
    Step(2);
    // Has to stay alive until the loop ends, as the rows and fields are views into it.
    const std::string text =
        runtime::Utf16LeToUtf8(forms::LoadResData(kPhraseResource, kPhraseResourceType));
    Step(3);
    auto settings = fncPhraseHolder();
    if (!settings) return;
    Step(4);
    // An empty language name equals the initial value of the loaded name, so it loads nothing
    // either.
    if (settings->PhraseLanguage() == strLoadedLanguage()) return;
    Step(5);
    strLoadedLanguage() = settings->PhraseLanguage();
    Step(6);
    // A fresh collection replaces the old one, so no phrase of the previous language remains under
    // any key.
    auto phrases = runtime::NewCollection();
    settings->PhraseCollection() = phrases;
    Step(7);
    const std::size_t column = static_cast<std::size_t>(fncGetLanguageColumn());
    Step(8);
    auto rows = SplitAt(text, "\r\n");
    rows.pop_back();  // the NUL behind the last row's CR LF
    Step(9);
    for (std::string_view row : rows) {
      // For a language name that is not in the list, column is 0 and the key itself becomes the
      // phrase.
      auto fields = SplitAt(row, "\t");
      if (column >= fields.size()) runtime::Raise(9);
      std::string_view phrase = fields[column];
      // An untranslated cell takes the English text: for German, an empty fields[6] is replaced by
      // fields[4].
      if (phrase.empty()) {
        if (kEnglishColumn >= fields.size()) runtime::Raise(9);
        phrase = fields[kEnglishColumn];
      }
      phrases->Add(std::make_shared<cPhrase>(std::string(fields[0]), std::string(phrase)),
                   fields[0]);
    }
  });
}

std::int16_t fncGetLanguageColumn(std::string_view strLanguage) {
  // The match is exact and case-sensitive: "German" at index 5 gives 6, "german" gives 0.
  for (std::size_t i = 0; i < std::size(kColumns); ++i)
    if (strLanguage == kColumns[i]) return static_cast<std::int16_t>(i + 1);
  return 0;
}

std::int16_t fncGetLanguageColumn() { return fncGetLanguageColumn(RequireHolder()->PhraseLanguage()); }

std::int16_t fncLanguageCharSet(std::string_view strLanguage) {
  if (strLanguage == "Chinese - Simplified") return 936;
  if (strLanguage == "Chinese - Traditional") return 950;
  if (strLanguage == "Japanese") return 932;
  if (strLanguage == "Korean") return 949;
  if (strLanguage == "Russian") return 204;
  return 0;
}

void subSetFormCharSet(forms::Form& frm) {
  runtime::Trap("subSetFormCharSet", [&](runtime::Steps& Step) {
    Step(1);
    common::subLog("Setting character set for all controls on form " + frm.Name());
    Step(2);
    const std::int16_t intCharSet = fncLanguageCharSet(RequireHolder()->PhraseLanguage());
    Step(3);
    std::vector<forms::ControlPtr> controls;
    runtime::Ignore([&] { controls = frm.Controls().Snapshot(); });
    for (const auto& ctl : controls) {
      // The font and SetCharSet are tried separately, so a control that lacks one of them still
      // gets the other.
      runtime::Ignore([&] {
        if (auto font = ctl->Font()) font->Charset(intCharSet);
      });
      runtime::Ignore([&] { runtime::CallMethod(ctl, "SetCharSet", {runtime::Variant(intCharSet)}); });
    }
    runtime::Err().Clear();
  });
}

void subTranslateCaptions(const std::vector<forms::ControlPtr>& controls) {
  // A replaced caption is now the phrase and no longer the key, so a second call changes it only
  // if that phrase is itself a key.
  for (const auto& ctl : controls) {
    // One Ignore per control: a caption that cannot be read or translated stays as it is and the
    // loop goes on.
    runtime::Ignore([&] {
      std::string caption = ctl->Caption();
      if (caption.empty()) return;
      auto phrases = RequireHolder()->PhraseCollection();
      if (!phrases) runtime::Raise(91);
      const runtime::Variant* found = phrases->Find(caption);
      if (!found) return;
      auto entry = found->As<cPhrase>();
      if (!entry) runtime::Raise(13);
      ctl->Caption(entry->LangPhrase);
    });
  }
  runtime::Err().Clear();
}

void subTranslateCaptions(const forms::ControlList& controls) {
  subTranslateCaptions(controls.Snapshot());
}

}  // namespace modGenericLanguages
}  // namespace addin
