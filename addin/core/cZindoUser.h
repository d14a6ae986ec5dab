#pragma once
// The add-in's own copies of the user record and the friends list. Users cross from the
// back-end as the record's text line, which both sides read and write alike.
#include <cstdint>
#include <memory>
#include <string>

#include "outlook/Outlook.h"
#include "runtime/Collection.h"
#include "runtime/Object.h"
#include "runtime/Variant.h"

namespace addin {

class cZindoUser : public runtime::DispatchObject {
 public:
  cZindoUser();
  std::string TypeName() const override { return "cZindoUser"; }

  std::string FullName;
  std::string Handle;
  std::string Email;
  std::string OnlineStatus;
  std::int32_t OnlineCode = -1;
  runtime::Date BirthDate;
  std::string City;
  std::string Country;
  std::string Province;
  std::string HomePage;
  std::string Phone_Mobile;
  std::string Phone_Office;
  std::string Phone_Home;
  bool Authorized = false;
  std::int16_t BuddyStatus = 0;
  std::string DisplayName;
  std::string About;

  std::string GetName(bool blnClearBar = false) const;
  std::string ToString() const;
  // A new, unsaved contact; Nothing after a reported failure.
  outlook::ItemPtr ToOutlook();
  // Reports a field that does not convert.
  void FromString(const std::string& ToParse);
  // The same reading without the report: a field that does not convert raises, and the
  // record may then be half filled.
  void Parse(const std::string& ToParse);
  void FromBEObject(const runtime::ObjectPtr& UserObject);

 private:
  static const runtime::MemberTable& Members();
};
using cZindoUserPtr = std::shared_ptr<cZindoUser>;

class cZindoFriends : public runtime::DispatchObject {
 public:
  cZindoFriends();
  std::string TypeName() const override { return "cZindoFriends"; }

  runtime::CollectionPtr colUsers;

  std::string ToString() const;
  // Replaces the list. A damaged line (a field that does not convert, too few fields) is
  // logged and skipped; the other lines are kept.
  void FromString(const std::string& TextToParse);
  void ReadFromFile();
  void SaveToFile();
  static std::string FilePath();
};
using cZindoFriendsPtr = std::shared_ptr<cZindoFriends>;

}  // namespace addin
