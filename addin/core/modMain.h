#pragma once
// Start-up and shut-down of the add-in, and the filters that decide which folders and items
// get the command bar.
#include <cstdint>
#include <string>

#include "outlook/Outlook.h"

namespace addin::modMain {

void subStartAddin();
// The whole shut-down: the timer form, subRemoveAll, the contact indexes, the mail program.
void subShutDown();
bool CheckFolder(const outlook::FolderPtr& oufFolder);
bool fncCheckMessageClass(const std::string& strMessageClass);
void subUnloadForms();
std::int16_t fncBoolToCheck(bool blnValue);

// Unloads every loaded form of this name; nothing when none is loaded.
void subUnloadForm(const std::string& strName);

// The add-in's logger and reporter for the shared helpers, and the settings object as the
// phrase code's source. Idempotent.
void subInstallHooks();

}  // namespace addin::modMain
