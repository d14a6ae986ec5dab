/*
 * Converts between UTF-8 bytes and code points and maps case one code point at a time. Decode is
 * the strict reader: ToU32 puts U+FFFD in place of each byte it rejects, while IsValidUtf8 stops
 * at the first. AppendUtf8 is the matching writer behind FromU32 and FoldCase. Case mapping past
 * ASCII uses a C.UTF-8 locale created on first use and shared from then on.
 */
#include "runtime/Utf8.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace runtime {

namespace {
// glibc's built-in C.UTF-8 carries the full Unicode simple case mapping, whatever the
// process's own locale is.
locale_t Utf8Locale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return l;
  }();
  return loc;
}
}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
  // Surrogates and values past U+10FFFF have no UTF-8 form, so U+FFFD is written instead and the
  // appended bytes stay valid.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC takes this branch: the top 4 bits give E2, the middle 6 give 82, the low 6 give AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

namespace {
// Decodes one code point at s[i]; returns its length, 0 for an invalid sequence.
std::size_t Decode(std::string_view s, std::size_t i, char32_t& out) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    out = b;
    return 1;
  }
  std::size_t len;
  char32_t c;
  if ((b & 0xE0) == 0xC0) {
    len = 2;
    c = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    len = 3;
    c = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    len = 4;
    c = b & 0x07;
  } else {
    return 0;
  }
  // Tested before the continuation bytes are read, so a sequence cut off at the end of the text is
  // invalid and not read past.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) return 0;
    c = (c << 6) | (cb & 0x3F);
  }
  // The smallest code point each length may carry, indexed by len. It rejects overlong forms: C0
  // 80 decodes to 0, below the 0x80 that two bytes need.
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  out = c;
  return len;
}
}  // namespace

std::u32string ToU32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t c;
    std::size_t n = Decode(s, i, c);
    if (n == 0) {
      out.push_back(0xFFFD);
      // Skips one byte only, so a good character after a broken lead byte survives: E2 41 gives
      // U+FFFD, then "A".
      ++i;
    } else {
      out.push_back(c);
      i += n;
    }
  }
  return out;
}

std::string FromU32(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t c;
    std::size_t n = Decode(s, i, c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

char32_t UpperChar(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), Utf8Locale()));
}

char32_t LowerChar(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), Utf8Locale()));
}

// Going up first joins letters that share a capital: both the final and the ordinary small sigma
// become the capital, then the ordinary small one.
char32_t FoldChar(char32_t c) { return LowerChar(UpperChar(c)); }

std::string FoldCase(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  bool ascii = true;
  for (char ch : utf8)
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    out.assign(utf8);
    for (char& ch : out)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    return out;
  }
  for (char32_t c : ToU32(utf8)) AppendUtf8(out, FoldChar(c));
  return out;
}

}  // namespace runtime
