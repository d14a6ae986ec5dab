#include "runtime/Collection.h"

#include <cmath>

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
    if (!std::isfinite(r) || r < INT32_MIN || r > INT32_MAX) Raise(6);
    pos = static_cast<long>(r);
  } else {
    return false;
  }
  return true;
}
}  // namespace

void Collection::Add(Variant item, const Variant& key) {
  Entry e{std::move(item), {}, false};
  if (!key.IsEmpty()) {
    if (!key.IsString()) Raise(13);
    std::string folded = FoldCase(key.Str());
    if (index_.count(folded)) Raise(457);
    index_.emplace(std::move(folded), items_.size());
    e.key = key.Str();
    e.hasKey = true;
  }
  items_.push_back(std::move(e));
}

long Collection::PositionOf(const Variant& indexOrKey) const {
  long pos;
  if (AsPosition(indexOrKey, pos)) {
    if (pos < 1 || pos > Count()) Raise(9);
    return pos - 1;
  }
  if (indexOrKey.IsString()) {
    auto it = index_.find(FoldCase(indexOrKey.Str()));
    if (it == index_.end()) Raise(5);
    return static_cast<long>(it->second);
  }
  if (indexOrKey.IsNull()) Raise(94);
  Raise(indexOrKey.IsEmpty() ? 5 : 13);
}

const Variant& Collection::Item(const Variant& indexOrKey) const {
  return items_[static_cast<std::size_t>(PositionOf(indexOrKey))].item;
}

void Collection::Remove(const Variant& indexOrKey) {
  long pos = PositionOf(indexOrKey);
  items_.erase(items_.begin() + pos);
  index_.clear();
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].hasKey) index_.emplace(FoldCase(items_[i].key), i);
}

bool Collection::Exists(std::string_view key) const { return index_.count(FoldCase(key)) != 0; }

std::string Collection::KeyAt(long position) const {
  if (position < 1 || position > Count()) Raise(9);
  return items_[static_cast<std::size_t>(position - 1)].key;
}

void Collection::Clear() {
  items_.clear();
  index_.clear();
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
