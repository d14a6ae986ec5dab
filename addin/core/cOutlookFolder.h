#pragma once
// A reference to a mail folder that survives restarts: found again by its ids, else by its path.
#include <memory>
#include <ostream>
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

// A text that many index entries hold alike (a contact's ids): copies share one string, which
// is replaced as a whole, never changed in place.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text)
      : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}
  operator const std::string&() const { return str(); }
  const std::string& str() const {
    static const std::string empty;
    return text_ ? *text_ : empty;
  }
  bool empty() const { return !text_; }
  friend bool operator==(const SharedText& a, const std::string& b) { return a.str() == b; }
  friend bool operator==(const SharedText& a, const char* b) { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& t) { return out << t.str(); }

 private:
  std::shared_ptr<const std::string> text_;
};

// One entry of the contact indexes.
class cOutlookContact : public runtime::Object {
 public:
  std::string TypeName() const override { return "cOutlookContact"; }

  std::string EmailAddress;
  std::string FullName;
  SharedText EntryID;
  SharedText StoreID;
  std::string Handle;
  std::int16_t intPhoneType = 0;

  outlook::ItemPtr GetContact();
  std::string ToString() const { return FullName + "\t" + EmailAddress; }
};
using cOutlookContactPtr = std::shared_ptr<cOutlookContact>;

}  // namespace addin
