#pragma once
// Bytes embedded at build time (zindo_embed), found by name.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace runtime {

bool RegisterResource(std::string_view name, const std::uint8_t* data, std::size_t size);
// The resource's bytes, or nothing. Names compare without case.
std::optional<std::span<const std::uint8_t>> FindResource(std::string_view name);
// Removes a resource (tests simulate a missing one); false when there was none.
bool UnregisterResource(std::string_view name);

}  // namespace runtime
