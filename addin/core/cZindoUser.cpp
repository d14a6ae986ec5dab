/*
 * Keeps a user record and a friends list, and moves them between a tab-separated text line, a file
 * in the temp folder, a back-end object and an Outlook contact. ToString and Parse are the two
 * halves of one format, so their field order must stay the same. The friends list reads and writes
 * that format line by line and keys its collection by Handle, the first user with a given handle
 * being the one kept. Parse lets conversion errors through, while the text and file readers that
 * call it run inside a Trap.
 */
#include "addin/core/cZindoUser.h"

#include "addin/core/GlobalVariables.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modLangs.h"
#include "common/modScriptingReplacements.h"
#include "runtime/Convert.h"
#include "runtime/Dates.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "win32/Files.h"

namespace addin {

using modErroHandling::subLog;
using runtime::Variant;

namespace {
// ToString joins its fields with 16 tabs, so a full line splits into 17 parts. A new field means
// changing this count, ToString and Parse together.
constexpr long kFields = 17;
}

cZindoUser::cZindoUser() : DispatchObject(Members()) {}

// One table for every user: a mail analysis makes a user per recipient.
const runtime::MemberTable& cZindoUser::Members() {
  // Built once, when the first user is constructed, and shared from then on. The handlers
  // therefore get the user as an argument and must not capture one.
  static const runtime::MemberTable table = [] {
    runtime::MemberTable t;
    runtime::Members<cZindoUser> m(t);
    // The field pointer is captured by value, because the handlers live on in the table after this
    // helper is gone.
    auto text = [&m](std::string_view name, std::string cZindoUser::*field) {
      m.Property(
          name, [field](cZindoUser& u, auto&) { return Variant(u.*field); },
          [field](cZindoUser& u, auto&, const Variant& v) { u.*field = runtime::CStr(v); });
    };
    text("FullName", &cZindoUser::FullName);
    text("Handle", &cZindoUser::Handle);
    text("Email", &cZindoUser::Email);
    text("OnlineStatus", &cZindoUser::OnlineStatus);
    text("City", &cZindoUser::City);
    text("Country", &cZindoUser::Country);
    text("Province", &cZindoUser::Province);
    text("HomePage", &cZindoUser::HomePage);
    text("Phone_Mobile", &cZindoUser::Phone_Mobile);
    text("Phone_Office", &cZindoUser::Phone_Office);
    text("Phone_Home", &cZindoUser::Phone_Home);
    text("DisplayName", &cZindoUser::DisplayName);
    text("About", &cZindoUser::About);
    m.Property("OnlineCode", [](cZindoUser& u, auto&) { return Variant(u.OnlineCode); },
               [](cZindoUser& u, auto&, const Variant& v) { u.OnlineCode = runtime::CLng(v); });
    m.Property("BirthDate", [](cZindoUser& u, auto&) { return Variant(u.BirthDate); },
               [](cZindoUser& u, auto&, const Variant& v) { u.BirthDate = runtime::CDate(v); });
    m.Property("Authorized", [](cZindoUser& u, auto&) { return Variant(u.Authorized); },
               [](cZindoUser& u, auto&, const Variant& v) { u.Authorized = runtime::CBool(v); });
    m.Property("BuddyStatus", [](cZindoUser& u, auto&) { return Variant(u.BuddyStatus); },
               [](cZindoUser& u, auto&, const Variant& v) { u.BuddyStatus = runtime::CInt(v); });
    // The argument is optional; a call without it behaves like False and leaves any bar in the
    // name.
    m.Method("GetName", [](cZindoUser& u, std::vector<Variant>& a) {
      return Variant(u.GetName(!a.empty() && runtime::CBool(a[0])));
    });
    m.Method("ToString", [](cZindoUser& u, std::vector<Variant>&) { return Variant(u.ToString()); });
    m.Method("FromString", [](cZindoUser& u, std::vector<Variant>& a) {
      // 450 is the Visual Basic error for a wrong number of arguments.
      if (a.empty()) runtime::Raise(450);
      u.FromString(runtime::CStr(a[0]));
      return Variant();
    });
    return t;
  }();
  return table;
}

// Takes the first name that is not blank: DisplayName, then FullName, then Handle. Trim serves
// only the test, so the name comes back with its own spaces. The bar is cut from FullName only,
// never from DisplayName.
std::string cZindoUser::GetName(bool blnClearBar) const {
  if (!runtime::Trim(DisplayName).empty()) return DisplayName;
  if (runtime::Trim(FullName).empty()) return Handle;
  const long bar = runtime::InStr(FullName, "|");
  // InStr counts from 1. In "Ann | Sales" the bar is at 5, so Left keeps 3 characters, "Ann",
  // dropping the bar and the character before it. With the bar at 1 or 2 nothing would remain, so
  // the full name is returned.
  if (blnClearBar && bar >= 3) return runtime::Left(FullName, bar - 2);
  return FullName;
}

std::string cZindoUser::ToString() const {
  const std::string t = runtime::vbTab;
  return FullName + t + Handle + t + Email + t + OnlineStatus + t + std::to_string(OnlineCode) + t +
         runtime::GeneralDate(BirthDate) + t + City + t + Country + t + Province + t + HomePage + t +
         Phone_Mobile + t + Phone_Office + t + Phone_Home + t + (Authorized ? "True" : "False") + t +
         std::to_string(BuddyStatus) + t + DisplayName + t + About;
}

void cZindoUser::Parse(const std::string& ToParse) {
  if (ToParse.empty()) return;
  runtime::ArrayPtr parts = runtime::Split(ToParse, runtime::vbTab);
  // An empty or short line returns without raising and leaves the record as it was, so a caller
  // that cares has to check the field count itself. Fields beyond the seventeenth are ignored.
  if (parts->Count() < kFields) return;
  auto part = [&](long i) { return runtime::CStr((*parts)(i)); };
  FullName = part(0);
  Handle = part(1);
  Email = part(2);
  OnlineStatus = part(3);
  // This conversion is unguarded: text that is no number raises here, when the four fields above
  // are already set.
  OnlineCode = runtime::CLng(Variant(part(4)));
  // An unreadable date keeps the earlier value instead of costing the whole record; BuddyStatus
  // below is guarded the same way.
  if (runtime::IsDate(Variant(part(5)))) BirthDate = runtime::CDate(Variant(part(5)));
  City = part(6);
  Country = part(7);
  Province = part(8);
  HomePage = part(9);
  Phone_Mobile = part(10);
  Phone_Office = part(11);
  Phone_Home = part(12);
  // Only an empty field is tolerated here. Other text that CBool cannot convert raises, with
  // everything above already filled in.
  if (!part(13).empty()) Authorized = runtime::CBool(Variant(part(13)));
  if (runtime::IsNumeric(Variant(part(14)))) BuddyStatus = runtime::CInt(Variant(part(14)));
  DisplayName = part(15);
  About = part(16);
}

void cZindoUser::FromString(const std::string& ToParse) {
  // Holds the user for the length of the call, which requires that a shared_ptr already owns it.
  // Parse has no such need.
  auto self = shared_from_this();
  runtime::Trap("cZindoUser.FromString", [&](runtime::Steps& Step) {
    Step(1);
    subLog("");
    Step(2);
    Parse(ToParse);
  });
}

outlook::ItemPtr cZindoUser::ToOutlook() {
  auto self = shared_from_this();
  outlook::ItemPtr contact;
  runtime::Trap("cZindoUser.ToOutlook", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Creating Outlook Contact from Zindo User " + Handle);
    Step(2);
    outlook::ApplicationPtr app = gouaOutlook;
    // Error 91, object variable not set, goes to the Trap when there is no Outlook application.
    if (!app) runtime::Raise(91);
    contact = app->CreateItem(outlook::olContactItem);
    Step(3);
    // An unset birth date stays unset on the contact instead of becoming 1899-12-30.
    if (BirthDate.value != 0.0) contact->Set("Birthday", Variant(BirthDate));
    // Uses the name with the bar part removed, the same form the name matching in frmDummy looks
    // up.
    contact->SetText("FullName", GetName(true));
    contact->SetText("BusinessAddressCity", City);
    contact->SetText("BusinessAddressCountry", Country);
    contact->SetText("BusinessAddressState", Province);
    contact->SetText("WebPage", HomePage);
    contact->SetText("MobileTelephoneNumber", Phone_Mobile);
    contact->SetText("BusinessTelephoneNumber", Phone_Office);
    contact->SetText("HomeTelephoneNumber", Phone_Home);
    contact->SetText("Body", About);
    // The handle is stored in the contact's radio phone field, the field frmDummy also writes for
    // contacts it matches.
    contact->SetText("RadioTelephoneNumber", Handle);
    Step(4);
    if (!Email.empty()) {
      contact->SetText("Email1Address", Email);
      contact->SetText("Email1AddressType", "SMTP");
    }
  });
  return contact;
}

// Has no Trap of its own: if About, FullName or Handle cannot be read, the error reaches the
// caller.
void cZindoUser::FromBEObject(const runtime::ObjectPtr& UserObject) {
  using runtime::GetProperty;
  About = runtime::CStr(GetProperty(UserObject, "About"));
  FullName = runtime::CStr(GetProperty(UserObject, "FullName"));
  Handle = runtime::CStr(GetProperty(UserObject, "Handle"));
  // Each remaining property is read on its own, so one that is missing or does not convert keeps
  // its earlier value and the others are still read.
  auto skip = [](auto&& f) { runtime::Ignore(f); };
  skip([&] {
    Variant v = GetProperty(UserObject, "BirthDate");
    if (runtime::IsDate(v)) BirthDate = runtime::CDate(v);
  });
  skip([&] { City = runtime::CStr(GetProperty(UserObject, "City")); });
  skip([&] { Country = runtime::CStr(GetProperty(UserObject, "Country")); });
  skip([&] { HomePage = runtime::CStr(GetProperty(UserObject, "HomePage")); });
  skip([&] { Phone_Home = runtime::CStr(GetProperty(UserObject, "Phone_Home")); });
  skip([&] { Phone_Mobile = runtime::CStr(GetProperty(UserObject, "Phone_Mobile")); });
  skip([&] { Phone_Office = runtime::CStr(GetProperty(UserObject, "Phone_Office")); });
  skip([&] { Province = runtime::CStr(GetProperty(UserObject, "Province")); });
  skip([&] { Authorized = runtime::CBool(GetProperty(UserObject, "Authorized")); });
  skip([&] { BuddyStatus = runtime::CInt(GetProperty(UserObject, "BuddyStatus")); });
  skip([&] { DisplayName = runtime::CStr(GetProperty(UserObject, "DisplayName")); });
  skip([&] {
    Variant v = GetProperty(UserObject, "OnlineStatus");
    // The back-end's OnlineStatus is taken as a number and goes to OnlineCode; the text field
    // OnlineStatus is not touched.
    if (runtime::IsNumeric(v)) OnlineCode = runtime::CLng(v);
  });
  // Removes what the ignored reads may have left in Err, so a later check does not take it for a
  // real failure.
  runtime::Err().Clear();
}

// ---------------------------------------------------------------------------------------------

cZindoFriends::cZindoFriends() : colUsers(runtime::NewCollection()) {
  // These handlers capture this, so they are defined for each list, unlike the shared table of the
  // users. No setter is given, so the collection cannot be replaced through this property.
  DefineProperty("colUsers", [this](auto&) { return Variant(colUsers); });
  DefineMethod("ToString", [this](std::vector<Variant>&) { return Variant(ToString()); });
}

std::string cZindoFriends::ToString() const {
  std::string out;
  for (const Variant& v : colUsers->Snapshot())
    if (auto user = v.As<cZindoUser>()) out += user->ToString() + runtime::vbCrLf;
  return out;
}

void cZindoFriends::FromString(const std::string& TextToParse) {
  auto self = shared_from_this();
  runtime::Trap("cZindoFriends.FromString", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Reading Zindo friends from string");
    Step(2);
    // A new collection is made rather than the old one emptied, so code still holding the old one
    // keeps its contents.
    colUsers = runtime::NewCollection();
    Step(3);
    const std::string strNone = modLangs::fncLNGNONE();
    runtime::ArrayPtr lines = runtime::Split(TextToParse, runtime::vbCrLf);
    long lngLine = 0;
    for (const Variant& line : lines->items()) {
      ++lngLine;
      const std::string text = runtime::CStr(line);
      auto user = std::make_shared<cZindoUser>();
      // A damaged line costs that one friend, not the add-in.
      if (!runtime::Ignore([&] { user->Parse(text); })) {
        runtime::Err().Clear();
        subLog("Skipping damaged friends line " + std::to_string(lngLine));
        continue;
      }
      // Parse returns quietly on a short line, so the fields are counted again here to log it.
      // Empty text is left out: ToString ends each user with a line break, so splitting its output
      // gives an empty last piece.
      if (!text.empty() && runtime::Split(text, runtime::vbTab)->Count() < kFields) {
        subLog("Skipping short friends line " + std::to_string(lngLine));
        continue;
      }
      const std::string& h = user->Handle;
      // The handle is the collection key, so blank handles, the language's "none" text and repeats
      // are passed over. For two lines with the same handle, the first stays.
      if (h.empty() || runtime::Trim(h).empty() || h == strNone || colUsers->Exists(h)) continue;
      colUsers->Add(Variant(user), h);
    }
  });
}

std::string cZindoFriends::FilePath() {
  return modScriptingReplacements::fncGetTempPath() + "ZindoUsers.txt";
}

void cZindoFriends::ReadFromFile() {
  auto self = shared_from_this();
  runtime::Trap("cZindoFriends.ReadFromFile", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Reading friends from file");
    Step(2);
    const std::string path = FilePath();
    Step(3);
    // Replaced before the file test, so a missing file leaves an empty list, not the previous one.
    colUsers = runtime::NewCollection();
    if (!modScriptingReplacements::fncFileExists(path)) return;
    Step(4);
    const int n = win32::FreeFile();
    win32::Open(path, win32::OpenMode::Input, n);
    // Closes the file on each way out, a raised error included. It is declared after Open, so a
    // failed open closes nothing, and Ignore keeps a failing Close from throwing out of the
    // destructor.
    struct Closer {
      int n;
      ~Closer() { runtime::Ignore([&] { win32::Close(n); }); }
    } closer{n};
    while (!win32::Eof(n)) {
      auto user = std::make_shared<cZindoUser>();
      user->Parse(win32::LineInput(n));
      if (!colUsers->Exists(user->Handle)) colUsers->Add(Variant(user), user->Handle);
    }
  });
}

void cZindoFriends::SaveToFile() {
  auto self = shared_from_this();
  runtime::Trap("cZindoFriends.SaveToFile", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Saving friends list to file");
    const std::string path = FilePath();
    subLog("Saving friends list to file " + path);
    Step(2);
    const int n = win32::FreeFile();
    // Output mode starts the file afresh, so the saved list replaces the old one. Each user is
    // printed as one record for ReadFromFile to read back.
    win32::Open(path, win32::OpenMode::Output, n);
    struct Closer {
      int n;
      ~Closer() { runtime::Ignore([&] { win32::Close(n); }); }
    } closer{n};
    for (const Variant& v : colUsers->Snapshot())
      if (auto user = v.As<cZindoUser>()) win32::Print(n, user->ToString());
  });
}

}  // namespace addin
