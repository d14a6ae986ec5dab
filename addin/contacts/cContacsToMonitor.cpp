/*
 * Keeps the contact indexes current by listening to the items of a contacts folder. Watch connects
 * the events; an added or changed item that is a contact goes to subUpdateAllContacts, which
 * collects its identity, names, addresses and phone numbers in one row and hands that to
 * modRedemption for indexing. The monitors themselves are held in a collection keyed by folder,
 * from which callers take them one at a time or as a copied list.
 */
#include "addin/contacts/cContacsToMonitor.h"

#include <utility>

#include "addin/contacts/modRedemption.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/modErroHandling.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace addin {

cContacsToMonitorPtr cContacsToMonitor::Watch(outlook::ItemsPtr items) {
  auto monitor = std::make_shared<cContacsToMonitor>();
  monitor->ouiContacts = std::move(items);
  // Without items the monitor is still returned, but it has no events and no folder.
  if (!monitor->ouiContacts) return monitor;
  // A strong pointer here would close a circle: the monitor holds the items, the items hold the
  // handlers, and the handlers would hold the monitor, so it would not be freed.
  std::weak_ptr<cContacsToMonitor> weak = monitor;
  // Each handler holds its monitor while it runs: a shut-down may drop the monitors meanwhile.
  monitor->events_.push_back(monitor->ouiContacts->OnItemAdd.Connect([weak](const outlook::ItemPtr& item) {
    if (auto self = weak.lock()) self->ouiContacts_ItemAdd(item);
  }));
  monitor->events_.push_back(monitor->ouiContacts->OnItemChange.Connect([weak](const outlook::ItemPtr& item) {
    if (auto self = weak.lock()) self->ouiContacts_ItemChange(item);
  }));
  monitor->events_.push_back(monitor->ouiContacts->OnItemRemove.Connect([weak] {
    if (auto self = weak.lock()) self->ouiContacts_ItemRemove();
  }));
  return monitor;
}

outlook::FolderPtr cContacsToMonitor::Folder() const { return ouiContacts ? ouiContacts->Parent() : nullptr; }

namespace {
// Looks at the first 11 characters without regard to case, so a custom form such as
// "IPM.Contact.Client" passes and "IPM.DistList" does not.
bool IsContact(const outlook::ItemPtr& item) {
  return item && runtime::UCase(runtime::Left(item->MessageClass(), 11)) == "IPM.CONTACT";
}
}  // namespace

void cContacsToMonitor::ouiContacts_ItemAdd(const outlook::ItemPtr& item) {
  if (IsContact(item)) subUpdateAllContacts(item);
}

void cContacsToMonitor::ouiContacts_ItemChange(const outlook::ItemPtr& item) {
  if (IsContact(item)) subUpdateAllContacts(item);
}

// A deleted contact stays in the indexes until the next build.
void cContacsToMonitor::ouiContacts_ItemRemove() {}

void cContacsToMonitor::subUpdateAllContacts(const outlook::ItemPtr& ouiContact) {
  // Taken once, so the test below and the final entry work on the same set of indexes even if the
  // current ones are replaced in between.
  const modRedemption::ContactIndexes indexes = modRedemption::ContactIndexes::Current();
  runtime::Trap("cContactsToMonitor.subUpdateAllContacts", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Reacting to a contact item change event - updating catched items in memory");
    // With the indexes already dropped by the shut-down there is nothing to keep current.
    if (!indexes.byEmail || !ouiContact) return;
    Step(2);
    runtime::CollectionPtr colAddresses = modRedemption::fncGetEmailsFromContact(ouiContact);
    if (!colAddresses) return;  // reported already
    Step(3);
    outlook::FolderPtr folder = ouiContact->Folder();
    if (!folder) runtime::Raise(91);
    // The row is filled completely before it is indexed; a read that raises leaves the indexes
    // untouched.
    modRedemption::ContactRow row;
    row.strStoreID = folder->StoreID();
    row.strEntryID = ouiContact->EntryID();
    row.strFullName = ouiContact->Text("FullName");
    row.strZindoName = ouiContact->Text("RadioTelephoneNumber");
    // The collection counts from 1 and the array from 0. Addresses beyond the array's size are
    // left out.
    for (long i = 1; i <= colAddresses->Count() && i <= static_cast<long>(row.strEmails.size()); ++i)
      row.strEmails[static_cast<std::size_t>(i - 1)] = runtime::CStr((*colAddresses)[i]);
    // Column c of the row belongs to member c of PhoneMembers, so the two must keep the same
    // order. With the switch off the columns stay as the row was created.
    if (modRedemption::gblnReadPhoneNumbers)
      for (std::size_t c = 0; c < row.strPhones.size(); ++c)
        row.strPhones[c] = runtime::Trim(ouiContact->Text(modRedemption::PhoneMembers()[c]));
    Step(4);
    modRedemption::subIndexContact(row, indexes);
  });
}

// ---------------------------------------------------------------------------------------------

void cContactFolders::Add(cContacsToMonitorPtr monitor, const std::string& strFolderEntryID) {
  monitors_.Add(runtime::Variant(runtime::ObjectPtr(std::move(monitor))), strFolderEntryID);
}

cContacsToMonitorPtr cContactFolders::Item(long position) const { return monitors_[position].As<cContacsToMonitor>(); }

std::vector<cContacsToMonitorPtr> cContactFolders::All() const {
  std::vector<cContacsToMonitorPtr> out;
  // The copied pointers keep their monitors alive, so a caller can finish its loop after the
  // collection has been released.
  for (const runtime::Variant& v : monitors_.Snapshot()) out.push_back(v.As<cContacsToMonitor>());
  return out;
}

}  // namespace addin
