/*
 * Creates and shows a running Outlook journal item for a phone call and links the called contacts
 * to it. subLogCall first settles the contacts, taking the given item or looking the addresses up
 * in the shared e-mail index, then picks the folder from the settings or the default journal, and
 * last fills and displays the item. No entry is made when the lookup finds nobody or the chosen
 * folder does not hold journal items.
 */
#include "addin/core/modJournal.h"

#include <vector>

#include "addin/core/GlobalVariables.h"
#include "addin/core/cOutlookFolder.h"
#include "addin/core/cSettings.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modOutlookCode.h"
#include "common/modScriptingReplacements.h"
#include "runtime/Collection.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace addin::modJournal {

using runtime::Variant;

namespace {
// The contact behind an e-mail index entry, or Nothing when the address is not indexed or
// its contact is gone from the store.
outlook::ItemPtr IndexedContact(const runtime::CollectionPtr& index, const std::string& strAddress) {
  // Tested first because Item raises on a missing key, and an address outside the index is an
  // ordinary case here.
  if (!modScriptingReplacements::fncExistsInCollection(index, strAddress)) return nullptr;
  auto entry = index->Item(Variant(strAddress)).As<cOutlookContact>();
  return entry ? entry->GetContact() : nullptr;
}
}  // namespace

void subLogCall(const outlook::ItemPtr& ouiContact, const std::string& strPhone, const std::string& strAddresses) {
  // These local references keep the objects alive for the whole call, even if a shut-down empties
  // the globals meanwhile.
  cSettingsPtr settings = gcSettings;
  runtime::CollectionPtr index = gcolContactsByEmail;
  outlook::ApplicationPtr app = gouaOutlook;
  runtime::Trap("subLogCall", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Creating a journal entry for the call to " + strPhone);
    if (!settings) runtime::Raise(91);
    auto colContacts = runtime::NewCollection();
    auto add = [&](const outlook::ItemPtr& contact) {
      // The full name is the key, so a person found through two addresses is linked once. Contacts
      // that share a full name count as one, and the first found is kept.
      const std::string name = contact->Text("FullName");
      if (!colContacts->Exists(name)) colContacts->Add(Variant(contact), name);
    };
    Step(2);
    if (ouiContact) {
      add(ouiContact);
    } else {
      Step(3);
      if (strAddresses.empty()) return;
      if (runtime::InStr(strAddresses, ", ") == 0) {
        outlook::ItemPtr contact = IndexedContact(index, strAddresses);
        if (!contact) return;
        add(contact);
      } else {
        const runtime::ArrayPtr pieces = runtime::Split(strAddresses, ", ");
        // Addresses without a contact are skipped; a single hit among them is enough for an entry.
        for (const Variant& piece : pieces->items())
          if (outlook::ItemPtr contact = IndexedContact(index, runtime::CStr(piece))) add(contact);
        if (colContacts->Count() == 0) return;
      }
    }
    Step(4);
    outlook::ItemPtr ouiJournal;
    cOutlookFolderPtr journalFolder = settings->objJournalFolder;
    outlook::FolderPtr folder;
    if (journalFolder && !journalFolder->Path.empty()) {
      folder = journalFolder->GetFolder();
      // A folder deleted or moved since it was chosen: the call still goes to a journal.
      if (!folder)
        modErroHandling::subLog("The journal folder " + journalFolder->Path +
                                " no longer exists; the entry goes to the default journal");
    }
    if (folder) {
      // A chosen folder of another item type ends the call without an entry, unlike a vanished
      // folder, which leads to the default journal.
      if (folder->DefaultItemType() != outlook::olJournalItem) return;
      // Adding through the folder's own items creates the entry in that folder, whereas CreateItem
      // makes one for the default journal.
      ouiJournal = folder->GetItems()->Add();
    } else {
      if (!app) runtime::Raise(91);
      ouiJournal = app->CreateItem(outlook::olJournalItem);
    }
    Step(5);
    // Each link is tried on its own, so a contact that cannot be linked does not cost the entry or
    // the other links.
    for (const Variant& contact : colContacts->Snapshot())
      runtime::Ignore([&] { ouiJournal->GetLinks()->Add(contact.As<outlook::OutlookItem>()); });
    runtime::Err().Clear();
    Step(6);
    ouiJournal->StartTimer();
    ouiJournal->SetText("Type", kJournalType);
    ouiJournal->Display();
    ouiJournal->GetInspector()->Activate();
    Step(7);
    if (!settings->NewItemTemplate.empty()) {
      // Both placeholders are filled in turn: with strPhone "555", the template "Call to
      // [CALLEDPHONE]" becomes "Call to 555". An empty template leaves the body untouched and
      // skips the user name lookup.
      std::string strBody = runtime::Replace(settings->NewItemTemplate, "[CALLERNAME]",
                                             modOutlookCode::fncGetCurrentUserName());
      strBody = runtime::Replace(strBody, "[CALLEDPHONE]", strPhone);
      ouiJournal->SetBody(strBody);
    }
    Step(8);
    ouiJournal.reset();
  });
}

}  // namespace addin::modJournal
