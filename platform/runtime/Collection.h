#pragma once
// The run time's Collection: insertion order, 1-based positions, optional text keys compared
// by simple Unicode case folding. Duplicate key raises 457, missing key 5, bad position 9,
// a key that is not text 13.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Object.h"

namespace runtime {

class Collection : public Object {
 public:
  std::string TypeName() const override { return "Collection"; }
  Variant Invoke(std::string_view member, CallKind kind, std::vector<Variant>& args) override;

  void Add(Variant item, const Variant& key = Variant());
  void Add(Variant item, std::string_view key) { AddKeyed(std::move(item), std::string(key)); }
  void Add(Variant item, const char* key) { AddKeyed(std::move(item), std::string(key)); }
  void Add(Variant item, const std::string& key) { AddKeyed(std::move(item), key); }
  void Add(Variant item, std::string&& key) { AddKeyed(std::move(item), std::move(key)); }
  // A number is a position, a text a key ("1" is a key).
  const Variant& Item(const Variant& indexOrKey) const;
  const Variant& operator[](long position) const { return Item(Variant(static_cast<std::int32_t>(position))); }
  const Variant& operator[](std::string_view key) const;
  void Remove(const Variant& indexOrKey);
  long Count() const { return static_cast<long>(items_.size()); }
  bool Exists(std::string_view key) const { return Find(key) != nullptr; }  // plain key test, no conversion rules
  // The item under a text key, or nullptr; raises nothing.
  const Variant* Find(std::string_view key) const;
  // The item under a text key. When there is none, make() gives the item, which is added under
  // the key first; the key is folded and looked up once for both, and copied only when added.
  template <class Make>
  const Variant& FindOrAdd(std::string_view key, Make&& make);
  std::string KeyAt(long position) const;  // "" when the entry has no key
  void Clear();

  // Enumeration runs over a snapshot, so entries may be removed while it runs.
  std::vector<Variant> Snapshot() const;

 private:
  struct Entry {
    Variant item;
    std::string key;     // as given
    std::string folded;  // the folded key when folding changes it, else ""
    std::size_t hash = 0;
    bool hasKey = false;
  };
  // Where a folded key is or would go in the key table.
  struct Slot {
    std::string folded;  // the folded key when folding changes it, else ""
    std::size_t hash;
    std::size_t slot;
    bool found;
  };
  static std::string_view FoldedKey(const Entry& e) { return e.folded.empty() ? std::string_view(e.key) : e.folded; }
  Slot Locate(std::string_view key) const;
  const Variant& Insert(Slot at, std::string key, Variant item);
  void AddKeyed(Variant item, std::string key);
  void Grow();
  long PositionOf(const Variant& indexOrKey) const;  // 0-based

  std::vector<Entry> items_;
  // Open addressing over the keyed entries, sized a power of two and at most half full. A slot
  // is 0 when free, else the high half of the key's hash over the entry's position + 1, so
  // most probes don't touch the entries.
  static std::size_t PositionIn(std::uint64_t slot) { return static_cast<std::size_t>(slot & 0xFFFFFFFFu) - 1; }
  static std::uint64_t SlotFor(std::size_t hash, std::size_t position) {
    return (static_cast<std::uint64_t>(hash) & 0xFFFFFFFF00000000u) | (position + 1);
  }
  std::vector<std::uint64_t> slots_;
  std::size_t keyed_ = 0;
  std::uint64_t changes_ = 0;  // counts additions and removals
};

template <class Make>
const Variant& Collection::FindOrAdd(std::string_view key, Make&& make) {
  Slot at = Locate(key);
  if (at.found) return items_[PositionIn(slots_[at.slot])].item;
  const std::uint64_t before = changes_;
  Variant item = make();
  // make() may have changed this collection: look again.
  if (changes_ != before) at = Locate(key);
  return Insert(std::move(at), std::string(key), std::move(item));
}

using CollectionPtr = std::shared_ptr<Collection>;
inline CollectionPtr NewCollection() { return std::make_shared<Collection>(); }

}  // namespace runtime
