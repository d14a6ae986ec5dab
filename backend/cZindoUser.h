#pragma once
// One Zindo user. Its text form, one line of 17 TAB-separated fields, is what the add-in
// rebuilds its own users from.
#include <cstdint>
#include <string>

#include "com/Com.h"
#include "runtime/Object.h"
#include "runtime/Variant.h"

namespace backend {

class cZindoUser : public runtime::DispatchObject, public com::ByValue {
 public:
  cZindoUser();
  // Copies take the fields; the members callable by name stay bound to their own object.
  cZindoUser(const cZindoUser& other);
  cZindoUser& operator=(const cZindoUser& other);
  std::string TypeName() const override { return "cZindoUser"; }

  std::string About;
  std::string FullName;
  std::string Handle;
  runtime::Date BirthDate;  // zero: not set
  std::string Email;
  std::string OnlineStatus;
  std::string City;
  std::string Country;
  std::string HomePage;
  std::string Phone_Home;
  std::string Phone_Mobile;
  std::string Phone_Office;
  std::string Province;
  bool Authorized = false;
  std::int16_t BuddyStatus = 0;
  std::string DisplayName;
  std::int32_t OnlineCode = -1;

  std::string GetName(bool blnClearBar = false) const;
  // The user record. A TAB, CR or LF inside a field would break the record, so each becomes
  // a blank.
  std::string ToString() const;
  // A new, unsaved contact item of the mail program filled from the record.
  runtime::ObjectPtr ToOutlook();
  // Reads a user record; fewer than 17 fields change nothing.
  void FromString(const std::string& ToParse);
  // Fills the record from a user object of the client library.
  void FromBEObject(const runtime::ObjectPtr& UserObject);

  com::Snapshot TakeSnapshot() const override;

 private:
  void DefineMembers();
};
using cZindoUserPtr = std::shared_ptr<cZindoUser>;

}  // namespace backend
