// A folder's Items: order, sorting, recurrences, Find and FindNext.
#include <algorithm>

#include "outlook/Filter.h"
#include "outlook/Outlook.h"
#include "runtime/Error.h"

namespace outlook {

using runtime::Raise;
using runtime::Variant;

namespace {

// The value an item sorts by; items lacking the member sort first.
struct SortKey {
  int rank = 0;  // 0 missing, 1 number, 2 text
  double number = 0;
  std::string text;
  // Rank decides first, so a number sorts before a text whatever their values. Two missing keys
  // both hold empty text and compare equal.
  bool operator<(const SortKey& o) const {
    if (rank != o.rank) return rank < o.rank;
    if (rank == 1) return number < o.number;
    return text < o.text;
  }
};

// Get raises for a member the item's class lacks, and the raw props are tried next. A value that
// is neither text, date, number nor boolean keeps rank 0 and sorts with the missing ones.
SortKey KeyOf(const OutlookItem& item, const std::string& property) {
  Variant v;
  try {
    v = item.Get(property);
  } catch (const runtime::Error&) {
    auto it = item.Data().props.find(property);  // a meeting request's own Start, say
    if (it == item.Data().props.end()) return {};
    v = it->second;
  }
  SortKey k;
  if (v.IsString()) {
    k.rank = 2;
    k.text = Fold(v.Str());
  } else if (v.IsDate() || v.IsNumber() || v.IsBoolean()) {
    k.rank = 1;
    k.number = ToNumber(v);
  }
  return k;
}

// Trims spaces, drops one pair of brackets and returns the table's own spelling, so " [Start] "
// becomes "Start". Find compares that result exactly. A name outside the table raises 5.
std::string Canonical(std::string_view property) {
  std::string_view p = property;
  while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
  while (!p.empty() && p.back() == ' ') p.remove_suffix(1);
  // The size test comes first because front() and back() are undefined on an empty view.
  if (p.size() >= 2 && p.front() == '[' && p.back() == ']') p = p.substr(1, p.size() - 2);
  static const char* known[] = {"Start", "End", "Subject", "CreationTime", "Duration", "Categories",
                                "Location", "FullName", "FileAs", "MessageClass", "Size",
                                "BusyStatus", "To", "Type", "EntryID"};
  for (const char* k : known)
    if (SameText(p, k)) return k;
  Raise(5, "Outlook", "Unknown property");
}

}  // namespace

// The handlers capture a plain this: a shared pointer to the object kept in its own handlers would
// stop it from ever being freed.
Items::Items(FolderPtr folder) : folder_(std::move(folder)) {
  DefineProperty("Count", [this](std::vector<Variant>&) { return Variant(static_cast<std::int32_t>(Count())); });
  DefineMethod("Item", [this](std::vector<Variant>& a) {
    if (a.empty()) Raise(450);
    return Variant(Item(a[0]));
  });
  DefineMethod("Add", [this](std::vector<Variant>& a) {
    if (a.empty() || a[0].IsEmpty()) return Variant(Add());
    // Text starting with a digit is taken as a numeric item type, so "1" goes to ToLong while
    // "IPM.Note" is used as a class.
    if (a[0].IsString() && !a[0].Str().empty() && !(a[0].Str()[0] >= '0' && a[0].Str()[0] <= '9')) {
      return Variant(AddOfClass(a[0].Str()));  // a message class given by name
    }
    return Variant(Add(static_cast<int>(ToLong(a[0]))));
  });
  DefineMethod("Sort", [this](std::vector<Variant>& a) {
    if (a.empty()) Raise(450);
    Sort(ToText(a[0]), a.size() > 1 && !a[1].IsEmpty() && ToBool(a[1]));
    return Variant();
  });
  DefineProperty("IncludeRecurrences", [this](std::vector<Variant>&) { return Variant(includeRecurrences_); },
                 [this](std::vector<Variant>&, const Variant& v) { includeRecurrences_ = ToBool(v); });
  DefineMethod("Find", [this](std::vector<Variant>& a) {
    if (a.empty()) Raise(450);
    return Variant(Find(ToText(a[0])));
  });
  DefineMethod("FindNext", [this](std::vector<Variant>&) { return Variant(FindNext()); });
  DefineProperty("Parent", [this](std::vector<Variant>&) { return Variant(folder_); });
}

long Items::Count() { return static_cast<long>(folder_->Context()->db.ItemCount(folder_->Id())); }

// Reads the folder's rows anew on each call and wraps them in new item objects, so changes not yet
// saved on an item returned earlier don't show here.
std::vector<ItemPtr> Items::Sequence(bool expand) {
  const auto& ctx = folder_->Context();
  std::vector<ItemPtr> items;
  for (auto& row : ctx->db.Items(folder_->Id())) {
    auto item = std::make_shared<OutlookItem>(ctx, std::move(row));
    // The occurrences take the master's place; the master itself is not listed.
    if (expand && item->IsRecurring()) {
      auto occ = item->Occurrences();
      items.insert(items.end(), occ.begin(), occ.end());
    } else {
      items.push_back(std::move(item));
    }
  }
  if (!sortProperty_.empty()) {
    std::vector<std::pair<SortKey, ItemPtr>> keyed;
    keyed.reserve(items.size());
    // Keys are built once per item, which keeps Get and its exceptions out of the comparisons.
    for (auto& i : items) keyed.emplace_back(KeyOf(*i, sortProperty_), i);
    // Descending swaps the operands instead of negating the result, which would break the strict
    // ordering the sort requires. Equal keys thus keep store order both ways, and missing values
    // come last when descending.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
      return descending_ ? b.first < a.first : a.first < b.first;
    });
    for (size_t i = 0; i < items.size(); ++i) items[i] = keyed[i].second;
  }
  return items;
}

ItemPtr Items::Item(const Variant& indexOrSubject) {
  if (indexOrSubject.IsString()) {
    for (auto& i : Sequence(false))
      if (SameText(i->Subject(), indexOrSubject.Str())) return i;
    Raise(kErrNotFound, "Outlook", "The item could not be found");
  }
  long index = ToLong(indexOrSubject);
  if (sortProperty_.empty()) {
    // In folder order the store reads that one row, not the folder.
    if (index < 1) Raise(5);
    const auto& ctx = folder_->Context();
    // Callers count from 1 and the store from 0, so item 1 reads row 0.
    auto row = ctx->db.ItemAt(folder_->Id(), index - 1);
    if (!row) Raise(5);
    return std::make_shared<OutlookItem>(ctx, std::move(*row));
  }
  // A sorted lookup rebuilds the whole sequence, so looping over Item by index rereads the folder
  // every time.
  auto seq = Sequence(false);
  if (index < 1 || index > static_cast<long>(seq.size())) Raise(5);
  return seq[static_cast<size_t>(index - 1)];
}

ItemPtr Items::Add(std::optional<int> itemType) {
  int type = itemType.value_or(folder_->DefaultItemType());
  ItemData d;
  d.messageClass = ClassOfType(type);
  return std::make_shared<OutlookItem>(folder_->Context(), folder_->Id(), std::move(d));
}

ItemPtr Items::AddOfClass(std::string_view messageClass) {
  ItemData d;
  d.messageClass = std::string(messageClass);
  return std::make_shared<OutlookItem>(folder_->Context(), folder_->Id(), std::move(d));
}

// Only records the order, which the next Sequence call applies; matches already held by Find keep
// theirs. Canonical runs first, so an unknown name leaves the previous sort intact.
void Items::Sort(std::string_view property, bool descending) {
  sortProperty_ = Canonical(property);
  descending_ = descending;
}

ItemPtr Items::Find(std::string_view filter) {
  Filter f(filter);
  found_.clear();
  cursor_ = 0;
  findDone_ = true;
  // Recurrences are expanded only when the sort is on Start, in either direction; otherwise the
  // flag has no effect and masters are matched.
  for (auto& item : Sequence(includeRecurrences_ && sortProperty_ == "Start"))
    if (f.Matches(item->Data())) found_.push_back(item);
  return FindNext();
}

ItemPtr Items::FindNext() {
  if (!findDone_) Raise(5, "Outlook", "Find was not called");
  // With two matches, Find returns the first, FindNext the second, and further calls nullptr until
  // a new Find resets the cursor.
  if (cursor_ >= found_.size()) return nullptr;
  return found_[cursor_++];
}

}  // namespace outlook
