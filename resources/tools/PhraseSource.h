#pragma once
// The editable phrase table (UTF-8, TAB-separated, see the head of addin-phrases.tsv) and
// the add-in's phrase resource built from it: UTF-16LE with FF FE, one row per key ended by
// CR LF, key + 14 language cells + an empty 16th field, and one U+0000 at the end.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace phrasegen {

inline constexpr std::size_t kLanguages = 14;
inline constexpr std::size_t kEnglish = 3;  // index into Row::cells (resource column 4)

// The language names in column order (resource columns 1 to 14).
extern const std::array<std::string_view, kLanguages> kLanguageNames;

// Texts that must differ within each language, once empty cells fall back to English: the
// commands of the toolbar rows (the dispatcher finds a command by its text; two of them are
// compared with "..." behind) and the online-status names (also list keys on a settings page).
struct DistinctText {
  std::string_view key;
  std::string_view suffix;
};
extern const std::vector<DistinctText> kCommandTexts;
extern const std::vector<DistinctText> kStatusTexts;

struct Row {
  std::string key;
  std::array<std::string, kLanguages> cells;
  int line = 0;  // in the source
};

struct Table {
  std::vector<Row> rows;
  std::vector<std::string> errors;  // "line N: ..." ; empty when the source is sound
};

// Parses and checks the source. expectedRows 0 accepts any count.
Table Parse(std::string_view source, std::size_t expectedRows = 0);

// The resource bytes for a checked table.
std::string Encode(const Table& table);

}  // namespace phrasegen
