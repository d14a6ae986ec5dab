/*
 * Loads the phrases of one language from a TAB-separated resource into the settings object and
 * answers lookups by key. subReadPhrases has to fill the collection before fncPhrase or a getter
 * built on it is used; until then they raise 91. The language name picks the table column, and the
 * name last loaded is kept in this file, not in the settings.
 */
#include "search/modLangs.h"

#include <array>
#include <string_view>

#include "forms/Resources.h"
#include "runtime/Convert.h"
#include "runtime/Encoding.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "search/cPhrase.h"
#include "search/modErroHandling.h"
#include "search/modMain.h"

namespace searching::modLangs {

namespace {

std::string strLoadedLanguage;

// The order is that of the resource's columns, as a name's position plus one is its column.
// kLanguageNames in search/tools holds the same list, so the two have to change together.
constexpr std::array<std::string_view, 13> kColumns = {
    "Chinese - Simplified", "Chinese - Traditional", "Dutch",   "English", "French",
    "German",               "Japanese",              "Korean",  "Polish",  "Portuguese - Brazilian",
    "Russian",              "Spanish",               "Swedish"};
// Counted with the key in column 0: English has index 3 above, hence column 4.
constexpr int kEnglishColumn = 4;

}  // namespace

void ResetForTests() { strLoadedLanguage.clear(); }

int fncLanguageColumn(const std::string& strLanguage) {
  for (std::size_t i = 0; i < kColumns.size(); ++i)
    if (strLanguage == kColumns[i]) return static_cast<int>(i) + 1;
  // Column 0 holds the keys, so with an unknown language name subReadPhrases stores each key as
  // its own phrase.
  return 0;
}

int fncGetLanguageColumn() {
  cSettingsPtr settings = gcSettings();
  if (!settings) runtime::Raise(91);
  return fncLanguageColumn(settings->Language);
}

void subReadPhrases() {
  cSettingsPtr settings = gcSettings();
  runtime::Trap("subReadPhrases", [&](runtime::Steps& step) {
    step(1);
    modErroHandling::subLog("Reading language phrases from resource file");
    step(2);
    std::string text = runtime::Cp1252ToUtf8(forms::LoadResData(101, "CUSTOM"));
    step(3);
    // Checked inside the trapped block, so that this 91 passes through Trap like the other errors
    // of the load.
    if (!settings) runtime::Raise(91);
    if (settings->Language == strLoadedLanguage) return;
    strLoadedLanguage = settings->Language;
    step(4);
    // A new collection, so that no phrase of the previous language stays behind.
    settings->objPhrases = runtime::NewCollection();
    int column = fncGetLanguageColumn();
    step(5);
    runtime::ArrayPtr rows = runtime::Split(text, runtime::vbCrLf);
    // The last piece is the empty one after the final CR LF.
    for (long i = rows->LBound(); i < rows->UBound(); ++i) {
      runtime::ArrayPtr cells = runtime::Split(runtime::CStr((*rows)(i)), runtime::vbTab);
      std::string phrase = runtime::CStr((*cells)(column));
      // A cell left empty in the chosen language falls back to the English text.
      if (phrase.empty()) phrase = runtime::CStr((*cells)(kEnglishColumn));
      auto entry = std::make_shared<cPhrase>();
      entry->LangConstant = runtime::CStr((*cells)(0));
      entry->LangPhrase = phrase;
      settings->objPhrases->Add(runtime::Variant(entry), entry->LangConstant);
    }
  });
}

runtime::Variant fncPhrase(const std::string& strKey) {
  cSettingsPtr settings = gcSettings();
  if (!settings || !settings->objPhrases) runtime::Raise(91);
  auto entry = settings->objPhrases->Item(runtime::Variant(strKey)).As<cPhrase>();
  if (!entry) runtime::Raise(91);
  return runtime::Variant(entry->LangPhrase);
}

runtime::Variant fncLNGCANCEL() { return fncPhrase("LNGCANCEL"); }
runtime::Variant fncLNGERRINAPP() { return fncPhrase("LNGERRINAPP"); }
runtime::Variant fncLNGERRLINE() { return fncPhrase("LNGERRLINE"); }
runtime::Variant fncLNGERRSENDREPORT() { return fncPhrase("LNGERRSENDREPORT"); }
runtime::Variant fncLNGERRSYSTEMERROR() { return fncPhrase("LNGERRSYSTEMERROR"); }
runtime::Variant fncLNGERRTHISERROR() { return fncPhrase("LNGERRTHISERROR"); }
runtime::Variant fncLNGFINDZINDOID() { return fncPhrase("LNGFINDZINDOID"); }
runtime::Variant fncLNGNONE() { return fncPhrase("LNGNONE"); }
runtime::Variant fncLNGSEARCHINGFOR() { return fncPhrase("LNGSEARCHINGFOR"); }
runtime::Variant fncLNGSUBROUTINE() { return fncPhrase("LNGSUBROUTINE"); }

}  // namespace searching::modLangs
