/*
 * Turns the editable phrase table into rows and the rows into the bytes of the resource. Parse
 * gathers problems in Table::errors instead of stopping at the first, and Encode does no checks of
 * its own, so a caller must find that list empty before encoding. Rows keep the order of the
 * source throughout.
 */
#include "SearchPhraseSource.h"

#include <set>

#include "runtime/Encoding.h"
#include "runtime/Utf8.h"

namespace searchphrases {

// Parse compares the header with this list name by name, and English must stay at index kEnglish.
const std::array<std::string_view, kLanguages> kLanguageNames = {
    "Chinese - Simplified", "Chinese - Traditional", "Dutch",   "English", "French",
    "German",               "Japanese",              "Korean",  "Polish",  "Portuguese - Brazilian",
    "Russian",              "Spanish",               "Swedish"};

namespace {

// Gives one cell more than there are TABs and keeps empty ones: "a", TAB, TAB, "b" yields "a", ""
// and "b". Even an empty line yields one cell.
std::vector<std::string> SplitTabs(std::string_view line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    cells.emplace_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  return cells;
}

// The first character the code page cannot hold, or "" when all fit.
std::string Unencodable(const std::string& text) {
  if (!runtime::IsValidUtf8(text)) return "invalid UTF-8";
  for (char32_t c : runtime::ToU32(text)) {
    // A line end inside a cell would cut the resource row in two. Parse splits at LF alone, so a
    // CR can get this far.
    if (c == U'\r' || c == U'\n') return "a line end";
    if (runtime::CharToCp1252(c) < 0) {
      std::string s;
      runtime::AppendUtf8(s, c);
      return "\"" + s + "\"";
    }
  }
  return {};
}

}  // namespace

Table Parse(std::string_view source, std::size_t expectedRows) {
  Table table;
  auto error = [&](int line, const std::string& what) {
    table.errors.push_back("line " + std::to_string(line) + ": " + what);
  };
  bool header = false;
  std::set<std::string> keys;
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos < source.size()) {
    std::size_t end = source.find('\n', pos);
    std::string_view line = source.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    // Without a final LF the last line still counts; with one, no extra empty line follows,
    // because pos has then reached the size.
    pos = end == std::string_view::npos ? source.size() : end + 1;
    ++lineNo;
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string> cells = SplitTabs(line);
    if (!header) {
      // Set even for a wrong header, so that it is reported once and the rows below are still
      // checked.
      header = true;
      bool ok = cells.size() == kLanguages + 1 && cells[0] == "KEY";
      for (std::size_t i = 0; ok && i < kLanguages; ++i) ok = cells[i + 1] == kLanguageNames[i];
      if (!ok) error(lineNo, "the header must be KEY and the 13 language names in their order");
      continue;
    }
    // The row is dropped, since copying its cells below relies on exactly 14 fields.
    if (cells.size() != kLanguages + 1) {
      error(lineNo, "expected " + std::to_string(kLanguages + 1) + " fields, found " + std::to_string(cells.size()));
      continue;
    }
    Row row;
    row.key = cells[0];
    row.line = lineNo;
    for (std::size_t i = 0; i < kLanguages; ++i) row.cells[i] = cells[i + 1];
    if (row.key.empty()) error(lineNo, "empty key");
    // Folded, so two keys that differ only in case count as the same key.
    if (!keys.insert(runtime::FoldCase(row.key)).second) error(lineNo, "key " + row.key + " twice");
    // Other languages may be left empty: the search program shows the English text in their place.
    if (row.cells[kEnglish].empty()) error(lineNo, "no English text for " + row.key);
    for (std::size_t i = 0; i < kLanguages; ++i) {
      std::string bad = Unencodable(row.cells[i]);
      if (!bad.empty())
        error(lineNo, row.key + " (" + std::string(kLanguageNames[i]) + ") holds " + bad +
                          ", which Windows-1252 cannot hold");
    }
    table.rows.push_back(std::move(row));
  }
  if (!header) error(lineNo, "no header row");
  if (expectedRows != 0 && table.rows.size() != expectedRows)
    error(lineNo, "expected " + std::to_string(expectedRows) + " rows, found " + std::to_string(table.rows.size()));
  return table;
}

// The last row gets its CR LF too; the reader in modLangs.cpp counts on that when it skips the
// final piece.
std::string Encode(const Table& table) {
  std::string text;
  for (const Row& row : table.rows) {
    text += row.key;
    for (const std::string& cell : row.cells) text += "\t" + cell;
    text += "\r\n";
  }
  return runtime::Utf8ToCp1252(text);
}

}  // namespace searchphrases
