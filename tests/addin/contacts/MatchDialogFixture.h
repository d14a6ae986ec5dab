#pragma once
// The contact dialogs on a started add-in: the security wrapper registered over the test's
// profile before the settings load, a back-end that records its calls, contacts with their
// e-mail index, the dialogs registered by name, an empty friends list, and modal dialogs
// driven by queued user actions.
#include <functional>
#include <memory>
#include <string>

#include <utility>
#include <vector>

#include "AddinFixture.h"
#include "addin/core/cOutlookFolder.h"
#include "addin/contacts/frmMatchUsers.h"
#include "addin/contacts/modRedemption.h"
#include "addin/core/cZindoUser.h"
#include "forms/Driver.h"
#include "redemption/Redemption.h"
#include "runtime/Strings.h"

namespace addintest {

// A back-end whose calls are recorded as (member, first argument).
class DialogBackEnd : public FakeBackEnd {
 public:
  static inline std::vector<std::pair<std::string, std::string>> calls;
  DialogBackEnd() {
    connected = true;
    for (const char* name : {"StartCall", "StartChat"})
      DefineMethod(name, [name](std::vector<Variant>& a) {
        calls.emplace_back(name, a.empty() ? std::string() : runtime::CStr(a[0]));
        return Variant();
      });
  }
};

class DialogTest : public AddinTest {
 protected:
  void SetUp() override {
    AddinTest::SetUp();
    redemption::Register(profile->Context());
    redemption::SetAbsent(false);
    addin::modRedemption::ResetForTests();
    DialogBackEnd::calls.clear();
    runtime::RegisterClass(addin::kBackEndProgId, [] {
      auto be = std::make_shared<DialogBackEnd>();
      FakeBackEnd::last = be;
      return runtime::ObjectPtr(be);
    });
    settings = NewSettings();
    settings->GetSettings();
    UnloadForms();
    shown.clear();
    contacts = profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts);
    addin::gcolContactsByEmail = runtime::NewCollection();
    addin::RegisterContactsForms();
    if (!settings->Users) settings->Users = std::make_shared<addin::cZindoFriends>();
    settings->Users->colUsers = runtime::NewCollection();
    addin::gblnRebuildToolbar = false;
  }
  void TearDown() override {
    forms::driver::ClearQueue();
    settings.reset();
    contacts.reset();
    AddinTest::TearDown();
    addin::modRedemption::ResetForTests();
  }

  // A saved contact, indexed under each of its distinct addresses (lower-cased).
  outlook::ItemPtr Contact(const std::string& fullName, std::vector<std::string> addresses = {},
                           const std::string& zindoName = "") {
    auto c = contacts->GetItems()->Add();
    c->SetText("FullName", fullName);
    for (std::size_t i = 0; i < addresses.size() && i < 3; ++i)
      c->SetText("Email" + std::to_string(i + 1) + "Address", addresses[i]);
    c->SetText("RadioTelephoneNumber", zindoName);
    c->Save();
    for (const auto& a : addresses) {
      if (addin::gcolContactsByEmail->Exists(runtime::LCase(a))) continue;
      auto entry = std::make_shared<addin::cOutlookContact>();
      entry->EmailAddress = runtime::LCase(a);
      entry->FullName = fullName;
      entry->EntryID = c->EntryID();
      entry->StoreID = c->StoreIDOfItem();
      entry->Handle = zindoName;
      addin::gcolContactsByEmail->Add(Variant(entry), entry->EmailAddress);
    }
    return c;
  }
  std::vector<outlook::InspectorPtr> Inspectors() const { return profile->App()->GetInspectors()->All(); }
  outlook::ItemPtr ContactAt(long i) const { return contacts->GetItems()->Item(Variant(std::int32_t(i))); }

  void Friend(const std::string& handle, const std::string& fullName, std::int32_t code = 1,
              const std::string& displayName = "") {
    auto user = std::make_shared<addin::cZindoUser>();
    user->Handle = handle;
    user->FullName = fullName;
    user->DisplayName = displayName;
    user->OnlineCode = code;
    settings->Users->colUsers->Add(Variant(user), handle);
  }

  // Shows the form modal (prepare sets its members first), runs act while it is open, and
  // fails a form that is still open afterwards, or (shown true) one that never opened.
  template <class T>
  static std::shared_ptr<T> Open(std::function<void(T&)> prepare, std::function<void(T&)> act, bool shown = true) {
    auto form = forms::Default<T>();
    prepare(*form);
    auto acted = std::make_shared<bool>(false);
    forms::driver::Queue([form, act, acted] {
      if (!form->Loaded()) return;
      *acted = true;
      act(*form);
    });
    forms::driver::Queue([form] {
      if (!form->Loaded()) return;
      ADD_FAILURE() << form->Name() << " is still open";
      form->ForceUnload();
    });
    // A dialog that closes itself while loading makes Show raise 364, as the dispatcher expects.
    runtime::Ignore([&] { form->Show(forms::vbModal); });
    runtime::Err().Clear();
    forms::driver::ClearQueue();
    EXPECT_EQ(*acted, shown) << form->Name();
    EXPECT_FALSE(form->Loaded()) << form->Name();
    return form;
  }

  addin::cSettingsPtr settings;
  outlook::FolderPtr contacts;
};

}  // namespace addintest
