// The vCard export read back by a standard parser (python3-vobject), not by our own reader:
// awkward contacts go through the real index build and the real export, and every name,
// address and number must come back as saved.
#include <spawn.h>
#include <sys/wait.h>

#include <set>
#include <sstream>

#include "AddinFixture.h"
#include "AwkwardContacts.h"
#include "addin/contacts/modContactsSync.h"
#include "addin/contacts/modRedemption.h"
#include "common/modScriptingReplacements.h"
#include "redemption/Redemption.h"
#include "win32/FakeLauncher.h"
#include "win32/Registry.h"

extern char** environ;

namespace addintest {
namespace {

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

std::string Unhex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

struct ReadCard {
  std::string name;
  std::vector<std::string> emails;
  std::multiset<std::string> phones;  // "KIND:number"
};

// Runs the standard parser over the file; nothing when it could not read it.
std::optional<std::vector<ReadCard>> ReadWithStandardParser(const std::string& file, const std::string& outFile) {
  // The system's interpreter, which the distribution's package serves (not one on PATH).
  std::vector<std::string> args = {"/usr/bin/python3", "-c", kReader, file, outFile};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, "/usr/bin/python3", nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::istringstream in(testsupport::TempHome::ReadFile(outFile));
  std::vector<ReadCard> cards;
  for (std::string line; std::getline(in, line);) {
    if (line == "CARD") {
      cards.emplace_back();
      continue;
    }
    if (cards.empty()) return std::nullopt;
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

class VCardStandardParserTest : public AddinTest {
 protected:
  void SetUp() override {
    AddinTest::SetUp();
    modScriptingReplacements::detail::ResetTempPathCache();
    addin::modContactsSync::ResetForTests();
    settings = NewSettings();
    redemption::Register(profile->Context());
    contacts = profile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts);
    profile->SetAddressBook(contacts, true);
    ::mkdir((home / "client").c_str(), 0700);
    win32::reg::WriteString(win32::HKEY_CURRENT_USER, "Software\\Zindo\\Phone", "ZindoPath",
                            home.WriteFile("client/Zindo", "#!/bin/sh\n"));
  }
  void TearDown() override {
    contacts.reset();
    settings.reset();
    addin::modRedemption::ResetForTests();
    addin::modContactsSync::ResetForTests();
    AddinTest::TearDown();
    modScriptingReplacements::detail::ResetTempPathCache();
  }

  addin::cSettingsPtr settings;
  outlook::FolderPtr contacts;
  win32::FakeLauncher launcher;
  win32::ScopedLauncher scoped{launcher};
};

TEST_F(VCardStandardParserTest, ReadsBackEveryValueOfAwkwardContacts) {
  const auto people = AwkwardPeople();
  for (const auto& p : people) {
    auto item = contacts->GetItems()->Add();
    item->SetText("FullName", p.name);
    if (!p.email.empty()) item->SetText("Email1Address", p.email);
    for (const auto& [field, number] : p.phones) item->SetText(field, number);
    item->Save();
  }
  // The start-up's build under the default settings, then the toolbar's export.
  settings->CreateJournalIncomingCalls = false;
  addin::modRedemption::subGetAllContacts();
  addin::modContactsSync::subExportVCFFiles();

  const std::string file = modScriptingReplacements::fncGetTempPath() + "OutlookContacts.vcf";
  auto cards = ReadWithStandardParser(file, home / "read.txt");
  ASSERT_TRUE(cards) << "the standard parser rejected the export:\n" << testsupport::TempHome::ReadFile(file);
  ASSERT_EQ(cards->size(), std::size(people));
  for (std::size_t i = 0; i < cards->size(); ++i) {
    const AwkwardPerson& p = people[i];
    const ReadCard& c = (*cards)[i];
    EXPECT_EQ(c.name, p.name);
    EXPECT_EQ(c.emails, p.email.empty() ? std::vector<std::string>{} : std::vector<std::string>{p.email});
    std::multiset<std::string> sent;
    for (const auto& [field, number] : p.phones)
      sent.insert(VCardKind(field) + ":" + number);
    EXPECT_EQ(c.phones, sent) << p.name;
  }
}

}  // namespace
}  // namespace addintest
