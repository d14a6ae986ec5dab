#pragma once
// The search program's settings: the interface language and its phrases.
#include <memory>
#include <string>

#include "runtime/Collection.h"
#include "runtime/Object.h"

namespace searching {

class cSettings : public runtime::Object {
 public:
  std::string TypeName() const override { return "cSettings"; }

  // The language name, set from the command line before GetSettings.
  std::string Language;
  // cPhrase entries keyed by their LangConstant.
  runtime::CollectionPtr objPhrases = runtime::NewCollection();

  // Loads the phrases of Language.
  void GetSettings();
};

using cSettingsPtr = std::shared_ptr<cSettings>;

}  // namespace searching
