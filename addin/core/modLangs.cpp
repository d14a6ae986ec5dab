/*
 * Looks up a phrase of the loaded language by its key, and generates from the key list one getter
 * per key that calls this lookup.
 */
#include "addin/core/modLangs.h"

#include "addin/core/cPhrase.h"
#include "addin/core/modGenericLanguages.h"
#include "runtime/Error.h"

namespace addin::modLangs {

std::string fncPhrase(std::string_view strKey) {
  auto settings = fncPhraseHolder();
  if (!settings) runtime::Raise(91);
  auto phrases = settings->PhraseCollection();
  if (!phrases) runtime::Raise(91);
  auto entry = (*phrases)[strKey].As<cPhrase>();  // a missing key raises 5, as Item does
  if (!entry) runtime::Raise(13);
  return entry->LangPhrase;
}

// For the key LNGERRLINE this defines fncLNGERRLINE, which looks up "LNGERRLINE".
#define ZINDO_DEFINE_PHRASE_GETTER(key) \
  std::string fnc##key() { return fncPhrase(#key); }
ZINDO_PHRASE_GETTER_KEYS(ZINDO_DEFINE_PHRASE_GETTER)
#undef ZINDO_DEFINE_PHRASE_GETTER

}  // namespace addin::modLangs
