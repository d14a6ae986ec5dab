// The build step that checks the editable phrase table and writes the resource.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhraseSource.h"
#include "runtime/Encoding.h"

namespace {

using namespace phrasegen;

// Takes the names from kLanguageNames, so the header follows the column order the parser itself
// checks.
std::string Header() {
  std::string h = "KEY";
  for (auto name : kLanguageNames) h.append(1, '\t').append(name);
  return h + "\n";
}

// A row whose cell in column i reads "<text><i>"; the cells after `cells` are left as given.
std::string Line(const std::string& key, const std::string& text) {
  std::string line = key;
  for (std::size_t i = 1; i <= kLanguages; ++i) line += "\t" + text + std::to_string(i);
  return line + "\n";
}

// A sound table: every command and status key with texts of its own.
std::string Sound() {
  // The comment and the blank line come first so that the parser has to skip both before it finds
  // the header.
  std::string s = "# comment\n\n";
  s += Header();
  // Using the tool's own key lists means that a key added there is covered here too. The key is
  // part of each text, for instance "LNGCALL-3" in column 3, so no two rows share a text.
  for (const auto* group : {&kCommandTexts, &kStatusTexts})
    for (const auto& item : *group) s += Line(std::string(item.key), std::string(item.key) + "-");
  return s;
}

// Puts the messages into one string, which can be searched for a part and printed whole when a
// test fails.
std::string Joined(const std::vector<std::string>& errors) {
  std::string all;
  for (const auto& e : errors) all += e + "\n";
  return all;
}

TEST(PhraseSource, ASoundTableParses) {
  auto table = Parse(Sound(), kCommandTexts.size() + kStatusTexts.size());
  EXPECT_TRUE(table.errors.empty()) << Joined(table.errors);
  EXPECT_EQ(table.rows.size(), kCommandTexts.size() + kStatusTexts.size());
}

TEST(PhraseSource, BrokenTablesAreRefused) {
  struct Case {
    const char* what;
    std::string source;
    std::size_t rows;
    const char* message;
  };
  // The number of rows Sound() writes; one more than this is enough to provoke the row count
  // error.
  const std::size_t n = kCommandTexts.size() + kStatusTexts.size();
  std::string shortRow = "LNGX\tonly\n";
  std::string renamed = Sound();
  // 20 is the length of "Chinese - Simplified". The first match is in the header, because the rows
  // below it contain only keys and numbers.
  renamed.replace(renamed.find("Chinese - Simplified"), 20, "Chinese");
  // Columns 1 to 3 hold a to c, column 4 is empty and e to n fill the other ten, so English is the
  // only fault in the row.
  std::string noEnglish = "LNGX\ta\tb\tc\t\te\tf\tg\th\ti\tj\tk\tl\tm\tn\n";
  // A row is the key and 14 cells, 15 fields; "LNGX" with 15 tabs makes 16. Doubled backslashes
  // put an escape into the source, while "a\rb" holds a real CR. In the last case the byte C3
  // needs a continuation byte, and 28 is not one.
  const std::vector<Case> cases = {
      {"wrong row count", Sound(), n + 1, "rows instead of"},
      {"short row", Sound() + shortRow, 0, "2 fields instead of 15"},
      {"extra field", Sound() + "LNGX" + std::string(15, '\t') + "x\n", 0, "16 fields"},
      {"key differing only in case", Sound() + Line("lngcall", "x"), 0, "duplicate key lngcall"},
      {"empty English", Sound() + noEnglish, 0, "empty English text for LNGX"},
      {"unknown escape", Sound() + Line("LNGX", "a\\t"), 0, "bad escape"},
      {"escaped CR LF", Sound() + Line("LNGX", "a\\r\\n"), 0, "would end the row"},
      {"raw CR inside a line", Sound() + Line("LNGX", "a\rb"), 0, "raw carriage return"},
      {"header with another language name", renamed, 0, "header column 1 must be"},
      {"no header", "# only a comment\n", 0, "no header row"},
      {"not UTF-8", Sound() + "LNGX\t\xC3\x28\n", 0, "not valid UTF-8"},
  };
  for (const auto& c : cases) {
    auto table = Parse(c.source, c.rows);
    // Only one message has to match, so further errors from the same source do not disturb a case.
    EXPECT_NE(Joined(table.errors).find(c.message), std::string::npos)
        << c.what << ":\n" << Joined(table.errors);
  }
}

TEST(PhraseSource, EqualCommandOrStatusTextsAreRefused) {
  // Replaces a whole line, its LF included, so the new row must bring its own. The LF before the
  // key and the tab behind it keep LNGCALL from matching inside a longer key. The key must be
  // present in the table.
  auto replaceRow = [](std::string s, const std::string& key, const std::string& row) {
    auto at = s.find("\n" + key + "\t") + 1;
    return s.replace(at, s.find('\n', at) + 1 - at, row);
  };
  // Calling and chatting with the same Dutch text; the English fallback counts.
  std::string sound = Sound();
  // "LNGCALL-3" is just what Sound() gives LNGCALL in column 3, the Dutch one.
  std::string dutch = replaceRow(sound, "LNGSENDMESSAGE", "LNGSENDMESSAGE\ta\tb\tLNGCALL-3\tchat\te\tf\tg\th\ti\tj\tk\tl\tm\tn\n");
  // The empty Dutch cell of LNGCALL shows the English "Online". The next row has "online" in
  // Dutch, so the two collide only if both the fallback and the ignoring of case work.
  std::string fallback = replaceRow(sound, "LNGCALL", "LNGCALL\ta\tb\t\tOnline\te\tf\tg\th\ti\tj\tk\tl\tm\tn\n");
  fallback = replaceRow(fallback, "LNGSENDMESSAGE", "LNGSENDMESSAGE\ta\tb\tonline\tchat\te\tf\tg\th\ti\tj\tk\tl\tm\tn\n");
  // "Meeting options..." is compared with the three dots behind.
  std::string dots = replaceRow(sound, "LNGCALL", "LNGCALL\ta\tb\tc\tOptions...\te\tf\tg\th\ti\tj\tk\tl\tm\tn\n");
  // As written, "Options..." and "Options" differ; they become equal once the dots are added to
  // this key's text.
  dots = replaceRow(dots, "LNGZINDOMEETINGOPTIONS", "LNGZINDOMEETINGOPTIONS\ta\tb\tc\tOptions\te\tf\tg\th\ti\tj\tk\tl\tm\tn\n");
  std::string status = replaceRow(sound, "LNGAWAY", "LNGAWAY\ta\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\tm\tLNGINVISIBLE-14\n");
  struct Case {
    const char* what;
    std::string source;
    const char* message;
  };
  // The last case cuts the table off at the row of LNGINVISIBLE. The tab in the search finds the
  // key and not its cells, which read "LNGINVISIBLE-1" and so on.
  for (const auto& c : std::vector<Case>{
           {"same Dutch text", dutch, "command texts of LNGSENDMESSAGE and LNGCALL are equal in Dutch"},
           {"empty cell falls back", fallback, "are equal in Dutch"},
           {"dots", dots, "equal in English: \"Options...\""},
           {"status", status, "status texts of LNGAWAY and LNGINVISIBLE are equal in Swedish"},
           {"missing key", sound.substr(0, sound.find("LNGINVISIBLE\t")), "status key LNGINVISIBLE is missing"}}) {
    auto errors = Joined(Parse(c.source).errors);
    EXPECT_NE(errors.find(c.message), std::string::npos) << c.what << ":\n" << errors;
  }
}

TEST(PhraseSource, EncodesRowsAsTheResourceFormat) {
  std::string source = Sound() + "LNGX\t\t\t\t\\\\ a\\nb \t\t\t\t\t\t\t\t\t\t\r\n";  // CR LF line end tolerated
  auto table = Parse(source);
  ASSERT_TRUE(table.errors.empty()) << Joined(table.errors);
  EXPECT_EQ(table.rows.back().cells[kEnglish], "\\ a\nb ");

  Table tiny;
  // A table of one row keeps the expected bytes short enough to write out in full.
  tiny.rows.push_back(table.rows.back());
  // Eleven tabs follow the text: ten for the empty columns 5 to 14 and one for the empty last
  // field. The LF is written as it is, without an escape.
  std::string expected = "LNGX\t\t\t\t\\ a\nb \t\t\t\t\t\t\t\t\t\t\t\r\n";
  // Appended on its own because a NUL inside the literal would end the string there. It stands
  // once, behind the last row.
  expected += '\0';
  EXPECT_EQ(Encode(tiny), runtime::Utf8ToUtf16Le(expected, true));
}

}  // namespace
