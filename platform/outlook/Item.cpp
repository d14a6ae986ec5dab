// Items of every class, their user properties, recurrences and links.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include "outlook/Outlook.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"

namespace outlook {

using runtime::ObjectPtr;
using runtime::Raise;
using runtime::Variant;

namespace {

enum class PK { Text, Date, Bool, Long };

// Turns a kind into one bit, so that a property can list the kinds that have it in a single mask.
// kAll sets sixteen bits and so covers enumerators valued 0 to 15.
constexpr unsigned Bit(ItemKind k) { return 1u << static_cast<unsigned>(k); }
constexpr unsigned kMail = Bit(ItemKind::Mail), kAppt = Bit(ItemKind::Appointment),
                   kContact = Bit(ItemKind::Contact), kJournal = Bit(ItemKind::Journal),
                   kPost = Bit(ItemKind::Post), kAll = 0xFFFFu;

// One row of the member table. Get and Set raise 438 when the item's kind is not in kinds or the
// major version is below minVersion (0 means no lower limit); Set raises 450 when writable is
// false.
struct PropDef {
  const char* name;
  PK kind;
  unsigned kinds;
  bool writable = true;
  int minVersion = 0;
};

// Members kept as properties of the item, by class.
const std::vector<PropDef>& Defs() {
  // A kind without a constant of its own, such as a task, gets only the three kAll members. A new
  // row is reachable through Get and Set at once, with the Plain role unless FindMember names
  // another.
  static const std::vector<PropDef> defs = {
      {"Subject", PK::Text, kAll}, {"Body", PK::Text, kAll}, {"Categories", PK::Text, kAll},
      {"To", PK::Text, kMail}, {"CC", PK::Text, kMail}, {"BCC", PK::Text, kMail},
      {"HTMLBody", PK::Text, kMail | kPost}, {"BodyFormat", PK::Long, kMail | kPost, true, 10},
      {"MarkForDownload", PK::Long, kMail, true, 11}, {"RemoteStatus", PK::Long, kMail},
      {"Start", PK::Date, kAppt | kJournal}, {"End", PK::Date, kAppt | kJournal},
      {"Duration", PK::Long, kAppt | kJournal}, {"Location", PK::Text, kAppt},
      {"AllDayEvent", PK::Bool, kAppt}, {"BusyStatus", PK::Long, kAppt},
      {"IsRecurring", PK::Bool, kAppt, false},
      {"Type", PK::Text, kJournal},
      {"FullName", PK::Text, kContact}, {"FileAs", PK::Text, kContact},
      {"RadioTelephoneNumber", PK::Text, kContact}, {"PrimaryTelephoneNumber", PK::Text, kContact},
      {"TTYTDDTelephoneNumber", PK::Text, kContact}, {"TelexNumber", PK::Text, kContact},
      {"PagerNumber", PK::Text, kContact}, {"OtherTelephoneNumber", PK::Text, kContact},
      {"BusinessTelephoneNumber", PK::Text, kContact}, {"ISDNNumber", PK::Text, kContact},
      {"HomeTelephoneNumber", PK::Text, kContact}, {"Home2TelephoneNumber", PK::Text, kContact},
      {"CompanyMainTelephoneNumber", PK::Text, kContact}, {"MobileTelephoneNumber", PK::Text, kContact},
      {"CarTelephoneNumber", PK::Text, kContact}, {"CallbackTelephoneNumber", PK::Text, kContact},
      {"Business2TelephoneNumber", PK::Text, kContact}, {"AssistantTelephoneNumber", PK::Text, kContact},
      {"BusinessAddressCity", PK::Text, kContact}, {"BusinessAddressCountry", PK::Text, kContact},
      {"BusinessAddressState", PK::Text, kContact}, {"WebPage", PK::Text, kContact},
      {"Email1Address", PK::Text, kContact}, {"Email2Address", PK::Text, kContact},
      {"Email3Address", PK::Text, kContact}, {"Email1AddressType", PK::Text, kContact},
      {"Email2AddressType", PK::Text, kContact}, {"Email3AddressType", PK::Text, kContact},
      {"Birthday", PK::Date, kContact},
  };
  return defs;
}

// Members whose reading or writing does more than keep a property.
enum class Role { Plain, MessageClass, EntryID, Size, CreationTime, Duration, IsRecurring, FileAs, HTMLBody, Body };

// A member name: its property (nullptr for the item's own fields) and its role.
struct MemberName {
  // Null for MessageClass, EntryID, Size and CreationTime, which live in fields of the item; Set
  // answers them with 450, as read-only.
  const PropDef* def;
  Role role;
};

// The member of a name in any case; nullptr for none. Every item reads its members by name.
const MemberName* FindMember(std::string_view name) {
  using Table = std::unordered_map<std::string, MemberName, runtime::TextHash, std::equal_to<>>;
  // Built once, on first use. The entries point into the static vector of Defs, so that vector
  // must not change after this, or the pointers would dangle.
  static const Table byName = [] {
    Table t;
    for (auto [n, role] : {std::pair{"MessageClass", Role::MessageClass}, {"EntryID", Role::EntryID},
                           {"Size", Role::Size}, {"CreationTime", Role::CreationTime}})
      t.emplace(Fold(n), MemberName{nullptr, role});
    for (auto& d : Defs()) {
      const std::string_view n = d.name;
      Role role = n == "Duration"      ? Role::Duration
                  : n == "IsRecurring" ? Role::IsRecurring
                  : n == "FileAs"      ? Role::FileAs
                  : n == "HTMLBody"    ? Role::HTMLBody
                  : n == "Body"        ? Role::Body
                                       : Role::Plain;
      t.emplace(Fold(n), MemberName{&d, role});
    }
    return t;
  }();
  return runtime::WithFolded(name, [](std::string_view folded) -> const MemberName* {
    auto it = byName.find(folded);
    return it == byName.end() ? nullptr : &it->second;
  });
}

// What Get returns for a property that was never set: a value of the declared type, so a script
// reads "" or 0 instead of Empty.
Variant DefaultOf(PK kind) {
  switch (kind) {
    case PK::Text: return Variant("");
    case PK::Date: return Variant(runtime::Date{kNoDate});
    case PK::Bool: return Variant(false);
    case PK::Long: return Variant(std::int32_t{0});
  }
  return Variant();
}

// Set passes values through here, so what it stores has the declared type whatever the caller
// passed in.
Variant Convert(PK kind, const Variant& v) {
  switch (kind) {
    case PK::Text: return Variant(ToText(v));
    case PK::Date: return Variant(runtime::Date{ToDate(v)});
    case PK::Bool: return Variant(ToBool(v));
    case PK::Long: return Variant(static_cast<std::int32_t>(ToLong(v)));
  }
  return Variant();
}

// A value of another type counts as no date instead of raising an error.
double DateValue(const Variant& v) {
  return v.IsDate() ? std::get<runtime::Date>(v.storage()).value : kNoDate;
}

// Escapes plain text for use inside an HTML body. A CR LF pair becomes one break, so "a\r\nb"
// gives "a<br>b"; the extra ++i skips the LF, which would otherwise add a second one.
std::string HtmlEscape(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') out += "<br>", ++i;
    else if (c == '\n') out += "<br>";
    else out += c;
  }
  return out;
}

// The plain text of an HTML body: tags dropped, line breaks kept, the common entities read.
std::string HtmlText(std::string_view html) {
  std::string out;
  for (size_t i = 0; i < html.size(); ++i) {
    if (html[i] == '<') {
      size_t close = html.find('>', i);
      // A "<" that is never closed ends the text; what follows it is dropped.
      if (close == std::string_view::npos) break;
      std::string tag = Fold(html.substr(i + 1, close - i - 1));
      // The prefix test accepts "br", "br/" and "br /" alike. For example, "a<br/>b&amp;c" becomes
      // "a\r\nb&c".
      if (tag.rfind("br", 0) == 0 || tag == "/p" || tag == "/div") out += "\r\n";
      i = close;
    } else if (html[i] == '&') {
      static const std::pair<const char*, const char*> ents[] = {
          {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&nbsp;", " "}};
      bool done = false;
      for (auto& [e, r] : ents)
        if (html.substr(i, std::strlen(e)) == e) {
          out += r;
          // One less than the entity's length, because the loop adds one itself. Replaced text is
          // not read again, so "&amp;lt;" gives "&lt;" and not "<".
          i += std::strlen(e) - 1;
          done = true;
          break;
        }
      // An unknown entity stays as written: the "&" goes out here and its other characters follow
      // in later rounds.
      if (!done) out += '&';
    } else {
      out += html[i];
    }
  }
  return out;
}

// The class begins with the upper-case base, in any case of ASCII letters.
bool StartsWithUpper(std::string_view cls, std::string_view base) {
  if (cls.size() < base.size()) return false;
  for (size_t i = 0; i < base.size(); ++i) {
    const char c = cls[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != base[i]) return false;
  }
  return true;
}

// The class is the base or one of its own ("Note.Secure" of "NOTE").
bool ClassIs(std::string_view cls, std::string_view base) {
  return StartsWithUpper(cls, base) && (cls.size() == base.size() || cls[base.size()] == '.');
}

// A script's view of one link. It holds its own copy of the link data, so it keeps working when
// the item's list changes, and it looks up the linked item only when Item is read.
class Link : public runtime::DispatchObject {
 public:
  Link(ContextPtr ctx, LinkData data) : ctx_(std::move(ctx)), data_(std::move(data)) {
    DefineProperty("Name", [this](std::vector<Variant>&) { return Variant(data_.name); });
    DefineProperty("Item", [this](std::vector<Variant>&) {
      auto app = ctx_->app.lock();
      if (!app) Raise(kErrNotFound);
      return Variant(app->GetNamespace("MAPI")->GetItemFromID(data_.entryID));
    });
  }
  std::string TypeName() const override { return "Link"; }

 private:
  ContextPtr ctx_;
  LinkData data_;
};

// Treats an omitted argument and an Empty one alike, giving def for both.
long ArgLong(const std::vector<Variant>& a, size_t i, long def = 0) {
  return i < a.size() && !a[i].IsEmpty() ? ToLong(a[i]) : def;
}

}  // namespace

// Derives the kind from the message class, ignoring case. "IPM.Note.Secure" is Mail, while
// "IPM.Notebook" is Other because ClassIs wants the end or a dot after the base. Meetings match on
// the prefix alone, so "IPM.Schedule.Meeting.Request" is a Meeting.
ItemKind KindOfClass(std::string_view messageClass) {
  if (!StartsWithUpper(messageClass, "IPM.")) return ItemKind::Other;
  const std::string_view cls = messageClass.substr(4);
  if (ClassIs(cls, "NOTE")) return ItemKind::Mail;
  if (ClassIs(cls, "APPOINTMENT")) return ItemKind::Appointment;
  if (ClassIs(cls, "CONTACT")) return ItemKind::Contact;
  if (ClassIs(cls, "TASK")) return ItemKind::Task;
  if (ClassIs(cls, "ACTIVITY")) return ItemKind::Journal;
  if (ClassIs(cls, "STICKYNOTE")) return ItemKind::Note;
  if (ClassIs(cls, "POST")) return ItemKind::Post;
  if (ClassIs(cls, "DISTLIST")) return ItemKind::DistList;
  if (StartsWithUpper(cls, "SCHEDULE.MEETING")) return ItemKind::Meeting;
  return ItemKind::Other;
}

ItemKind KindOfType(int itemType) {
  switch (itemType) {
    case olMailItem: return ItemKind::Mail;
    case olAppointmentItem: return ItemKind::Appointment;
    case olContactItem: return ItemKind::Contact;
    case olTaskItem: return ItemKind::Task;
    case olJournalItem: return ItemKind::Journal;
    case olNoteItem: return ItemKind::Note;
    case olPostItem: return ItemKind::Post;
    case olDistributionListItem: return ItemKind::DistList;
    default: Raise(5);
  }
}

// The array is indexed by the item type, so its order must follow the numeric values of the
// Outlook constants.
std::string ClassOfType(int itemType) {
  static const char* classes[] = {"IPM.Note",     "IPM.Appointment", "IPM.Contact", "IPM.Task",
                                  "IPM.Activity", "IPM.StickyNote",  "IPM.Post",    "IPM.DistList"};
  // Called only for its error: an unknown type raises 5 here, before it could index past the
  // array.
  KindOfType(itemType);
  return classes[itemType];
}

// ---------------------------------------------------------------------------------------------
OutlookItem::OutlookItem(ContextPtr ctx, std::int64_t folder, ItemData data)
    : ctx_(std::move(ctx)), kind_(KindOfClass(data.messageClass)), folder_(folder), data_(std::move(data)) {
  // This constructor is for items that have no row yet. The defaults fill only what the given data
  // leaves out, and nothing is written until Save.
  ApplyDefaults();
}

// Wraps a stored row. No defaults are applied, so the item shows what was saved. The kind has to
// be read from row.data before data_ takes it over.
OutlookItem::OutlookItem(ContextPtr ctx, ItemRow row)
    : ctx_(std::move(ctx)),
      kind_(KindOfClass(row.data.messageClass)),
      id_(row.id),
      folder_(row.folder),
      entryID_(std::move(row.entryID)),
      created_(row.created),
      size_(row.size),
      data_(std::move(row.data)) {}

void OutlookItem::ApplyDefaults() {
  auto setIfMissing = [&](const char* name, Variant v) {
    if (!data_.props.count(name)) data_.props[name] = std::move(v);
  };
  switch (kind_) {
    case ItemKind::Mail: {
      // Without the setting new mail is HTML, format 2. An HTML mail also starts with an empty
      // document.
      int format = std::atoi(ctx_->db.Setting("mail_format").value_or("2").c_str());
      setIfMissing("BodyFormat", Variant(static_cast<std::int32_t>(format)));
      if (format == olFormatHTML) setIfMissing("HTMLBody", Variant("<html><body></body></html>"));
      break;
    }
    case ItemKind::Appointment: {
      // The next half hour from now, for half an hour, busy.
      double now = NowDate();
      // There are 48 half hours in a day, so this rounds up to the next one: 10:10 is 20.33 slots,
      // which becomes 21, or 10:30. The small subtraction keeps a time already on the boundary
      // from being pushed a slot further by rounding noise.
      double slot = std::ceil(now * 48.0 - 1e-9) / 48.0;
      setIfMissing("Start", Variant(runtime::Date{slot}));
      setIfMissing("End", Variant(runtime::Date{slot + 1.0 / 48.0}));
      setIfMissing("BusyStatus", Variant(std::int32_t{olBusy}));
      break;
    }
    case ItemKind::Journal: {
      // Read once, so that Start and End are identical and a new entry has a Duration of 0.
      double now = NowDate();
      setIfMissing("Start", Variant(runtime::Date{now}));
      setIfMissing("End", Variant(runtime::Date{now}));
      break;
    }
    default: break;
  }
}

std::string OutlookItem::TypeName() const {
  switch (kind_) {
    case ItemKind::Mail: return "MailItem";
    case ItemKind::Appointment: return "AppointmentItem";
    case ItemKind::Contact: return "ContactItem";
    case ItemKind::Task: return "TaskItem";
    case ItemKind::Journal: return "JournalItem";
    case ItemKind::Note: return "NoteItem";
    case ItemKind::Post: return "PostItem";
    case ItemKind::DistList: return "DistListItem";
    case ItemKind::Meeting: return "MeetingItem";
    case ItemKind::Other: break;
  }
  return "ReportItem";
}

// Reads a member by name in any case. An unknown name, a member of another kind and one newer than
// the running version all raise 438, so a script cannot tell them apart.
Variant OutlookItem::Get(std::string_view member) const {
  const MemberName* name = FindMember(member);
  if (!name) Raise(438);
  switch (name->role) {
    case Role::MessageClass: return Variant(data_.messageClass);
    case Role::EntryID: return Variant(entryID_);
    case Role::Size: return Variant(static_cast<std::int32_t>(size_));
    case Role::CreationTime: return Variant(runtime::Date{created_});
    default: break;
  }
  // The roles with a null def have returned by now, so def can be dereferenced from here on.
  const PropDef* def = name->def;
  if (!(def->kinds & Bit(kind_))) Raise(438);
  if (def->minVersion && ctx_->MajorVersion() < def->minVersion) Raise(438);
  // Duration is never stored; it follows from the two dates. 10:00 to 11:30 is 0.0625 days, times
  // 1440 gives 90. Rounding hides the tiny error of day fractions.
  if (name->role == Role::Duration) {
    double minutes = (DateOf("End") - DateOf("Start")) * 1440.0;
    return Variant(static_cast<std::int32_t>(std::lround(minutes)));
  }
  if (name->role == Role::IsRecurring) return Variant(IsRecurring());
  auto it = data_.props.find(std::string_view(def->name));
  // A contact that has no FileAs is filed under its full name.
  if (name->role == Role::FileAs && (it == data_.props.end() || it->second.IsEmpty())) return Get("FullName");
  if (it == data_.props.end()) return DefaultOf(def->kind);
  return it->second;
}

// Writes a member by name into the item's data in memory; the database sees it only at Save. The
// checks and the conversion come before the first write, so a refused value leaves the item as it
// was.
void OutlookItem::Set(std::string_view member, const Variant& value) {
  const MemberName* name = FindMember(member);
  if (!name) Raise(438);
  const PropDef* def = name->def;
  if (!def) Raise(450);
  if (!(def->kinds & Bit(kind_))) Raise(438);
  if (def->minVersion && ctx_->MajorVersion() < def->minVersion) Raise(438);
  if (!def->writable) Raise(450);
  if (value.IsObject() || value.IsArray()) Raise(13);
  Variant v = Convert(def->kind, value);
  if (name->role == Role::Duration) {
    double start = DateOf("Start");
    // Setting Duration keeps Start and moves End: a start at 10:00 with 90 minutes puts End at
    // 11:30.
    data_.props["End"] = Variant(runtime::Date{start + ToNumber(v) / 1440.0});
    return;
  }
  data_.props[def->name] = v;
  // Body and BodyFormat are kept in step with the new HTML. They are written directly because
  // going through Set for Body would replace the HTML just given with one rebuilt from plain text.
  if (name->role == Role::HTMLBody) {
    data_.props["Body"] = Variant(HtmlText(v.Str()));
    data_.props["BodyFormat"] = Variant(std::int32_t{olFormatHTML});
  } else if (name->role == Role::Body && kind_ == ItemKind::Mail) {
    // Only a mail in HTML format gets its HTML rebuilt from the new text; in other formats
    // HTMLBody stays untouched.
    auto f = data_.props.find("BodyFormat");
    if (f != data_.props.end() && ToLong(f->second) == olFormatHTML)
      data_.props["HTMLBody"] = Variant("<html><body>" + HtmlEscape(v.Str()) + "</body></html>");
  }
}

std::string OutlookItem::Text(std::string_view member) const { return ToText(Get(member)); }
// Reads the stored date without the checks of Get, so it also works on a meeting item, for which
// Get("Start") raises 438. A missing date gives kNoDate.
double OutlookItem::DateOf(std::string_view member) const {
  auto it = data_.props.find(member);
  return it == data_.props.end() ? kNoDate : DateValue(it->second);
}

// The kind decides which property supplies the name; the lambda lets that choice look into this
// item's data. Empty text when there is none.
std::string OutlookItem::DisplayName() const {
  auto find = [this](const char* member) -> const Variant* {
    auto it = data_.props.find(member);
    return it == data_.props.end() ? nullptr : &it->second;
  };
  const Variant* name = DisplayNameProperty(kind_, find);
  return name ? ToText(*name) : std::string();
}

// The "@" key is not in the member table, so scripts cannot read or write it through Get and Set,
// yet it is saved with the other properties.
void OutlookItem::SetDisplayName(std::string_view name) { data_.props["@DisplayName"] = Variant(name); }

FolderPtr OutlookItem::Folder() const { return ctx_->FolderObject(folder_); }

// The parent of an occurrence is its series; that of any other item is its folder.
ObjectPtr OutlookItem::Parent() const {
  if (master_) return master_;
  return Folder();
}

std::string OutlookItem::StoreIDOfItem() const {
  if (auto id = ctx_->db.StoreIDOfFolder(folder_)) return *id;
  return Folder()->StoreID();
}

// Makes a new wrapper on each call. The wrappers share this item and keep it alive, so a change
// through one shows in the others. The item must be owned by a shared_ptr, as shared_from_this
// requires.
std::shared_ptr<UserProperties> OutlookItem::GetUserProperties() {
  return std::make_shared<UserProperties>(std::static_pointer_cast<OutlookItem>(shared_from_this()));
}

void OutlookItem::CheckAlive() const {
  // An id of 0 means the item was never saved, so it cannot have been deleted.
  if (id_ && !ctx_->db.Item(id_)) Raise(kErrNotFound, "Outlook", "The item has been deleted");
}

// Inserts the item the first time and updates its row after that. The refusals come first, so a
// failed save changes nothing in the database and posts no event.
void OutlookItem::Save() {
  if (master_) Raise(kErrFailed, "Outlook", "An occurrence cannot be saved");
  auto& f = ctx_->faults;
  if (f.failAllSaves || (!entryID_.empty() && f.failingSaves.count(entryID_)) ||
      f.failingStoreSaves.count(StoreIDOfItem()))
    Raise(kErrFailed, "Outlook", "The item could not be saved");
  // The new id has to be stored before the event is posted, since the event carries it. It also
  // makes the next Save an update instead of a second insert.
  if (id_ == 0) {
    double now = NowDate();
    ItemRow row = ctx_->db.InsertItem(folder_, data_, now);
    id_ = row.id;
    entryID_ = row.entryID;
    created_ = row.created;
    size_ = row.size;
    ctx_->PostItemEvent(folder_, StoreContext::Event::Add, id_);
    return;
  }
  if (!ctx_->db.UpdateItem(id_, data_, &size_)) Raise(kErrNotFound, "Outlook", "The item has been deleted");
  ctx_->PostItemEvent(folder_, StoreContext::Event::Change, id_);
}

void OutlookItem::Display(bool) {
  auto app = ctx_->app.lock();
  if (!app) Raise(kErrFailed);
  auto self = std::static_pointer_cast<OutlookItem>(shared_from_this());
  app->ShowInspector(app->InspectorFor(self, true));
}

InspectorPtr OutlookItem::GetInspector() {
  auto app = ctx_->app.lock();
  if (!app) Raise(kErrFailed);
  auto insp = app->InspectorFor(std::static_pointer_cast<OutlookItem>(shared_from_this()), true);
  return insp;
}

// Moves the item and returns the object to go on with. The same folder gives this object back
// without any event; an item not yet saved is simply saved into the target, which posts a single
// Add.
ItemPtr OutlookItem::Move(const FolderPtr& folder) {
  if (!folder) Raise(91);
  if (master_) Raise(kErrFailed, "Outlook", "An occurrence cannot be moved");
  auto self = std::static_pointer_cast<OutlookItem>(shared_from_this());
  if (folder->Id() == folder_) return self;
  if (id_ == 0) {
    folder_ = folder->Id();
    Save();
    return self;
  }
  // Kept because folder_ is overwritten before the Remove event, which must name the old folder.
  std::int64_t from = folder_;
  if (!ctx_->db.MoveItem(id_, folder->Id())) Raise(kErrNotFound, "Outlook", "The item has been deleted");
  folder_ = folder->Id();
  ctx_->PostItemEvent(from, StoreContext::Event::Remove, id_);
  ctx_->PostItemEvent(folder_, StoreContext::Event::Add, id_);
  // The result is a second object read back from the database. Changes made here but not saved are
  // not in it, so save before moving if they should be carried over.
  auto row = ctx_->db.Item(id_);
  return std::make_shared<OutlookItem>(ctx_, *row);
}

// Deleting an item that was never saved does nothing and raises nothing. After a real deletion id_
// keeps its value, so CheckAlive can notice that the row is gone.
void OutlookItem::Delete() {
  if (master_) Raise(kErrFailed, "Outlook", "An occurrence cannot be deleted");
  if (id_ == 0) return;
  if (!ctx_->db.DeleteItem(id_)) Raise(kErrNotFound, "Outlook", "The item has been deleted");
  ctx_->PostItemEvent(folder_, StoreContext::Event::Remove, id_);
}

// Builds a reply and returns it without saving or sending it. The sender, if known, goes both into
// the To text and into the recipient list; without one, To is left alone.
ItemPtr OutlookItem::Reply() {
  if (kind_ != ItemKind::Mail) Raise(438);
  auto app = ctx_->app.lock();
  if (!app) Raise(kErrFailed);
  auto reply = app->CreateItem(olMailItem);
  reply->SetSubject("RE: " + Subject());
  if (data_.sender) {
    reply->SetText("To", data_.sender->name.empty() ? data_.sender->address
                                                     : data_.sender->name + " <" + data_.sender->address + ">");
    reply->Data().recipients.push_back(*data_.sender);
    reply->Data().recipients.back().recipientType = 1;
  }
  std::string from = data_.sender ? data_.sender->name : std::string();
  // The format of the reply decides how the quote is written, not that of the original. An
  // original without HTML is therefore escaped below before it goes into an HTML reply.
  auto format = reply->Data().props.find("BodyFormat");
  if (format != reply->Data().props.end() && ToLong(format->second) == olFormatHTML) {
    // The quote follows a rule, as the mail program writes it.
    std::string html = Text("HTMLBody");
    if (html.empty()) html = HtmlEscape(Body());
    // Tags are searched for in a folded copy but the text is cut from html itself, so this relies
    // on Fold keeping byte positions.
    std::string lower = Fold(html);
    size_t open = lower.find("<body");
    // In "<html><body>Hi</body></html>" the tag opens at 6 and closes at 11, so the content starts
    // at 12; "</body>" is at 14, which leaves "Hi". If the tag has no ">", npos + 1 wraps to 0 and
    // the whole text is quoted.
    size_t start = open == std::string::npos ? 0 : lower.find('>', open) + 1;
    size_t end = lower.rfind("</body>");
    std::string inner = html.substr(start, end == std::string::npos || end < start ? std::string::npos : end - start);
    reply->SetText("HTMLBody", "<html><body><br><HR><b>From:</b> " + HtmlEscape(from) + "<br><b>Subject:</b> " +
                                   HtmlEscape(Subject()) + "<br><br>" + inner + "</body></html>");
  } else {
    reply->SetBody("\r\n\r\n-----Original Message-----\r\nFrom: " + from + "\r\nSubject: " + Subject() +
                   "\r\n\r\n" + Body());
  }
  return reply;
}

// Offers the mail to the application's send handling, then files it under Sent Mail. A mail never
// saved gets its row there, through Move.
void OutlookItem::Send() {
  if (kind_ != ItemKind::Mail) Raise(438);
  auto app = ctx_->app.lock();
  if (!app) Raise(kErrFailed);
  auto self = std::static_pointer_cast<OutlookItem>(shared_from_this());
  bool cancel = false;
  app->OnItemSend(self, cancel);
  // A cancelled send is not an error: the item stays where it is and the caller is told nothing.
  if (cancel) return;
  Move(app->GetNamespace("MAPI")->GetDefaultFolder(olFolderSentMail));
}

bool OutlookItem::IsRecurring() const {
  return kind_ == ItemKind::Appointment && (master_ || data_.recurrence.present);
}

std::shared_ptr<RecurrencePattern> OutlookItem::GetRecurrencePattern() {
  if (kind_ != ItemKind::Appointment) Raise(438);
  // An occurrence hands out the pattern of its series, so edits reach the series and not the
  // occurrence's own copy.
  if (master_) return master_->GetRecurrencePattern();
  // Reading the pattern is thus enough to change a single appointment, so callers should ask
  // IsRecurring first. The change lasts beyond this object only if it is saved.
  if (!data_.recurrence.present) {
    // Asking for the pattern makes the appointment a daily series from its start day.
    data_.recurrence = RecurrenceData{};
    data_.recurrence.present = true;
  }
  return std::make_shared<RecurrencePattern>(std::static_pointer_cast<OutlookItem>(shared_from_this()));
}

// Computes the single appointments of a series by walking its days from first to last. They are
// made afresh on each call and never stored. A single appointment or an occurrence gives an empty
// list.
std::vector<ItemPtr> OutlookItem::Occurrences() {
  std::vector<ItemPtr> out;
  if (!data_.recurrence.present || master_) return out;
  auto self = std::static_pointer_cast<OutlookItem>(shared_from_this());
  const RecurrenceData& r = data_.recurrence;
  double start = DateOf("Start"), end = DateOf("End");
  double timeOfDay = TimeOfDay(start);
  double length = end - start;
  double first = r.patternStart > 0 ? DateOnly(r.patternStart) : DateOnly(start);
  // A series without an end would never stop, so it is cut 731 days after today or after its first
  // day, whichever is later.
  double last = r.noEndDate ? std::max(DateOnly(NowDate()), first) + 731 : DateOnly(r.patternEnd);
  int interval = std::max(1, r.interval);
  // Gives 0 for Sunday to 6 for Saturday. Day 0 of these dates, 30 December 1899, was a Saturday:
  // (0 + 13) % 7 is 6. Adding 13 also keeps the result from going negative for earlier days.
  auto weekday = [](double d) { return static_cast<int>((static_cast<long long>(d) % 7 + 13) % 7); };
  // The Sunday on or before the first day. Weeks are counted from it, so a biweekly series
  // starting on a Wednesday covers that week up to Saturday and skips the week from the next
  // Sunday.
  double firstWeek = first - weekday(first);
  // Bit 0 stands for Sunday, bit 1 for Monday and so on. Without a mask the series falls on the
  // weekday of Start.
  int mask = r.dayOfWeekMask ? r.dayOfWeekMask : 1 << weekday(DateOnly(start));
  for (double d = first; d <= last; d += 1) {
    long long offset = std::llround(d - first);
    if (r.recurrenceType == 1) {
      long long week = std::llround(d - firstWeek) / 7;
      // Drops the days of skipped weeks and the weekdays not in the mask.
      if (week % interval || !(mask & (1 << weekday(d)))) continue;
    } else if (offset % interval) {
      continue;
    }
    // The copy carries the id and entry ID of the series too. That is why Save, Move and Delete
    // refuse an item with a master: they would otherwise act on the row of the whole series.
    auto occ = std::make_shared<OutlookItem>(*this);
    // Keeps the series alive as long as someone holds one of its occurrences.
    occ->master_ = self;
    occ->data_.props["Start"] = Variant(runtime::Date{d + timeOfDay});
    occ->data_.props["End"] = Variant(runtime::Date{d + timeOfDay + length});
    out.push_back(std::move(occ));
  }
  return out;
}

// Finds the appointment made earlier for this meeting or builds one from its data. If the linked
// appointment no longer exists, the code goes on to build a new one.
ItemPtr OutlookItem::GetAssociatedAppointment(bool addToCalendar) {
  if (kind_ != ItemKind::Meeting) Raise(438);
  auto app = ctx_->app.lock();
  if (!app) Raise(kErrFailed);
  auto ns = app->GetNamespace("MAPI");
  auto link = data_.props.find("@AppointmentEntryID");
  if (link != data_.props.end() && link->second.IsString()) {
    if (auto row = ctx_->db.ItemByEntry(link->second.Str())) return std::make_shared<OutlookItem>(ctx_, *row);
  }
  ItemData d;
  d.messageClass = "IPM.Appointment";
  for (const char* p : {"Subject", "Body", "Start", "End", "Location", "BusyStatus", "AllDayEvent", "Categories"}) {
    auto it = data_.props.find(p);
    // Only properties the meeting has are copied; for a missing Start, End or BusyStatus the
    // constructor below supplies its defaults.
    if (it != data_.props.end()) d.props[p] = it->second;
  }
  d.recipients = data_.recipients;
  auto appt = std::make_shared<OutlookItem>(ctx_, ns->GetDefaultFolder(olFolderCalendar)->Id(), std::move(d));
  // Without this the appointment is returned unsaved and not linked, so the next call builds
  // another. The link is set in memory and lasts only once the meeting itself is saved.
  if (addToCalendar) {
    appt->Save();
    data_.props["@AppointmentEntryID"] = Variant(appt->EntryID());
  }
  return appt;
}

std::shared_ptr<Links> OutlookItem::GetLinks() {
  if (kind_ != ItemKind::Journal) Raise(438);
  return std::make_shared<Links>(std::static_pointer_cast<OutlookItem>(shared_from_this()));
}

// Sets Start and End to the same moment, so Duration reads 0 from here on, and replaces dates set
// earlier.
void OutlookItem::StartTimer() {
  if (kind_ != ItemKind::Journal) Raise(438);
  double now = NowDate();
  data_.props["Start"] = Variant(runtime::Date{now});
  data_.props["End"] = Variant(runtime::Date{now});
  data_.props["@TimerRunning"] = Variant(true);
}

// Entry point for calls by name. Puts go to Set, known methods are matched in folded form, and the
// rest is read through Get, which raises 438 for an unknown name.
Variant OutlookItem::Invoke(std::string_view member, runtime::CallKind kind, std::vector<Variant>& args) {
  std::string m = Fold(member);
  auto self = std::static_pointer_cast<OutlookItem>(shared_from_this());
  if (kind == runtime::CallKind::PropertyPut || kind == runtime::CallKind::PropertyPutRef) {
    if (args.empty()) Raise(450);
    // The value being assigned is the last argument.
    Set(member, args.back());
    return Variant();
  }
  if (m == "save") return Save(), Variant();
  if (m == "display") return Display(!args.empty() && ToBool(args[0])), Variant();
  if (m == "move") {
    if (args.empty()) Raise(450);
    auto f = args[0].As<MAPIFolder>();
    // Nothing raises 91 and any other unsuitable value raises 13, so the caller can tell a missing
    // object from a wrong one.
    if (!f) Raise(args[0].IsNothing() ? 91 : 13);
    return Variant(Move(f));
  }
  if (m == "delete") return Delete(), Variant();
  if (m == "getinspector") return Variant(GetInspector());
  if (m == "parent") return Variant(Parent());
  if (m == "userproperties") return Variant(GetUserProperties());
  if (m == "getrecurrencepattern") return Variant(GetRecurrencePattern());
  if (m == "getassociatedappointment") return Variant(GetAssociatedAppointment(!args.empty() && ToBool(args[0])));
  if (m == "links") return Variant(GetLinks());
  if (m == "starttimer") return StartTimer(), Variant();
  if (m == "send") return Send(), Variant();
  if (m == "reply") return Variant(Reply());
  if (m == "close") {
    // Closes the item's open inspector, if it has one.
    if (auto app = ctx_->app.lock())
      if (auto insp = app->InspectorFor(self, false)) insp->Close(args.empty() ? 1 : static_cast<int>(ToLong(args[0])));
    return Variant();
  }
  return Get(member);
}

// ---------------------------------------------------------------------------------------------
Variant ConvertUserValue(int type, const Variant& v) {
  if (v.IsObject() || v.IsArray()) Raise(13);
  switch (type) {
    case olText: case olKeywords: case olFormula: case olCombination: return Variant(ToText(v));
    case olNumber: case olCurrency: return Variant(ToNumber(v));
    case olDuration: case olPercent: return Variant(static_cast<std::int32_t>(ToLong(v)));
    case olDateTime: return Variant(runtime::Date{ToDate(v)});
    case olYesNo: return Variant(ToBool(v));
    default: Raise(5);
  }
}

namespace {
// Must list the same types as ConvertUserValue. A type accepted only here could be added but would
// raise 5 on each attempt to set its value.
bool KnownUserType(int t) {
  switch (t) {
    case olText: case olNumber: case olDateTime: case olYesNo: case olDuration: case olKeywords:
    case olPercent: case olCurrency: case olFormula: case olCombination: return true;
    default: return false;
  }
}
// The starting value of a new property, in the same form ConvertUserValue would produce for its
// type.
Variant EmptyUserValue(int type) {
  switch (type) {
    case olNumber: case olCurrency: return Variant(0.0);
    case olDuration: case olPercent: return Variant(std::int32_t{0});
    case olDateTime: return Variant(runtime::Date{kNoDate});
    case olYesNo: return Variant(false);
    default: return Variant("");
  }
}
}  // namespace

// Remembers the item and the name instead of a pointer to the data, because adding or removing
// properties can move the entries of the vector.
UserProperty::UserProperty(ItemPtr item, std::string name) : item_(std::move(item)), name_(std::move(name)) {
  DefineProperty("Name", [this](std::vector<Variant>&) { return Variant(Name()); });
  DefineProperty("Type", [this](std::vector<Variant>&) { return Variant(static_cast<std::int32_t>(Type())); });
  DefineProperty("Value", [this](std::vector<Variant>&) { return Value(); }, [this](std::vector<Variant>&, const Variant& v) { SetValue(v); });
}

// Looks the entry up anew on each access, so using a property after its removal raises an error.
// The reference holds only until the list next changes.
UserPropData& UserProperty::Data() const {
  for (auto& u : item_->Data().userProps)
    if (SameText(u.name, name_)) return u;
  Raise(kErrNotFound, "Outlook", "The property does not exist");
}

std::string UserProperty::Name() const { return Data().name; }
int UserProperty::Type() const { return Data().type; }
Variant UserProperty::Value() const { return Data().value; }
void UserProperty::SetValue(const Variant& v) {
  auto& d = Data();
  // The type the property already has governs the conversion. If that raises, the old value stays.
  d.value = ConvertUserValue(d.type, v);
}

// Exposes the list to scripts. Too few arguments raise 450 here, before the typed methods run.
UserProperties::UserProperties(ItemPtr item) : item_(std::move(item)) {
  DefineProperty("Count", [this](std::vector<Variant>&) { return Variant(static_cast<std::int32_t>(Count())); });
  DefineMethod("Find", [this](std::vector<Variant>& a) {
    if (a.empty()) Raise(450);
    return Variant(Find(ToText(a[0])));
  });
  DefineMethod("Add", [this](std::vector<Variant>& a) {
    if (a.size() < 2) Raise(450);
    return Variant(Add(ToText(a[0]), static_cast<int>(ToLong(a[1]))));
  });
  DefineMethod("Item", [this](std::vector<Variant>& a) {
    if (a.empty()) Raise(450);
    return Variant(Item(a[0]));
  });
  DefineMethod("Remove", [this](std::vector<Variant>& a) {
    if (a.empty()) Raise(450);
    Remove(ToLong(a[0]));
    return Variant();
  });
}

long UserProperties::Count() const { return static_cast<long>(item_->Data().userProps.size()); }

// Returns null for an unknown name, while Item raises an error. The result carries the stored
// spelling, not the one asked for.
std::shared_ptr<UserProperty> UserProperties::Find(std::string_view name) const {
  for (auto& u : item_->Data().userProps)
    if (SameText(u.name, name)) return std::make_shared<UserProperty>(item_, u.name);
  return nullptr;
}

// Adding a name that exists, in any case, returns the existing property with its value, so a
// repeated Add makes no duplicate. An empty name or an unknown type raises 5.
std::shared_ptr<UserProperty> UserProperties::Add(std::string_view name, int type) {
  if (!KnownUserType(type) || name.empty()) Raise(5);
  if (auto existing = Find(name)) return existing;  // the type it has stays
  item_->Data().userProps.push_back(UserPropData{std::string(name), type, EmptyUserValue(type)});
  return std::make_shared<UserProperty>(item_, std::string(name));
}

std::shared_ptr<UserProperty> UserProperties::Item(const Variant& indexOrName) const {
  if (indexOrName.IsString()) {
    auto p = Find(indexOrName.Str());
    if (!p) Raise(kErrNotFound, "Outlook", "The property does not exist");
    return p;
  }
  // Positions start at 1, so index 1 is element 0; 0 or anything above Count raises 5.
  long i = ToLong(indexOrName);
  if (i < 1 || i > Count()) Raise(5);
  return std::make_shared<UserProperty>(item_, item_->Data().userProps[static_cast<size_t>(i - 1)].name);
}

// The properties behind the removed one move down by one, so a loop that removes several should
// run from the last to the first.
void UserProperties::Remove(long index) {
  if (index < 1 || index > Count()) Raise(5);
  auto& v = item_->Data().userProps;
  v.erase(v.begin() + (index - 1));
}

// ---------------------------------------------------------------------------------------------
RecurrencePattern::RecurrencePattern(ItemPtr master) : master_(std::move(master)) {
  // Defines a readable and writable whole-number property over one field of the recurrence data.
  // The member pointer is captured by value because the handlers outlive this constructor.
  auto intProp = [this](const char* name, int RecurrenceData::*field) {
    DefineProperty(name, [this, field](std::vector<Variant>&) { return Variant(static_cast<std::int32_t>(Data().*field)); },
                   [this, field](std::vector<Variant>&, const Variant& v) { Data().*field = static_cast<int>(ToLong(v)); });
  };
  intProp("RecurrenceType", &RecurrenceData::recurrenceType);
  intProp("Interval", &RecurrenceData::interval);
  intProp("DayOfWeekMask", &RecurrenceData::dayOfWeekMask);
  // The time of day is cut off on writing; the time of the occurrences comes from the
  // appointment's Start.
  DefineProperty("PatternStartDate", [this](std::vector<Variant>&) { return Variant(runtime::Date{PatternStartDate()}); },
                 [this](std::vector<Variant>&, const Variant& v) { Data().patternStart = DateOnly(ToDate(v)); });
  DefineProperty("PatternEndDate", [this](std::vector<Variant>&) { return Variant(runtime::Date{PatternEndDate()}); },
                 [this](std::vector<Variant>&, const Variant& v) {
                   Data().patternEnd = DateOnly(ToDate(v));
                   // Without this the new end date would have no effect, since Occurrences ignores
                   // patternEnd while noEndDate is set.
                   Data().noEndDate = false;
                 });
  DefineProperty("NoEndDate", [this](std::vector<Variant>&) { return Variant(Data().noEndDate); },
                 [this](std::vector<Variant>&, const Variant& v) { Data().noEndDate = ToBool(v); });
  // StartTime and EndTime have no setter. They are read from the series each time, so they follow
  // later changes of its Start and End.
  DefineProperty("StartTime", [this](std::vector<Variant>&) { return Variant(runtime::Date{StartTime()}); });
  DefineProperty("EndTime", [this](std::vector<Variant>&) { return Variant(runtime::Date{EndTime()}); });
}

double RecurrencePattern::StartTime() const {
  return TimeOfDay(master_->DateOf("Start"));
}
double RecurrencePattern::EndTime() const {
  return TimeOfDay(master_->DateOf("End"));
}
// Falls back to the day of Start when no pattern start was set, the same rule Occurrences uses.
double RecurrencePattern::PatternStartDate() const {
  return Data().patternStart > 0 ? Data().patternStart : DateOnly(master_->DateOf("Start"));
}
// An open series answers kNoDate, even if an end date was stored earlier.
double RecurrencePattern::PatternEndDate() const { return Data().noEndDate ? kNoDate : Data().patternEnd; }

// ---------------------------------------------------------------------------------------------
Links::Links(ItemPtr item) : item_(std::move(item)) {
  DefineProperty("Count", [this](std::vector<Variant>&) { return Variant(static_cast<std::int32_t>(Count())); });
  // A call without an index passes 0, which Item rejects with error 5.
  DefineMethod("Item", [this](std::vector<Variant>& a) { return Variant(Item(ArgLong(a, 0))); });
  DefineMethod("Add", [this](std::vector<Variant>& a) {
    if (a.empty()) Raise(450);
    auto it = a[0].As<OutlookItem>();
    if (!it) Raise(a[0].IsNothing() ? 91 : 13);
    return Variant(Add(it));
  });
}

// Counts from 1. The Link gets a copy of the entry, so later changes to the list do not reach it.
ObjectPtr Links::Item(long index) const {
  if (index < 1 || index > Count()) Raise(5);
  return std::make_shared<Link>(item_->Context(), item_->Data().links[static_cast<size_t>(index - 1)]);
}

ObjectPtr Links::Add(const ItemPtr& contact) {
  if (!contact) Raise(91);
  // A link refers to its contact by entry ID, which exists only after the first save, so an
  // unsaved contact is refused.
  if (item_->Context()->faults.linksRefuse || !contact->IsSaved() || contact->Kind() != ItemKind::Contact)
    Raise(5, "Outlook", "The item cannot be linked");
  // The name is copied at this moment; renaming the contact later does not change the link. The
  // link itself is stored when the journal item is saved.
  LinkData l{contact->EntryID(), contact->Text("FullName")};
  item_->Data().links.push_back(l);
  return std::make_shared<Link>(item_->Context(), l);
}

}  // namespace outlook
