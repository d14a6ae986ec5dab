// The export of contacts without a Zindo name as vCards and its hand-over to the client.
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>

#include "AddinFixture.h"
#include "AwkwardContacts.h"
#include "addin/contacts/modContactsSync.h"
#include "addin/contacts/modRedemption.h"
#include "addin/core/cOutlookFolder.h"
#include "common/modScriptingReplacements.h"
#include "redemption/Redemption.h"
#include "runtime/Strings.h"
#include "win32/FakeLauncher.h"
#include "win32/Files.h"
#include "win32/Registry.h"
#include "zindoapi/ClientModel.h"

// Exports contacts to a vCard file and checks its text, what can be read back from it, and the
// start of the client that imports it. Some tests fill the indexes by hand to fix order and
// content; others store real contacts and let the index build read them. The file is read back by
// the client's own parser and by a separate standard one, and both results are brought into
// ReadCard for the same comparison. The launcher is a fake that records the command lines.
extern char** environ;

namespace addintest {
namespace {

using addin::modContactsSync::subExportVCFFiles;

// A card as the export writes it; REV is the moment of the export (the fixture's wall clock).
std::string Card(const std::string& body, const std::string& rev = "20260310T120000Z") {
  // The body holds the lines between the fixed head and tail, and must end with its own line
  // break.
  std::string s = "BEGIN:VCARD\r\nVERSION:2.1\r\n" + body;
  return s + "X-ZINDO-BUDDYSTATUS:0\r\nREV:" + rev + "\r\nEND:VCARD\r\n";
}

// Prints each card as "CARD", "FN <hex>", "EMAIL <hex>", "TEL <TYPES> <hex>" (values as the
// hex of their UTF-8, so no byte of them can shift a field); any parse error fails the run.
const char* const kReader = R"PY(
import sys, vobject
out = open(sys.argv[2], 'w')
with open(sys.argv[1], encoding='ascii', newline='') as f:
    for card in vobject.readComponents(f.read()):
        out.write('CARD\n')
        for line in card.lines():
            if line.name in ('FN', 'EMAIL', 'TEL'):
                kinds = sorted(set(p.upper() for p in line.singletonparams) - {'VOICE'})
                kinds = [k for k in kinds if k not in ('QUOTED-PRINTABLE',)]
                head = line.name + (' ' + ','.join(kinds) if line.name == 'TEL' else '')
                out.write(head + ' ' + line.value.encode('utf-8').hex() + '\n')
)PY";

// Two digits make one byte: "416e6e" becomes "Ann". A single digit left over at the end is
// ignored.
std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// Common form for the results of both parsers. Addresses keep their order, while phones are
// compared without order but with repeats counted.
struct ReadCard {
  std::string name;
  std::vector<std::string> emails;
  std::multiset<std::string> phones;  // "KIND:number"
};

// Runs the standard parser over the file; nothing when it could not read it.
std::optional<std::vector<ReadCard>> ReadWithStandardParser(const std::string& file, const std::string& outFile) {
  // The system's interpreter, which the distribution's package serves (not one on PATH).
  std::vector<std::string> args = {"/usr/bin/python3", "-c", kReader, file, outFile};
  // The pointers lead into the strings of args, which must therefore stay unchanged until the
  // process has been started. The list has to end with a null pointer.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  // Gives back an error number, with 0 for success. The child receives this process's environment.
  if (posix_spawn(&pid, "/usr/bin/python3", nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  int status = 0;
  // A script that failed, for example on a parse error, or was ended by a signal counts as not
  // readable.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::istringstream in(testsupport::TempHome::ReadFile(outFile));
  std::vector<ReadCard> cards;
  for (std::string line; std::getline(in, line);) {
    if (line == "CARD") {
      cards.emplace_back();
      continue;
    }
    // A field before the first card means the output is not in the expected form.
    if (cards.empty()) return std::nullopt;
    // The first space ends the field name and the last one precedes the value; what lies between
    // is the phone type. "TEL HOME 2b34" thus gives HOME and "+4". The hex form keeps spaces in a
    // value from disturbing this.
    const auto sp = line.find(' ');
    const std::string field = line.substr(0, sp);
    const auto last = line.rfind(' ');
    const std::string value = Unhex(line.substr(last + 1));
    if (field == "FN") cards.back().name = value;
    else if (field == "EMAIL") cards.back().emails.push_back(value);
    else cards.back().phones.insert(line.substr(sp + 1, last - sp - 1) + ":" + value);
  }
  return cards;
}

// Every card read back holds the awkward person's values as saved, in the order saved.
void ExpectEveryValueAsSaved(const std::vector<ReadCard>& cards) {
  const auto people = AwkwardPeople();
  // Guards the indexing below. On failure it leaves this helper, not the test that called it.
  ASSERT_EQ(cards.size(), std::size(people));
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const AwkwardPerson& p = people[i];
    EXPECT_EQ(cards[i].name, p.name);
    // A person without an address must come back with no address at all, not with an empty one.
    EXPECT_EQ(cards[i].emails, p.email.empty() ? std::vector<std::string>{} : std::vector<std::string>{p.email});
    std::multiset<std::string> sent;
    // The person's phones are stored under Outlook field names, so these are turned into vCard
    // kinds before comparing.
    for (const auto& [field, number] : p.phones) sent.insert(VCardKind(field) + ":" + number);
    EXPECT_EQ(cards[i].phones, sent) << p.name;
  }
}

// Sets up empty indexes, a client file and the path of the export. Contacts come in either through
// Entry, straight into an index, or through StoreContact, which needs a build to bring them there.
class VCardExportTest : public AddinTest {
 protected:
  void SetUp() override {
    AddinTest::SetUp();
    addin::modContactsSync::ResetForTests();
    settings = NewSettings();
    addin::gcolContactsByEmail = runtime::NewCollection();
    addin::gcolContactsByPhone = runtime::NewCollection();
    addin::modRedemption::gblnReadPhoneNumbers = true;  // as if built with the numbers
    ::mkdir((home / "client").c_str(), 0700);
    // A real file, so that the client path leads to something that exists.
    client = home.WriteFile("client/Zindo", "#!/bin/sh\n");
    exportFile = modScriptingReplacements::fncGetTempPath() + "OutlookContacts.vcf";
  }
  void TearDown() override {
    // Injected file faults are global and would otherwise reach the next test.
    win32::ClearFileFaults();
    addin::gcolContactsByPhone.reset();
    addin::gcolContactsByZindoName.reset();
    addin::gcolContactsByFullName.reset();
    addin::modRedemption::ResetForTests();
    addin::modContactsSync::ResetForTests();
    settings.reset();
    AddinTest::TearDown();
  }

  static void SetClientPath(const std::string& path) {
    win32::reg::WriteString(win32::HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "ZindoPath", path);
  }
  // The key is a mail address or a phone number, depending on the index. Entries with the same ID
  // belong to one contact, and the phone type matters for the phone index alone.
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
  // A contact in the address book's folder, read by the real index build.
  void StoreContact(const std::vector<std::pair<std::string, std::string>>& fields) {
    // The wrapper and the address book are set up with the first contact; later ones go into the
    // same folder.
    if (!contacts) {
      redemption::Register(profile->Context());
      contacts = profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts);
      profile->SetAddressBook(contacts, true);
    }
    auto item = contacts->GetItems()->Add();
    for (const auto& [field, value] : fields) item->SetText(field, value);
    item->Save();
  }

  // The awkward people saved, the start-up's build under the default settings, then the
  // toolbar's export; gives the file.
  std::string ExportAwkwardPeople() {
    for (const auto& p : AwkwardPeople()) {
      std::vector<std::pair<std::string, std::string>> fields = p.phones;
      fields.emplace_back("FullName", p.name);
      if (!p.email.empty()) fields.emplace_back("Email1Address", p.email);
      StoreContact(fields);
    }
    // With this setting off, the build reads no phone numbers, so the export has to fetch them
    // itself.
    settings->CreateJournalIncomingCalls = false;
    addin::modRedemption::subGetAllContacts();
    SetClientPath(home / "client/Zindo");
    // Moves the clock on by 90 seconds, so the time in the cards can be told from that of the
    // build.
    loop::Current().Advance(90'000);
    subExportVCFFiles();
    return Exported();
  }

  addin::cSettingsPtr settings;
  win32::FakeLauncher launcher;
  // Declared after the launcher it refers to, so it is destroyed first.
  win32::ScopedLauncher scoped{launcher};
  std::string client, exportFile;
  outlook::FolderPtr contacts;
};

// Entries are joined by contact ID: A1 has two addresses and three phones and becomes one card.
// Cards follow the first appearance of a contact, mail index before phone index, hence Ann, Carl,
// Bob. Within a card the phones go home, work, cell, whatever their order in the index. Dan has a
// Zindo name and is left out of both.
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

  subExportVCFFiles();

  EXPECT_EQ(Exported(),
            Card("FN:Ann Lee\r\nEMAIL:ann@example.com\r\nEMAIL:ann.lee@work.example\r\n"
                 "TEL;HOME:+4630\r\nTEL;WORK:+4620\r\nTEL;CELL:+4640\r\n") +
                "\r\n" + Card("FN:Carl Berg\r\nEMAIL:carl@example.com\r\n") + "\r\n" +
                Card("FN:Bob Stone\r\nTEL;CELL:+4611\r\nTEL;CELL:+4612\r\n") + "\r\n");
  ASSERT_EQ(launcher.starts.size(), 1u);
  // The path was set with ".exe", but the file that is there, without the ending, is started.
  EXPECT_EQ(launcher.starts[0].argv, (std::vector<std::string>{client, "/import", exportFile}));

  // The client path read once is kept; the file is written anew.
  SetClientPath("/elsewhere/Zindo");
  // Carl's one entry is removed, so any trace of him in the second file would be left over from
  // the first.
  mail->Remove(Variant("carl@example.com"));
  subExportVCFFiles();
  EXPECT_EQ(runtime::InStr(Exported(), "Carl"), 0);
  ASSERT_EQ(launcher.starts.size(), 2u);
  EXPECT_EQ(launcher.starts[1].argv[0], client);
  // No message box was shown along the way.
  EXPECT_EQ(responder->Answered().size(), 0u);
}

// In none of the four cases is the client started or a message shown. An old export is removed
// even when there is nothing to write, and without a client the cards are still written. If the
// old file cannot be deleted, it stays as it was.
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
    // Also forgets the client path kept from an earlier case, so the path set below is read.
    addin::modContactsSync::ResetForTests();
    addin::gcolContactsByEmail = runtime::NewCollection();
    home.WriteFile("tmp/OutlookContacts.vcf", "old");
    SetClientPath(c.setup == kNoClient ? "" : home / "client/Zindo");
    if (c.setup == kOnlyNamed) Entry(addin::gcolContactsByEmail, "dan@example.com", "D1", "Dan Fox", "dan.fox");
    // Relies on the order of the enumerators: the last two setups are the ones with a contact to
    // export.
    if (c.setup >= kNoClient) Entry(addin::gcolContactsByEmail, "ann@example.com", "A1", "Ann Lee");
    if (c.setup == kOldFileStays) win32::InjectFileFault(exportFile, win32::FileOp::Kill, 75);
    subExportVCFFiles();
    win32::ClearFileFaults();
    EXPECT_EQ(Exported(), c.file) << c.setup;
    EXPECT_TRUE(launcher.starts.empty()) << c.setup;
  }
  EXPECT_EQ(responder->Answered().size(), 0u);
}

// Covers both ways of having no numbers: no phone index at all, and one built at start-up with the
// setting off. The export reads the numbers in either case.
TEST_F(VCardExportTest, ReadsThePhoneNumbersWhenTheIndexesHoldNone) {
  StoreContact({{"FullName", "Ann Lee"}, {"Email1Address", "ann@example.com"}, {"MobileTelephoneNumber", "+4640"}});
  settings->CreateJournalIncomingCalls = false;  // the default: the start-up reads no numbers
  SetClientPath(home / "client/Zindo");
  enum Before { kNeverBuilt, kBuiltAtStartUp };
  for (Before before : {kNeverBuilt, kBuiltAtStartUp}) {
    addin::gcolContactsByPhone.reset();
    if (before == kBuiltAtStartUp) addin::modRedemption::subGetAllContacts();

    subExportVCFFiles();

    // The numbers are read without switching the user's setting on.
    EXPECT_FALSE(settings->CreateJournalIncomingCalls) << before;
    EXPECT_TRUE(addin::modRedemption::gblnReadPhoneNumbers) << before;
    EXPECT_EQ(Exported(), Card("FN:Ann Lee\r\nEMAIL:ann@example.com\r\nTEL;CELL:+4640\r\n") + "\r\n") << before;
  }
  EXPECT_EQ(launcher.starts.size(), 2u);
}

TEST_F(VCardExportTest, TheClientReadsBackEveryValueAsSaved) {
  const std::string file = ExportAwkwardPeople();
  // Plain ASCII throughout, so other characters must be encoded in the file.
  EXPECT_TRUE(std::all_of(file.begin(), file.end(), [](char c) { return c > 0 && c < 127; }));
  EXPECT_EQ(runtime::InStr(file, "BDAY"), 0);
  std::vector<ReadCard> read;
  // This is the client's own reading of the cards.
  for (const auto& card : zindoapi::ParseVCards(file)) {
    ReadCard& r = read.emplace_back(ReadCard{card.name, card.emails, {}});
    for (const auto& [kind, number] : card.phones) r.phones.insert(kind + ":" + number);
  }
  ExpectEveryValueAsSaved(read);
  // A comma within a name is escaped. The time is 12:01:30, the 90 seconds after the fixture's
  // 12:00:00, so it is taken at the export and not at the build. The first card ends at the first
  // blank line, and the 2 keeps its last line break.
  EXPECT_EQ(Card("FN:Weber\\, Jonas\r\nEMAIL:jonas.weber@example.de\r\nTEL;WORK:+49 30 1234567\r\n", "20260310T120130Z"),
            file.substr(0, file.find("\r\n\r\n") + 2));
  // A line break inside a name is encoded as =0D=0A, since a raw one would end the field.
  EXPECT_NE(runtime::InStr(file, "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Line one=0D=0Aline two\r\n"), 0);
}

// Not only our own reader: a standard parser (python3-vobject) reads the same export.
TEST_F(VCardExportTest, AStandardParserReadsBackEveryValueAsSaved) {
  const std::string file = ExportAwkwardPeople();
  auto cards = ReadWithStandardParser(exportFile, home / "read.txt");
  // Asserted because the result is dereferenced below; the file's text is printed to show what was
  // rejected.
  ASSERT_TRUE(cards) << "the standard parser rejected the export:\n" << file;
  ExpectEveryValueAsSaved(*cards);
}

}  // namespace
}  // namespace addintest
