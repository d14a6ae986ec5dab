/*
 * Gives the programs file, temporary-folder, collection and shell helpers that mostly turn
 * failures into plain results. The probing helpers ignore errors and clear the shared error
 * object, while the folder lookup and program start run inside a trap that follows their numbered
 * steps. Starting a program builds on the others: it gets the shell, joins folder and name, and
 * tests the file before running it. The temporary path is the one shared state, guarded by a
 * mutex.
 */
#include "common/modScriptingReplacements.h"

#include <mutex>

#include "common/Hooks.h"
#include "runtime/App.h"
#include "runtime/Classes.h"
#include "runtime/Error.h"
#include "win32/Files.h"
#include "win32/Folders.h"
#include "win32/Shell.h"

namespace modScriptingReplacements {

namespace {
std::mutex gMutex;
std::string gstrTempPath;

// Changes the letters a to z alone, whatever the locale; 'm' (109) becomes 'M' (77), and other
// bytes stay as they are.
std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Does the entry convert to a non-empty text?
bool HasText(const runtime::Variant& v) {
  if (v.IsEmpty() || v.IsNull() || v.IsObject() || v.IsArray()) return false;
  if (v.IsString()) return !v.Str().empty();
  if (v.IsBytes()) return !v.Bin().empty();
  return true;  // numbers, Booleans, dates and error values always have a text
}
}  // namespace

bool fncFileExists(const std::string& strPath) {
  common::subLog("Trying to determine if " + strPath + " exists");
  bool found = false;
  // An empty path is ruled out before the directory lookup; an error in the lookup leaves the
  // answer false.
  runtime::Ignore([&] { found = !strPath.empty() && !win32::Dir(strPath).empty(); });
  runtime::Err().Clear();
  return found;
}

std::string fncGetTempPath() {
  {
    std::lock_guard<std::mutex> lock(gMutex);
    // The lock ends with this block, so logging and the system call below run without it. An empty
    // cached path means not yet found, so a failed lookup is tried again on the next call.
    if (!gstrTempPath.empty()) return gstrTempPath;
  }
  std::string result;
  runtime::Trap("fncGetTempPath", [&](runtime::Steps& step) {
    step(1);
    common::subLog("Trying to find temp path for the current user");
    step(2);
    // Sized by the answer, not by a fixed buffer: folders may be longer than 255 bytes.
    std::string buffer(4096, '\0');
    // A return below the buffer size is the text's length; otherwise it is the size needed. An
    // answer of 5000 enlarges the buffer from 4096 to 5000, and the second call must then return
    // less than 5000.
    std::uint32_t length = win32::GetTempPathA(static_cast<std::uint32_t>(buffer.size()), buffer.data());
    if (length >= buffer.size()) {
      buffer.assign(length, '\0');
      length = win32::GetTempPathA(static_cast<std::uint32_t>(buffer.size()), buffer.data());
      if (length >= buffer.size()) runtime::Raise(75);
    }
    buffer.resize(buffer.find('\0') == std::string::npos ? length : buffer.find('\0'));
    step(3);
    // Blanks at both ends are dropped; a path of nothing but blanks becomes empty instead of
    // making substr fail.
    std::size_t first = buffer.find_first_not_of(' ');
    std::size_t last = buffer.find_last_not_of(' ');
    result = first == std::string::npos ? "" : buffer.substr(first, last - first + 1);
    std::lock_guard<std::mutex> lock(gMutex);
    gstrTempPath = result;
  });
  return result;
}

std::string fncRemoveTrailingSlash(const std::string& strText) {
  if (!strText.empty() && (strText.back() == '\\' || strText.back() == '/'))
    return strText.substr(0, strText.size() - 1);
  return strText;
}

bool fncExistsInCollection(const runtime::CollectionPtr& colCollection, const std::string& strKey) {
  bool present = false;
  runtime::Ignore([&] {
    // A null collection takes the same way out as a missing key: the raise is ignored and the
    // answer stays false.
    if (!colCollection) runtime::Raise(91);
    const runtime::Variant& entry = colCollection->Item(runtime::Variant(strKey));
    present = (entry.IsObject() && !entry.IsNothing()) || HasText(entry);
  });
  runtime::Err().Clear();
  return present;
}

runtime::ObjectPtr fncGetShell() {
  (void)win32::kShellClassRegistered;  // keeps the shell class linked in
  runtime::ObjectPtr shell;
  runtime::Ignore([&] { shell = runtime::CreateObject(win32::kShellProgId); });
  runtime::Err().Clear();
  return shell;
}

void subExecute(const std::string& strProgram, const std::string& strArguments,
                const std::string& strFolder) {
  runtime::Trap("modFileHandling.subExecute", [&](runtime::Steps& step) {
    step(1);
    common::subLog("Attempting to execute " + strProgram + " " + strArguments);
    step(2);
    runtime::ObjectPtr objShell = fncGetShell();
    step(3);
    // Four letters decide the kind, in either case: "https:" gives "HTTP" and "mailto:" gives
    // "MAIL". Such a link is passed to the shell alone, without arguments or folder.
    std::string head = UpperAscii(strProgram.substr(0, 4));
    if (head == "HTTP" || head == "MAIL") {
      runtime::CallMethod(objShell, "Run", {runtime::Variant(strProgram)});
      return;
    }
    step(4);
    std::string folder = strFolder.empty() ? runtime::App::Path() : strFolder;
    // Trimming first gives one separator whether or not the folder ends in a slash: "/opt/app/"
    // and "run" become "/opt/app/run".
    std::string strPath = fncRemoveTrailingSlash(folder) + "/" + strProgram;
    // The command is split again by the quoting rules: a path with a quote in it could not
    // come through whole, so it counts as not found.
    if (strPath.find('"') == std::string::npos && fncFileExists(strPath)) {
      step(5);
      // The quotes keep a path with blanks together as one word; the arguments stay outside them
      // and are split as usual.
      std::string command = "\"" + strPath + "\" " + strArguments;
      runtime::CallMethod(objShell, "Run", {runtime::Variant(command), runtime::Variant(std::int32_t{1})});
    } else {
      step(6);
      common::MsgBox("Failed to execute   " + strPath + "\r\n" + runtime::Err().Description,
                     common::vbCritical, "Zindo for Outlook");
    }
  });
}

namespace detail {
void ResetTempPathCache() {
  std::lock_guard<std::mutex> lock(gMutex);
  gstrTempPath.clear();
}
}  // namespace detail

}  // namespace modScriptingReplacements
