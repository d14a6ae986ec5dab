#pragma once
// File, temporary-folder, collection and shell helpers shared by the programs.
#include <string>

#include "runtime/Collection.h"
#include "runtime/Object.h"

namespace modScriptingReplacements {

// True when the path names a normal file (not a folder, not hidden). Never fails.
bool fncFileExists(const std::string& strPath);
// The user's temporary folder, ending in "/"; read once per process. A failure goes to the
// program's error reporter and gives "".
std::string fncGetTempPath();
// The text without one trailing "\" or "/".
std::string fncRemoveTrailingSlash(const std::string& strText);
// True when the key exists and its entry is an object or a non-empty text. Never fails.
bool fncExistsInCollection(const runtime::CollectionPtr& colCollection, const std::string& strKey);
// Opens a link ("HTTP…", "MAIL…") or starts strFolder/strProgram (the program's own folder
// when strFolder is "") with the arguments; a missing program is shown in a message box.
void subExecute(const std::string& strProgram, const std::string& strArguments,
                const std::string& strFolder);
// A new "Wscript.Shell" object, or Nothing when it cannot be created.
runtime::ObjectPtr fncGetShell();

namespace detail {
void ResetTempPathCache();  // tests: as if the process had just started
}

}  // namespace modScriptingReplacements
