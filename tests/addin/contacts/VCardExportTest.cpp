// The export of contacts without a Zindo name as vCards and its hand-over to the client.
#include "AddinFixture.h"
#include "addin/contacts/modContactsSync.h"
#include "addin/contacts/modRedemption.h"
#include "addin/core/cOutlookFolder.h"
#include "addin/windows/modToolbarLinks.h"
#include "common/modScriptingReplacements.h"
#include "redemption/Redemption.h"
#include "runtime/Strings.h"
#include "win32/FakeLauncher.h"
#include "win32/Files.h"
#include "win32/Registry.h"

namespace addintest {
namespace {

using addin::modContactsSync::subExportVCFFiles;

std::string Card(const std::string& body) {
  std::string s = "BEGIN:VCARD\r\nVERSION:2.1\r\n" + body;
  return s + "BDAY:18991230\r\nX-ZINDO-BUDDYSTATUS:0\r\nREV:20050605T200716Z\r\nEND:VCARD\r\n";
}

class VCardExportTest : public AddinTest {
 protected:
  void SetUp() override {
    AddinTest::SetUp();
    modScriptingReplacements::detail::ResetTempPathCache();
    addin::modContactsSync::ResetForTests();
    settings = NewSettings();
    addin::gcolContactsByEmail = runtime::NewCollection();
    addin::gcolContactsByPhone = runtime::NewCollection();
    ::mkdir((home / "client").c_str(), 0700);
    client = home.WriteFile("client/Zindo", "#!/bin/sh\n");
    exportFile = modScriptingReplacements::fncGetTempPath() + "OutlookContacts.vcf";
  }
  void TearDown() override {
    win32::ClearFileFaults();
    addin::modToolbarLinks::Get().subExportVCFFiles = nullptr;
    addin::gcolContactsByPhone.reset();
    addin::gcolContactsByZindoName.reset();
    addin::gcolContactsByFullName.reset();
    addin::modRedemption::ResetForTests();
    addin::modContactsSync::ResetForTests();
    settings.reset();
    AddinTest::TearDown();
    modScriptingReplacements::detail::ResetTempPathCache();
  }

  static void SetClientPath(const std::string& path) {
    win32::reg::WriteString(win32::HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "ZindoPath", path);
  }
  static void Entry(const runtime::CollectionPtr& index, const std::string& key, const std::string& id,
                    const std::string& fullName, const std::string& handle = "", std::int16_t phoneType = 0) {
    auto e = std::make_shared<addin::cOutlookContact>();
    e->EmailAddress = key;
    e->FullName = fullName;
    e->EntryID = id;
    e->StoreID = "store";
    e->Handle = handle;
    e->intPhoneType = phoneType;
    index->Add(Variant(runtime::ObjectPtr(e)), key);
  }
  std::string Exported() const { return testsupport::TempHome::ReadFile(exportFile); }

  addin::cSettingsPtr settings;
  win32::FakeLauncher launcher;
  win32::ScopedLauncher scoped{launcher};
  std::string client, exportFile;
};

TEST_F(VCardExportTest, WritesOneCardPerContactWithoutZindoNameAndStartsTheImport) {
  auto& mail = addin::gcolContactsByEmail;
  auto& phone = addin::gcolContactsByPhone;
  Entry(mail, "ann@example.com", "A1", "Ann Lee");
  Entry(mail, "dan@example.com", "D1", "Dan Fox", "dan.fox");  // has a Zindo name
  Entry(mail, "carl@example.com", "C1", "Carl Berg");
  Entry(mail, "ann.lee@work.example", "A1", "Ann Lee");
  Entry(phone, "+4611", "B1", "Bob Stone", "", addin::modRedemption::kPhoneOther);
  Entry(phone, "+4620", "A1", "Ann Lee", "", addin::modRedemption::kPhoneOffice);
  Entry(phone, "+4630", "A1", "Ann Lee", "", addin::modRedemption::kPhoneHome);
  Entry(phone, "+4640", "A1", "Ann Lee", "", addin::modRedemption::kPhoneOther);
  Entry(phone, "+4650", "D1", "Dan Fox", "dan.fox", addin::modRedemption::kPhoneOther);
  Entry(phone, "+4612", "B1", "Bob Stone", "", addin::modRedemption::kPhoneOther);
  SetClientPath(home / "client/Zindo.exe");

  addin::modContactsSync::subInstallToolbarLinks();
  addin::modToolbarLinks::subExportVCFFiles();

  EXPECT_EQ(Exported(),
            Card("FN:Ann Lee\r\nEMAIL:ann@example.com\r\nEMAIL:ann.lee@work.example\r\n"
                 "TEL;HOME:+4630\r\nTEL;WORK:+4620\r\nTEL;CELL:+4640\r\n") +
                "\r\n" + Card("FN:Carl Berg\r\nEMAIL:carl@example.com\r\n") + "\r\n" +
                Card("FN:Bob Stone\r\nTEL;CELL:+4611\r\nTEL;CELL:+4612\r\n") + "\r\n");
  ASSERT_EQ(launcher.starts.size(), 1u);
  EXPECT_EQ(launcher.starts[0].argv, (std::vector<std::string>{client, "/import", exportFile}));

  // The client path read once is kept; the file is written anew.
  SetClientPath("/elsewhere/Zindo");
  mail->Remove(Variant("carl@example.com"));
  subExportVCFFiles();
  EXPECT_EQ(runtime::InStr(Exported(), "Carl"), 0);
  ASSERT_EQ(launcher.starts.size(), 2u);
  EXPECT_EQ(launcher.starts[1].argv[0], client);
  EXPECT_EQ(responder->Answered().size(), 0u);
}

TEST_F(VCardExportTest, EndsQuietlyWithoutCardsClientOrAReplaceableFile) {
  enum Setup { kNoCards, kOnlyNamed, kNoClient, kOldFileStays };
  struct Case {
    Setup setup;
    std::string file;  // afterwards
  } cases[] = {
      {kNoCards, ""},
      {kOnlyNamed, ""},
      {kNoClient, Card("FN:Ann Lee\r\nEMAIL:ann@example.com\r\n") + "\r\n"},
      {kOldFileStays, "old"},
  };
  for (const auto& c : cases) {
    addin::modContactsSync::ResetForTests();
    addin::gcolContactsByEmail = runtime::NewCollection();
    home.WriteFile("tmp/OutlookContacts.vcf", "old");
    SetClientPath(c.setup == kNoClient ? "" : home / "client/Zindo");
    if (c.setup == kOnlyNamed) Entry(addin::gcolContactsByEmail, "dan@example.com", "D1", "Dan Fox", "dan.fox");
    if (c.setup >= kNoClient) Entry(addin::gcolContactsByEmail, "ann@example.com", "A1", "Ann Lee");
    if (c.setup == kOldFileStays) win32::InjectFileFault(exportFile, win32::FileOp::Kill, 75);
    subExportVCFFiles();
    win32::ClearFileFaults();
    EXPECT_EQ(Exported(), c.file) << c.setup;
    EXPECT_TRUE(launcher.starts.empty()) << c.setup;
  }
  EXPECT_EQ(responder->Answered().size(), 0u);
}

TEST_F(VCardExportTest, BuildsTheIndexesWithPhoneNumbersWhenNoneWereBuilt) {
  redemption::Register(profile->Context());
  auto contacts = profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts);
  profile->SetAddressBook(contacts, true);
  auto ann = contacts->GetItems()->Add();
  ann->SetText("FullName", "Ann Lee");
  ann->SetText("Email1Address", "ann@example.com");
  ann->SetText("MobileTelephoneNumber", "+4640");
  ann->Save();
  addin::gcolContactsByPhone.reset();
  settings->CreateJournalIncomingCalls = false;
  SetClientPath(home / "client/Zindo");

  subExportVCFFiles();

  EXPECT_FALSE(settings->CreateJournalIncomingCalls);
  EXPECT_TRUE(addin::modRedemption::gblnReadPhoneNumbers);
  EXPECT_EQ(Exported(), Card("FN:Ann Lee\r\nEMAIL:ann@example.com\r\nTEL;CELL:+4640\r\n") + "\r\n");
  EXPECT_EQ(launcher.starts.size(), 1u);
}

}  // namespace
}  // namespace addintest
