#pragma once
// A reference to a mail folder that survives restarts: found again by its ids, else by its path.
#include <memory>
#include <string>

#include "forms/Forms.h"
#include "outlook/Outlook.h"
#include "runtime/Object.h"

namespace addin {

class cOutlookFolder : public runtime::Object {
 public:
  std::string TypeName() const override { return "cOutlookFolder"; }

  std::string Path;
  std::string EntryID;
  std::string StoreID;
  std::string Name;

  // Lets the user pick a folder; keeps it only when its default item type is intFolderType.
  void GetOutlookPathInfo(const forms::FormPtr& frmFormToReactiveate, int intFolderType);
  outlook::FolderPtr GetFolder();
  void SaveToOutlookProps(const runtime::ObjectPtr& ouiItem, const std::string& strExtraName);
  void GetFromOutlookProps(const runtime::ObjectPtr& ouiItem, const std::string& strExtraName);
};
using cOutlookFolderPtr = std::shared_ptr<cOutlookFolder>;

// One entry of the contact indexes.
class cOutlookContact : public runtime::Object {
 public:
  std::string TypeName() const override { return "cOutlookContact"; }

  std::string EmailAddress;
  std::string FullName;
  std::string EntryID;
  std::string StoreID;
  std::string Handle;
  std::int16_t intPhoneType = 0;

  outlook::ItemPtr GetContact();
  std::string ToString() const { return FullName + "\t" + EmailAddress; }
};
using cOutlookContactPtr = std::shared_ptr<cOutlookContact>;

}  // namespace addin
