#pragma once
// A list of users keyed by Zindo name (without case; the first one under a name stays), with a
// text form and a file form ("ZindoUsers.txt" in the temporary folder).
#include <string>

#include "backend/cZindoUser.h"
#include "com/Com.h"
#include "runtime/Collection.h"

namespace backend {

class cZindoFriends : public runtime::DispatchObject, public com::ByValue {
 public:
  cZindoFriends();
  std::string TypeName() const override { return "cZindoFriends"; }

  // A client may set it to Nothing: the list is then empty until a user is added.
  runtime::CollectionPtr colUsers;

  std::string ToString();
  void ReadFromFile();
  void FromString(const std::string& TextToParse);
  void SaveToFile();

  // Adds the user under its Handle unless the list holds that name already.
  void AddUnlessPresent(const cZindoUserPtr& user);
  cZindoUserPtr User(const std::string& handle) const;  // nullptr when absent
  static std::string FilePath();

  com::Snapshot TakeSnapshot() const override;
};
using cZindoFriendsPtr = std::shared_ptr<cZindoFriends>;

}  // namespace backend
