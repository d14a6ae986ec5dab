/*
 * Carries found users between Coll and the result file, one cUser per line, with cUser doing the
 * conversion both ways. Reading uses the file up: it is deleted once its lines are in Coll, also
 * when the caller named another path.
 */
#include "common/cSearchResults.h"

#include "common/Hooks.h"
#include "common/cEmailsToSearch.h"
#include "common/modScriptingReplacements.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "win32/Files.h"

namespace common {

using win32::OpenedFile;

std::string cSearchResults::FilePath() {
  return modScriptingReplacements::fncGetTempPath() + "EmailSearchResult.txt";
}

void cSearchResults::ReadFromFile(const std::string& strAltFilePath) {
  runtime::Trap("cSearchResults.ReadFromFile", [&](runtime::Steps& step) {
    step(1);
    std::string path = strAltFilePath.empty() ? FilePath() : strAltFilePath;
    subLog("Reading search results from file " + path);
    step(2);
    Coll = runtime::NewCollection();
    if (!modScriptingReplacements::fncFileExists(path)) return;
    step(3);
    subReadLines(path, [&](const std::string& line) {
      auto user = std::make_shared<cUser>();
      user->FromString(line);
      // The address is the key in Coll, so a line without one is left out.
      if (!user->Email.empty()) Coll->Add(runtime::Variant(user), user->Email);
    });
    step(4);
    // Reached only after all lines were taken in; an error before this leaves the file on disk.
    win32::Kill(path);
  });
}

void cSearchResults::SaveToFile() {
  runtime::Trap("cSearchResults.SaveToFile", [&](runtime::Steps& step) {
    step(1);
    std::string path = FilePath();
    subLog("Saving search list to file " + path);
    step(2);
    // A failed delete is not ignored here, unlike in cEmailsToSearch: it ends the save.
    if (modScriptingReplacements::fncFileExists(path)) win32::Kill(path);
    step(3);
    OpenedFile file(path, win32::OpenMode::Output);
    step(4);
    for (const runtime::Variant& v : Coll->Snapshot()) {
      auto user = v.As<cUser>();
      if (!user) continue;
      // The blanks go into a copy, so the users in Coll keep their texts; only these three fields
      // are filled for writing.
      cUser line;
      line.Email = fncFieldText(user->Email, "\t\r\n");
      line.FullName = fncFieldText(user->FullName, "\t\r\n");
      line.Handle = fncFieldText(user->Handle, "\t\r\n");
      win32::Print(file.Number(), line.ToString());
    }
    step(5);
    file.Close();
  });
}

}  // namespace common
