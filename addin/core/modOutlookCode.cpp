/*
 * Holds the add-in's connection to Outlook and the work built on it: typed user properties on
 * items, long texts spread over several properties, folder paths, the folder picker and the
 * current user's name. fncStartOutlook fills gouaOutlook and gobjNamespace, and subReleaseOutlook
 * empties them again. Since starting can fail, code that needs Outlook tests the global again
 * after a start. The intType passed with a property selects both its Outlook field type and its
 * conversion, so reader and writer have to pass the same one.
 */
#include "addin/core/modOutlookCode.h"

#include <vector>

#include "addin/core/GlobalVariables.h"
#include "addin/core/Testing.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modLangs.h"
#include "addin/core/modMain.h"
#include "addin/core/modAssistant.h"
#include "common/Hooks.h"
#include "common/modScriptingReplacements.h"
#include "com/Com.h"
#include "runtime/Classes.h"
#include "runtime/Convert.h"
#include "runtime/Dates.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace addin::modOutlookCode {

using runtime::CallMethod;
using runtime::GetProperty;
using runtime::ObjectPtr;
using runtime::PutProperty;
using runtime::Variant;
using modErroHandling::subLog;

std::shared_ptr<outlook::NameSpace> gobjNamespace;
// 0 means not read yet; fncOutlookVersion fills it on first use.
std::int16_t gintOutlookVersion = 0;
std::string gstrCurrentUserName;

void ResetForTests() {
  gobjNamespace.reset();
  gintOutlookVersion = 0;
  gstrCurrentUserName.clear();
}

namespace {

// 0 marks a type without an Outlook field type, for which subSetOutlookValue creates no property.
int OutlookTypeOf(int intType) {
  switch (intType) {
    case kTypeInteger: return outlook::olNumber;
    case kTypeDate: return outlook::olDateTime;
    case kTypeText: return outlook::olText;
    case kTypeBoolean: return outlook::olYesNo;
    default: return 0;
  }
}

// Works late-bound, so any item object that offers UserProperties will do. An empty result means
// the item has no property of that name.
ObjectPtr FindProperty(const ObjectPtr& ouiItem, const std::string& strName) {
  ObjectPtr props = GetProperty(ouiItem, "UserProperties").Obj();
  return CallMethod(props, "Find", {Variant(strName)}).Obj();
}

ObjectPtr AddProperty(const ObjectPtr& ouiItem, const std::string& strName, int olType,
                      bool blnAddToFolderFields) {
  ObjectPtr props = GetProperty(ouiItem, "UserProperties").Obj();
  return CallMethod(props, "Add",
                    {Variant(strName), Variant(std::int32_t(olType)), Variant(blnAddToFolderFields)})
      .Obj();
}

// A Boolean is numeric to this test, as the run time's IsNumeric sees True and False.
bool Numeric(const Variant& v) { return v.IsBoolean() || runtime::IsNumeric(v); }

}  // namespace

// Finds the property or creates it, then writes the value converted to intType. A null item is
// ignored. Unless blnSilent is set, a failure goes to subErrorHandler, which may shut the add-in
// down, so callers that can live with a failed write should pass true.
void subSetOutlookValue(const ObjectPtr& ouiItem, const std::string& strName, const Variant& varValue,
                        int intType, bool blnSilent, bool blnAddToFolderFields) {
  if (!ouiItem) return;
  auto body = [&] {
    ObjectPtr prop = FindProperty(ouiItem, strName);
    if (!prop) {
      const int olType = OutlookTypeOf(intType);
      // An unknown type creates nothing here, and in the switch below it leaves an existing
      // property unchanged.
      if (olType == 0) return;
      prop = AddProperty(ouiItem, strName, olType, blnAddToFolderFields);
    }
    switch (intType) {
      case kTypeInteger:
        // A value that is not numeric is stored as 0 instead of raising.
        PutProperty(prop, "Value", Numeric(varValue) ? varValue : Variant(std::int16_t(0)));
        break;
      case kTypeDate:
        // Unlike the integer case, a value that is not a date is not written at all, so an
        // existing property keeps its old date.
        if (runtime::IsDate(varValue)) PutProperty(prop, "Value", Variant(runtime::CDate(varValue)));
        break;
      case kTypeText: PutProperty(prop, "Value", Variant(runtime::CStr(varValue))); break;
      case kTypeBoolean: PutProperty(prop, "Value", Variant(runtime::CBool(varValue))); break;
      default: break;
    }
  };
  try {
    body();
  } catch (const runtime::Error& e) {
    if (blnSilent) return;
    modErroHandling::subErrorHandler(e.Description, e.Number, 4, "subSetOutlookValue");
  }
}

// Reads a property without letting a runtime error reach the caller. The default serves for a
// missing property and, with texts, also for a stored empty one. If the value cannot be read or
// converted, the result stays an empty Variant, so callers have to cope with that as well as with
// the requested type.
Variant fncGetOutlookValue(const ObjectPtr& ouiItem, const std::string& strName, int intType,
                           const Variant& varDefault) {
  Variant result;
  runtime::Ignore([&] { subLog("Reading the value of the Outlook property " + strName); });
  ObjectPtr prop;
  runtime::Ignore([&] { prop = FindProperty(ouiItem, strName); });
  if (prop) {
    runtime::Ignore([&] {
      Variant v = GetProperty(prop, "Value");
      switch (intType) {
        case kTypeInteger: result = Numeric(v) ? v : Variant(std::int16_t(0)); break;
        case kTypeDate: result = runtime::IsDate(v) ? Variant(runtime::CDate(v)) : Variant(runtime::Date{0.0}); break;
        case kTypeText: {
          std::string text = runtime::CStr(v);
          std::string def = runtime::CatText(varDefault);
          result = (text.empty() && !def.empty()) ? Variant(def) : Variant(text);
          break;
        }
        case kTypeBoolean: result = Variant(runtime::CBool(v)); break;
        default: break;
      }
    });
  } else {
    runtime::Ignore([&] {
      switch (intType) {
        case kTypeInteger:
          result = Numeric(varDefault) ? Variant(runtime::CInt(varDefault)) : Variant(std::int16_t(0));
          break;
        // The default is not consulted for dates: a missing property reads as the zero date, just
        // like a stored value that is no date.
        case kTypeDate: result = Variant(runtime::Date{0.0}); break;
        case kTypeText: result = Variant(runtime::CatText(varDefault)); break;
        case kTypeBoolean:
          // A default that is not numeric leaves the result empty, which lets a caller tell a
          // missing flag from False.
          if (Numeric(varDefault)) result = Variant(runtime::CBool(varDefault));
          break;
        default: break;
      }
    });
  }
  runtime::Err().Clear();
  return result;
}

// Stores a long text as chunks named strName0, strName1 and so on, with the index of the last
// chunk in strNameCount. True means either saved or fully rolled back, so it does not prove that
// the new text was stored. False means that at least one old chunk could not be put back.
bool subFixLongProperty(const ObjectPtr& ouiItem, const std::string& strText, const std::string& strName,
                        bool blnSilent) {
  struct Written {
    ObjectPtr prop;
    Variant before;
  };
  std::vector<Written> written;
  bool blnConsistent = true;
  try {
    subLog("Entering subFixLongProperty to save " + strName);
    // CLng rounds to the nearest whole number, and the loop runs to k inclusive, so the chunks
    // always cover the text. A length of 1.4 chunks gives k = 1 and two chunks; 1.6 gives k = 2
    // and three chunks, the last one empty. An empty text still writes chunk 0.
    const long k = runtime::CLng(Variant(double(runtime::Len(strText)) / double(kChunkLength)));
    for (long i = 0; i <= k; ++i) {
      ObjectPtr prop = AddProperty(ouiItem, strName + std::to_string(i), outlook::olText, false);
      // Read and recorded before the new text is written, so the catch below can restore this
      // chunk even if its own write fails.
      Variant before = GetProperty(prop, "Value");
      written.push_back({prop, before});
      // Mid counts from 1: chunk 0 starts at character 1, chunk 1 at kChunkLength + 1.
      PutProperty(prop, "Value", Variant(runtime::Mid(strText, i * kChunkLength + 1, kChunkLength)));
    }
    // The count goes last: until it is written, a reader still sees the old text.
    ObjectPtr count = AddProperty(ouiItem, strName + "Count", outlook::olNumber, false);
    PutProperty(count, "Value", Variant(std::int32_t(k)));
    return true;
  } catch (const runtime::Error& e) {
    // Put the old chunks back, so the old count still describes a whole text.
    for (auto it = written.rbegin(); it != written.rend(); ++it) {
      const Written w = *it;
      // A failed restore does not stop the others; it only turns the result to false.
      if (!runtime::Ignore([&] { PutProperty(w.prop, "Value", w.before); })) blnConsistent = false;
    }
    runtime::Err().Clear();
    if (!blnSilent) {
      const std::string description = e.Description;
      // Fetching the phrase raises while no phrases are loaded, so the message is optional and
      // must not replace the result.
      runtime::Ignore([&] {
        modAssistant::subShowMessage(gouaOutlook,
                                     "Failed to save " + strName + " " + modLangs::fncLNGCHECKPERM());
      });
      runtime::Err().Clear();
    }
  }
  return blnConsistent;
}

std::string fncGetLongProperty(const ObjectPtr& ouiItem, const std::string& strName) {
  std::string strJoined;
  try {
    subLog("Entering fncGetLongProperty");
    const long k = runtime::CLng(fncGetOutlookValue(ouiItem, strName + "Count", kTypeInteger, Variant("")));
    // The stored count is the last index, not the number of chunks, so the loop includes it: a
    // count of 2 joins the chunks 0, 1 and 2.
    for (long i = 0; i <= k; ++i)
      strJoined += runtime::CatText(fncGetOutlookValue(ouiItem, strName + std::to_string(i), kTypeText, Variant("")));
  } catch (const runtime::Error& e) {
    modErroHandling::subErrorHandler(e.Description, e.Number, 3, "fncGetLongProperty");
  }
  return strJoined;
}

// ---------------------------------------------------------------------------------------------

void fncStartOutlook(int intFolder) {
  int intStep = 1;  // the step that failed, quoted in the message
  runtime::Ignore([] { subLog("Attempting to start MS Outlook 2000 or later"); });
  // An existing connection is kept as it is, without another version check.
  if (gouaOutlook) {
    runtime::Err().Clear();
    return;
  }
  // The attempts run in order until one sets gouaOutlook; a running instance is asked for before a
  // new one is created. lastError holds the most recent failure for the message below.
  runtime::ErrState lastError;
  auto attempt = [&](auto&& create) {
    if (gouaOutlook) return;
    if (!runtime::Ignore([&] {
          // An object of another type casts to null without raising, so the next attempt simply
          // follows and lastError stays unchanged.
          gouaOutlook = std::dynamic_pointer_cast<outlook::Application>(create());
        }))
      lastError = runtime::Err();
  };
  intStep = 3;
  attempt([] { return runtime::GetObject("Outlook.Application"); });
  attempt([] { return com::CreateTyped("Outlook.Application"); });
  for (const char* id : {"Outlook.Application.11", "Outlook.Application.10", "Outlook.Application.9",
                         "Outlook.Application"})
    attempt([id] { return runtime::CreateObject(id); });
  if (!gouaOutlook) {
    // Without a phrase table there is no text to show; the shut-down still runs.
    runtime::Ignore([&] {
      common::MsgBox(modLangs::fncLNGO2KNEEDED() + "\r\n" + std::to_string(lastError.Number) + " " +
                         lastError.Description + "\r\n" + std::to_string(intStep),
                     common::vbCritical, modErroHandling::kTitle);
    });
    runtime::Err().Clear();
    modMain::subShutDown();
    return;
  }
  std::int16_t version = 0;
  // gouaOutlook is set by now, so this does not start Outlook a second time. A version that cannot
  // be read stays 0 and is treated like one that is too old.
  runtime::Ignore([&] { version = fncOutlookVersion(); });
  // 9 is the major version of Outlook 2000, the oldest one accepted.
  if (version >= 9) {
    runtime::Ignore([] { gobjNamespace = gouaOutlook->GetNamespace("MAPI"); });
  } else {
    runtime::Ignore([&] {
      common::MsgBox(modLangs::fncLNGO2KNEEDED() + "\r\n" + std::to_string(version), common::vbCritical,
                     modErroHandling::kTitle);
    });
    runtime::Err().Clear();
    modMain::subShutDown();
    return;
  }
  // Makes sure a window is there. With an active explorer nothing happens; with explorers but none
  // active, the first is activated; with none at all, one is opened on intFolder and then
  // activated. A failure here does not undo the connection.
  runtime::Ignore([&] {
    outlook::ApplicationPtr app = gouaOutlook;
    if (!app || app->ActiveExplorer()) return;
    auto explorers = app->GetExplorers();
    if (explorers->Count() == 0) {
      if (!gobjNamespace) runtime::Raise(91);
      explorers->Add(gobjNamespace->GetDefaultFolder(intFolder), 0);
    }
    explorers->Item(1)->Activate();
  });
  runtime::Err().Clear();
}

std::int16_t fncOutlookVersion() {
  if (gintOutlookVersion == 0) {
    // May end in a shut-down that leaves gouaOutlook empty, hence the test after it.
    if (!gouaOutlook) fncStartOutlook(6);
    outlook::ApplicationPtr app = gouaOutlook;
    if (!app) runtime::Raise(91);
    gintOutlookVersion = fncMajorVersion(app->Version());
  }
  return gintOutlookVersion;
}

std::int16_t fncMajorVersion(const std::string& strVersion) {
  // The version text must contain a dot: in "9.0" it is found at position 2, so one character is
  // taken and the result is 9.
  const long dot = runtime::InStr(strVersion, ".");
  return runtime::CInt(Variant(runtime::Left(strVersion, dot - 1)));
}

std::string fncGetFolderPath(const outlook::FolderPtr& oufFolder,
                             const std::shared_ptr<outlook::NameSpace>& ounNameSpace) {
  // Built from the folder upwards: "Sub" becomes "Inbox\Sub" and then "\\Mailbox\Inbox\Sub" once
  // the parent's name is that of a top folder. On an error the part joined so far is returned, so
  // a top folder, whose parent is the namespace, comes back as its bare name.
  std::string strPath;
  runtime::Ignore([&] {
    subLog("Looping folder tree in order to get the full folder path");
    if (!oufFolder || !ounNameSpace) runtime::Raise(91);
    strPath = oufFolder->Name();
    std::vector<std::string> tops;
    auto folders = ounNameSpace->GetFolders();
    for (const auto& top : folders->All()) tops.push_back(top->Name());
    ObjectPtr parent = oufFolder->Parent();
    for (;;) {
      auto folder = std::dynamic_pointer_cast<outlook::MAPIFolder>(parent);
      if (!folder) runtime::Raise(438);  // the NameSpace above a top folder has no name
      const std::string name = folder->Name();
      bool blnTop = false;
      for (const auto& t : tops)
        if (t == name) blnTop = true;
      if (blnTop) {
        strPath = "\\\\" + name + "\\" + strPath;
        break;
      }
      strPath = name + "\\" + strPath;
      parent = folder->Parent();
    }
  });
  runtime::Err().Clear();
  return strPath;
}

// Turns a path in the form built by fncGetFolderPath back into a folder. The result is empty for a
// blank path and when any part of it cannot be found, so callers have to test it.
outlook::FolderPtr fncGetFolderFromPath(const std::string& strPath) {
  outlook::FolderPtr result;
  if (runtime::Trim(strPath).empty()) return result;
  runtime::Ignore([&] {
    auto parts = runtime::Split(strPath, "\\");
    outlook::ApplicationPtr app = gouaOutlook;
    if (!app) runtime::Raise(91);
    auto ns = app->GetNamespace("MAPI");
    // A text without a backslash is taken as the name of a mailbox owner, whose shared inbox is
    // opened.
    if (parts->Count() == 1) {
      auto recipient = ns->CreateRecipient(strPath);
      recipient->Resolve();
      result = ns->GetSharedDefaultFolder(recipient, outlook::olFolderInbox);
      return;
    }
    // "\\Mailbox\Inbox" splits into two empty parts, "Mailbox" and "Inbox", so the top folder is
    // at index 2 and its subfolders start at 3.
    outlook::FolderPtr folder = ns->GetFolders()->Item((*parts)(2));
    for (long i = 3; i <= parts->UBound(); ++i) folder = folder->GetFolders()->Item((*parts)(i));
    result = folder;
  });
  runtime::Err().Clear();
  return result;
}

outlook::FolderPtr fncPickFolder(const forms::FormPtr& frmFormToReactivate) {
  outlook::FolderPtr picked;
  runtime::Ignore([] {
    if (!gouaOutlook) fncStartOutlook(6);
  });
  outlook::ApplicationPtr app = gouaOutlook;
  if (!app) return picked;
  // Outlook is brought forward first so that its folder dialog does not open behind other windows;
  // a failure here does not prevent the picking.
  runtime::Ignore([&] {
    if (auto explorer = app->ActiveExplorer()) explorer->Activate();
    forms::AppActivate(runtime::CStr(GetProperty(app->ActiveWindow(), "Caption")));
  });
  runtime::Ignore([&] { picked = app->GetNamespace("MAPI")->PickFolder(); });
  // The calling form gets the focus back whether or not a folder was picked; a cancelled dialog
  // leaves picked empty.
  if (frmFormToReactivate) {
    runtime::Ignore([&] {
      forms::AppActivate(frmFormToReactivate->Caption());
      frmFormToReactivate->SetFocus();
    });
  }
  runtime::Err().Clear();
  return picked;
}

std::string fncGetCurrentUserName() {
  // The mailbox is read again on each call, and the environment is asked only while no name is
  // known. A mailbox name without a usable pattern leaves an earlier name in place.
  subGetSafeMailboxName();
  if (gstrCurrentUserName.empty()) subGetEnvironmentUserName();
  runtime::Err().Clear();
  return gstrCurrentUserName;
}

void subGetSafeMailboxName() {
  runtime::Trap("subGetSafeMailboxName", [](runtime::Steps& Step) {
    Step(1);
    subLog("Getting current user full name from mailbox name");
    Step(2);
    if (!gouaOutlook) fncStartOutlook(6);
    if (!gouaOutlook) {
      modMain::subShutDown();
      return;
    }
    Step(3);
    outlook::ApplicationPtr app = gouaOutlook;
    auto calendar = app->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderCalendar);
    const std::string name = runtime::CStr(GetProperty(calendar->Parent(), "Name"));
    Step(4);
    // In "Mailbox - Sample User" the separator is found at 8, so the name is taken from character
    // 11. Without the separator, a mailbox name that contains a comma is taken whole; any other
    // leaves the stored name unchanged.
    if (const long at = runtime::InStr(name, " - "); at > 0)
      gstrCurrentUserName = runtime::Trim(runtime::Mid(name, at + 3));
    else if (runtime::InStr(name, ",") > 0)
      gstrCurrentUserName = name;
  });
}

void subGetEnvironmentUserName() {
  // Gives the Windows login name, not the full name, and therefore serves only as the fallback. If
  // the shell object cannot be created or called, the name stays as it was.
  runtime::Ignore([] {
    ObjectPtr shell = runtime::CreateObject("Wscript.Shell");
    gstrCurrentUserName =
        runtime::CStr(CallMethod(shell, "ExpandEnvironmentStrings", {Variant("%USERNAME%")}));
  });
  runtime::Err().Clear();
}

void subReleaseOutlook() {
  // Only the add-in's own references are dropped; Outlook is not told to quit. Each release has
  // its own Ignore, so a failing one does not hold up the rest, and the application goes last,
  // after the objects obtained from it.
  runtime::Ignore([] { gobjNamespace.reset(); });
  runtime::Ignore([] { goufContacts.reset(); });
  runtime::Ignore([] { gouaOutlook.reset(); });
  runtime::Err().Clear();
}

}  // namespace addin::modOutlookCode
