#pragma once
// The add-in's windows on a fresh profile: the core's fixture (private home, virtual clock,
// scripted boxes, English phrases), a connected back-end that records every command, and
// helpers that open explorers and items.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddinFixture.h"
#include "addin/windows/cCalendarReactions.h"
#include "addin/core/modLangs.h"
#include "addin/windows/cToolBarItem.h"
#include "addin/windows/modOutlookTools.h"
#include "gdi/Gdi.h"
#include "office/CommandBars.h"
#include "office/Host.h"
#include "runtime/Strings.h"

namespace addintest {

// The back-end with the commands the toolbar sends, each recorded as "Name(argument)".
class ToolbarBackEnd : public FakeBackEnd {
 public:
  static inline std::weak_ptr<ToolbarBackEnd> latest;
  ToolbarBackEnd() {
    for (const char* name : {"StartCall", "StartChat", "ChangeOnlineStatus"})
      DefineMethod(name, [this, name](std::vector<Variant>& a) {
        commands.push_back(std::string(name) + "(" + (a.empty() ? "" : runtime::CStr(a[0])) + ")");
        return Variant();
      });
    for (const char* name : {"HangUpActiveCall", "ActivateApp"})
      DefineMethod(name, [this, name](std::vector<Variant>&) {
        commands.push_back(std::string(name) + "()");
        return Variant();
      });
  }
  std::vector<std::string> commands;
};

class WindowsTest : public AddinTest {
 protected:
  void SetUp() override {
    AddinTest::SetUp();
    office::ResetHostForTests();
    gdi::ResetForTests();
    addin::gblnConnectedAsAddin = true;
    runtime::SetReporter([this](const std::string& d, long n, int, const std::string& p) {
      reports.push_back(p + ":" + std::to_string(n) + ":" + d);
    });
  }

  void TearDown() override {
    addin::gcToolBarItem.reset();
    addin::modMain::subInstallHooks();
    AddinTest::TearDown();
  }

  // Settings with the English phrases and a recording back-end, as after a start.
  addin::cSettingsPtr Started() {
    runtime::RegisterClass(addin::kBackEndProgId, [] {
      auto be = std::make_shared<ToolbarBackEnd>();
      be->connected = true;
      ToolbarBackEnd::latest = be;
      FakeBackEnd::last = be;
      return runtime::ObjectPtr(be);
    });
    auto s = NewSettings();
    s->GetSettings();
    UnloadForms();
    shown.clear();
    s->Users = std::make_shared<addin::cZindoFriends>();
    return s;
  }
  std::shared_ptr<ToolbarBackEnd> BackEnd() { return ToolbarBackEnd::latest.lock(); }

  outlook::FolderPtr Default(int folder) { return profile->App()->GetNamespace("MAPI")->GetDefaultFolder(folder); }

  outlook::ItemPtr Contact(const std::string& fullName, const std::string& zindoName,
                           std::vector<std::pair<std::string, std::string>> phones = {}) {
    auto item = Default(outlook::olFolderContacts)->GetItems()->Add();
    item->SetText("FullName", fullName);
    item->SetText("RadioTelephoneNumber", zindoName);
    for (auto& [prop, number] : phones) item->SetText(prop, number);
    item->Save();
    return item;
  }

  void AddFriend(const std::string& handle, const std::string& displayName, int code) {
    auto user = std::make_shared<addin::cZindoUser>();
    user->Handle = handle;
    user->DisplayName = displayName;
    user->OnlineCode = code;
    user->Email = "friend@example.com";
    addin::gcSettings->Users->colUsers->Add(Variant(user), handle);
  }

  outlook::ExplorerPtr OpenExplorer(int folder = outlook::olFolderContacts) {
    auto explorer = profile->App()->GetExplorers()->Add(Default(folder));
    explorer->Display();
    return explorer;
  }

  static office::CommandBarsPtr BarsOf(const runtime::ObjectPtr& window) {
    return std::dynamic_pointer_cast<office::CommandBars>(runtime::GetProperty(window, "CommandBars").Obj());
  }
  static office::CommandBarPtr ZindoBar(const runtime::ObjectPtr& window) {
    for (const auto& bar : BarsOf(window)->All())
      if (bar->Name() == "Zindo for Outlook") return bar;
    return nullptr;
  }
  static int ZindoBarCount(const runtime::ObjectPtr& window) {
    int n = 0;
    for (const auto& bar : BarsOf(window)->All()) n += bar->Name() == "Zindo for Outlook";
    return n;
  }
  // The caption of the find row of a contact without a Zindo name.
  static std::string Find(const std::string& fullName) { return addin::modLangs::fncLNGFINDZINDOID() + " " + fullName; }
  // The captions of a popup's controls, in order.
  static std::vector<std::string> Captions(const office::CommandBarPopupPtr& popup) {
    std::vector<std::string> out;
    for (const auto& c : popup->Controls()->All()) out.push_back(c->Caption());
    return out;
  }

  // A toolbar bound to the Zindo bar of an explorer on the Contacts folder.
  addin::cToolBarItemPtr BoundToolbar(const outlook::ExplorerPtr& explorer) {
    auto toolbar = std::make_shared<addin::cToolBarItem>();
    addin::gcToolBarItem = toolbar;
    toolbar->ofbCurrCommandBar(addin::modOutlookTools::fncGetToolbar(explorer));
    return toolbar;
  }

  std::vector<std::string> reports;
};

}  // namespace addintest
