/*
 * Holds one user's profile and moves it between several forms: a tab-separated record, an Outlook
 * contact, a client user object and a snapshot for passing by value. Copying, snapshots and access
 * by name share the field table in ForEachField, while the record format is spelled out separately
 * in ToString and FromString, which must agree on positions. Reading is tolerant: a record that is
 * too short changes nothing, and several values that cannot be read leave the field as it was.
 */
#include "backend/cZindoUser.h"

#include "backend/Members.h"
#include "backend/modErroHandling.h"
#include "backend/modGlobals.h"
#include "backend/modOutlookCode.h"
#include "runtime/Convert.h"
#include "runtime/Dates.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace backend {

namespace {
using runtime::Variant;

// Tabs separate the fields of a record and line breaks separate records, so one inside a value
// would shift what follows. Each such character becomes one space, "a<tab>b" giving "a b", and
// reading the record does not bring it back.
std::string OneField(const std::string& text) {
  if (text.find_first_of("\t\r\n") == std::string::npos) return text;
  std::string out = text;
  for (char& c : out)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return out;
}

// Index i counts from 0. A missing argument raises 450 instead of reading past the end of args.
std::string TextArg(std::vector<Variant>& args, std::size_t i) {
  if (i >= args.size()) runtime::Raise(450);
  return runtime::CStr(args[i]);
}

// The properties kept in fields, in the class's order: what a copy takes, what a snapshot
// carries, and what is callable by name.
template <class F>
void ForEachField(F&& f) {
  // A field added here is copied, carried in snapshots and callable by name at once, but it
  // reaches the text record only when ToString and FromString are changed as well.
  f("About", &cZindoUser::About);
  f("FullName", &cZindoUser::FullName);
  f("Handle", &cZindoUser::Handle);
  f("BirthDate", &cZindoUser::BirthDate);
  f("Email", &cZindoUser::Email);
  f("OnlineStatus", &cZindoUser::OnlineStatus);
  f("City", &cZindoUser::City);
  f("Country", &cZindoUser::Country);
  f("HomePage", &cZindoUser::HomePage);
  f("Phone_Home", &cZindoUser::Phone_Home);
  f("Phone_Mobile", &cZindoUser::Phone_Mobile);
  f("Phone_Office", &cZindoUser::Phone_Office);
  f("Province", &cZindoUser::Province);
  f("Authorized", &cZindoUser::Authorized);
  f("BuddyStatus", &cZindoUser::BuddyStatus);
  f("DisplayName", &cZindoUser::DisplayName);
  f("OnlineCode", &cZindoUser::OnlineCode);
}
}  // namespace

cZindoUser::cZindoUser() { DefineMembers(); }

// Runs the default constructor first so that the copy registers its own members. Their callbacks
// capture this, and registrations taken over from other would read and write the other user.
cZindoUser::cZindoUser(const cZindoUser& other) : cZindoUser() { *this = other; }

cZindoUser& cZindoUser::operator=(const cZindoUser& other) {
  if (this == &other) return *this;
  // Only the listed fields are assigned. The registered members stay as they are, bound to this
  // object.
  ForEachField([&](std::string_view, auto field) { this->*field = other.*field; });
  return *this;
}

std::string cZindoUser::GetName(bool blnClearBar) const {
  // The display name comes first, then the full name, then the Handle. Trim only decides whether a
  // name is blank; the name itself is returned with its spaces.
  if (!runtime::Trim(DisplayName).empty()) return DisplayName;
  if (runtime::Trim(FullName).empty()) return Handle;
  long bar = runtime::InStr(FullName, "|");
  // Drops the bar, the character before it and all that follows: in "Ann | Sales" the bar is at 5,
  // so Left takes 3 characters, "Ann". A bar before position 3 would leave nothing, so the full
  // name is then returned whole.
  if (blnClearBar && bar >= 3) return runtime::Left(FullName, bar - 2);
  return FullName;
}

std::string cZindoUser::ToString() const {
  const std::string t = runtime::vbTab;
  // The order is the file format: 17 fields, index 0 to 16, which FromString reads back by
  // position. Inserting one in the middle would misread records already saved.
  return OneField(FullName) + t + OneField(Handle) + t + OneField(Email) + t + OneField(OnlineStatus) + t +
         std::to_string(OnlineCode) + t + runtime::GeneralDate(BirthDate) + t + OneField(City) + t +
         OneField(Country) + t + OneField(Province) + t + OneField(HomePage) + t + OneField(Phone_Mobile) + t +
         OneField(Phone_Office) + t + OneField(Phone_Home) + t + (Authorized ? "True" : "False") + t +
         std::to_string(BuddyStatus) + t + OneField(DisplayName) + t + OneField(About);
}

void cZindoUser::FromString(const std::string& ToParse) {
  runtime::Trap("cZindoUser.FromString", [&](runtime::Steps& step) {
    step(1);
    modErroHandling::subLog("");
    step(2);
    if (ToParse.empty()) return;
    step(3);
    runtime::ArrayPtr parts = runtime::Split(ToParse, runtime::vbTab);
    // Checked before the first assignment, so a short record leaves the user untouched. Fields
    // beyond the seventeenth are ignored.
    if (parts->Count() < 17) return;
    auto part = [&](long i) { return runtime::CStr((*parts)(i)); };
    step(4);
    FullName = part(0);
    Handle = part(1);
    Email = part(2);
    OnlineStatus = part(3);
    step(5);
    // A code that is no number is an unknown status, not a reason to end the process.
    std::int32_t code = UnKnown;
    if (runtime::Ignore([&] { code = runtime::CLng(part(4)); })) OnlineCode = code;
    else OnlineCode = UnKnown;
    runtime::Err().Clear();
    step(6);
    // Text that is no date keeps the birth date the user already had; the authorization and buddy
    // status below likewise keep theirs when the field is empty or not numeric.
    if (runtime::IsDate(part(5))) BirthDate = runtime::CDate(part(5));
    step(7);
    City = part(6);
    Country = part(7);
    Province = part(8);
    HomePage = part(9);
    Phone_Mobile = part(10);
    Phone_Office = part(11);
    Phone_Home = part(12);
    step(8);
    if (!part(13).empty()) Authorized = runtime::CBool(part(13));
    step(9);
    if (runtime::IsNumeric(part(14))) BuddyStatus = runtime::CInt(part(14));
    step(10);
    DisplayName = part(15);
    About = part(16);
  });
}

runtime::ObjectPtr cZindoUser::ToOutlook() {
  runtime::ObjectPtr contact;
  runtime::Trap("cZindoUser.ToOutlook", [&](runtime::Steps& step) {
    step(1);
    modErroHandling::subLog("Creating Outlook Contact from Zindo User " + Handle);
    step(2);
    // Item type 2 is Outlook's contact item. It is filled in and returned without being saved
    // here.
    contact = runtime::CallMethod(modOutlookCode::gouaOutlook(), "CreateItem", {std::int32_t{2}}).Obj();
    step(3);
    // An unset birth date stays unset in the contact instead of becoming 1899-12-30.
    if (BirthDate.value != 0.0) runtime::PutProperty(contact, "Birthday", BirthDate);
    step(4);
    // Passing true cuts off what follows a bar in the full name, so the contact gets the name
    // alone.
    runtime::PutProperty(contact, "FullName", GetName(true));
    runtime::PutProperty(contact, "BusinessAddressCity", City);
    runtime::PutProperty(contact, "BusinessAddressCountry", Country);
    runtime::PutProperty(contact, "BusinessAddressState", Province);
    runtime::PutProperty(contact, "WebPage", HomePage);
    runtime::PutProperty(contact, "MobileTelephoneNumber", Phone_Mobile);
    runtime::PutProperty(contact, "BusinessTelephoneNumber", Phone_Office);
    runtime::PutProperty(contact, "HomeTelephoneNumber", Phone_Home);
    runtime::PutProperty(contact, "Body", About);
    // The Handle travels in the radio telephone field, so code that wants the Zindo name from such
    // a contact has to read it there.
    runtime::PutProperty(contact, "RadioTelephoneNumber", Handle);
  });
  return contact;
}

void cZindoUser::FromBEObject(const runtime::ObjectPtr& UserObject) {
  using runtime::GetProperty;
  // These three are required: an error in reading one leaves the method and reaches the caller, as
  // there is no Trap here. Everything after them is optional.
  About = runtime::CStr(GetProperty(UserObject, "About"));
  FullName = runtime::CStr(GetProperty(UserObject, "FullName"));
  Handle = runtime::CStr(GetProperty(UserObject, "Handle"));
  // Each optional property gets its own guard, so one that fails keeps its old value and does not
  // stop the ones after it.
  auto skip = [](auto&& f) { runtime::Ignore(f); };
  skip([&] {
    Variant birth = GetProperty(UserObject, "BirthDate");
    if (runtime::IsDate(birth)) BirthDate = runtime::CDate(birth);
  });
  runtime::Err().Clear();
  // The object's numeric OnlineStatus feeds two fields: its text form here and the number itself
  // in OnlineCode further down.
  skip([&] { OnlineStatus = fncStatusText(runtime::CLng(GetProperty(UserObject, "OnlineStatus"))); });
  skip([&] { City = runtime::CStr(GetProperty(UserObject, "City")); });
  skip([&] { Country = runtime::CStr(GetProperty(UserObject, "Country")); });
  skip([&] { HomePage = runtime::CStr(GetProperty(UserObject, "HomePage")); });
  skip([&] { Phone_Home = runtime::CStr(GetProperty(UserObject, "Phone_Home")); });
  skip([&] { Phone_Mobile = runtime::CStr(GetProperty(UserObject, "Phone_Mobile")); });
  skip([&] { Phone_Office = runtime::CStr(GetProperty(UserObject, "Phone_Office")); });
  skip([&] { Province = runtime::CStr(GetProperty(UserObject, "Province")); });
  skip([&] { Authorized = runtime::CBool(GetProperty(UserObject, "IsAuthorized")); });
  skip([&] { BuddyStatus = runtime::CInt(GetProperty(UserObject, "BuddyStatus")); });
  skip([&] { DisplayName = runtime::CStr(GetProperty(UserObject, "DisplayName")); });
  skip([&] { OnlineCode = runtime::CLng(GetProperty(UserObject, "OnlineStatus")); });
  runtime::Err().Clear();
}

com::Snapshot cZindoUser::TakeSnapshot() const {
  com::Snapshot s;
  s.typeName = "cZindoUser";
  ForEachField([&](std::string_view name, auto field) { s.fields.emplace_back(std::string(name), Variant(this->*field)); });
  // The record text is worked out now and carried as a value, so it shows the user as it was when
  // the snapshot was taken.
  s.fields.emplace_back("ToString", Variant(ToString()));
  return s;
}

void cZindoUser::DefineMembers() {
  ForEachField([this](std::string_view name, auto field) {
    auto [get, set] = FieldProperty(this, field);
    DefineProperty(name, std::move(get), std::move(set));
  });
  DefineMethod("GetName", [this](std::vector<Variant>& args) {
    // The argument is optional: left out or Empty, it counts as False and the bar stays in the
    // name.
    bool clear = !args.empty() && !args[0].IsEmpty() && runtime::CBool(args[0]);
    return Variant(GetName(clear));
  });
  DefineMethod("ToString", [this](std::vector<Variant>&) { return Variant(ToString()); });
  DefineMethod("ToOutlook", [this](std::vector<Variant>&) { return Variant(ToOutlook()); });
  DefineMethod("FromString", [this](std::vector<Variant>& args) {
    FromString(TextArg(args, 0));
    return Variant();
  });
  DefineMethod("FromBEObject", [this](std::vector<Variant>& args) {
    if (args.empty()) runtime::Raise(450);
    FromBEObject(args[0].Obj());
    return Variant();
  });
}

}  // namespace backend
