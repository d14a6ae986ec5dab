#include "runtime/Resources.h"

#include <functional>
#include <unordered_map>

#include "runtime/Utf8.h"

namespace runtime {

namespace {
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
using ResourceTable = std::unordered_map<std::string, std::span<const std::uint8_t>, NameHash, std::equal_to<>>;

ResourceTable& Table() {
  static ResourceTable table;
  return table;
}

// Keys are kept folded. A short plain ASCII name (every button face is looked up by name) is
// lowered into a buffer on the stack instead of a folded copy per lookup; others are folded.
ResourceTable::iterator Lookup(std::string_view name) {
  char lowered[96];
  if (name.size() <= sizeof lowered) {
    bool ascii = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      ascii = ascii && static_cast<unsigned char>(c) < 0x80;
      lowered[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    if (ascii) return Table().find(std::string_view(lowered, name.size()));
  }
  return Table().find(FoldCase(name));
}
}  // namespace

bool RegisterResource(std::string_view name, const std::uint8_t* data, std::size_t size) {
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
