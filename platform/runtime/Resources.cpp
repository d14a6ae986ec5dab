#include "runtime/Resources.h"

#include <map>

#include "runtime/Utf8.h"

namespace runtime {

namespace {
std::map<std::string, std::span<const std::uint8_t>>& Table() {
  static std::map<std::string, std::span<const std::uint8_t>> table;
  return table;
}
}  // namespace

bool RegisterResource(std::string_view name, const std::uint8_t* data, std::size_t size) {
  Table()[FoldCase(name)] = std::span<const std::uint8_t>(data, size);
  return true;
}

std::optional<std::span<const std::uint8_t>> FindResource(std::string_view name) {
  auto it = Table().find(FoldCase(name));
  if (it == Table().end()) return std::nullopt;
  return it->second;
}

bool UnregisterResource(std::string_view name) { return Table().erase(FoldCase(name)) > 0; }

}  // namespace runtime
