/*
 * Implements the string functions with positions counted in characters from 1, although the texts
 * are UTF-8 bytes. Searching functions ask BytesWillDo whether they may work directly on the
 * bytes; otherwise they decode to code points, search there and encode the result. The slicing
 * functions choose in the same way by testing for valid UTF-8. Both paths must give the same
 * answer, so a change to one needs its match in the other.
 */
#include "runtime/Strings.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "runtime/Convert.h"
#include "runtime/Encoding.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"

namespace runtime {

namespace {

std::u32string Folded(std::u32string s) {
  // One character in, one out: the length never changes, so a position found in folded text also
  // holds in the original.
  for (char32_t& c : s) c = FoldChar(c);
  return s;
}

// Position (0-based, in code points) of find in s from `from`, or npos.
std::size_t Find(const std::u32string& s, const std::u32string& find, std::size_t from,
                 CompareMethod compare) {
  if (compare == vbTextCompare) return Folded(s).find(Folded(find), from);
  return s.find(find, from);
}

bool IsAscii(std::string_view s) {
  // A word at a time, no early exit: the texts are short and mostly ASCII.
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t word;
    // Copying avoids an unaligned read through a cast pointer.
    std::memcpy(&word, s.data() + i, 8);
    any |= word;
  }
  for (; i < s.size(); ++i) any |= static_cast<unsigned char>(s[i]);
  // One high bit in any byte of the word means a non-ASCII byte was seen; the tail bytes were
  // gathered into the lowest one.
  return (any & 0x8080808080808080u) == 0;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Characters before byte n of valid UTF-8 s.
long CharsBefore(std::string_view s, std::size_t n) {
  long chars = 0;
  for (std::size_t i = 0; i < n; ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++chars;
  return chars;
}

// Byte offset of find in s from byte `from`, or npos; ASCII case folded when fold is set.
std::size_t FindBytes(std::string_view s, std::string_view find, std::size_t from, bool fold) {
  if (!fold) return s.find(find, from);
  // An empty needle must leave here, because front() below needs a character.
  if (find.empty()) return from <= s.size() ? from : std::string_view::npos;
  // Without this test the unsigned subtraction for last would wrap round to a huge number.
  if (find.size() > s.size()) return std::string_view::npos;
  const char first = FoldAscii(find.front());
  // Only A and a give a with 0x20 set, and so on for each letter.
  const char mask = first >= 'a' && first <= 'z' ? 0x20 : 0;
  const std::size_t last = s.size() - find.size();
  for (std::size_t i = from; i <= last; ++i) {
    // Cheap test of the first character before the full comparison; the loop below can therefore
    // start at 1.
    if ((s[i] | mask) != first) continue;
    std::size_t k = 1;
    while (k < find.size() && FoldAscii(s[i + k]) == FoldAscii(find[k])) ++k;
    if (k == find.size()) return i;
  }
  return std::string_view::npos;
}

// The ASCII characters some other character folds to (the Kelvin sign to k, for one). Cased
// characters outside the basic plane pair only among themselves, so the basic plane will do.
const std::array<bool, 128>& FoldedFromOthers() {
  static const std::array<bool, 128> targets = [] {
    std::array<bool, 128> t{};
    for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
      // Surrogates are not characters, so they are not folded.
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const char32_t f = FoldChar(c);
      // The test keeps the index inside the 128 entries. The walk over the basic plane runs once,
      // on the first text compare that needs it.
      if (f < 0x80) t[FoldAscii(static_cast<char>(f))] = true;
    }
    return t;
  }();
  return targets;
}

// Whether a search of find in s may run on the bytes: valid UTF-8 finds only whole characters
// at character boundaries. For a text compare the needle must be ASCII with no letter that a
// character of another script folds to, so that ASCII folding is the whole folding.
bool BytesWillDo(std::string_view s, std::string_view find, CompareMethod compare) {
  if (compare == vbTextCompare) {
    // A needle such as "Ä" needs the full folding, so it takes the code point path.
    if (!IsAscii(find)) return false;
    // With both texts ASCII there is nothing else that could fold to a letter of the needle, so
    // the table is not needed.
    if (IsAscii(s)) return true;
    const auto& others = FoldedFromOthers();
    for (char c : find)
      if (others[static_cast<unsigned char>(FoldAscii(c))]) return false;
    // The needle is ASCII here, so only s remains to be tested. Callers count characters in s by
    // its lead bytes and need it valid.
    return IsValidUtf8(s);
  }
  return IsValidUtf8(s) && IsValidUtf8(find);
}

// Byte offset of character n (0-based) of valid UTF-8 s; s.size() past its end.
std::size_t ByteOfChar(std::string_view s, std::size_t n) {
  // Each round steps over one lead byte and its continuation bytes (10xxxxxx). In "äbc" character
  // 1 starts at byte 2.
  std::size_t i = 0;
  for (; n > 0 && i < s.size(); --n) {
    do ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80);
  }
  return i;
}

// Characters pos.. (n of them at most) of s, as Slice of its code points would give them.
std::string SliceUtf8(std::string_view s, std::size_t pos, std::size_t n) {
  // A pos past the end gives s.size(), which substr accepts and turns into an empty text. The
  // second count starts again at rest: characters 1 to 1 of "äbc" are byte 2 alone, "b".
  const std::size_t b = ByteOfChar(s, pos);
  const std::string_view rest = s.substr(b);
  return std::string(rest.substr(0, n == std::string::npos ? rest.size() : ByteOfChar(rest, n)));
}

std::string Slice(const std::u32string& s, std::size_t pos, std::size_t n) {
  // substr throws when pos lies beyond the end; here that means an empty result.
  if (pos >= s.size()) return {};
  return FromU32(std::u32string_view(s).substr(pos, n));
}

}  // namespace

long Len(std::string_view s) {
  long n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  // Invalid bytes count as characters, as ToU32 makes each of them one.
  return IsValidUtf8(s) ? n : static_cast<long>(ToU32(s).size());
}

std::string Left(std::string_view s, long n) {
  // Must precede the cast, which would turn a negative count into a huge one.
  if (n < 0) Raise(5);
  if (IsValidUtf8(s)) return SliceUtf8(s, 0, static_cast<std::size_t>(n));
  return Slice(ToU32(s), 0, static_cast<std::size_t>(n));
}

std::string Right(std::string_view s, long n) {
  if (n < 0) Raise(5);
  if (IsValidUtf8(s)) {
    const std::size_t len = static_cast<std::size_t>(Len(s));
    // Limited to the length so that len - k cannot go below zero: the right 5 of "abc" is all of
    // it.
    const std::size_t k = std::min(len, static_cast<std::size_t>(n));
    return SliceUtf8(s, len - k, k);
  }
  std::u32string u = ToU32(s);
  std::size_t k = std::min(u.size(), static_cast<std::size_t>(n));
  return Slice(u, u.size() - k, k);
}

std::string Mid(std::string_view s, long start) {
  // start counts from 1; a start past the end is no error and gives an empty text.
  if (start < 1) Raise(5);
  if (IsValidUtf8(s)) return SliceUtf8(s, static_cast<std::size_t>(start - 1), std::string::npos);
  return Slice(ToU32(s), static_cast<std::size_t>(start - 1), std::u32string::npos);
}

std::string Mid(std::string_view s, long start, long n) {
  if (start < 1 || n < 0) Raise(5);
  if (IsValidUtf8(s)) return SliceUtf8(s, static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n));
  return Slice(ToU32(s), static_cast<std::size_t>(start - 1), static_cast<std::size_t>(n));
}

long InStr(std::string_view s, std::string_view find, CompareMethod compare) {
  return InStr(1, s, find, compare);
}

long InStr(long start, std::string_view s, std::string_view find, CompareMethod compare) {
  // Positions start at 1, which leaves 0 free to mean "not found".
  if (start < 1) Raise(5);
  if (BytesWillDo(s, find, compare)) {
    // Skip start - 1 characters, then count the characters before the match.
    std::size_t from = 0;
    for (long skipped = 0; skipped < start - 1; ++skipped) {
      // start may be one past the last character, where only an empty needle matches; anything
      // further returns 0.
      if (from >= s.size()) return 0;
      do ++from;
      while (from < s.size() && (static_cast<unsigned char>(s[from]) & 0xC0) == 0x80);
    }
    if (find.empty()) return start;
    const std::size_t at = FindBytes(s, find, from, compare == vbTextCompare);
    if (at == std::string_view::npos) return 0;
    // Counting begins at from, not at the start of s. For start 2, "äbab" and "ab", from is byte 2
    // and the match byte 3: one character lies between, so the result is 2 + 1 = 3.
    return start + CharsBefore(s.substr(from), at - from);
  }
  std::u32string u = ToU32(s);
  // The same limit as on the byte path: one past the end is still allowed.
  if (static_cast<std::size_t>(start) > u.size() + 1) return 0;
  if (find.empty()) return start;
  std::size_t at = Find(u, ToU32(find), static_cast<std::size_t>(start - 1), compare);
  return at == std::u32string::npos ? 0 : static_cast<long>(at) + 1;
}

std::string Replace(std::string_view s, std::string_view find, std::string_view with, long start,
                    long count, CompareMethod compare) {
  // A count of -1 means no limit; 0 replaces nothing.
  if (start < 1 || count < -1) Raise(5);
  if (BytesWillDo(s, find, compare)) {
    const std::size_t from = ByteOfChar(s, static_cast<std::size_t>(start - 1));
    if (static_cast<std::size_t>(start) > static_cast<std::size_t>(Len(s))) return {};
    // The result begins at start and the text before it is dropped: "abcabc" from 3 with "b" to
    // "X" gives "caXc".
    const std::string_view rest = s.substr(from);
    if (find.empty() || count == 0) return std::string(rest);
    const bool fold = compare == vbTextCompare;
    std::string out;
    std::size_t pos = 0;
    for (long done = 0; count == -1 || done < count; ++done) {
      const std::size_t at = FindBytes(rest, find, pos, fold);
      if (at == std::string_view::npos) break;
      out.append(rest.substr(pos, at - pos));
      out.append(with);
      // The search goes on behind the match in the source, so inserted text is never searched and
      // a replacement containing the needle cannot loop.
      pos = at + find.size();
    }
    out.append(rest.substr(pos));
    return out;
  }
  std::u32string u = ToU32(s);
  if (static_cast<std::size_t>(start) > u.size()) return {};
  u.erase(0, static_cast<std::size_t>(start - 1));
  if (find.empty() || count == 0) return FromU32(u);
  std::u32string f = ToU32(find);
  // The search runs on the folded copy, but the pieces are cut from u, which keeps their case.
  // Equal lengths make the positions interchangeable.
  std::u32string hay = compare == vbTextCompare ? Folded(u) : u;
  std::u32string needle = compare == vbTextCompare ? Folded(f) : f;
  std::string out;
  std::size_t pos = 0;
  long done = 0;
  while (count == -1 || done < count) {
    std::size_t at = hay.find(needle, pos);
    if (at == std::u32string::npos) break;
    out += FromU32(std::u32string_view(u).substr(pos, at - pos));
    out.append(with);
    pos = at + needle.size();
    ++done;
  }
  out += FromU32(std::u32string_view(u).substr(pos));
  return out;
}

ArrayPtr Split(std::string_view s, std::string_view delimiter, long limit, CompareMethod compare) {
  if (limit < -1) Raise(5);
  std::vector<Variant> parts;
  // An empty text gives an array without elements, not one with an empty element.
  if (s.empty() || limit == 0) return MakeArray(std::move(parts));
  if (delimiter.empty() || limit == 1) {
    parts.emplace_back(std::string(s));
    return MakeArray(std::move(parts));
  }
  if (BytesWillDo(s, delimiter, compare)) {
    const bool fold = compare == vbTextCompare;
    std::size_t pos = 0;
    for (;;) {
      // One place is kept for the remainder: "a,b,c" with limit 2 gives "a" and "b,c".
      if (limit != -1 && static_cast<long>(parts.size()) == limit - 1) break;
      const std::size_t at = FindBytes(s, delimiter, pos, fold);
      if (at == std::string_view::npos) break;
      parts.emplace_back(s.substr(pos, at - pos));
      pos = at + delimiter.size();
    }
    // The rest is added even when empty, so "a," gives "a" and "".
    parts.emplace_back(s.substr(pos));
    return MakeArray(std::move(parts));
  }
  std::u32string u = ToU32(s);
  std::u32string d = ToU32(delimiter);
  std::u32string hay = compare == vbTextCompare ? Folded(u) : u;
  std::u32string needle = compare == vbTextCompare ? Folded(d) : d;
  std::size_t pos = 0;
  for (;;) {
    // The same limit rule as on the byte path.
    if (limit != -1 && static_cast<long>(parts.size()) == limit - 1) break;
    std::size_t at = hay.find(needle, pos);
    if (at == std::u32string::npos) break;
    parts.emplace_back(FromU32(std::u32string_view(u).substr(pos, at - pos)));
    pos = at + needle.size();
  }
  parts.emplace_back(FromU32(std::u32string_view(u).substr(pos)));
  return MakeArray(std::move(parts));
}

std::string Join(const Array& parts, std::string_view delimiter) {
  std::string out;
  bool first = true;
  for (const Variant& v : parts.items()) {
    // A flag and not a test for empty out, since a first element may itself be an empty text and
    // still needs its delimiter.
    if (!first) out.append(delimiter);
    first = false;
    out += CStr(v);
  }
  return out;
}

std::string Join(const ArrayPtr& parts, std::string_view delimiter) {
  if (!parts) Raise(13);
  return Join(*parts, delimiter);
}

std::string Join(const std::vector<std::string>& parts, std::string_view delimiter) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(delimiter);
    out += parts[i];
  }
  return out;
}

std::string LTrim(std::string_view s) {
  // Only the blank U+0020 is trimmed; tabs and line ends stay.
  std::size_t b = s.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string RTrim(std::string_view s) {
  std::size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string Trim(std::string_view s) {
  const std::size_t b = s.find_first_not_of(' ');
  // Past this point some other character exists, so the search from the end cannot fail.
  if (b == std::string_view::npos) return std::string();
  return std::string(s.substr(b, s.find_last_not_of(' ') - b + 1));
}

// The ASCII case of a text is mapped on the bytes of its one copy; others go by code point.
std::string UCase(std::string_view s) {
  std::string out(s);
  unsigned char any = 0;
  for (char& c : out) {
    // Gathers the bits of all bytes; a value below 0x80 at the end proves the text was pure ASCII.
    any |= static_cast<unsigned char>(c);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  if (any < 0x80) return out;
  out.clear();
  // Starts again from s, as out was already partly changed. The result may have another byte
  // length, so it is appended and not written in place.
  for (char32_t c : ToU32(s)) AppendUtf8(out, UpperChar(c));
  return out;
}

std::string LCase(std::string_view s) {
  std::string out(s);
  unsigned char any = 0;
  for (char& c : out) {
    any |= static_cast<unsigned char>(c);
    c = FoldAscii(c);
  }
  // As in UCase, the byte result stands only for pure ASCII text.
  if (any < 0x80) return out;
  out.clear();
  for (char32_t c : ToU32(s)) AppendUtf8(out, LowerChar(c));
  return out;
}

std::string String(long n, char32_t c) {
  if (n < 0) Raise(5);
  std::string one;
  AppendUtf8(one, c);
  std::string out;
  // The character may take several bytes, so the space is its encoded size times n.
  out.reserve(one.size() * static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) out += one;
  return out;
}

std::string String(long n, std::string_view c) {
  if (c.empty()) Raise(5);
  // Only the first character of c is repeated; an empty c has none and raises 5 above.
  return String(n, ToU32(c).front());
}

std::string Space(long n) { return String(n, U' '); }

std::string Chr(long code) {
  if (code < 0 || code > 255) Raise(5);
  std::string out;
  // The code is a Windows-1252 byte, not a code point: 128 gives U+20AC, three bytes in UTF-8.
  AppendUtf8(out, Cp1252ToChar(static_cast<std::uint8_t>(code)));
  return out;
}

std::string ChrW(long code) {
  // Negative codes are 16-bit values read as signed: -4 becomes 65532, U+FFFC. Anything below
  // -32768 stays negative and raises 5.
  if (code < 0 && code >= -32768) code += 65536;
  if (code < 0 || code > 0x10FFFF) Raise(5);
  std::string out;
  AppendUtf8(out, static_cast<char32_t>(code));
  return out;
}

std::int32_t Asc(std::string_view s) {
  if (s.empty()) Raise(5);
  int b = CharToCp1252(ToU32(s).front());
  // A character without a byte in the code page answers 63, the code of "?".
  return b < 0 ? '?' : b;
}

std::int32_t AscW(std::string_view s) {
  if (s.empty()) Raise(5);
  // The full code point, so characters above U+7FFF give positive numbers, and those outside the
  // basic plane exceed 65535.
  return static_cast<std::int32_t>(ToU32(s).front());
}

int StrComp(std::string_view a, std::string_view b, CompareMethod compare) {
  int c;
  if (compare == vbTextCompare) {
    c = Folded(ToU32(a)).compare(Folded(ToU32(b)));
  } else {
    c = a.compare(b);  // UTF-8 byte order is code point order
  }
  // compare promises only a sign, so the result is brought down to -1, 0 or 1.
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool SortLess(std::string_view a, std::string_view b) {
  int c = StrComp(a, b, vbTextCompare);
  // Texts that differ only in case are ordered by their bytes, "A" before "a", so only identical
  // texts count as equal and a sort has one fixed result.
  if (c != 0) return c < 0;
  return a < b;
}

}  // namespace runtime
