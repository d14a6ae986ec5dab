/*
 * Obtains the process's one Outlook object and keeps it for all callers. fncStartOutlook attaches
 * to or creates it, turns away major versions up to 8, fetches the MAPI namespace and brings an
 * explorer window forward. It and fncOutlookVersion call each other; this ends because the object
 * is stored before the version is asked for. The remaining functions turn version texts and status
 * keywords into numbers.
 */
#include "backend/modOutlookCode.h"

#include "backend/Testing.h"
#include "backend/modErroHandling.h"
#include "forms/MsgBox.h"
#include "runtime/App.h"
#include "runtime/Classes.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace backend::modOutlookCode {

namespace {
runtime::ObjectPtr gouaOutlookObj;
runtime::ObjectPtr gobjNamespaceObj;
// Zero means not read yet; later calls of fncOutlookVersion reuse the stored number.
std::int16_t gintOutlookVersion = 0;
}  // namespace

runtime::ObjectPtr& gouaOutlook() { return gouaOutlookObj; }
runtime::ObjectPtr& gobjNamespace() { return gobjNamespaceObj; }

void ResetForTests() {
  gouaOutlookObj.reset();
  gobjNamespaceObj.reset();
  gintOutlookVersion = 0;
}

void fncStartOutlook(int intFolder) {
  using runtime::Ignore;
  auto& err = runtime::Err();
  modErroHandling::subLog("Attempting to start MS Outlook 2000 or later");
  // An object already held is taken as it is, without another version or window check.
  if (gouaOutlookObj) return;

  // The running one first, then a new one under each name the mail program registers.
  Ignore([] { gouaOutlookObj = runtime::GetObject("Outlook.Application"); });
  for (const char* progId : {"Outlook.Application", "Outlook.Application.11", "Outlook.Application.10",
                             "Outlook.Application.9", "Outlook.Application"}) {
    if (gouaOutlookObj) break;
    Ignore([&] { gouaOutlookObj = runtime::CreateObject(progId); });
  }
  if (!gouaOutlookObj) {
    // Composed before err.Clear(), since it quotes the error's number and description.
    std::string text = std::string("You need Outlook 2000 or later to run this application.") + "\r\n" +
                       std::to_string(err.Number) + " " + err.Description + "\r\n" + std::to_string(3);
    err.Clear();
    forms::MsgBox(text, forms::vbOKOnly | forms::vbCritical, modErroHandling::kTitle);
    runtime::End();
  }
  std::int16_t version = 0;
  // A version that cannot be read makes Ignore return false, so the check is passed over and
  // Outlook is kept. "8.5" gives 8 and ends the process, while "9.0" gives 9 and goes on.
  if (Ignore([&] { version = fncOutlookVersion(); }) && version <= 8) {
    forms::MsgBox(std::string("You need Outlook 2000 or later to run this application.") + "\r\n" +
                      std::to_string(version),
                  forms::vbOKOnly | forms::vbCritical, modErroHandling::kTitle);
    runtime::End();
  }
  Ignore([] { gobjNamespaceObj = runtime::CallMethod(gouaOutlookObj, "GetNamespace", {"MAPI"}).Obj(); });
  // Each step of the explorer check is skipped on its own when it fails.
  runtime::ObjectPtr active, explorers, folder, first;
  Ignore([&] { active = runtime::CallMethod(gouaOutlookObj, "ActiveExplorer").Obj(); });
  if (!active) {
    Ignore([&] { explorers = runtime::GetProperty(gouaOutlookObj, "Explorers").Obj(); });
    // Starts at -1 so that a failed read differs from a true zero; a window is added only when
    // Outlook really reports none.
    std::int32_t count = -1;
    Ignore([&] { count = runtime::CLng(runtime::GetProperty(explorers, "Count")); });
    if (count == 0) {
      Ignore([&] {
        folder = runtime::CallMethod(gobjNamespaceObj, "GetDefaultFolder", {std::int32_t{intFolder}}).Obj();
      });
      Ignore([&] { runtime::CallMethod(explorers, "Add", {folder, std::int32_t{0}}); });
    }
    // Covers both the window just added and one that was open but not active.
    Ignore([&] { first = runtime::CallMethod(explorers, "Item", {std::int32_t{1}}).Obj(); });
    Ignore([&] { runtime::CallMethod(first, "Activate"); });
  }
  err.Clear();
}

std::int16_t fncOutlookVersion() {
  if (gintOutlookVersion == 0) {
    if (!gouaOutlookObj) fncStartOutlook(6);
    gintOutlookVersion = fncMajorVersion(runtime::CatText(runtime::GetProperty(gouaOutlookObj, "Version")));
  }
  return gintOutlookVersion;
}

std::int16_t fncMajorVersion(const std::string& strVersion) {
  // For "11.0.0" InStr finds the dot at position 3, Left takes two characters and the result is
  // 11.
  return runtime::CInt(runtime::Left(strVersion, runtime::InStr(strVersion, ".") - 1));
}

// The keyword UNKNOWN gives -1, but a text that is not listed gives 0, the same as OFFLINE, so
// callers cannot tell those two apart.
std::int32_t fncOnlineStatusCode(const std::string& strStatus) {
  if (strStatus == "OFFLINE") return 0;
  if (strStatus == "UNKNOWN") return -1;
  if (strStatus == "ONLINE") return 1;
  if (strStatus == "AWAY") return 2;
  if (strStatus == "NA") return 3;
  if (strStatus == "DND") return 4;
  if (strStatus == "ZINDOME") return 6;
  return 0;
}

}  // namespace backend::modOutlookCode
