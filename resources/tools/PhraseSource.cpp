/*
 * Reads the tab-separated phrase source into rows and turns checked rows into the resource bytes.
 * Parse collects problems in Table::errors and carries on with the next line, so one run can
 * report many of them. The checks across rows run only after the single rows and their count gave
 * no error. Encode checks nothing itself and relies on what Parse has refused, so a caller must
 * see an empty error list before encoding.
 */
#include "PhraseSource.h"

#include <map>
#include <set>

#include "runtime/Encoding.h"
#include "runtime/Utf8.h"

namespace phrasegen {

// The order is the column order: Parse compares the header with it and uses the same index for
// Row::cells. Moving a name means moving the source columns too, and kEnglish must keep pointing
// at "English", now index 3.
const std::array<std::string_view, kLanguages> kLanguageNames = {
    "Chinese - Simplified", "Chinese - Traditional", "Dutch", "English", "French", "German",
    "Italian", "Japanese", "Korean", "Polish", "Portuguese - Brazilian", "Russian", "Spanish",
    "Swedish"};

// CheckDistinct looks these keys up with their exact spelling and adds the suffix before it
// compares. "Call" and "Call..." therefore count as different texts.
const std::vector<DistinctText> kCommandTexts = {
    {"LNGFINDZINDOID", ""},        {"LNGEDITZINDONUMBER", ""},
    {"LNGSENDINVITATION", ""},     {"LNGMESSAGEHISTORY", ""},
    {"LNGOPENCONTACT", ""},        {"LNGCREATECONTACT", ""},
    {"LNGSENDMESSAGE", ""},        {"LNGCALL", ""},
    {"LNGZINDOMEETINGOPTIONS", "..."}, {"LNGSTARTCONFERENCECALL", "..."},
    {"LNGADDEMAILTOEXISTINGCONTACT", ""}};

const std::vector<DistinctText> kStatusTexts = {
    {"LNGSTATUSOFFLINE", ""}, {"LNGONLINE", ""},       {"LNGZINDOME", ""},
    {"LNGAWAY", ""},          {"LNGNOTAVAILABLE", ""}, {"LNGDONTDISTURB", ""},
    {"LNGINVISIBLE", ""}};

namespace {

// Returns views into the line, so the source text must outlive them. Empty fields are kept: n tabs
// give n + 1 fields, and "a", tab, tab, "b" gives "a", "" and "b".
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    auto tab = line.find('\t', start);
    // With no further tab the count is npos, which makes substr take the rest of the line.
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// Undoes \n, \r and \\; anything else behind a backslash is an error.
bool Unescape(std::string_view cell, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < cell.size(); ++i) {
    if (cell[i] != '\\') {
      out += cell[i];
      continue;
    }
    // Steps onto the character behind the backslash, so the pair is consumed together: two
    // backslashes and an n become one backslash and an n, not a line feed. A backslash that ends
    // the cell has no partner and fails.
    if (++i == cell.size()) return false;
    switch (cell[i]) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: return false;
    }
  }
  return true;
}

void Err(Table& t, int line, const std::string& text) {
  t.errors.push_back("line " + std::to_string(line) + ": " + text);
}

void CheckDistinct(Table& t, const std::vector<DistinctText>& group, std::string_view what) {
  std::map<std::string, const Row*> byKey;
  // The map points into t.rows. That holds because Err only appends to t.errors, so the rows must
  // not change in this function.
  for (const auto& row : t.rows) byKey[row.key] = &row;
  for (const auto& item : group)
    if (!byKey.count(std::string(item.key)))
      Err(t, 0, std::string(what) + " key " + std::string(item.key) + " is missing");
  for (std::size_t lang = 0; lang < kLanguages; ++lang) {
    std::map<std::string, std::string_view> seen;  // folded text -> key
    for (const auto& item : group) {
      auto it = byKey.find(std::string(item.key));
      // Already reported as missing above, once instead of once per language.
      if (it == byKey.end()) continue;
      const Row& row = *it->second;
      // An empty cell is compared as its English text, so a translation can also clash with
      // another key's fallback.
      std::string text = row.cells[lang].empty() ? row.cells[kEnglish] : row.cells[lang];
      text += item.suffix;
      // emplace keeps the first entry, so each later equal text is reported against the key that
      // had it first. Three equal texts give two errors.
      auto [pos, fresh] = seen.emplace(runtime::FoldCase(text), item.key);
      if (!fresh)
        Err(t, row.line,
            std::string(what) + " texts of " + std::string(pos->second) + " and " +
                std::string(item.key) + " are equal in " + std::string(kLanguageNames[lang]) +
                ": \"" + text + "\"");
    }
  }
}

}  // namespace

Table Parse(std::string_view source, std::size_t expectedRows) {
  Table t;
  if (!runtime::IsValidUtf8(source)) {
    Err(t, 0, "the file is not valid UTF-8");
    return t;
  }
  bool header = false;
  std::set<std::string> keys;  // folded: the loader's collection compares keys without case
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos < source.size()) {
    auto end = source.find('\n', pos);
    std::string_view line = source.substr(pos, end == std::string_view::npos ? end : end - pos);
    // A last line without a line feed is still read; setting pos to the size then ends the loop.
    pos = end == std::string_view::npos ? source.size() : end + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // an editor's CR LF
    // Skipped lines still count in lineNo, so the reported numbers match the editor's. A key
    // cannot begin with '#'.
    if (line.empty() || line.front() == '#') continue;
    if (line.find('\r') != std::string_view::npos) {
      Err(t, lineNo, "a raw carriage return; write \\r");
      continue;
    }
    auto fields = SplitTabs(line);
    // The key and 14 languages make 15 fields. The empty 16th field belongs to the resource only,
    // so a trailing tab in the source is refused here.
    if (fields.size() != kLanguages + 1) {
      Err(t, lineNo, std::to_string(fields.size()) + " fields instead of " +
                         std::to_string(kLanguages + 1));
      continue;
    }
    // The first line with the right number of fields is taken as the header. Its first field,
    // above the keys, is not compared.
    if (!header) {
      header = true;
      for (std::size_t i = 0; i < kLanguages; ++i)
        if (fields[i + 1] != kLanguageNames[i])
          Err(t, lineNo, "header column " + std::to_string(i + 1) + " must be \"" +
                             std::string(kLanguageNames[i]) + "\"");
      continue;
    }
    Row row;
    row.line = lineNo;
    row.key = std::string(fields[0]);
    // All checks of a row run even after one fails, so that a single pass reports them together;
    // the row is kept only if none did.
    bool ok = true;
    if (row.key.empty()) {
      Err(t, lineNo, "empty key");
      ok = false;
    } else if (!keys.insert(runtime::FoldCase(row.key)).second) {
      Err(t, lineNo, "duplicate key " + row.key);
      ok = false;
    }
    for (std::size_t i = 0; i < kLanguages; ++i) {
      if (!Unescape(fields[i + 1], row.cells[i])) {
        Err(t, lineNo, "bad escape in the " + std::string(kLanguageNames[i]) + " cell");
        // Only the pair is refused, because CR LF ends a row in the resource. A lone CR or a lone
        // LF may stand in a cell.
        ok = false;
      } else if (row.cells[i].find("\r\n") != std::string::npos) {
        Err(t, lineNo, "CR LF in the " + std::string(kLanguageNames[i]) + " cell would end the row");
        ok = false;
      }
    }
    // English is the fallback for the empty cells of the other languages, so it must have a text
    // itself.
    if (row.cells[kEnglish].empty()) {
      Err(t, lineNo, "empty English text for " + row.key);
      ok = false;
    }
    if (ok) t.rows.push_back(std::move(row));
  }
  if (!header) Err(t, lineNo, "no header row");
  // Compared only when nothing else went wrong: refused rows are absent from t.rows and would
  // cause a second, misleading message.
  if (expectedRows && t.errors.empty() && t.rows.size() != expectedRows)
    Err(t, lineNo, std::to_string(t.rows.size()) + " rows instead of " +
                       std::to_string(expectedRows));
  if (t.errors.empty()) {
    CheckDistinct(t, kCommandTexts, "command");
    CheckDistinct(t, kStatusTexts, "status");
  }
  return t;
}

std::string Encode(const Table& table) {
  std::string text;
  for (const auto& row : table.rows) {
    text += row.key;
    for (const auto& cell : row.cells) {
      text += '\t';
      text += cell;
    }
    // The tab behind the last cell opens the empty 16th field: 14 tabs before the cells and this
    // one make 15 separators.
    text += "\t\r\n";
  }
  // Appended as a single char, so the zero becomes part of the string's length and is converted
  // with the text.
  text += '\0';
  return runtime::Utf8ToUtf16Le(text, true);
}

}  // namespace phrasegen
