#pragma once
// The run time's Collection: insertion order, 1-based positions, optional text keys compared
// by simple Unicode case folding. Duplicate key raises 457, missing key 5, bad position 9,
// a key that is not text 13.
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/Object.h"

namespace runtime {

class Collection : public Object {
 public:
  std::string TypeName() const override { return "Collection"; }
  Variant Invoke(std::string_view member, CallKind kind, std::vector<Variant>& args) override;

  void Add(Variant item, const Variant& key = Variant());
  void Add(Variant item, std::string_view key) { Add(std::move(item), Variant(key)); }
  void Add(Variant item, const char* key) { Add(std::move(item), Variant(key)); }
  void Add(Variant item, const std::string& key) { Add(std::move(item), Variant(key)); }
  // A number is a position, a text a key ("1" is a key).
  const Variant& Item(const Variant& indexOrKey) const;
  const Variant& operator[](long position) const { return Item(Variant(static_cast<std::int32_t>(position))); }
  const Variant& operator[](std::string_view key) const { return Item(Variant(key)); }
  void Remove(const Variant& indexOrKey);
  long Count() const { return static_cast<long>(items_.size()); }
  bool Exists(std::string_view key) const;  // plain key test, no conversion rules
  std::string KeyAt(long position) const;  // "" when the entry has no key
  void Clear();

  // Enumeration runs over a snapshot, so entries may be removed while it runs.
  std::vector<Variant> Snapshot() const;

 private:
  struct Entry {
    Variant item;
    std::string key;
    bool hasKey = false;
  };
  long PositionOf(const Variant& indexOrKey) const;  // 0-based
  std::vector<Entry> items_;
  std::unordered_map<std::string, std::size_t> index_;  // folded key -> 0-based position
};

using CollectionPtr = std::shared_ptr<Collection>;
inline CollectionPtr NewCollection() { return std::make_shared<Collection>(); }

}  // namespace runtime
