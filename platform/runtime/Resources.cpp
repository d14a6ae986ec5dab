/*
 * Keeps one program-wide table from case-folded names to byte ranges. Registering, finding and
 * removing fold the name the same way, so any spelling reaches the same entry.
 */
#include "runtime/Resources.h"

#include <functional>
#include <unordered_map>

#include "runtime/Utf8.h"

namespace runtime {

namespace {
using ResourceTable = std::unordered_map<std::string, std::span<const std::uint8_t>, TextHash, std::equal_to<>>;

ResourceTable& Table() {
  // Built on first use, so registration works from static initialisers in any order.
  static ResourceTable table;
  return table;
}

// Keys are kept folded; every button face is looked up by name.
ResourceTable::iterator Lookup(std::string_view name) {
  return WithFolded(name, [](std::string_view folded) { return Table().find(folded); });
}
}  // namespace

bool RegisterResource(std::string_view name, const std::uint8_t* data, std::size_t size) {
  // Only pointer and size are kept, so the bytes must outlive the entry. Registering a name again
  // replaces its range.
  Table()[FoldCase(name)] = std::span<const std::uint8_t>(data, size);
  return true;
}

std::optional<std::span<const std::uint8_t>> FindResource(std::string_view name) {
  auto it = Lookup(name);
  if (it == Table().end()) return std::nullopt;
  return it->second;
}

bool UnregisterResource(std::string_view name) {
  auto it = Lookup(name);
  if (it == Table().end()) return false;
  Table().erase(it);
  return true;
}

}  // namespace runtime
