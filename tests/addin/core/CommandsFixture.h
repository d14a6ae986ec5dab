/*
 * Lets command tests see what the add-in asks of its back-end: each command goes into a list owned
 * by the fixture, as a pair of its name and first argument. SetUp registers the recording class,
 * loads the settings, which create an instance of it, and puts empty indexes in place that Contact
 * fills entry by entry. The list is reached through a static pointer, so a back-end created later
 * in the same test, for example by a reconnect, writes to it as well.
 */
#pragma once
// The add-in with its settings loaded, a back-end stand-in that records the commands it gets,
// contacts in the default Contacts folder and the e-mail and full-name indexes over them.
#include <string>
#include <utility>
#include <vector>

#include "AddinFixture.h"
#include "addin/core/cOutlookFolder.h"
#include "runtime/Strings.h"

namespace addintest {

class RecordingBackEnd : public FakeBackEnd {
 public:
  static inline std::vector<std::pair<std::string, std::string>>* log = nullptr;
  static inline bool lost = false;  // as a back-end whose process has ended

  RecordingBackEnd() {
    for (const char* name : {"StartCall", "StartChat", "DoSearch", "ChangeOnlineStatus", "SearchForUser"}) {
      // The name is captured by value, because the loop variable is gone when the method is
      // called; the literal it points to stays.
      DefineMethod(name, [name](std::vector<Variant>& a) {
        // Checked before the logging, so a command that fails this way is not recorded as sent.
        if (lost) runtime::Raise(462, "ZindoComm", "The remote server machine does not exist or is unavailable");
        if (log) log->emplace_back(name, a.empty() ? std::string() : runtime::CStr(a[0]));
        return Variant();
      });
    }
  }
};

class CommandsTest : public AddinTest {
 protected:
  using Commands = std::vector<std::pair<std::string, std::string>>;

  void SetUp() override {
    AddinTest::SetUp();
    RecordingBackEnd::log = &sent;
    // Has to come before GetSettings, which creates whatever class is registered at that moment.
    RegisterRecordingBackEnd();
    settings = NewSettings();
    settings->GetSettings();
    UnloadForms();
    shown.clear();
    contacts = profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts);
    addin::gcolContactsByEmail = runtime::NewCollection();
    addin::gcolContactsByFullName = runtime::NewCollection();
  }
  void TearDown() override {
    settings.reset();
    contacts.reset();
    addin::gcolContactsByFullName.reset();
    AddinTest::TearDown();
    // Cleared after the base teardown, so commands sent during it still find the list; left set,
    // the pointer would outlive the fixture's member.
    RecordingBackEnd::log = nullptr;
    RecordingBackEnd::lost = false;
  }

  static void RegisterRecordingBackEnd() {
    runtime::RegisterClass(addin::kBackEndProgId, [] {
      auto be = std::make_shared<RecordingBackEnd>();
      FakeBackEnd::last = be;
      return runtime::ObjectPtr(be);
    });
  }
  std::shared_ptr<FakeBackEnd> BackEnd() const { return FakeBackEnd::last.lock(); }

  // A saved contact, indexed under each of its addresses (lower-cased) and its full name.
  outlook::ItemPtr Contact(const std::string& fullName, std::vector<std::string> addresses = {},
                           const std::string& zindoName = "") {
    // Only the first address goes onto the item; the others exist just in the index. The item is
    // saved before it is indexed, since the entries copy its EntryID.
    auto c = contacts->GetItems()->Add();
    c->SetText("FullName", fullName);
    if (!addresses.empty()) c->SetText("Email1Address", addresses[0]);
    c->SetText("RadioTelephoneNumber", zindoName);
    c->Save();
    for (const auto& a : addresses) Index(addin::gcolContactsByEmail, runtime::LCase(a), c, zindoName);
    Index(addin::gcolContactsByFullName, fullName, c, zindoName);
    return c;
  }
  static void Index(const runtime::CollectionPtr& index, const std::string& key, const outlook::ItemPtr& c,
                    const std::string& zindoName) {
    auto entry = std::make_shared<addin::cOutlookContact>();
    // The key is lower-cased here for both indexes, so "Ann Lee" is filed under "ann lee", and in
    // the name index this field holds the name.
    entry->EmailAddress = runtime::LCase(key);
    entry->FullName = c->Text("FullName");
    entry->EntryID = c->EntryID();
    entry->StoreID = c->StoreIDOfItem();
    entry->Handle = zindoName;
    index->Add(Variant(entry), entry->EmailAddress);
  }
  std::vector<outlook::InspectorPtr> Inspectors() const {
    auto app = profile->App();
    // gtest's ASSERT macros cannot be used in a function that returns a value, so a failed check
    // is noted and an empty list returned.
    EXPECT_TRUE(app);
    auto list = app ? app->GetInspectors() : nullptr;
    EXPECT_TRUE(list);
    return list ? list->All() : std::vector<outlook::InspectorPtr>{};
  }

  addin::cSettingsPtr settings;
  outlook::FolderPtr contacts;
  Commands sent;
};

}  // namespace addintest
