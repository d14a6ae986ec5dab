/*
 * Finds folders and contacts again from stored ids, and reads and writes a folder reference as
 * four text properties of an item. GetOutlookPathInfo or GetFromOutlookProps fills the fields,
 * SaveToOutlookProps stores them, and GetFolder turns them back into a live folder. The lookups
 * swallow their errors and answer with null, while picking, saving and reading run in a Trap.
 */
#include "addin/core/cOutlookFolder.h"

#include "addin/core/GlobalVariables.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modOutlookCode.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"

namespace addin {

using modErroHandling::subLog;
using namespace modOutlookCode;

void cOutlookFolder::GetOutlookPathInfo(const forms::FormPtr& frmFormToReactiveate, int intFolderType) {
  auto self = shared_from_this();
  runtime::Trap("cOutlookFolder.GetOutlookPathInfo", [&](runtime::Steps& Step) {
    Step(1);
    outlook::FolderPtr folder = fncPickFolder(frmFormToReactiveate);
    Step(2);
    // With no folder picked, or one of another item type, all four fields keep their former
    // values.
    if (!folder || folder->DefaultItemType() != intFolderType) return;
    outlook::ApplicationPtr app = gouaOutlook;
    if (!app) runtime::Raise(91);
    Path = fncGetFolderPath(folder, app->GetNamespace("MAPI"));
    EntryID = folder->EntryID();
    StoreID = folder->StoreID();
    Name = folder->Name();
  });
}

outlook::FolderPtr cOutlookFolder::GetFolder() {
  outlook::FolderPtr folder;
  // A stale id makes the lookup fail; the error is dropped and the folder stays null, which leads
  // on to the path search.
  runtime::Ignore([&] {
    if (EntryID.empty()) return;
    outlook::ApplicationPtr app = gouaOutlook;
    if (!app) runtime::Raise(91);
    folder = app->GetNamespace("MAPI")->GetFolderFromID(
        EntryID, StoreID.empty() ? std::nullopt : std::optional<std::string>(StoreID));
  });
  if (!folder && !Path.empty()) folder = fncGetFolderFromPath(Path);
  // A folder that was replaced under the same name is found again by its path.
  if (folder && !Name.empty() && folder->Name() != Name) folder = fncGetFolderFromPath(Path);
  runtime::Err().Clear();
  // The name is checked once more after the path search. With "Calls" stored and the id leading to
  // a folder now named "Old calls", the path is tried, and a result that is not named "Calls"
  // gives null. An empty Name turns the check off.
  if (folder && !Name.empty() && folder->Name() != Name) return nullptr;
  return folder;
}

void cOutlookFolder::SaveToOutlookProps(const runtime::ObjectPtr& ouiItem, const std::string& strExtraName) {
  auto self = shared_from_this();
  runtime::Trap("cOutlookFolder.SaveToOutlookProps", [&](runtime::Steps& Step) {
    Step(1);
    // The extra name is a prefix that lets one item hold several references: "Journal" gives
    // "JournalOutlookFolderName". GetFromOutlookProps must get the same prefix to find them.
    subSetOutlookValue(ouiItem, strExtraName + "OutlookFolderName", runtime::Variant(Name), kTypeText);
    Step(2);
    subSetOutlookValue(ouiItem, strExtraName + "OutlookFolderEntryID", runtime::Variant(EntryID), kTypeText);
    Step(3);
    subSetOutlookValue(ouiItem, strExtraName + "OutlookFolderStoreID", runtime::Variant(StoreID), kTypeText);
    Step(4);
    subSetOutlookValue(ouiItem, strExtraName + "OutlookFolderPath", runtime::Variant(Path), kTypeText);
  });
}

void cOutlookFolder::GetFromOutlookProps(const runtime::ObjectPtr& ouiItem, const std::string& strExtraName) {
  auto self = shared_from_this();
  runtime::Trap("cOutlookFolder.GetFromOutlookProps", [&](runtime::Steps& Step) {
    auto read = [&](const char* suffix) {
      // The empty default makes a missing property an empty field, and GetFolder skips the lookup
      // for an empty id or path.
      return runtime::CStr(fncGetOutlookValue(ouiItem, strExtraName + suffix, kTypeText, runtime::Variant("")));
    };
    Step(1);
    Name = read("OutlookFolderName");
    Step(2);
    EntryID = read("OutlookFolderEntryID");
    Step(3);
    StoreID = read("OutlookFolderStoreID");
    Step(4);
    Path = read("OutlookFolderPath");
  });
}

outlook::ItemPtr cOutlookContact::GetContact() {
  outlook::ItemPtr contact;
  runtime::Ignore([&] {
    subLog("Trying to find the contact for user " + FullName);
    if (EntryID.empty()) return;
    outlook::ApplicationPtr app = gouaOutlook;
    if (!app) runtime::Raise(91);
    contact = app->GetNamespace("MAPI")->GetItemFromID(
        EntryID.str(), StoreID.empty() ? std::nullopt : std::optional<std::string>(StoreID));
    // An id that leads to an item of another kind counts as not found, so callers get a contact or
    // null.
    if (contact && contact->Kind() != outlook::ItemKind::Contact) contact.reset();
  });
  runtime::Err().Clear();
  return contact;
}

}  // namespace addin
