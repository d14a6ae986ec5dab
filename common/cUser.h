#pragma once
// One result of a directory search: the address searched, the person it belongs to and the
// Zindo name found for it (empty when none).
#include <memory>
#include <string>

#include "runtime/Object.h"

namespace common {

class cUser : public runtime::Object {
 public:
  std::string TypeName() const override { return "cUser"; }

  std::string Email;
  std::string FullName;
  std::string Handle;

  // Email, TAB, FullName, TAB, Handle.
  std::string ToString() const;
  // Takes the first three TAB-separated parts; fewer than three change nothing.
  void FromString(const std::string& ToParse);
};

using cUserPtr = std::shared_ptr<cUser>;

}  // namespace common
