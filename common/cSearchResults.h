#pragma once
// The search result file "EmailSearchResult.txt" in the user's temporary folder: one cUser
// line per address, in the list's order.
#include <memory>
#include <string>

#include "common/cUser.h"
#include "runtime/Collection.h"
#include "runtime/Object.h"

namespace common {

class cSearchResults : public runtime::Object {
 public:
  std::string TypeName() const override { return "cSearchResults"; }

  // cUser records keyed by Email.
  runtime::CollectionPtr Coll = runtime::NewCollection();

  // Reads strAltFilePath, or the result file when it is empty, and deletes the file after the
  // last line. Records without an address are skipped; a second record for an address raises
  // 457, which is reported.
  void ReadFromFile(const std::string& strAltFilePath = {});
  // Writes the result file anew, one line per record; a TAB, CR or LF inside a field would
  // shift the fields and is written as a blank.
  void SaveToFile();

  static std::string FilePath();
};

using cSearchResultsPtr = std::shared_ptr<cSearchResults>;

}  // namespace common
