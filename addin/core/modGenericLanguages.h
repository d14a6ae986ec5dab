#pragma once
// The phrase table of the add-in: loading the chosen language's column into the settings
// object's phrase collection, the column of a language name, and applying the language to
// forms (font character set, captions that hold a key).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/Forms.h"
#include "runtime/Collection.h"

namespace addin {

// What the phrase code needs of the settings object; cSettings implements it over its own
// `Language` and `objPhrases`.
class PhraseHolder {
 public:
  virtual ~PhraseHolder() = default;
  virtual const std::string& PhraseLanguage() const = 0;   // cSettings.Language
  virtual runtime::CollectionPtr& PhraseCollection() = 0;  // cSettings.objPhrases
};
using PhraseHolderPtr = std::shared_ptr<PhraseHolder>;

// The one settings object (gcSettings) as the phrase code sees it. The module that owns
// gcSettings installs a source returning it; without a source, or while it returns null,
// there is no settings object.
using PhraseHolderSource = std::function<PhraseHolderPtr()>;
void SetPhraseHolderSource(PhraseHolderSource source);
PhraseHolderPtr fncPhraseHolder();

namespace modGenericLanguages {

// The add-in's phrase table resource: type "CUSTOM", number 101.
inline constexpr std::int32_t kPhraseResource = 101;
inline constexpr const char* kPhraseResourceType = "CUSTOM";

// The language whose phrases were last loaded; empty until the first load.
std::string& strLoadedLanguage();

// Loads the phrases of the settings object's language into its phrase collection, unless
// that language is already loaded. Failures go to the error reporter as "subReadPhrases".
void subReadPhrases();

// The column of the settings object's language (1 to 14), 0 for any other name. Without a
// settings object it raises 91.
std::int16_t fncGetLanguageColumn();
std::int16_t fncGetLanguageColumn(std::string_view strLanguage);

// The font character set of a language: 936, 950, 932, 949, 204, else 0.
std::int16_t fncLanguageCharSet(std::string_view strLanguage);

// Sets the character set of the current language on every control of the form (its font,
// then its SetCharSet where it offers one). Failures on single controls are ignored.
void subSetFormCharSet(forms::Form& frm);

// Replaces every caption that is a key of the loaded phrases by the key's text.
void subTranslateCaptions(const std::vector<forms::ControlPtr>& controls);
void subTranslateCaptions(const forms::ControlList& controls);

}  // namespace modGenericLanguages
}  // namespace addin
