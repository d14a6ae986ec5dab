#pragma once
// The add-in's settings item as a test reads it from the store between runs: the item with the
// settings subject in the folder that holds the default Contacts folder.
#include "outlook/Outlook.h"
#include "runtime/Variant.h"

namespace testsupport {

inline outlook::ItemPtr SettingsItem(const outlook::ProfilePtr& profile) {
  auto contacts = profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts);
  auto top = std::dynamic_pointer_cast<outlook::MAPIFolder>(contacts->Parent());
  return top ? top->GetItems()->Item(runtime::Variant("Zindo for Outlook Settings")) : nullptr;
}

}  // namespace testsupport
