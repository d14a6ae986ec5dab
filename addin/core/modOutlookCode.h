#pragma once
// Attaching to the mail program, its version, folder paths, the folder picker, the user's name,
// and the user-property store that keeps typed values and long texts on an item.
#include <cstdint>
#include <memory>
#include <string>

#include "forms/Forms.h"
#include "outlook/Outlook.h"
#include "runtime/Object.h"
#include "runtime/Variant.h"

namespace addin::modOutlookCode {

extern std::shared_ptr<outlook::NameSpace> gobjNamespace;
extern std::int16_t gintOutlookVersion;
extern std::string gstrCurrentUserName;

// Type codes of the store: 2 integer, 7 date, 8 text, 11 Boolean.
inline constexpr int kTypeInteger = 2, kTypeDate = 7, kTypeText = 8, kTypeBoolean = 11;
inline constexpr long kChunkLength = 1000;

// The store works on any item by member name (UserProperties, Find, Add, Value).
void subSetOutlookValue(const runtime::ObjectPtr& ouiItem, const std::string& strName,
                        const runtime::Variant& varValue, int intType, bool blnSilent = false,
                        bool blnAddToFolderFields = false);
runtime::Variant fncGetOutlookValue(const runtime::ObjectPtr& ouiItem, const std::string& strName,
                                    int intType, const runtime::Variant& varDefault);
// Writes the chunks, then the count. A chunk that cannot be written puts back the chunks
// written before it, so the item keeps the old text whole; returns false only when even that
// failed (the item then holds a mix and must not be saved).
bool subFixLongProperty(const runtime::ObjectPtr& ouiItem, const std::string& strText,
                        const std::string& strName, bool blnSilent = false);
std::string fncGetLongProperty(const runtime::ObjectPtr& ouiItem, const std::string& strName);

void fncStartOutlook(int intFolder);
std::int16_t fncOutlookVersion();
std::int16_t fncMajorVersion(const std::string& strVersion);
std::string fncGetFolderPath(const outlook::FolderPtr& oufFolder,
                             const std::shared_ptr<outlook::NameSpace>& ounNameSpace);
outlook::FolderPtr fncGetFolderFromPath(const std::string& strPath);
outlook::FolderPtr fncPickFolder(const forms::FormPtr& frmFormToReactivate);
std::string fncGetCurrentUserName();
void subGetSafeMailboxName();
void subGetEnvironmentUserName();
void subReleaseOutlook();

}  // namespace addin::modOutlookCode
