#include "runtime/Resources.h"

#include <algorithm>
#include <map>

#include "runtime/Utf8.h"

namespace runtime {

namespace {
bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

unsigned char LowerAscii(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

// Keys are kept folded. A plain ASCII name is compared to them as if lowered, without a folded
// copy per lookup (every button face is looked up by name); other names are folded first.
struct FoldedLess {
  using is_transparent = void;
  struct Ascii {
    std::string_view name;
  };
  bool operator()(const std::string& a, const std::string& b) const { return a < b; }
  bool operator()(const std::string& key, Ascii probe) const { return Compare(key, probe.name) < 0; }
  bool operator()(Ascii probe, const std::string& key) const { return Compare(key, probe.name) > 0; }
  static int Compare(std::string_view key, std::string_view ascii) {
    const std::size_t n = std::min(key.size(), ascii.size());
    for (std::size_t i = 0; i < n; ++i) {
      const auto k = static_cast<unsigned char>(key[i]), p = LowerAscii(ascii[i]);
      if (k != p) return k < p ? -1 : 1;
    }
    return key.size() < ascii.size() ? -1 : key.size() > ascii.size() ? 1 : 0;
  }
};

using ResourceTable = std::map<std::string, std::span<const std::uint8_t>, FoldedLess>;

ResourceTable& Table() {
  static ResourceTable table;
  return table;
}

ResourceTable::iterator Lookup(std::string_view name) {
  if (IsAscii(name)) return Table().find(FoldedLess::Ascii{name});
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
