#pragma once
// The search program's phrase table: resource CUSTOM 101, Windows-1252 text, one row per key
// with 13 language columns, and the getters of the phrases the program reads.
#include <string>

#include "runtime/Variant.h"

namespace searching::modLangs {

// Loads the phrases of gcSettings' Language into its objPhrases; the same language twice in
// a row is loaded once.
void subReadPhrases();
// The table column of gcSettings' Language (1 to 13), or 0, the key column, for any other name.
int fncGetLanguageColumn();
// The column of a language name, compared exactly.
int fncLanguageColumn(const std::string& strLanguage);

// The phrase of a key; a key that is not loaded raises 5, no settings object 91.
runtime::Variant fncPhrase(const std::string& strKey);
runtime::Variant fncLNGCANCEL();
runtime::Variant fncLNGERRINAPP();
runtime::Variant fncLNGERRLINE();
runtime::Variant fncLNGERRSENDREPORT();
runtime::Variant fncLNGERRSYSTEMERROR();
runtime::Variant fncLNGERRTHISERROR();
runtime::Variant fncLNGFINDZINDOID();
runtime::Variant fncLNGNONE();
runtime::Variant fncLNGSEARCHINGFOR();
runtime::Variant fncLNGSUBROUTINE();

// Tests: as if the process had just started.
void ResetForTests();

}  // namespace searching::modLangs
