/*
 * Keeps users in a collection keyed by their Handle and converts the list to and from text, one
 * record line per user. Text and file loading both start with a fresh collection and send their
 * lines through AddUserRecord and AddUnlessPresent, so the first record under a name wins in
 * either case. Writing goes through ForEachUser, which leaves the format of a line to cZindoUser.
 * The constructor makes the same operations callable by name for script and automation clients.
 */
#include "backend/cZindoFriends.h"

#include "backend/modErroHandling.h"
#include "common/modScriptingReplacements.h"
#include "loop/Loop.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "win32/Files.h"

namespace backend {

namespace {
using runtime::Variant;

// Every user of the list, in order (none while the list is Nothing); an entry that is no user
// raises 13 when it is reached.
template <class F>
void ForEachUser(const runtime::CollectionPtr& users, F&& f) {
  if (!users) return;
  for (const Variant& v : users->Snapshot()) {
    auto user = v.As<cZindoUser>();
    if (!user) runtime::Raise(13);
    f(*user);
  }
}

// Adds the user that a record line describes, unless the list holds that name already.
void AddUserRecord(cZindoFriends& list, const std::string& strRecord) {
  auto user = std::make_shared<cZindoUser>();
  user->FromString(strRecord);
  list.AddUnlessPresent(user);
}
}  // namespace

cZindoFriends::cZindoFriends() : colUsers(runtime::NewCollection()) {
  DefineProperty(
      "colUsers", [this](std::vector<Variant>&) { return Variant(colUsers); },
      [this](std::vector<Variant>&, const Variant& v) {
        auto c = v.As<runtime::Collection>();
        // Nothing is accepted and stored as a null list, which is why the methods here test
        // colUsers before using it. Any other value that is not a collection is refused and the
        // old list stays.
        if (!c && !v.IsNothing()) runtime::Raise(13);
        colUsers = c;
      });
  DefineMethod("ToString", [this](std::vector<Variant>&) { return Variant(ToString()); });
  DefineMethod("ReadFromFile", [this](std::vector<Variant>&) {
    ReadFromFile();
    return Variant();
  });
  DefineMethod("FromString", [this](std::vector<Variant>& args) {
    if (args.empty()) runtime::Raise(450);
    FromString(runtime::CStr(args[0]));
    return Variant();
  });
  DefineMethod("SaveToFile", [this](std::vector<Variant>&) {
    SaveToFile();
    return Variant();
  });
}

std::string cZindoFriends::FilePath() { return modScriptingReplacements::fncGetTempPath() + "ZindoUsers.txt"; }

void cZindoFriends::AddUnlessPresent(const cZindoUserPtr& user) {
  // A client may have set the list to Nothing, so it is created again on the first addition.
  if (!colUsers) colUsers = runtime::NewCollection();
  if (!modScriptingReplacements::fncExistsInCollection(colUsers, user->Handle)) colUsers->Add(Variant(user), user->Handle);
}

cZindoUserPtr cZindoFriends::User(const std::string& handle) const {
  // One lookup: whatever is not a user under the name, or nothing, reads as absent.
  cZindoUserPtr user;
  // Looking up a name that is not there may raise an error; here that is an ordinary outcome, so
  // it is swallowed and user stays null.
  runtime::Ignore([&] {
    if (colUsers) user = colUsers->Item(Variant(handle)).As<cZindoUser>();
  });
  // Leaves no trace of the swallowed error for code that looks at Err afterwards. An error
  // recorded before the call is cleared too.
  runtime::Err().Clear();
  return user;
}

std::string cZindoFriends::ToString() {
  std::string text;
  runtime::Trap("cZindoFriends.ToString", [&](runtime::Steps& step) {
    step(1);
    modErroHandling::subLog("");
    step(2);
    ForEachUser(colUsers, [&](const cZindoUser& user) { text += user.ToString() + runtime::vbCrLf; });
  });
  return text;
}

void cZindoFriends::FromString(const std::string& TextToParse) {
  runtime::Trap("cZindoFriends.FromString", [&](runtime::Steps& step) {
    step(1);
    modErroHandling::subLog("");
    step(2);
    runtime::ArrayPtr pieces = runtime::Split(TextToParse, runtime::vbCrLf);
    // The list is replaced, not extended. Whoever still holds the former collection keeps the
    // former users.
    colUsers = runtime::NewCollection();
    step(3);
    for (const Variant& piece : pieces->items()) {
      AddUserRecord(*this, runtime::CStr(piece));
    }
  });
}

void cZindoFriends::ReadFromFile() {
  runtime::Trap("cZindoFriends.ReadFromFile", [&](runtime::Steps& step) {
    step(1);
    modErroHandling::subLog("Reading friends from file");
    step(2);
    // Emptied before the file is looked for, so a missing file gives an empty list and not the
    // previous one.
    colUsers = runtime::NewCollection();
    step(3);
    std::string path = FilePath();
    if (!modScriptingReplacements::fncFileExists(path)) return;
    win32::OpenedFile file(path, win32::OpenMode::Input);
    step(4);
    while (!win32::Eof(file.Number())) {
      // Pending events run between lines, so other code can see the list half filled or even
      // replace it; the remaining records then go into whichever list colUsers holds.
      loop::DoEvents();
      AddUserRecord(*this, win32::LineInput(file.Number()));
    }
  });
}

void cZindoFriends::SaveToFile() {
  runtime::Trap("cZindoFriends.SaveToFile", [&](runtime::Steps& step) {
    step(1);
    modErroHandling::subLog("");
    step(2);
    win32::OpenedFile file(FilePath(), win32::OpenMode::Output);
    step(3);
    // A record contains no line breaks of its own, because cZindoUser turns them into spaces, so
    // ReadFromFile gets one user back per line.
    ForEachUser(colUsers, [&](const cZindoUser& user) { win32::Print(file.Number(), user.ToString()); });
  });
}

com::Snapshot cZindoFriends::TakeSnapshot() const {
  com::Snapshot s;
  s.typeName = "cZindoFriends";
  s.fields = {{"colUsers", Variant(colUsers)}};
  return s;
}

}  // namespace backend
