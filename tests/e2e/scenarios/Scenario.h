#pragma once
// A road as a user takes it: a fresh home, the client with a profile, outlook-sim with its
// sample store and the registered add-in; the console lines a person would type; then what the
// screen showed, what the client received and what the store holds.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "outlook/Outlook.h"
#include "runtime/Convert.h"
#include "runtime/Variant.h"
#include "support/E2e.h"
#include "support/SettingsItem.h"
#include "support/TempHome.h"

namespace scenarios {

inline constexpr const char* kAddin = "Zindo_for_Outlook.ZindoForOutlook";

// One friend and no directory: the friends list is complete within a second.
inline constexpr const char* kOneFriend =
    "[profile]\n"
    "name = anna.berg\n"
    "fullname = Anna Berg\n"
    "status = ONLINE\n"
    "answer_after = 0\n"
    "[friend tom.harlow]\n"
    "FULLNAME = Tom Harlow\n"
    "STATUS = ONLINE\n";

inline bool Has(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

class Scenario : public ::testing::Test {
 protected:
  // The sample profile of the client, as scripts/demo starts it.
  static std::string SampleProfile() {
    return testsupport::TempHome::ReadFile(e2e::BuildBin() + "/zindo-sim-sample-profile.txt");
  }

  // Installs and starts everything; the first run's settings window opens by itself and the
  // person takes it as it is. Returns once the back-end is connected to the client.
  void Begin(std::string_view profile) {
    ASSERT_TRUE(desk.Install(profile));
    ASSERT_TRUE(desk.StartOutlook());
    ASSERT_TRUE(Has(desk.Type({"dump forms"}), "frmSettings \"Zindo for Outlook Configure\"")) << desk.Screen();
    FirstPageShown();
    FirstRunSettings();
    if (HasFatalFailure()) return;
    desk.Type({"form click frmSettings cmdOK"});
    ASSERT_FALSE(Has(desk.Type({"dump forms"}), "frmSettings")) << desk.Screen();
    Connected();
  }
  // What a scenario changes in the first run's settings window before its OK.
  virtual void FirstRunSettings() {}

  // The settings window shows its first page a moment after it opens.
  void FirstPageShown() {
    ASSERT_TRUE(desk.WaitShown("forms", "UserControl CurrTab 2160,110 6000x5595 uscCalling")) << desk.Screen();
  }
  // The settings window from the main menu of the Zindo bar, by the entry's caption.
  void OpenSettings(const std::string& caption = "Configure") {
    desk.Type({"click \"Zindo for Outlook\" \" \" " + caption});
    FirstPageShown();
  }

  // The person waits for the add-in's back-end to reach the client.
  void Connected() {
    std::string shown = desk.Type({"wait until connected within " + std::to_string(e2e::kWaitMs)});
    ASSERT_FALSE(Has(shown, "outlook-sim: ")) << shown << desk.ClientLog();
  }

  // The add-in has the friends list a moment after it connected and their names a moment
  // later; a selection fills the rows from what it has by then. The person selects Tom Harlow
  // of the sample profile again until his rows name him.
  void FriendsNamed() {
    desk.Type({"folder Contacts"});
    ASSERT_TRUE(e2e::WaitFor([&] {
      return Has(desk.Type({"select none", "select \"Tom Harlow\"", "bars"}), "[button] \"Chat with Tom\"");
    })) << desk.Screen();
    desk.Type({"select none"});
  }

  // Quits outlook-sim: every road ends with a clean exit.
  void End() { EXPECT_EQ(desk.Quit(), 0) << desk.Screen(); }
  // Ends this run and starts outlook-sim again on the same home.
  void Restart() {
    End();
    ASSERT_TRUE(e2e::WaitFor([] { return !e2e::BackEndRunning(); }));
    const std::size_t attached = Count(desk.ClientLog(), "ATTACH ZindoOBE");
    ASSERT_TRUE(desk.StartOutlook());
    ASSERT_TRUE(e2e::WaitFor([&] { return Count(desk.ClientLog(), "ATTACH ZindoOBE") > attached; }));
    // The start-up has ended once a selected contact shows the bar (contacts always have it).
    desk.Type({"folder Contacts", "select 1"});
    ASSERT_TRUE(desk.WaitShown("bars", "Bar \"Zindo for Outlook\" pos=1 row=0 prot=0 visible")) << desk.Screen();
    desk.Type({"select none", "folder Inbox"});
  }

  // The store of the profile, opened as the mail program opens it (once outlook-sim ended).
  static outlook::ProfilePtr Store() { return outlook::Profile::Open(outlook::Profile::PathFor("Outlook")); }
  static outlook::FolderPtr Folder(const outlook::ProfilePtr& p, int kind) {
    return p->App()->GetNamespace("MAPI")->GetDefaultFolder(kind);
  }
  // The add-in's settings item, beside the Contacts folder.
  static outlook::ItemPtr SettingsItem(const outlook::ProfilePtr& p) { return testsupport::SettingsItem(p); }
  static std::string Setting(const outlook::ItemPtr& item, const std::string& name) {
    auto prop = item ? item->GetUserProperties()->Find(name) : nullptr;
    return prop ? runtime::CStr(prop->Value()) : "(none)";
  }

  // The line of the control of that name in the last form dump of the text, "" when none.
  static std::string ControlLine(const std::string& dump, const std::string& name) {
    auto at = dump.rfind(" " + name + " ");
    if (at == std::string::npos) return {};
    return dump.substr(at + 1, dump.find('\n', at) - at - 1);
  }

  // A contact of the default Contacts folder by its full name, null when there is none.
  static outlook::ItemPtr Contact(const outlook::ProfilePtr& p, const std::string& fullName) {
    auto items = Folder(p, outlook::olFolderContacts)->GetItems();
    for (int i = 1; i <= items->Count(); ++i)
      if (items->Item(i)->Text("FullName") == fullName) return items->Item(i);
    return nullptr;
  }

  static std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
  }

  testsupport::TempHome home;
  e2e::Desktop desk{home};
};

}  // namespace scenarios
