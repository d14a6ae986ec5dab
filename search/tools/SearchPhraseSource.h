#pragma once
// The search program's editable phrase table (UTF-8, TAB-separated; see the head of
// resources/search/search-phrases.tsv) and the resource built from it: Windows-1252 text, one
// row per key ended by CR LF, the key and 13 language cells separated by TAB, no header.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace searchphrases {

inline constexpr std::size_t kLanguages = 13;
inline constexpr std::size_t kEnglish = 3;  // index into Row::cells (resource column 4)

// The language names in column order (resource columns 1 to 13).
extern const std::array<std::string_view, kLanguages> kLanguageNames;

struct Row {
  std::string key;
  std::array<std::string, kLanguages> cells;  // UTF-8
  int line = 0;                               // in the source
};

struct Table {
  std::vector<Row> rows;
  std::vector<std::string> errors;  // "line N: ..."; empty when the source is sound
};

// Parses and checks the source. expectedRows 0 accepts any count.
Table Parse(std::string_view source, std::size_t expectedRows = 0);

// The resource bytes of a checked table.
std::string Encode(const Table& table);

}  // namespace searchphrases
