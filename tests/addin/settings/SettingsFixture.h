#pragma once
// The settings window over a loaded settings object: opening it, acting on it as the user,
// reading what a restart finds in the settings item, and catching what goes to the reporter.
#include <memory>
#include <string>
#include <vector>

#include "AddinFixture.h"
#include "addin/contacts/modRedemption.h"
#include "addin/settings/frmSettings.h"
#include "forms/Driver.h"
#include "redemption/Redemption.h"

namespace settingstest {

class SettingsWindowFixture : public addintest::AddinTest {
 protected:
  void SetUp() override {
    AddinTest::SetUp();
    // The settings item is read through the security wrapper.
    redemption::Register(profile->Context());
    redemption::SetAbsent(false);
    addin::modRedemption::ResetForTests();
    settings = LoadedSettings();
    addin::gblnRebuildToolbar = false;
  }
  void TearDown() override {
    addin::modErroHandling::subInstallReporter();
    // The tests' clean slate unloads without the Unload event that drops the page.
    if (forms::IsFormClass("frmSettings")) Window()->objPrevControl.reset();
    settings.reset();
    addin::modRedemption::ResetForTests();
    AddinTest::TearDown();
  }

  // The window as the toolbar opens it, without a page yet.
  std::shared_ptr<addin::frmSettings> Window() {
    return std::static_pointer_cast<addin::frmSettings>(forms::DefaultForm("frmSettings"));
  }
  // Opened and its first tick run: the calling page shown.
  std::shared_ptr<addin::frmSettings> Open() {
    auto w = Window();
    w->Show(forms::vbModeless);
    loop::Current().Advance(100);
    return w;
  }
  forms::ControlPtr Ctl(const std::shared_ptr<addin::frmSettings>& w, const std::string& name) {
    return forms::driver::Find(w, name);
  }
  void Click(const std::shared_ptr<addin::frmSettings>& w, const std::string& name) {
    forms::driver::Click(Ctl(w, name));
  }
  void Tick(const std::shared_ptr<addin::frmSettings>& w, const std::string& name, bool on) {
    forms::driver::Tick(Ctl(w, name), on);
  }
  template <class T>
  std::shared_ptr<T> Page(const std::shared_ptr<addin::frmSettings>& w) {
    return std::dynamic_pointer_cast<T>(w->objPrevControl);
  }
  template <class T>
  std::shared_ptr<T> As(const forms::ControlPtr& c) {
    return std::dynamic_pointer_cast<T>(c);
  }
  bool Checked(const std::shared_ptr<addin::frmSettings>& w, const std::string& name) {
    return As<forms::CheckBox>(Ctl(w, name))->Value() == forms::vbChecked;
  }
  // What the next start reads from the settings item.
  addin::cSettingsPtr Restart() {
    addin::gcSettings.reset();
    UnloadForms();
    auto s = NewSettings();
    s->GetSettings();
    return s;
  }
  // Reports go here instead of the add-in's error box.
  void CatchReports() {
    runtime::SetReporter([this](const std::string&, long number, int, const std::string& procedure) {
      reports.push_back(procedure + " " + std::to_string(number));
    });
  }

  addin::cSettingsPtr settings;
  std::vector<std::string> reports;
};

}  // namespace settingstest
