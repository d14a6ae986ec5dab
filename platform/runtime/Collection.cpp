/*
 * Keeps entries in a vector in insertion order and finds keyed ones through a separate hash table,
 * whose slots hold a position and half of the hash. Locate folds a key and returns a Slot saying
 * where it is or would go; Insert consumes that Slot, so the table must not change between the
 * two. Removing an entry shifts later positions, so Remove repairs the table along with the
 * vector. Invoke maps folded member names to the same methods.
 */
#include "runtime/Collection.h"

#include <cmath>
#include <functional>

#include "runtime/Error.h"
#include "runtime/Utf8.h"

namespace runtime {

namespace {
// A position given as a number; Booleans and Bytes count as numbers too.
bool AsPosition(const Variant& v, long& pos) {
  const auto& s = v.storage();
  if (auto* i = std::get_if<std::int16_t>(&s)) pos = *i;
  else if (auto* l = std::get_if<std::int32_t>(&s)) pos = *l;
  else if (auto* b = std::get_if<std::uint8_t>(&s)) pos = *b;
  else if (auto* t = std::get_if<bool>(&s)) pos = *t ? -1 : 0;
  else if (auto* d = std::get_if<double>(&s)) {
    double r = std::nearbyint(*d);  // half to even, as the run time rounds
    // Checked after rounding, so 2147483647.4 still passes; NaN and infinities stop here, before a
    // cast that is undefined for them.
    if (!std::isfinite(r) || r < INT32_MIN || r > INT32_MAX) Raise(6);
    pos = static_cast<long>(r);
  } else {
    return false;
  }
  return true;
}

// Folding leaves ASCII text without capitals as it is; any other key is folded into buf.
std::string_view Folded(std::string_view key, std::string& buf) {
  for (unsigned char c : key)
    if (c >= 0x80 || (c >= 'A' && c <= 'Z')) {
      buf = FoldCase(key);
      return buf;
    }
  return key;
}

std::size_t HashOf(std::string_view folded) { return std::hash<std::string_view>{}(folded); }

}  // namespace

Collection::Slot Collection::Locate(std::string_view key) const {
  Slot at{{}, 0, 0, false};
  const std::string_view folded = Folded(key, at.folded);
  at.hash = HashOf(folded);
  if (slots_.empty()) return at;
  const std::size_t mask = slots_.size() - 1;
  // Linear probing ends at a free slot at the latest, which exists because the table is at most
  // half full.
  for (std::size_t i = at.hash & mask;; i = (i + 1) & mask) {
    const std::uint64_t v = slots_[i];
    if (v == 0) {
      at.slot = i;
      return at;
    }
    if ((v ^ at.hash) >> 32 == 0 && FoldedKey(items_[PositionIn(v)]) == folded) {
      at.slot = i;
      at.found = true;
      return at;
    }
  }
}

// Rebuilds from the entries, not from the old slots: a slot keeps the upper half of the hash,
// while the home position needs the low bits.
void Collection::Grow() {
  std::vector<std::uint64_t> slots(slots_.empty() ? 16 : slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  for (std::size_t p = 0; p < items_.size(); ++p) {
    if (!items_[p].hasKey) continue;
    std::size_t i = items_[p].hash & mask;
    while (slots[i] != 0) i = (i + 1) & mask;
    slots[i] = SlotFor(items_[p].hash, p);
  }
  slots_ = std::move(slots);
}

const Variant& Collection::Insert(Slot at, std::string key, Variant item) {
  if (at.found) Raise(457);
  // With 16 slots the ninth key gives 18 > 16 and doubles the table. The slot found earlier
  // belongs to the old table, so a free one is probed for again, without comparing keys since this
  // key is known to be absent.
  if ((keyed_ + 1) * 2 > slots_.size()) {
    Grow();
    const std::size_t mask = slots_.size() - 1;
    at.slot = at.hash & mask;
    while (slots_[at.slot] != 0) at.slot = (at.slot + 1) & mask;
  }
  // Text beyond ASCII can fold to itself; dropping the copy makes FoldedKey use key instead.
  if (at.folded == key) at.folded.clear();
  items_.push_back(Entry{std::move(item), std::move(key), std::move(at.folded), at.hash, true});
  // Written after the push_back, so a failed allocation there leaves no slot pointing at a missing
  // entry.
  slots_[at.slot] = SlotFor(at.hash, items_.size() - 1);
  ++keyed_;
  ++changes_;
  return items_.back().item;
}

void Collection::AddKeyed(Variant item, std::string key) {
  Slot at = Locate(key);
  Insert(std::move(at), std::move(key), std::move(item));
}

void Collection::Add(Variant item, const Variant& key) {
  if (key.IsEmpty()) {
    items_.push_back(Entry{std::move(item), {}, {}, 0, false});
    ++changes_;
    return;
  }
  if (!key.IsString()) Raise(13);
  AddKeyed(std::move(item), key.Str());
}

long Collection::PositionOf(const Variant& indexOrKey) const {
  long pos;
  if (AsPosition(indexOrKey, pos)) {
    if (pos < 1 || pos > Count()) Raise(9);
    return pos - 1;
  }
  if (indexOrKey.IsString()) {
    const Slot at = Locate(indexOrKey.Str());
    if (!at.found) Raise(5);
    return static_cast<long>(PositionIn(slots_[at.slot]));
  }
  if (indexOrKey.IsNull()) Raise(94);
  Raise(indexOrKey.IsEmpty() ? 5 : 13);
}

// The reference points into the vector, so an addition or removal may leave it dangling.
const Variant& Collection::Item(const Variant& indexOrKey) const {
  return items_[static_cast<std::size_t>(PositionOf(indexOrKey))].item;
}

const Variant& Collection::operator[](std::string_view key) const {
  const Variant* item = Find(key);
  if (!item) Raise(5);
  return *item;
}

const Variant* Collection::Find(std::string_view key) const {
  const Slot at = Locate(key);
  return at.found ? &items_[PositionIn(slots_[at.slot])].item : nullptr;
}

void Collection::Remove(const Variant& indexOrKey) {
  const auto pos = static_cast<std::size_t>(PositionOf(indexOrKey));
  // The item goes last, once the collection is whole again: its end may run any code.
  Variant gone = std::move(items_[pos].item);
  if (items_[pos].hasKey) {
    // Take the entry's slot out, moving back the slots that probed past it.
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = items_[pos].hash & mask;
    while (PositionIn(slots_[hole]) != pos) hole = (hole + 1) & mask;
    for (std::size_t j = (hole + 1) & mask; slots_[j] != 0; j = (j + 1) & mask) {
      const std::size_t home = items_[PositionIn(slots_[j])].hash & mask;
      // An entry whose home lies after the hole and up to j, going round the end, must stay, or
      // probing from its home would miss it. With hole 14 and j 1 of 16 slots, homes 15, 0 and 1
      // stay while home 13 moves back.
      const bool between = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (between) continue;
      slots_[hole] = slots_[j];
      hole = j;
    }
    slots_[hole] = 0;
    --keyed_;
  }
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
  // Later entries moved down by one. Their slots hold position + 1 in the low half, so subtracting
  // one renumbers them and leaves the hash half alone. The loop above had to run before the erase,
  // as it looks entries up by their old positions.
  for (auto& v : slots_)
    if (v != 0 && PositionIn(v) > pos) --v;
  ++changes_;
}

std::string Collection::KeyAt(long position) const {
  if (position < 1 || position > Count()) Raise(9);
  return items_[static_cast<std::size_t>(position - 1)].key;
}

void Collection::Clear() {
  // The items go last, once the collection is empty: their ends may run any code.
  std::vector<Entry> gone = std::move(items_);
  items_.clear();
  slots_.clear();
  keyed_ = 0;
  ++changes_;
}

std::vector<Variant> Collection::Snapshot() const {
  std::vector<Variant> out;
  out.reserve(items_.size());
  for (const auto& e : items_) out.push_back(e.item);
  return out;
}

Variant Collection::Invoke(std::string_view member, CallKind kind, std::vector<Variant>& args) {
  std::string m = FoldCase(member);
  if (m == "count") return Variant(static_cast<std::int32_t>(Count()));
  // An empty member name stands for the default member, Item.
  if (m == "item" || m.empty()) {
    if (args.size() != 1) Raise(450);
    return Item(args[0]);
  }
  if (m == "add" && kind == CallKind::Method) {
    if (args.empty() || args.size() > 4) Raise(450);
    Add(args[0], args.size() > 1 ? args[1] : Variant());
    return Variant();
  }
  if (m == "remove" && kind == CallKind::Method) {
    if (args.size() != 1) Raise(450);
    Remove(args[0]);
    return Variant();
  }
  Raise(438);
}

}  // namespace runtime
