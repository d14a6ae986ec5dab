/*
 * Converts text between the UTF-8 used inside and UTF-16LE or Windows-1252 bytes. The decoders
 * walk their input bytes and append UTF-8, while the encoders first split the UTF-8 into code
 * points and then write units or bytes. Both directions of the code page share one table for
 * 0x80-0x9F, so they stay inverse to each other. No state is kept between calls.
 */
#include "runtime/Encoding.h"

#include "runtime/Utf8.h"

namespace runtime {

namespace {

// 0x80-0x9F of Windows-1252; the unassigned bytes keep their own number.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string_view View(const Bytes& b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Low byte first whatever the machine's own order: 0x20AC goes out as AC 20.
void PutUnit(std::string& out, char16_t u) {
  out.push_back(static_cast<char>(u & 0xFF));
  out.push_back(static_cast<char>(u >> 8));
}

}  // namespace

std::string Utf16LeToUtf8(std::string_view bytes) {
  std::size_t i = 0;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE)
    i = 2;
  auto unitAt = [&](std::size_t at) -> char16_t {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                 (static_cast<unsigned char>(bytes[at + 1]) << 8));
  };
  std::string out;
  out.reserve(bytes.size());
  for (; i + 1 < bytes.size(); i += 2) {
    char16_t u = unitAt(i);
    // A high surrogate is joined only when a whole second unit follows, hence i + 3. If that unit
    // is no low surrogate, the high one alone becomes U+FFFD and the next unit is decoded by
    // itself.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      char16_t low = unitAt(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? char32_t{0xFFFD} : char32_t{u});
  }
  if (i < bytes.size()) AppendUtf8(out, 0xFFFD);  // odd last byte
  return out;
}

std::string Utf16LeToUtf8(const Bytes& bytes) { return Utf16LeToUtf8(View(bytes)); }

std::string Utf8ToUtf16Le(std::string_view utf8, bool bom) {
  std::string out;
  if (bom) PutUnit(out, 0xFEFF);
  for (char32_t c : ToU32(utf8)) {
    if (c >= 0x10000) {
      // The reverse of the joining above: 0x1F600 leaves 0xF600, whose upper bits 0x3D give D83D
      // and lower ten bits 0x200 give DE00.
      c -= 0x10000;
      PutUnit(out, static_cast<char16_t>(0xD800 + (c >> 10)));
      PutUnit(out, static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      PutUnit(out, static_cast<char16_t>(c));
    }
  }
  return out;
}

char32_t Cp1252ToChar(std::uint8_t byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
  return byte;
}

int CharToCp1252(char32_t c) {
  // 0x80-0x9F is left to the table: U+0081 is found there, but U+0080 is not and gives -1.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c) return 0x80 + i;
  return -1;
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) AppendUtf8(out, Cp1252ToChar(static_cast<std::uint8_t>(b)));
  return out;
}

std::string Cp1252ToUtf8(const Bytes& bytes) { return Cp1252ToUtf8(View(bytes)); }

std::string Utf8ToCp1252(std::string_view utf8) {
  std::string out;
  for (char32_t c : ToU32(utf8)) {
    int b = CharToCp1252(c);
    out.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
  return out;
}

std::string DecodeLine(std::string_view bytes) {
  // The UTF-8 test must come first, since Windows-1252 accepts every byte. A lone E9 at the end of
  // a line fails the test and is read as U+00E9.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return Cp1252ToUtf8(bytes);
}

}  // namespace runtime
