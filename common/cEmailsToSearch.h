#pragma once
// The search request file "EmailsToSearch.txt" in the user's temporary folder: one line per
// person, the full name, "|" and the person's addresses separated by TAB.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/Collection.h"
#include "runtime/Object.h"

namespace common {

// The text with each of the characters in separators replaced by a blank: a value as it may
// stand in a field of the request or the result file.
std::string fncFieldText(std::string text, std::string_view separators);

// Hands each line of the request or the result file at strPath to onLine, in order, then closes
// the file; a failure to open or close it raises.
void subReadLines(const std::string& strPath, const std::function<void(const std::string&)>& onLine);

class cEmailsToSearch : public runtime::Object {
 public:
  std::string TypeName() const override { return "cEmailsToSearch"; }

  // The request lines (texts, no keys).
  runtime::CollectionPtr Coll = runtime::NewCollection();

  // Adds the line of one person. A "|", TAB, CR or LF inside the name, and a "|", CR or LF
  // inside the TAB-separated addresses, would shift the fields: each becomes a blank.
  void subAddRequest(const std::string& strName, const std::string& strEmails);

  // Every line, each followed by CR LF.
  std::string ToString() const;
  // Coll becomes the pieces of the text split at CR LF, empty pieces included.
  void FromString(const std::string& TextToParse);
  // Coll becomes the lines of the request file (empty when there is none); the file is
  // deleted afterwards when blnRemove is set.
  void ReadFromFile(bool blnRemove);
  // Writes the request file anew, a CR or LF inside a line as a blank. When the old file cannot
  // be deleted or the new one cannot be created, nothing is written and nothing is reported.
  void SaveToFile();

  static std::string FilePath();
};

using cEmailsToSearchPtr = std::shared_ptr<cEmailsToSearch>;

}  // namespace common
