/*
 * Checks conversions between UTF-8 and two other encodings, UTF-16 little endian and Windows-1252,
 * and the choice between UTF-8 and Windows-1252 for a line of unknown encoding. Malformed input
 * yields replacement characters rather than an error.
 */
#include "runtime/Encoding.h"

#include <gtest/gtest.h>

using namespace runtime;

namespace {
// Builds raw byte strings; appending one by one keeps zero bytes, which a C string literal would
// end at.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}
}  // namespace

TEST(Encoding, Utf16LittleEndian) {
  // "Aé€😀" and a final U+0000, with and without the byte order mark.
  const std::string text = std::string("Aé€\U0001F600") + '\0';
  // U+1F600 needs a surrogate pair, D83D and DE00, each stored low byte first.
  const std::string units = B({0x41, 0x00, 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0x00});
  EXPECT_EQ(Utf16LeToUtf8(units), text);
  EXPECT_EQ(Utf16LeToUtf8(B({0xFF, 0xFE}) + units), text);
  EXPECT_EQ(Utf8ToUtf16Le(text), units);
  EXPECT_EQ(Utf8ToUtf16Le(text, true), B({0xFF, 0xFE}) + units);
  EXPECT_EQ(Utf16LeToUtf8(Bytes{0xFF, 0xFE, 0x41, 0x00}), "A");
  // Only a leading mark is dropped.
  EXPECT_EQ(Utf16LeToUtf8(B({0x41, 0x00, 0xFF, 0xFE})), "A\uFEFF");
  // Unpaired surrogates and an odd last byte do not break the rest.
  EXPECT_EQ(Utf16LeToUtf8(B({0x3D, 0xD8, 0x41, 0x00})), "\uFFFDA");
  EXPECT_EQ(Utf16LeToUtf8(B({0x00, 0xDE, 0x41, 0x00})), "\uFFFDA");
  EXPECT_EQ(Utf16LeToUtf8(B({0x41, 0x00, 0x3D, 0xD8})), "A\uFFFD");
  EXPECT_EQ(Utf16LeToUtf8(B({0x41, 0x00, 0x42})), "A\uFFFD");
  EXPECT_EQ(Utf16LeToUtf8(std::string()), "");
}

TEST(Encoding, Windows1252Table) {
  // Bytes without a character, such as 0x81, map to the code point of the same number, so they
  // survive the way back.
  const std::pair<int, const char*> cases[] = {
      {0x41, "A"},       {0x80, "\u20AC"}, {0x92, "\u2019"}, {0x93, "\u201C"}, {0x99, "\u2122"},
      {0x9F, "\u0178"},  {0x81, "\u0081"}, {0x8D, "\u008D"}, {0x8F, "\u008F"}, {0x90, "\u0090"},
      {0x9D, "\u009D"},  {0xA0, "\u00A0"}, {0xE5, "å"},      {0xFF, "ÿ"},
  };
  for (const auto& [byte, utf8] : cases) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(Cp1252ToUtf8(B({byte})), utf8);
    EXPECT_EQ(Utf8ToCp1252(utf8), B({byte}));  // and back
  }
  EXPECT_EQ(Cp1252ToUtf8(Bytes{'I', 0x92, 'm'}), "I\u2019m");
  // One question mark stands for each character, not for each of its UTF-8 bytes.
  EXPECT_EQ(Utf8ToCp1252("Ω≠x"), "??x");
  EXPECT_EQ(CharToCp1252(U'Ω'), -1);
}

TEST(Encoding, LinesAreUtf8ElseWindows1252) {
  EXPECT_EQ(DecodeLine("Åsa"), "Åsa");
  // 0xC5 opens a two-byte sequence that "s" cannot finish, so the whole line is read as
  // Windows-1252.
  EXPECT_EQ(DecodeLine(B({0xC5, 's', 'a'})), "Åsa");
  EXPECT_EQ(DecodeLine(B({'x', 0xE2, 0x82})), "xâ\u201A");  // a cut UTF-8 sequence
  EXPECT_EQ(DecodeLine(""), "");
}
