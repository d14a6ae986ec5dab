/*
 * Pins down the string functions on UTF-8 text: positions and lengths count characters from 1,
 * bytes that are not valid UTF-8 count as one character each, and a text compare folds case beyond
 * ASCII. Most tests are tables of inputs and results, with the error cases checked apart through
 * ErrorOf. Split and Join are also checked against each other, since joining the parts with the
 * same delimiter has to restore the text.
 */
#include "runtime/Strings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "runtime/Error.h"
#include "support/ErrorOf.h"

using namespace runtime;

namespace {
// Copies the parts in order into plain strings, so that a whole array can be compared at once.
std::vector<std::string> Parts(const ArrayPtr& a) {
  std::vector<std::string> out;
  for (const Variant& v : a->items()) out.push_back(v.Str());
  return out;
}
}  // namespace

TEST(Strings, PositionsCountCharactersNotBytes) {
  // 12 characters in 16 bytes: Å and Ö take two bytes each and € takes three.
  const std::string s = "Åsa Öberg €5";  // Å, Ö, € are several bytes each
  EXPECT_EQ(Len(s), 12);
  EXPECT_EQ(Len(""), 0);
  EXPECT_EQ(Left(s, 3), "Åsa");
  EXPECT_EQ(Left(s, 50), s);
  EXPECT_EQ(Right(s, 2), "€5");
  EXPECT_EQ(Right(s, 50), s);
  EXPECT_EQ(Mid(s, 5), "Öberg €5");
  EXPECT_EQ(Mid(s, 5, 5), "Öberg");
  EXPECT_EQ(Mid(s, 11, 100), "€5");
  // 13 is one past the last character. Starting there or further on gives an empty text, while a
  // start of 0 or a negative length raises error 5.
  EXPECT_EQ(Mid(s, 13), "");
  EXPECT_EQ(Mid(s, 99, 2), "");
  EXPECT_EQ(Mid(s, 1, 0), "");
  EXPECT_EQ(Left("a\xFF" "bc", 2), "a\uFFFD");  // an invalid byte is one character
  EXPECT_EQ(Right("a\xFF" "bc", 3), "\uFFFD" "bc");
  EXPECT_EQ(ErrorOf([&] { Mid(s, 0); }), 5);
  EXPECT_EQ(ErrorOf([&] { Mid(s, 1, -1); }), 5);
  EXPECT_EQ(ErrorOf([&] { Left(s, -1); }), 5);
  EXPECT_EQ(ErrorOf([&] { Right(s, -1); }), 5);
}

TEST(Strings, InStr) {
  const std::string s = "Grüße ÅSA, åsa";
  // 14 characters: ß is the 4th, ÅSA begins at the 7th and åsa at the 12th.
  EXPECT_EQ(InStr(s, "ße"), 4);
  EXPECT_EQ(InStr(s, "åsa"), 12);
  EXPECT_EQ(InStr(s, "åsa", vbTextCompare), 7);
  EXPECT_EQ(InStr(8, s, "åsa", vbTextCompare), 12);
  EXPECT_EQ(InStr(s, "asa", vbTextCompare), 0);  // Å is not A
  EXPECT_EQ(InStr(s, "x"), 0);
  EXPECT_EQ(InStr(3, s, ""), 3);
  // An empty needle is found at the start position itself, up to one past the end: 15 still counts
  // for these 14 characters, 16 does not.
  EXPECT_EQ(InStr(15, s, ""), 15);
  EXPECT_EQ(InStr(16, s, ""), 0);
  EXPECT_EQ(InStr(20, s, "a"), 0);
  EXPECT_EQ(InStr("", "a"), 0);
  // The start skips the first a, but the result still counts from the beginning of the text.
  EXPECT_EQ(InStr(3, "abcABC", "a", vbTextCompare), 4);
  EXPECT_EQ(InStr("x\u212A", "k", vbTextCompare), 2);  // the Kelvin sign folds to k
  EXPECT_EQ(InStr("a\xFF\xFE" "b", "b"), 4);            // each invalid byte is one character
  EXPECT_EQ(ErrorOf([&] { InStr(0, s, "a"); }), 5);
}

// A text compare of an ASCII needle runs on the bytes where that finds what folding every
// character would; these are the borders of that shortcut.
TEST(Strings, InStrTextCompareAtTheBordersOfAsciiFolding) {
  // 5000 blanks, 4 characters of "Åsa " and 3000 x put ERROR at 8005 and Å at 5001. In bytes ERROR
  // lies one further on, so a byte offset returned by mistake would show.
  const std::string longText = std::string(5000, ' ') + "Åsa " + std::string(3000, 'x') + "ERROR";
  struct Case {
    std::string s, find;
    long start, at;
  };
  // The long alphabet rows leave out k, so the Kelvin sign is the only possible match: 16 letters
  // precede it in the first, 21 in the second.
  const Case cases[] = {
      {"Öl Error", "error", 1, 4},           // other characters before the match
      {"Öl Error", "error", 5, 0},
      {"ÖÖ error Ö error", "ERROR", 5, 12},  // start and result count characters
      {"Ö\u212A", "k", 1, 2},                 // the Kelvin sign folds to k
      {"Ö\u212Aey", "KEY", 1, 2},
      {"Ö\u017Fe", "SE", 1, 2},               // so does the long s to s
      {"\u212A", "k", 1, 1},
      {"\xFF" "ERROR", "error", 1, 2},       // an invalid byte is one character
      {"a\xC3" "error", "Error", 1, 3},       // so is a cut sequence
      {"\xFF\u212A", "k", 1, 2},
      {"Öl", "error", 1, 0},
      {"err", "error", 1, 0},                 // needle longer than the text
      {"Ö", "", 2, 2},
      {"Ö", "", 3, 0},
      {longText, "error", 1, 5000 + 4 + 3000 + 1},
      {"abcdefghijmnopqr\u212Axxxxxxxx", "K", 1, 17},  // other characters past the first words
      {"abcdefghijmnopqrxxxxx\u212A", "k", 1, 22},
      {longText, "åSA", 1, 5001},
  };
  for (const auto& c : cases) {
    // Cut to 20 bytes, so that a failure does not print the text of 8000 characters.
    SCOPED_TRACE(c.s.substr(0, 20) + " / " + c.find);
    EXPECT_EQ(InStr(c.start, c.s, c.find, vbTextCompare), c.at);
  }
  // Replace and Split have to find the same matches as InStr and then cut out the whole character:
  // the Kelvin sign is three bytes long although its needle is one.
  EXPECT_EQ(Replace("Ö\u212A-k", "K", "x", 1, -1, vbTextCompare), "Öx-x");
  EXPECT_EQ(Replace("Ö Error", "error", "ok", 1, -1, vbTextCompare), "Ö ok");
  EXPECT_EQ(Join(Split("Öa\u212Ab", "K", -1, vbTextCompare), "|"), "Öa|b");
}

TEST(Strings, Replace) {
  struct Case {
    std::string s, find, with;
    long start, count;
    CompareMethod cmp;
    std::string out;
  };
  // A count of -1 replaces every match and 0 none. With start 2, "ÅbÅbÅ" is first cut to "bÅbÅ",
  // so the Å before the start is missing from the result and not merely left unreplaced.
  const Case cases[] = {
      {"aXbXc", "X", "Ω", 1, -1, vbBinaryCompare, "aΩbΩc"},
      {"aXbxc", "x", "-", 1, -1, vbBinaryCompare, "aXb-c"},           // case counts
      {"aXbxc", "x", "-", 1, -1, vbTextCompare, "a-b-c"},
      {"1000", "0", "", 1, 1, vbBinaryCompare, "100"},                // first only
      {"aaaa", "aa", "b", 1, -1, vbBinaryCompare, "bb"},               // not overlapping
      {"aaa", "aa", "b", 1, -1, vbBinaryCompare, "ba"},
      {"text", "", "x", 1, -1, vbBinaryCompare, "text"},               // empty find
      {"ÅbÅbÅ", "Å", "A", 2, -1, vbBinaryCompare, "bAbA"},            // result begins at start
      {"ÅbÅbÅ", "Å", "A", 9, -1, vbBinaryCompare, ""},
      {"<hr>x<HR>", "<HR", "[", 1, 1, vbTextCompare, "[>x<HR>"},
      {"abc", "b", "x", 1, 0, vbBinaryCompare, "abc"},
      {"a\xFF" "a", "a", "b", 1, -1, vbBinaryCompare, "b\uFFFD" "b"},   // invalid bytes read as U+FFFD
      {"\u212A" "k", "K", "x", 1, -1, vbTextCompare, "xx"},              // the Kelvin sign folds to k
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s + " / " + c.find);
    EXPECT_EQ(Replace(c.s, c.find, c.with, c.start, c.count, c.cmp), c.out);
  }
  EXPECT_EQ(ErrorOf([] { Replace("a", "a", "b", 0); }), 5);
  EXPECT_EQ(ErrorOf([] { Replace("a", "a", "b", 1, -2); }), 5);
}

TEST(Strings, Split) {
  using V = std::vector<std::string>;
  struct Case {
    std::string s, delim;
    long limit;
    CompareMethod cmp;
    V out;
  };
  // The limit is the greatest number of parts, and the last one keeps the rest with its
  // delimiters: limit 3 leaves "STATUS RINGING" whole. -1 sets no limit and 0 gives no parts. An
  // empty text also gives no parts, not one empty part.
  const Case cases[] = {
      {"", "|", -1, vbBinaryCompare, {}},
      {"abc", "|", -1, vbBinaryCompare, {"abc"}},
      {"a||b", "|", -1, vbBinaryCompare, {"a", "", "b"}},
      {"|id|STATUS|on", "|", -1, vbBinaryCompare, {"", "id", "STATUS", "on"}},
      {"a|", "|", -1, vbBinaryCompare, {"a", ""}},
      {"CALL 12 STATUS RINGING", " ", 3, vbBinaryCompare, {"CALL", "12", "STATUS RINGING"}},
      {"a b", " ", 1, vbBinaryCompare, {"a b"}},
      {"a b", " ", 0, vbBinaryCompare, {}},
      {"xANDyandz", "and", -1, vbTextCompare, {"x", "y", "z"}},
      {"xANDyandz", "and", -1, vbBinaryCompare, {"xANDy", "z"}},
      {"å–ä–Ö", "–", -1, vbBinaryCompare, {"å", "ä", "Ö"}},
      {"abc", "", -1, vbBinaryCompare, {"abc"}},
      {"a\u212A" "b", "k", -1, vbTextCompare, {"a", "b"}},
      {"a\xFF|b", "|", -1, vbBinaryCompare, {"a\uFFFD", "b"}},  // invalid bytes read as U+FFFD
      {"1, 2, 3", ", ", 2, vbBinaryCompare, {"1", "2, 3"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s + " / " + c.delim);
    ArrayPtr a = Split(c.s, c.delim, c.limit, c.cmp);
    EXPECT_EQ(a->LBound(), 0);
    // The size is made signed before 1 is taken off: an empty array has the upper bound -1, which
    // an unsigned 0 - 1 would not give.
    EXPECT_EQ(a->UBound(), static_cast<long>(c.out.size()) - 1);
    EXPECT_EQ(Parts(a), c.out);
  }
  ArrayPtr one = Split("a|b", "|");
  // Two parts have the indexes 0 and 1, so 2 is out of range.
  EXPECT_EQ(ErrorOf([&] { (*one)(2); }), 9);  // a missing part
  EXPECT_EQ(ErrorOf([] { Split("a", " ", -2); }), 5);
  // Both default to a blank. The double blank yields an empty part between b and c, and joining
  // puts it back.
  EXPECT_EQ(Join(Split("a b  c")), "a b  c");
  // Items that are not strings are turned into text: the number becomes "2" and the Boolean
  // "True".
  EXPECT_EQ(Join(*MakeArray({Variant("x"), Variant(std::int16_t{2}), Variant(true)}), ", "),
            "x, 2, True");
  EXPECT_EQ(Join(std::vector<std::string>{"a", "b"}, "|"), "a|b");
}

TEST(Strings, TrimRemovesBlanksOnly) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(LTrim("  a "), "a ");
  EXPECT_EQ(RTrim(" a  "), " a");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(Trim(" "), "");
  EXPECT_EQ(Trim("a"), "a");
  EXPECT_EQ(Trim(" Ö "), "Ö");
  EXPECT_EQ(Trim(std::string(1000, ' ')), "");
  // Only the outer runs go; the blank before y stays.
  EXPECT_EQ(Trim(std::string(300, ' ') + std::string(2000, 'x') + " y" + std::string(300, ' ')),
            std::string(2000, 'x') + " y");
  // Unlike Left or LCase, which give U+FFFD for such a byte.
  EXPECT_EQ(Trim(" \xFF "), "\xFF");  // bytes kept as they are
  EXPECT_EQ(Trim("\ta\r\n"), "\ta\r\n");
  EXPECT_EQ(Trim("\u00A0a\u00A0 "), "\u00A0a\u00A0");
}

TEST(Strings, CaseMapping) {
  EXPECT_EQ(UCase("åsa öberg"), "ÅSA ÖBERG");
  EXPECT_EQ(LCase("ÅSA ÖBERG ΣΑ"), "åsa öberg σα");
  // A full mapping would give "SS", which is two characters and would change the length.
  EXPECT_EQ(UCase("ß"), "ß");
  EXPECT_EQ(LCase("Mixed CASE 42"), "mixed case 42");
  EXPECT_EQ(LCase("a\xFF"), "a\uFFFD");  // simple mapping: one character to one
  EXPECT_EQ(LCase(""), "");
  EXPECT_EQ(UCase(""), "");
  // A character of another script anywhere in a long text is mapped as such.
  const std::string ascii(37, 'A');
  EXPECT_EQ(LCase(ascii + "ÄB"), std::string(37, 'a') + "äb");
  EXPECT_EQ(UCase(std::string(37, 'a') + "äb"), ascii + "ÄB");
  EXPECT_EQ(LCase(ascii + "\xFF"), std::string(37, 'a') + "\uFFFD");
  EXPECT_EQ(LCase("\u212A"), "k");
  EXPECT_EQ(StrComp("Åsa", "åsa", vbTextCompare), 0);
  // The binary compare sees the code points, and Å (U+00C5) comes before å (U+00E5).
  EXPECT_EQ(StrComp("Åsa", "åsa"), -1);
  EXPECT_EQ(StrComp("b", "a"), 1);
  std::vector<std::string> v = {"bob", "Åsa", "Bob", "anna", "åsa"};
  // bob stands before Bob in the input and a stable sort keeps equals in order, so SortLess itself
  // has to put the capital first. Å sorts after b, not among the a's.
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return SortLess(a, b); });
  EXPECT_EQ(v, (std::vector<std::string>{"anna", "Bob", "bob", "Åsa", "åsa"}));
}

TEST(Strings, RepeatsCharactersAndConstants) {
  // Just the first character of the text is repeated.
  EXPECT_EQ(String(3, "-x"), "---");
  EXPECT_EQ(String(2, "€"), "€€");
  EXPECT_EQ(String(70, "-").size(), 70u);
  EXPECT_EQ(String(0, "-"), "");
  EXPECT_EQ(Space(3), "   ");
  EXPECT_EQ(ErrorOf([] { String(2, ""); }), 5);
  EXPECT_EQ(ErrorOf([] { Space(-1); }), 5);
  EXPECT_EQ(Chr(65), "A");
  // 146 is the right single quote in Windows-1252. Asc goes the other way and gives 63, the
  // question mark, for Ω, which that code page lacks; ChrW and AscW use the code point instead.
  EXPECT_EQ(Chr(146), "\u2019");
  EXPECT_EQ(ChrW(0x2019), "\u2019");
  // A negative code wraps to 16 bits: -1 is FFFF.
  EXPECT_EQ(ChrW(-1), "\uFFFF");
  EXPECT_EQ(Asc("\u2019"), 146);
  EXPECT_EQ(Asc("Ω"), 63);
  EXPECT_EQ(AscW("Ω"), 0x3A9);
  EXPECT_EQ(ErrorOf([] { Asc(""); }), 5);
  EXPECT_EQ(ErrorOf([] { Chr(256); }), 5);
  EXPECT_EQ(std::string(vbCrLf), "\r\n");
  // Its size has to be 1: built from a plain C string it would be empty, and Len below would give
  // 1.
  EXPECT_EQ(vbNullChar.size(), 1u);
  EXPECT_EQ(vbNullChar[0], '\0');
  EXPECT_EQ(std::string("a") + vbQuote + vbTab + vbNullString, "a\"\t");
  EXPECT_EQ(Len(std::string("a") + vbNullChar), 2);
}
