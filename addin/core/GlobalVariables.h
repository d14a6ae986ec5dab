#pragma once
// The add-in's process-wide objects, created at connection and start-up and released by the
// shut-down, and the shut-down of the user interface and the objects (subRemoveAll).
#include <memory>
#include <string>

#include "outlook/Outlook.h"
#include "runtime/Collection.h"

namespace addin {

class cSettings;
class cCalendarReactions;
class cToolBarItem;

extern bool gblnConnectedAsAddin;
extern outlook::ApplicationPtr gouaOutlook;
extern outlook::FolderPtr goufContacts;
extern std::string gstrContactsStoreID;
extern std::shared_ptr<cCalendarReactions> gcCalendarReactions;
extern std::shared_ptr<cToolBarItem> gcToolBarItem;
extern std::shared_ptr<cSettings> gcSettings;
extern bool gblnRebuildToolbar;
extern bool gblnRemovingAll;

// The contact indexes (keys lower-cased) and the users found in the directory.
extern runtime::CollectionPtr gcolContactsByEmail;
extern runtime::CollectionPtr gcolContactsByPhone;
extern runtime::CollectionPtr gcolContactsByZindoName;
extern runtime::CollectionPtr gcolContactsByFullName;
extern runtime::CollectionPtr gcolFoundUsers;

// Takes the add-in's windows and bars out of the mail program and releases the globals:
// toolbar object, settings object (and with it the back-end), window tracker, Contacts folder,
// Application. A call nested in a running one only releases the objects.
void subRemoveAll();

}  // namespace addin
