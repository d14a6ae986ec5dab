#include "addin/contacts/modContactsSync.h"

#include <algorithm>
#include <ctime>
#include <memory>

#include "addin/contacts/Testing.h"
#include "addin/contacts/modRedemption.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/cOutlookFolder.h"
#include "addin/core/cSettings.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modZindoCommands.h"
#include "common/modScriptingReplacements.h"
#include "loop/Loop.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "win32/Files.h"

namespace addin {

namespace {
const std::string kCrLf = "\r\n";

void AddOnce(const runtime::CollectionPtr& col, const std::string& strValue) {
  if (!col->Exists(strValue)) col->Add(runtime::Variant(strValue), strValue);
}

// One property line. Readers unescape every text value, so "\\", ";" and "," are escaped in
// each; a value that is not plain printable ASCII (a line break, non-ASCII) goes as
// quoted-printable UTF-8, which keeps the file ASCII and every byte of the value.
std::string Property(const std::string& strName, const std::string& strValue) {
  std::string strEscaped;
  for (char c : strValue) {
    if (c == '\\' || c == ';' || c == ',') strEscaped += '\\';
    strEscaped += c;
  }
  const bool blnPlain = std::all_of(strEscaped.begin(), strEscaped.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7F;
  });
  if (blnPlain) return strName + ":" + strEscaped + kCrLf;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string strEncoded;
  for (std::size_t i = 0; i < strEscaped.size(); ++i) {
    const auto u = static_cast<unsigned char>(strEscaped[i]);
    // A blank may stand as itself, but not at the end of the line.
    const bool blnLiteral = (u > 0x20 && u < 0x7F && u != '=') || (u == ' ' && i + 1 < strEscaped.size());
    if (blnLiteral) {
      strEncoded += static_cast<char>(u);
    } else {
      strEncoded += '=';
      strEncoded += kHex[u >> 4];
      strEncoded += kHex[u & 0xF];
    }
  }
  return strName + ";CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" + strEncoded + kCrLf;
}

// The moment of an export as a vCard time stamp, UTC.
std::string RevisionStamp() {
  const std::time_t t = static_cast<std::time_t>(loop::Current().WallClock() / 1000);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}
}  // namespace

cVCFContact::cVCFContact() : PhoneMobiles(runtime::NewCollection()), Emails(runtime::NewCollection()) {}

std::string cVCFContact::fncToVCF(const std::string& strRevised) const {
  std::string s = "BEGIN:VCARD" + kCrLf + "VERSION:2.1" + kCrLf + Property("FN", Name);
  for (const runtime::Variant& email : Emails->Snapshot()) s += Property("EMAIL", runtime::CStr(email));
  if (!runtime::Trim(PhoneHome).empty()) s += Property("TEL;HOME", PhoneHome);
  if (!runtime::Trim(PhoneOffice).empty()) s += Property("TEL;WORK", PhoneOffice);
  for (const runtime::Variant& number : PhoneMobiles->Snapshot()) s += Property("TEL;CELL", runtime::CStr(number));
  s += "X-ZINDO-BUDDYSTATUS:0" + kCrLf;
  s += "REV:" + strRevised + kCrLf;
  s += "END:VCARD" + kCrLf;
  return s;
}

namespace modContactsSync {

namespace {

// The client's path, once read, for the life of the add-in.
std::string& strZindoPath() {
  static std::string path;
  return path;
}

// The card of an index entry, taken from the list or added to it.
cVCFContactPtr CardFor(const runtime::CollectionPtr& colCards, const cOutlookContact& entry) {
  cVCFContactPtr card;
  if (colCards->Exists(entry.EntryID.str())) {
    card = colCards->Item(runtime::Variant(entry.EntryID)).As<cVCFContact>();
  } else {
    card = std::make_shared<cVCFContact>();
    colCards->Add(runtime::Variant(runtime::ObjectPtr(card)), entry.EntryID);
  }
  card->Name = entry.FullName;
  card->EntryID = entry.EntryID;
  return card;
}

// Entries of an index without a Zindo name.
template <class F>
void ForEachUnnamed(const runtime::CollectionPtr& index, F&& f) {
  if (!index) return;
  for (const runtime::Variant& item : index->Snapshot())
    if (auto entry = item.As<cOutlookContact>(); entry && entry->Handle.empty()) f(*entry);
}

// Closes the export file however the export ends.
class ExportFile {
 public:
  explicit ExportFile(const std::string& path) : number_(win32::FreeFile()) {
    win32::Open(path, win32::OpenMode::Output, number_);
  }
  ~ExportFile() { Close(); }
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;
  void Print(const std::string& text) { win32::Print(number_, text); }
  void Close() {
    if (number_ == 0) return;
    const int n = number_;
    number_ = 0;
    runtime::Ignore([n] { win32::Close(n); });
    runtime::Err().Clear();
  }

 private:
  int number_;
};

}  // namespace

void subExportVCFFiles() {
  cSettingsPtr settings = gcSettings;
  runtime::Trap("subExportVCFFiles", [&](runtime::Steps& Step) {
    using modErroHandling::subLog;
    Step(1);
    subLog("Exporting all contacts to a VCF File");
    auto colCards = runtime::NewCollection();
    Step(2);
    // The build reads phone numbers only while an incoming-call setting is on, so an index
    // built without them is built again.
    if (!gcolContactsByPhone || !modRedemption::gblnReadPhoneNumbers) {
      if (!settings) runtime::Raise(91);
      const bool blnPrevious = settings->CreateJournalIncomingCalls;
      settings->CreateJournalIncomingCalls = true;
      struct Restore {
        cSettings& s;
        bool value;
        ~Restore() { s.CreateJournalIncomingCalls = value; }
      } restore{*settings, blnPrevious};
      modRedemption::subGetAllContacts();
    }
    Step(3);
    ForEachUnnamed(gcolContactsByEmail, [&](const cOutlookContact& entry) {
      AddOnce(CardFor(colCards, entry)->Emails, entry.EmailAddress);
    });
    Step(4);
    ForEachUnnamed(gcolContactsByPhone, [&](const cOutlookContact& entry) {
      cVCFContactPtr card = CardFor(colCards, entry);
      switch (entry.intPhoneType) {
        case modRedemption::kPhoneOffice: card->PhoneOffice = entry.EmailAddress; break;
        case modRedemption::kPhoneHome: card->PhoneHome = entry.EmailAddress; break;
        case modRedemption::kPhoneOther: AddOnce(card->PhoneMobiles, entry.EmailAddress); break;
        default: break;
      }
    });
    Step(5);
    const std::string strPath = modScriptingReplacements::fncGetTempPath() + kExportFileName;
    subLog("Saving contacts to " + strPath);
    Step(6);
    if (modScriptingReplacements::fncFileExists(strPath) && !runtime::Ignore([&] { win32::Kill(strPath); })) {
      runtime::Err().Clear();
      return;
    }
    Step(7);
    {
      ExportFile file(strPath);
      if (colCards->Count() == 0) return;
      Step(8);
      const std::string strRevised = RevisionStamp();
      for (const runtime::Variant& item : colCards->Snapshot()) {
        auto card = item.As<cVCFContact>();
        if (card && !card->Name.empty()) file.Print(card->fncToVCF(strRevised));
      }
      file.Close();
    }
    Step(9);
    if (strZindoPath().empty()) strZindoPath() = modZindoCommands::fncGetZindoPath();
    const std::string strClient = strZindoPath();
    if (strClient.empty()) return;
    Step(10);
    subLog("Running Zindo.exe with /import parameter");
    // The client path ends in a separator and the five-letter program name.
    if (strClient.size() < 6) runtime::Raise(5);
    const std::string strFolder = strClient.substr(0, strClient.size() - 6);
    modScriptingReplacements::subExecute("Zindo", " /import \"" + strPath + "\"", strFolder);
  });
}

void ResetForTests() { strZindoPath().clear(); }

}  // namespace modContactsSync
}  // namespace addin
