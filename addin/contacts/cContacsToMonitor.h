#pragma once
// The watched contact folders. The index build starts one monitor per contacts folder it reads;
// the monitor's item events enter added and changed contacts into the indexes, so a contact
// saved while the mail program runs is found without a new build. The settings object keeps
// the monitors in one typed collection, which the contacts page lists.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "outlook/Outlook.h"
#include "runtime/Collection.h"
#include "runtime/Object.h"
#include "runtime/Signal.h"

namespace addin {

// One watched contacts folder.
class cContacsToMonitor : public runtime::Object {
 public:
  std::string TypeName() const override { return "cContacsToMonitor"; }
  // A monitor listening to the events of the folder's items.
  static std::shared_ptr<cContacsToMonitor> Watch(outlook::ItemsPtr items);

  outlook::ItemsPtr ouiContacts;
  // The watched folder: the parent of the watched items; nothing without items.
  outlook::FolderPtr Folder() const;

  // Enters the contact into the indexes as a build would; the keys it had before stay.
  void subUpdateAllContacts(const outlook::ItemPtr& ouiContact);
  void ouiContacts_ItemAdd(const outlook::ItemPtr& item);
  void ouiContacts_ItemChange(const outlook::ItemPtr& item);
  void ouiContacts_ItemRemove();

 private:
  std::vector<runtime::Connection> events_;
};
using cContacsToMonitorPtr = std::shared_ptr<cContacsToMonitor>;

// The monitors of one build, in the order the build met their folders, keyed by the folder's
// EntryID (compared as collection keys are). Releasing it ends the monitors' events.
class cContactFolders {
 public:
  // Raises 457 when the folder is there already.
  void Add(cContacsToMonitorPtr monitor, const std::string& strFolderEntryID);
  bool Exists(std::string_view strFolderEntryID) const { return monitors_.Exists(strFolderEntryID); }
  long Count() const { return monitors_.Count(); }
  // 1-based; raises 9 outside 1 to Count.
  cContacsToMonitorPtr Item(long position) const;
  std::string KeyAt(long position) const { return monitors_.KeyAt(position); }
  // The monitors as they stand; the build may replace the collection meanwhile.
  std::vector<cContacsToMonitorPtr> All() const;

 private:
  runtime::Collection monitors_;
};
using cContactFoldersPtr = std::shared_ptr<cContactFolders>;

}  // namespace addin
