/*
 * Builds the ground the add-in's tests stand on: before each test it puts the process-wide state
 * of the loop, forms, COM settings and add-in globals into a known condition, and afterwards it
 * takes that state down again. A small in-process back-end answers the add-in's calls from plain
 * fields, so a test steers it by setting those fields or raising its events. Derived fixtures run
 * this SetUp before their own steps, because those steps need the profile, the home folder and the
 * responder made here.
 */
#pragma once
// The add-in's core on a fresh profile: a private ZINDO_HOME, the loop's virtual clock,
// scripted message boxes, the English phrase table, and a stand-in back-end class.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "addin/contacts/Testing.h"
#include "addin/contacts/modRedemption.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/Testing.h"
#include "addin/core/cSettings.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modGenericLanguages.h"
#include "addin/core/modMain.h"
#include "addin/core/modOutlookCode.h"
#include "addin/settings/frmSettings.h"
#include "com/Com.h"
#include "common/modScriptingReplacements.h"
#include "forms/Forms.h"
#include "forms/MsgBox.h"
#include "loop/Loop.h"
#include "outlook/Outlook.h"
#include "redemption/Redemption.h"
#include "runtime/App.h"
#include "runtime/Classes.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "support/ErrorOf.h"
#include "support/TempHome.h"

namespace addintest {

using runtime::Variant;

// 2026-03-10 12:00:00 UTC.
inline constexpr loop::Millis kStartWall = 1773144000000LL;

// What the add-in sees of the back-end, in this process.
class FakeBackEnd : public runtime::DispatchObject, public com::EventSource {
 public:
  // Counts living instances, so a test can prove that the last reference to a back-end was
  // dropped.
  static inline int alive = 0;
  // Weak, so that looking at the back-end does not keep it alive. The factories set it, since a
  // constructor has no shared pointer to itself yet.
  static inline std::weak_ptr<FakeBackEnd> last;

  FakeBackEnd() {
    ++alive;
    DefineMethod("Connect", [this](auto&) {
      // Counted before the possible error, so a failed attempt counts too.
      ++connects;
      if (connectFails) runtime::Raise(440, "ZindoComm", "no client");
      return Variant();
    });
    DefineProperty("Connected", [this](auto&) { return Variant(connected); });
    DefineProperty("InCall", [this](auto&) { return Variant(inCall); });
    DefineProperty("OnlineStatus", [this](auto&) { return Variant(onlineStatus); });
    DefineProperty("CurrentUserHandle", [this](auto&) { return Variant(handle); });
  }
  ~FakeBackEnd() override { --alive; }
  std::string TypeName() const override { return "ZindoComm"; }

  int connects = 0;
  bool connectFails = false;
  // Connect leaves this false; a test that needs a connected back-end sets it by hand.
  bool connected = false;
  bool inCall = false;
  std::string onlineStatus = "ONLINE";
  std::string handle = "CURRENTUSERHANDLE ann.lee";
};

class AddinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop::Current().UseVirtualClock(kStartWall);
    responder = std::make_shared<forms::ScriptedResponder>();
    forms::SetResponder(responder);
    forms::ClearShownBoxes();
    addin::modErroHandling::ResetForTests();
    addin::modOutlookCode::ResetForTests();
    addin::modMain::ResetForTests();
    // The temporary folder of this test's home, not of an earlier test in the same run.
    modScriptingReplacements::detail::ResetTempPathCache();
    // A test may turn this on, so it is put back before each start.
    addin::gblnConnectedAsAddin = false;
    addin::modMain::subInstallHooks();
    addin::RegisterSettingsForms();
    runtime::App::SetPath(home.path());
    runtime::App::Configure("Zindo\u2122 for Outlook", 0, 9, 107);
    // The copy is taken before the next lines change the waits; TearDown writes it back. With zero
    // times and an empty pause no test really waits, unless it sets its own values after this.
    savedCom = com::CurrentSettings();
    com::CurrentSettings().lookupRetryMs = 0;
    com::CurrentSettings().serverStartMs = 0;
    com::CurrentSettings().pause = [](loop::Millis) {};
    profile = outlook::Profile::Open(home / "profile.db");
    top = profile->AddMailbox("Mailbox - Ann Lee", "Ann Lee", "ann@example.com");
    addin::gouaOutlook = profile->App();
    // The security wrapper is installed beside the mail program.
    redemption::Register(profile->Context());
    redemption::SetAbsent(false);
    addin::modRedemption::ResetForTests();
    shownForms = forms::Events().Shown.Connect([this](const forms::FormPtr& f) { shown.push_back(f->Name()); });
  }

  static void UnloadForms() {
    for (const auto& f : forms::LoadedForms()) f->ForceUnload();
  }

  void TearDown() override {
    UnloadForms();
    addin::gblnRemovingAll = false;
    addin::subRemoveAll();
    addin::modOutlookCode::subReleaseOutlook();
    addin::gcolContactsByEmail.reset();
    addin::gcolContactsByPhone.reset();
    addin::gcolContactsByZindoName.reset();
    addin::gcolContactsByFullName.reset();
    addin::modRedemption::ResetForTests();
    // An empty factory takes the class away, so the next test cannot create this test's back-end
    // by accident.
    runtime::RegisterClass(addin::kBackEndProgId, {});
    com::CurrentSettings() = savedCom;
    // Lets work that is already due run first, so that a box it shows still counts in VerifyDone.
    loop::Current().Advance(0);
    responder->VerifyDone();
    forms::SetResponder(nullptr);
    top.reset();
    profile.reset();
    loop::Current().Advance(0);
    modScriptingReplacements::detail::ResetTempPathCache();
  }

  // The back-end class as registered by its program.
  void RegisterBackEnd() {
    runtime::RegisterClass(addin::kBackEndProgId, [] {
      auto be = std::make_shared<FakeBackEnd>();
      FakeBackEnd::last = be;
      return runtime::ObjectPtr(be);
    });
  }

  // The global and the returned pointer both hold the object, so a test that checks its release
  // must drop both.
  addin::cSettingsPtr NewSettings() {
    auto s = std::make_shared<addin::cSettings>();
    addin::gcSettings = s;
    return s;
  }
  // A settings object with the English phrases and a back-end, as after a start.
  addin::cSettingsPtr LoadedSettings() {
    // Registration comes first because GetSettings creates the back-end. Forms the load has shown
    // are closed and forgotten, so that shown lists just the test's own.
    RegisterBackEnd();
    auto s = NewSettings();
    s->GetSettings();
    UnloadForms();
    shown.clear();
    return s;
  }

  std::vector<outlook::ItemPtr> SettingsItems() {
    std::vector<outlook::ItemPtr> out;
    auto items = top->GetItems();
    // Items count from 1, up to and including Count.
    for (long i = 1; i <= items->Count(); ++i)
      if (auto item = items->Item(Variant(std::int32_t(i))); item->Subject() == addin::kSettingsSubject)
        out.push_back(item);
    return out;
  }

  // Declared first and so destroyed last, after the profile whose database file lies in it.
  testsupport::TempHome home;
  std::shared_ptr<forms::ScriptedResponder> responder;
  com::Settings savedCom;
  outlook::ProfilePtr profile;
  outlook::FolderPtr top;
  std::vector<std::string> shown;
  runtime::Connection shownForms;
};

}  // namespace addintest
