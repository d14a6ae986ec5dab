/*
 * Holds one phrase as two text fields that can also be read and set by property name, where a set
 * value is first converted to text.
 */
#pragma once
// One entry of the loaded phrase table: a key and its text in the loaded language.
#include <memory>
#include <string>

#include "runtime/Convert.h"
#include "runtime/Object.h"

namespace addin {

class cPhrase : public runtime::DispatchObject {
 public:
  cPhrase() {
    DefineProperty(
        "LangConstant", [this](auto&) { return runtime::Variant(LangConstant); },
        [this](auto&, const runtime::Variant& v) { LangConstant = runtime::CStr(v); });
    DefineProperty(
        "LangPhrase", [this](auto&) { return runtime::Variant(LangPhrase); },
        [this](auto&, const runtime::Variant& v) { LangPhrase = runtime::CStr(v); });
  }
  // Delegates to the default constructor, so that the named properties exist on this path too.
  cPhrase(std::string key, std::string phrase) : cPhrase() {
    LangConstant = std::move(key);
    LangPhrase = std::move(phrase);
  }
  // The property accessors capture this; a copied object's accessors would still read and write
  // the original.
  cPhrase(const cPhrase&) = delete;
  cPhrase& operator=(const cPhrase&) = delete;
  std::string TypeName() const override { return "cPhrase"; }

  std::string LangConstant;
  std::string LangPhrase;
};
using cPhrasePtr = std::shared_ptr<cPhrase>;

}  // namespace addin
