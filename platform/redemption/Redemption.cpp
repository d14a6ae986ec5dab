/*
 * Offers a family of creatable objects that wrap mail items, folders and inspectors and read their
 * properties by 32-bit tags. Register stores the profile and registers a factory for each class; a
 * caller then creates an object, assigns its Item and asks for members or Fields. A tag is turned
 * by ReadOf into what to read, and ReadTag fetches it, both for single items and for the rows of
 * the table. The profile, the absent flag and the simulated faults are shared by all objects
 * through TheState. Address lists and the current user need an open profile when they are created.
 */
#include "redemption/Redemption.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "runtime/Classes.h"
#include "runtime/Error.h"

namespace redemption {

using outlook::ContextPtr;
using outlook::ItemPtr;
using outlook::OutlookItem;
using runtime::ObjectPtr;
using runtime::Raise;
using runtime::Variant;

namespace {

constexpr const char* kPrefix = "SafeZindoO.";
// The cast gives the signed 32-bit form that a cell carries: -2147221233.
constexpr std::int32_t kNotFoundCode = static_cast<std::int32_t>(0x8004010F);

// The profile is held weakly, so being registered here does not keep it alive; once it is gone,
// Profile raises.
struct State {
  std::weak_ptr<outlook::StoreContext> profile;
  bool absent = false;
  Faults faults;
};
// A local static is built on first use, so it is ready whichever code asks first.
State& TheState() {
  static State s;
  return s;
}

// A tag as callers pass it: any number whose low 32 bits are the tag.
std::uint32_t TagOf(const Variant& v) {
  double d = outlook::ToNumber(v);
  // Tags from 0x80000000 up may arrive as negative longs. Going through 64 bits keeps the low 32,
  // so -2130575330 and 2164391966 both give 0x8102001E; a direct cast of a negative double to
  // unsigned would be undefined.
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(std::llround(d)));
}

// The names are literals and live as long as the program, which lets TagRead and the table keep
// plain views of them.
const std::vector<std::pair<std::uint32_t, const char*>>& ContactTags() {
  static const std::vector<std::pair<std::uint32_t, const char*>> t = {
      {PR_RADIO_TELEPHONE_NUMBER, "RadioTelephoneNumber"},
      {PR_PRIMARY_TELEPHONE_NUMBER, "PrimaryTelephoneNumber"},
      {PR_TTYTDD_PHONE_NUMBER, "TTYTDDTelephoneNumber"},
      {PR_TELEX_NUMBER, "TelexNumber"},
      {PR_PAGER_TELEPHONE_NUMBER, "PagerNumber"},
      {PR_OTHER_TELEPHONE_NUMBER, "OtherTelephoneNumber"},
      {PR_BUSINESS_TELEPHONE_NUMBER, "BusinessTelephoneNumber"},
      {PR_ISDN_NUMBER, "ISDNNumber"},
      {PR_HOME_TELEPHONE_NUMBER, "HomeTelephoneNumber"},
      {PR_HOME2_TELEPHONE_NUMBER, "Home2TelephoneNumber"},
      {PR_COMPANY_MAIN_PHONE_NUMBER, "CompanyMainTelephoneNumber"},
      {PR_MOBILE_TELEPHONE_NUMBER, "MobileTelephoneNumber"},
      {PR_CAR_TELEPHONE_NUMBER, "CarTelephoneNumber"},
      {PR_CALLBACK_TELEPHONE_NUMBER, "CallbackTelephoneNumber"},
      {PR_BUSINESS2_TELEPHONE_NUMBER, "Business2TelephoneNumber"},
      {PR_ASSISTANT_TELEPHONE_NUMBER, "AssistantTelephoneNumber"},
  };
  return t;
}

// An empty view means that the number has no member here, which ReadTag takes as nothing to read.
// SetColumns asks for these same six numbers.
std::string_view NamedMember(int number) {
  switch (number) {
    case kEmail1Address: return "Email1Address";
    case kEmail2Address: return "Email2Address";
    case kEmail3Address: return "Email3Address";
    case kEmail1AddressType: return "Email1AddressType";
    case kEmail2AddressType: return "Email2AddressType";
    case kEmail3AddressType: return "Email3AddressType";
    default: return {};
  }
}

// An empty text counts as a missing property: Fields then gives Empty, and a table cell the
// not-found error.
std::optional<Variant> TextOrNothing(std::string s) {
  if (s.empty()) return std::nullopt;
  return Variant(std::move(s));
}

// What a tag reads of an item beside the item's own MAPI properties, which come first.
struct TagRead {
  enum What { Nothing, EntryID, DisplayName, Member, Named } what = Nothing;
  std::string_view member;  // Member: a contact's member
  int id = 0;               // Named: the store-local id of a contact's named property
};

// Depends on the tag alone, not on an item or store, so the table can work it out once per column.
TagRead ReadOf(std::uint32_t tag) {
  if (tag == PR_ENTRYID) return {TagRead::EntryID, {}, 0};
  if (tag == PR_DISPLAY_NAME) return {TagRead::DisplayName, {}, 0};
  for (auto& [t, member] : ContactTags())
    if (t == tag) return {TagRead::Member, member, 0};
  // Named properties: the id part is the store's own number for a (set, number) pair.
  int id = static_cast<int>(tag >> 16);
  // The low half of a tag is its type, and 0x001E is the 8-bit string. So 0x8102001E reads the
  // named property 0x8102, while the same id with another type reads nothing.
  if (id >= 0x8000 && (tag & 0xFFFF) == 0x001E) return {TagRead::Named, {}, id};
  return {};
}

// The value a tag reads of an item, or nothing when the item lacks it: the item's own MAPI
// property of the tag (`own`, nullptr for none) comes first; find(member) gives a property of
// the item. Of changeable data the value is moved out.
template <class Value, class Find>
std::optional<Variant> ReadTag(Value* own, const TagRead& read, outlook::ItemKind kind,
                               std::string_view entryID, Find&& find, outlook::MailStore& db) {
  // The item's own value is given as it is, even an empty text. When Value is const, as from
  // ItemProperty, the move is in fact a copy.
  if (own) return std::move(*own);
  const bool contact = kind == outlook::ItemKind::Contact;
  std::string_view member;
  // Whatever pointer find returns, to const or changeable data; null means not found.
  decltype(find("")) value = nullptr;
  switch (read.what) {
    case TagRead::Nothing: return std::nullopt;
    case TagRead::EntryID:
      if (entryID.empty()) return std::nullopt;
      return Variant(*outlook::BytesOfHex(entryID));
    case TagRead::DisplayName: value = outlook::DisplayNameProperty(kind, find); break;
    case TagRead::Member:
      // For items other than contacts the member stays empty, so the read ends with nothing.
      if (contact) member = read.member;
      break;
    case TagRead::Named:
      if (contact) {
        static const std::string kAddressSet = outlook::Fold(PSETID_Address);
        // The store maps its local id back to the set and number. An id never assigned, or one of
        // another set, reads nothing.
        auto named = db.NamedPropertyOf(read.id);
        if (named && named->first == kAddressSet) member = NamedMember(named->second);
      }
      break;
  }
  if (!member.empty()) value = find(member);
  if (!value) return std::nullopt;
  // Moving picks the ToText overload that takes a text out without copying it. On changeable data
  // the member is emptied by this, so it must not be read again for the same row.
  return TextOrNothing(outlook::ToText(std::move(*value)));
}

// The order of the items' property names, the first bytes compared here: most names differ there.
int CompareNames(std::string_view a, std::string_view b) {
  // Bytes are compared unsigned, as std::string does. The order must agree with that of the
  // property map, or the walk in MatchProperties would step past matches.
  if (!a.empty() && !b.empty() && a[0] != b[0])
    return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]) ? -1 : 1;
  return a.compare(b);
}

// Looks at the entry's own fields only; a tag that is not there gives Empty, not an error.
Variant FieldOf(const outlook::AddressData& a, const Variant& tag) {
  auto it = a.fields.find(TagOf(tag));
  return it == a.fields.end() ? Variant() : it->second;
}

// Returns a strong pointer, so the profile stays alive while the caller uses it.
ContextPtr Profile() {
  auto p = TheState().profile.lock();
  if (!p) Raise(outlook::kErrFailed, "SafeZindoO", "No profile is open");
  return p;
}

// Nothing and Empty both clear the item; any other value that is not a mail item raises 13.
ItemPtr ItemArg(const Variant& v) {
  if (v.IsNothing() || v.IsEmpty()) return nullptr;
  auto item = v.As<OutlookItem>();
  if (!item) Raise(13);
  return item;
}

// An address entry: a sender, a recipient's entry or the current user.
class AddressEntry : public runtime::DispatchObject {
 public:
  // Keeps its own copy of the data, so later changes to the item do not show here.
  explicit AddressEntry(outlook::AddressData d) : d_(std::move(d)) {
    DefineProperty("Address", [this](std::vector<Variant>&) { return Variant(d_.address); });
    DefineProperty("Name", [this](std::vector<Variant>&) { return Variant(d_.name); });
    DefineProperty("Type", [this](std::vector<Variant>&) { return Variant(d_.entryType); });
    DefineMethod("Fields", [this](std::vector<Variant>& a) {
      if (a.empty()) Raise(450);
      return FieldOf(d_, a[0]);
    });
  }
  std::string TypeName() const override { return "AddressEntry"; }

 private:
  outlook::AddressData d_;
};

class SafeRecipient : public runtime::DispatchObject {
 public:
  explicit SafeRecipient(outlook::AddressData d) : d_(std::move(d)) {
    DefineProperty("Address", [this](std::vector<Variant>&) { return Variant(d_.address); });
    DefineProperty("Name", [this](std::vector<Variant>&) { return Variant(d_.name); });
    // The number 1, 2 or 3 for To, Cc or Bcc; the Type of an address entry is a text such as
    // "SMTP" instead.
    DefineProperty("Type", [this](std::vector<Variant>&) { return Variant(static_cast<std::int32_t>(d_.recipientType)); });
    // A new object at each ask, so two results are equal in content but not the same object.
    DefineProperty("AddressEntry", [this](std::vector<Variant>&) { return Variant(std::make_shared<AddressEntry>(d_)); });
    DefineMethod("Fields", [this](std::vector<Variant>& a) {
      if (a.empty()) Raise(450);
      return FieldOf(d_, a[0]);
    });
  }
  std::string TypeName() const override { return "SafeRecipient"; }

 private:
  outlook::AddressData d_;
};

// A snapshot of the recipients at the time of asking, each copied into an object of its own.
class SafeRecipients : public runtime::DispatchObject {
 public:
  explicit SafeRecipients(const std::vector<outlook::AddressData>& list) {
    for (auto& r : list) list_.push_back(std::make_shared<SafeRecipient>(r));
    DefineProperty("Count", [this](std::vector<Variant>&) { return Variant(static_cast<std::int32_t>(list_.size())); });
    DefineMethod("Item", [this](std::vector<Variant>& a) {
      long i = a.empty() ? 0 : outlook::ToLong(a[0]);
      // Indexes are 1-based; a missing one counts as 0 and raises 5.
      if (i < 1 || i > static_cast<long>(list_.size())) Raise(5);
      return Variant(list_[static_cast<size_t>(i - 1)]);
    });
  }
  std::string TypeName() const override { return "SafeRecipients"; }
  const std::vector<std::shared_ptr<SafeRecipient>>& All() const { return list_; }

 private:
  std::vector<std::shared_ptr<SafeRecipient>> list_;
};

// The common part of the safe items: the wrapped item and its Fields.
class SafeItem : public runtime::DispatchObject {
 protected:
  SafeItem() {
    DefineProperty("Item", [this](std::vector<Variant>&) { return Variant(item_); },
                   [this](std::vector<Variant>&, const Variant& v) { item_ = ItemArg(v); });
    DefineMethod("Fields", [this](std::vector<Variant>& a) {
      if (a.empty()) Raise(450);
      auto v = ItemProperty(Item(), TagOf(a[0]));
      // A property the item lacks gives Empty here, where the table gives an error value.
      return v ? *v : Variant();
    });
    DefineProperty("Recipients", [this](std::vector<Variant>&) {
      // Built anew at each ask, so a change to the item's recipients shows only in a collection
      // asked for afterwards.
      return Variant(std::make_shared<SafeRecipients>(Item().Data().recipients));
    });
  }
  // The way to the item for the handlers that need one: until an item is assigned they raise 91.
  OutlookItem& Item() const {
    if (!item_) Raise(91);
    return *item_;
  }
  ItemPtr item_;
};

class SMAPIUtils : public runtime::DispatchObject {
 public:
  SMAPIUtils() {
    DefineMethod("HexFromBinary", [](std::vector<Variant>& a) {
      if (a.empty()) Raise(450);
      if (a[0].IsBytes()) return Variant(outlook::HexOf(a[0].Bin()));
      // An array of numbers is taken as bytes, keeping the low 8 bits of each: the array 1, 171
      // gives "01AB".
      if (a[0].IsArray()) {
        runtime::Bytes b;
        for (auto& v : a[0].Arr()->items()) b.push_back(static_cast<std::uint8_t>(outlook::ToLong(v)));
        return Variant(outlook::HexOf(b));
      }
      Raise(13);
    });
    // Accepted so that callers may call it; there is nothing to do.
    DefineMethod("Cleanup", [](std::vector<Variant>&) { return Variant(); });
  }
  std::string TypeName() const override { return "SMAPIUtils"; }
};

// A folder's rows as they were when the table read them (GoToFirst or the first GetRow); each
// row is decoded when GetRow gives it, with the columns of that moment.
class SMAPITable : public runtime::DispatchObject {
 public:
  SMAPITable() {
    DefineProperty("Item", [this](std::vector<Variant>&) { return Variant(items_); },
                   [this](std::vector<Variant>&, const Variant& v) {
                     items_ = v.As<outlook::Items>();
                     if (!items_ && !v.IsNothing()) Raise(13);
                     // The rows belong to the former folder, so the next GetRow must load again.
                     rows_.reset();
                   });
    DefineProperty("Columns",
                   [this](std::vector<Variant>&) {
                     std::vector<Variant> c;
                     // Tags from 0x80000000 up come back negative; TagOf accepts them in that form
                     // again.
                     for (auto& col : columns_) c.emplace_back(static_cast<std::int32_t>(col.tag));
                     return Variant(runtime::MakeArray(std::move(c)));
                   },
                   [this](std::vector<Variant>&, const Variant& v) {
                     // Takes an array of tags or a single one. The rows already read stay, as does
                     // the position among them.
                     std::vector<std::uint32_t> tags;
                     if (v.IsArray())
                       for (auto& t : v.Arr()->items()) tags.push_back(TagOf(t));
                     else
                       tags.push_back(TagOf(v));
                     SetColumns(tags);
                   });
    // Reads the folder again, so it also picks up items added or deleted since the last load.
    DefineMethod("GoToFirst", [this](std::vector<Variant>&) {
      Load();
      return Variant();
    });
    DefineMethod("GetRow", [this](std::vector<Variant>&) { return GetRow(); });
  }
  std::string TypeName() const override { return "SMAPITable"; }

  Variant GetRow() {
    // A simulated failure comes first, before anything is read, and leaves the position unchanged.
    if (long e = TheState().faults.tableError) Raise(e, "SafeZindoO", "Table failure");
    if (!rows_) Load();
    // Past the last row the result is Empty, and stays so until the table is loaded again.
    if (next_ >= rows_->rows.size()) return Variant();
    // Each row is given once: it is decoded now, and its values move into the cells.
    const auto& row = rows_->rows[next_++];
    // The position has already moved on, so a row whose decoding raises is not met again by the
    // next call.
    const auto [begin, end] = rows_->Data(row);
    // The buffer is a member so that its memory can serve row after row.
    bytes_.assign(begin, end);
    outlook::ItemData data = outlook::DecodeItem(bytes_);
    const auto kind = outlook::KindOfClass(data.messageClass);
    // Sets own_ and found_ to point into data, so it must run before the cells are read, and the
    // pointers mean nothing once this call returns.
    MatchProperties(data);
    // The display name and named e-mail columns ask for their members by name.
    auto find = [this](std::string_view member) -> Variant* {
      // Looks for the very same literal first, by address and length, which needs no comparison of
      // text. The second loop catches an equal name stored elsewhere.
      for (auto& [name, w] : byName_)
        if (name.data() == member.data() && name.size() == member.size()) return found_[w];
      for (auto& [name, w] : byName_)
        if (name == member) return found_[w];
      return nullptr;
    };
    std::vector<Variant> cells;
    cells.reserve(columns_.size());
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      const Column& col = columns_[i];
      // Reading the first column may have moved the value out of the row, so a repeated tag copies
      // the finished cell. With the columns A, B, A the third cell is a copy of the first.
      if (col.sameAs >= 0) {
        cells.push_back(cells[static_cast<std::size_t>(col.sameAs)]);
        continue;
      }
      // A contact member's place is known beforehand, so the name asked for is ignored.
      auto slot = [&](std::string_view) { return found_[static_cast<std::size_t>(col.slot)]; };
      auto v = col.slot >= 0 ? ReadTag(own_[i], col.read, kind, rows_->EntryID(row), slot, ctx_->db)
                             : ReadTag(own_[i], col.read, kind, rows_->EntryID(row), find, ctx_->db);
      // A missing value still fills its cell, so the cells stay in step with the columns.
      cells.push_back(v ? std::move(*v) : Variant(runtime::ErrorValue{kNotFoundCode}));
    }
    return Variant(runtime::MakeArray(std::move(cells)));
  }

 private:
  struct Column {
    std::uint32_t tag;
    TagRead read;
    int sameAs;    // an earlier column of the same tag, whose cell this one repeats; -1 for none
    int slot = -1;  // a contact member's place in wanted_
  };
  // Prepares whatever does not depend on a row: what each column reads, and the sorted lists that
  // MatchProperties walks along. The views kept here point to literals, so they outlive the
  // caller's tags.
  void SetColumns(const std::vector<std::uint32_t>& tags) {
    columns_.clear();
    byTag_.clear();
    wanted_.clear();
    byName_.clear();
    for (std::uint32_t tag : tags) {
      int same = -1;
      // Stops at the first match, so with a tag given three times both later columns refer to the
      // first.
      for (std::size_t i = 0; i < columns_.size() && same < 0; ++i)
        if (columns_[i].tag == tag) same = static_cast<int>(i);
      columns_.push_back({tag, ReadOf(tag), same});
      // A repeated column is never read itself and needs no entry in the lists.
      if (same >= 0) continue;
      byTag_.emplace_back(tag, columns_.size() - 1);
      switch (columns_.back().read.what) {
        case TagRead::DisplayName:
          // Must cover the names that DisplayNameProperty asks for: one left out here would be
          // taken as missing from the item. The 0 is a placeholder until the places are known.
          for (std::string_view name : {"@DisplayName", "Subject", "FullName", "FileAs"}) byName_.emplace_back(name, 0);
          break;
        case TagRead::Member: wanted_.push_back(columns_.back().read.member); break;
        case TagRead::Named:
          // Which of the six members an id stands for is known only from the store when a row is
          // read, so all of them are wanted.
          for (int n : {kEmail1Address, kEmail2Address, kEmail3Address, kEmail1AddressType, kEmail2AddressType,
                        kEmail3AddressType})
            byName_.emplace_back(NamedMember(n), 0);
          break;
        default: break;
      }
    }
    // Sorted by tag, the order in which the item's MAPI properties are kept.
    std::sort(byTag_.begin(), byTag_.end());
    std::sort(byName_.begin(), byName_.end());
    // Two named columns enter the same six names. The places are still all 0, so equal names make
    // equal pairs and unique removes them.
    byName_.erase(std::unique(byName_.begin(), byName_.end()), byName_.end());
    for (auto& [name, w] : byName_) wanted_.push_back(name);
    std::sort(wanted_.begin(), wanted_.end());
    wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
    // Each name asked for has been put into wanted_, so the lower bound is the name itself and not
    // a neighbour.
    auto slotOf = [this](std::string_view member) {
      return static_cast<std::size_t>(std::lower_bound(wanted_.begin(), wanted_.end(), member) - wanted_.begin());
    };
    // Done only now, since sorting and removing duplicates have moved the places. The names keep
    // their order, so byName_ stays sorted.
    for (auto& [name, w] : byName_) w = slotOf(name);
    for (auto& col : columns_)
      if (col.sameAs < 0 && col.read.what == TagRead::Member) col.slot = static_cast<int>(slotOf(col.read.member));
    own_.assign(columns_.size(), nullptr);
    ownSet_ = false;
    found_.assign(wanted_.size(), nullptr);
  }
  // Each column's own MAPI property and each wanted member of the row, in one walk of each,
  // both being kept in order.
  void MatchProperties(outlook::ItemData& data) {
    // Cleared only if the last row set something, which spares the work for rows without matching
    // MAPI properties.
    if (ownSet_) std::fill(own_.begin(), own_.end(), nullptr);
    ownSet_ = false;
    auto m = data.mapi.begin();
    // Moves on whichever side has the smaller tag. With the item's tags 10, 20, 30 and the
    // columns' 20, 40, it passes 10, matches 20, passes 30 and ends.
    for (auto t = byTag_.begin(); m != data.mapi.end() && t != byTag_.end();) {
      if (m->first < t->first) ++m;
      else if (t->first < m->first) ++t;
      else own_[(t++)->second] = &(m++)->second, ownSet_ = true;
    }
    // Must be cleared for each row: an old pointer would lead into the data of the row before,
    // which is gone.
    std::fill(found_.begin(), found_.end(), nullptr);
    auto p = data.props.begin();
    // The same walk over the property names; a wanted name the item lacks keeps its null.
    for (std::size_t w = 0; p != data.props.end() && w < wanted_.size();) {
      int c = CompareNames(p->first, wanted_[w]);
      if (c < 0) ++p;
      else if (c > 0) ++w;
      else found_[w++] = &(p++)->second;
    }
  }
  // The folder as it is now, in one read; a folder that cannot be read leaves no rows.
  void Load() {
    if (!items_) Raise(91);
    // Kept with the rows, so that named ids are looked up in the store the rows came from.
    ctx_ = items_->Parent()->Context();
    // Put in place before the read: if that raises, the old rows are gone and GetRow gives Empty
    // instead of loading again.
    rows_ = outlook::EncodedItems();
    rows_ = ctx_->db.EncodedItemsOf(items_->FolderId());
    next_ = 0;
  }
  std::shared_ptr<outlook::Items> items_;
  ContextPtr ctx_;  // the profile of the rows read
  std::vector<Column> columns_;
  std::vector<std::pair<std::uint32_t, std::size_t>> byTag_;  // the first column of each tag, by tag
  std::vector<std::string_view> wanted_;  // the members the columns may read, in order
  std::vector<std::pair<std::string_view, std::size_t>> byName_;  // those asked for by name, and their places
  std::vector<Variant*> own_;             // of the row being read: each column's own MAPI property
  std::vector<Variant*> found_;           // and each wanted member, nullptr when missing
  bool ownSet_ = false;                   // some of own_ is set
  // Unset means not loaded yet, and GetRow then loads; a folder without items leaves it set but
  // empty.
  std::optional<outlook::EncodedItems> rows_;
  runtime::Bytes bytes_;  // the row being decoded
  std::size_t next_ = 0;
};

class AddressList : public runtime::DispatchObject {
 public:
  AddressList(std::string id, std::string name) : id_(std::move(id)), name_(std::move(name)) {
    DefineProperty("ID", [this](std::vector<Variant>&) { return Variant(id_); });
    DefineProperty("Name", [this](std::vector<Variant>&) { return Variant(name_); });
  }
  std::string TypeName() const override { return "AddressList"; }

 private:
  std::string id_, name_;
};

class SAddressLists : public runtime::DispatchObject {
 public:
  SAddressLists() {
    // The lists are gathered once, at creation, and later changes in the store do not show.
    // Without an open profile creating the object raises.
    auto ctx = Profile();
    // The directory's list comes first when the setting is "1"; a missing setting counts as off.
    if (ctx->db.Setting("directory_list").value_or("0") == "1")
      lists_.push_back(std::make_shared<AddressList>("DC00000000000000000000000000000000000000000001",
                                                     "Global Address List"));
    for (auto& f : ctx->db.AddressBookFolders())
      lists_.push_back(std::make_shared<AddressList>(
          "00000000FE42AA0A18C71A10E8850B651C24000003000000" + f.entryID, f.name));
    DefineProperty("Count", [this](std::vector<Variant>&) { return Variant(static_cast<std::int32_t>(lists_.size())); });
    DefineMethod("Item", [this](std::vector<Variant>& a) {
      // Indexes are 0-based here, unlike those of the recipients: Item(0) is the first list. A
      // missing index counts as -1 and gives Nothing.
      long i = a.empty() ? -1 : outlook::ToLong(a[0]);
      // Past the last list there is none; the callers walk until they meet Nothing.
      if (i < 0 || i >= static_cast<long>(lists_.size())) return Variant(nullptr);
      return Variant(lists_[static_cast<size_t>(i)]);
    });
  }
  std::string TypeName() const override { return "SAddressLists"; }

 private:
  std::vector<std::shared_ptr<AddressList>> lists_;
};

class SSafeContactItem : public SafeItem {
 public:
  SSafeContactItem() {
    // The handler captures the pointer m by value, which is fine because it points to a literal.
    for (const char* m : {"Email1Address", "Email2Address", "Email3Address"})
      DefineProperty(m, [this, m](std::vector<Variant>&) { return Variant(Item().Text(m)); });
    DefineMethod("GetIDsFromNames", [this](std::vector<Variant>& a) {
      if (a.size() < 2) Raise(450);
      // Works without an item too, using the open profile. The ids belong to one store, so an
      // assigned item's own store comes first.
      ContextPtr ctx = item_ ? item_->Context() : Profile();
      // A 16-bit number may come in negative: -32637 gives 32899, which is 0x8083.
      int number = static_cast<int>(static_cast<std::uint32_t>(outlook::ToLong(a[1])) & 0xFFFF);
      int id = ctx->db.NamedPropertyId(outlook::ToText(a[0]), number);
      // The id goes into the high half and the type is left 0 for the caller to add: 0x8102 gives
      // 0x81020000, and with 0x001E added it is a tag that ReadOf takes as named. The shift is
      // done unsigned because the top bit is set.
      return Variant(static_cast<std::int32_t>(static_cast<std::uint32_t>(id) << 16));
    });
  }
  std::string TypeName() const override { return "SSafeContactItem"; }
};

class SSafeCurrentUser : public runtime::DispatchObject {
 public:
  SSafeCurrentUser() {
    // Name and address are copied from the owner of the default store at creation. Without such a
    // store both stay empty, and no fields are filled in, so Fields gives Empty for any tag.
    auto ctx = Profile();
    auto store = ctx->DefaultStore();
    if (store) {
      d_.name = store->owner;
      d_.address = store->address;
    }
    DefineProperty("Address", [this](std::vector<Variant>&) { return Variant(d_.address); });
    DefineProperty("Name", [this](std::vector<Variant>&) { return Variant(d_.name); });
    DefineProperty("Type", [this](std::vector<Variant>&) { return Variant(d_.entryType); });
    DefineMethod("Fields", [this](std::vector<Variant>& a) {
      if (a.empty()) Raise(450);
      return FieldOf(d_, a[0]);
    });
  }
  std::string TypeName() const override { return "SSafeCurrentUser"; }

 private:
  outlook::AddressData d_;
};

class SSafeMailItem : public SafeItem {
 public:
  SSafeMailItem() {
    DefineProperty("Sender", [this](std::vector<Variant>&) {
      const auto& s = Item().Data().sender;
      // An item without a sender gives Nothing; otherwise each ask makes a new entry with a copy
      // of the sender.
      return s ? Variant(std::make_shared<AddressEntry>(*s)) : Variant(nullptr);
    });
    DefineProperty("Body", [this](std::vector<Variant>&) { return Variant(Item().Text("Body")); });
    DefineProperty("HTMLBody", [this](std::vector<Variant>&) {
      // Tested before the item, so the simulated failure raises even when none is assigned.
      if (TheState().faults.htmlBodyFails) Raise(outlook::kErrFailed, "SafeZindoO", "The body cannot be read");
      auto& props = Item().Data().props;
      auto it = props.find("HTMLBody");
      return Variant(it == props.end() ? std::string() : outlook::ToText(it->second));
    });
  }
  std::string TypeName() const override { return "SSafeMailItem"; }
};

class SSafeAppointmentItem : public SafeItem {
 public:
  // One class serves two registered names; the name given here is what TypeName reports.
  explicit SSafeAppointmentItem(std::string typeName) : typeName_(std::move(typeName)) {
    DefineProperty("Organizer", [this](std::vector<Variant>&) {
      const auto& r = Item().Data().recipients;
      // Takes the first recipient as the organizer, so the result depends on the order of the
      // list; without recipients it is an empty text.
      return Variant(r.empty() ? std::string() : r.front().name);
    });
  }
  std::string TypeName() const override { return typeName_; }

 private:
  std::string typeName_;
};

class SSafeInspector : public runtime::DispatchObject {
 public:
  SSafeInspector() {
    DefineProperty("Item", [this](std::vector<Variant>&) { return Variant(insp_); },
                   [this](std::vector<Variant>&, const Variant& v) {
                     insp_ = v.As<outlook::Inspector>();
                     if (!insp_ && !v.IsNothing()) Raise(13);
                   });
    DefineProperty("Text",
                   [this](std::vector<Variant>&) {
                     auto& i = Insp();
                     // With Word as the editor the text is not available here: reading gives an
                     // empty text, while writing raises.
                     if (i.EditorType() == outlook::olEditorWord) return Variant("");
                     return Variant(i.CurrentItem()->Text("Body"));
                   },
                   [this](std::vector<Variant>&, const Variant& v) {
                     auto& i = Insp();
                     if (i.EditorType() == outlook::olEditorWord) Raise(outlook::kErrFailed);
                     i.CurrentItem()->Set("Body", v);  // the open item changes, unsaved
                   });
    DefineProperty("WordEditor", [this](std::vector<Variant>&) { return Variant(Insp().WordEditor()); });
  }
  std::string TypeName() const override { return "SSafeInspector"; }

 private:
  // Raises 91 until an inspector is assigned.
  outlook::Inspector& Insp() const {
    if (!insp_) Raise(91);
    return *insp_;
  }
  std::shared_ptr<outlook::Inspector> insp_;
};

struct ClassDef {
  const char* name;
  runtime::Factory make;
};

// The single list of classes: Apply registers from it and ProgIds names them from it, so a new
// class needs an entry only here.
const std::vector<ClassDef>& Classes() {
  static const std::vector<ClassDef> c = {
      {"SMAPIUtils", [] { return ObjectPtr(std::make_shared<SMAPIUtils>()); }},
      {"SMAPITable", [] { return ObjectPtr(std::make_shared<SMAPITable>()); }},
      {"SAddressLists", [] { return ObjectPtr(std::make_shared<SAddressLists>()); }},
      {"SSafeContactItem", [] { return ObjectPtr(std::make_shared<SSafeContactItem>()); }},
      {"SSafeCurrentUser", [] { return ObjectPtr(std::make_shared<SSafeCurrentUser>()); }},
      {"SSafeMailItem", [] { return ObjectPtr(std::make_shared<SSafeMailItem>()); }},
      {"SSafeAppointmentItem", [] { return ObjectPtr(std::make_shared<SSafeAppointmentItem>("SSafeAppointmentItem")); }},
      {"SSafeAppointment", [] { return ObjectPtr(std::make_shared<SSafeAppointmentItem>("SSafeAppointment")); }},
      {"SSafeInspector", [] { return ObjectPtr(std::make_shared<SSafeInspector>()); }},
  };
  return c;
}

// Registers each name again, with an empty factory while the component is absent, so it must run
// after each change of the flag.
void Apply() {
  for (auto& c : Classes())
    runtime::RegisterClass(std::string(kPrefix) + c.name, TheState().absent ? runtime::Factory() : c.make);
}

}  // namespace

// Reads the item's data as it stands now, unsaved changes included. The data is const here, so
// values are copied and the item stays whole.
std::optional<Variant> ItemProperty(const OutlookItem& item, std::uint32_t tag) {
  const auto& data = item.Data();
  auto own = data.mapi.find(tag);
  auto find = [&data](std::string_view member) {
    auto it = data.props.find(member);
    return it == data.props.end() ? nullptr : &it->second;
  };
  return ReadTag(own == data.mapi.end() ? nullptr : &own->second, ReadOf(tag), item.Kind(), item.EntryID(),
                 find, item.Context()->db);
}

// Calling it again replaces the profile. An absent flag set earlier still holds, since Apply looks
// at it.
void Register(const ContextPtr& profile) {
  TheState().profile = profile;
  Apply();
}

void SetAbsent(bool absent) {
  TheState().absent = absent;
  Apply();
}

bool Present() { return !TheState().absent; }

// Built once and independent of the absent flag, so the names are listed even while the component
// is absent.
const std::vector<std::string>& ProgIds() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> v;
    for (auto& c : Classes()) v.push_back(std::string(kPrefix) + c.name);
    return v;
  }();
  return ids;
}

// Gives the shared settings for changing in place. Objects look at them at each call, so a change
// also affects those already created.
Faults& Fault() { return TheState().faults; }

}  // namespace redemption
