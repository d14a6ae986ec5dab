#pragma once
// One entry of the search program's phrase table.
#include <memory>
#include <string>

#include "runtime/Object.h"

namespace searching {

class cPhrase : public runtime::Object {
 public:
  std::string TypeName() const override { return "cPhrase"; }
  std::string LangConstant;
  std::string LangPhrase;
};

using cPhrasePtr = std::shared_ptr<cPhrase>;

}  // namespace searching
