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

// Closes a file number when the block is left, also by an error.
struct FileCloser {
  int n;
  ~FileCloser() {
    runtime::Ignore([&] { win32::Close(n); });
  }
};
}  // namespace

cZindoFriends::cZindoFriends() : colUsers(runtime::NewCollection()) {
  DefineProperty(
      "colUsers", [this](std::vector<Variant>&) { return Variant(colUsers); },
      [this](std::vector<Variant>&, const Variant& v) {
        auto c = v.As<runtime::Collection>();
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
  if (!modScriptingReplacements::fncExistsInCollection(colUsers, user->Handle)) colUsers->Add(Variant(user), user->Handle);
}

cZindoUserPtr cZindoFriends::User(const std::string& handle) const {
  if (!colUsers || !modScriptingReplacements::fncExistsInCollection(colUsers, handle)) return nullptr;
  return colUsers->Item(Variant(handle)).As<cZindoUser>();
}

std::string cZindoFriends::ToString() {
  std::string text;
  runtime::Trap("cZindoFriends.ToString", [&](runtime::Steps& step) {
    step(1);
    modErroHandling::subLog("");
    step(2);
    for (const Variant& v : colUsers->Snapshot()) {
      auto user = v.As<cZindoUser>();
      if (!user) runtime::Raise(13);
      text += user->ToString() + runtime::vbCrLf;
    }
  });
  return text;
}

void cZindoFriends::FromString(const std::string& TextToParse) {
  runtime::Trap("cZindoFriends.FromString", [&](runtime::Steps& step) {
    step(1);
    modErroHandling::subLog("");
    step(2);
    runtime::ArrayPtr pieces = runtime::Split(TextToParse, runtime::vbCrLf);
    colUsers = runtime::NewCollection();
    step(3);
    for (const Variant& piece : pieces->items()) {
      auto user = std::make_shared<cZindoUser>();
      user->FromString(runtime::CStr(piece));
      AddUnlessPresent(user);
    }
  });
}

void cZindoFriends::ReadFromFile() {
  runtime::Trap("cZindoFriends.ReadFromFile", [&](runtime::Steps& step) {
    step(1);
    modErroHandling::subLog("Reading friends from file");
    step(2);
    colUsers = runtime::NewCollection();
    step(3);
    std::string path = FilePath();
    if (!modScriptingReplacements::fncFileExists(path)) return;
    int n = win32::FreeFile();
    win32::Open(path, win32::OpenMode::Input, n);
    FileCloser closer{n};
    step(4);
    while (!win32::Eof(n)) {
      loop::DoEvents();
      auto user = std::make_shared<cZindoUser>();
      user->FromString(win32::LineInput(n));
      AddUnlessPresent(user);
    }
  });
}

void cZindoFriends::SaveToFile() {
  runtime::Trap("cZindoFriends.SaveToFile", [&](runtime::Steps& step) {
    step(1);
    modErroHandling::subLog("");
    step(2);
    int n = win32::FreeFile();
    win32::Open(FilePath(), win32::OpenMode::Output, n);
    FileCloser closer{n};
    step(3);
    for (const Variant& v : colUsers->Snapshot()) {
      auto user = v.As<cZindoUser>();
      if (!user) runtime::Raise(13);
      win32::Print(n, user->ToString());
    }
  });
}

com::Snapshot cZindoFriends::TakeSnapshot() const {
  com::Snapshot s;
  s.typeName = "cZindoFriends";
  s.fields = {{"colUsers", Variant(colUsers)}};
  return s;
}

}  // namespace backend
