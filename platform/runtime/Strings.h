#pragma once
// Text functions. Texts are UTF-8; every length and position counts characters (code points).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Variant.h"

namespace runtime {

enum CompareMethod : int { vbBinaryCompare = 0, vbTextCompare = 1 };

inline constexpr char vbCrLf[] = "\r\n";
inline constexpr char vbCr[] = "\r";
inline constexpr char vbLf[] = "\n";
inline constexpr char vbTab[] = "\t";
inline constexpr char vbNullString[] = "";
inline constexpr char vbQuote[] = "\"";
inline const std::string vbNullChar(1, '\0');

long Len(std::string_view s);
// Negative n raises 5; n past the end gives what exists.
std::string Left(std::string_view s, long n);
std::string Right(std::string_view s, long n);
// start < 1 or negative n raises 5; a start past the end gives "".
std::string Mid(std::string_view s, long start);
std::string Mid(std::string_view s, long start, long n);

// 1-based position of find in s from start, or 0; find "" gives start (0 past the end + 1).
// start < 1 raises 5. Text compare folds case per character.
long InStr(std::string_view s, std::string_view find, CompareMethod compare = vbBinaryCompare);
long InStr(long start, std::string_view s, std::string_view find,
           CompareMethod compare = vbBinaryCompare);

// Every occurrence (or the first `count`, -1 for all), left to right, not overlapping. The
// result begins at `start`, like the run time's. start < 1 or count < -1 raises 5.
std::string Replace(std::string_view s, std::string_view find, std::string_view with,
                    long start = 1, long count = -1, CompareMethod compare = vbBinaryCompare);

// Parts with lower bound 0: "" gives none (UBound -1); limit n keeps the rest in part n;
// an empty delimiter gives the whole text. limit 0 gives none; limit < -1 raises 5.
ArrayPtr Split(std::string_view s, std::string_view delimiter = " ", long limit = -1,
               CompareMethod compare = vbBinaryCompare);
// The items as texts (CStr) joined by the delimiter.
std::string Join(const Array& parts, std::string_view delimiter = " ");
std::string Join(const ArrayPtr& parts, std::string_view delimiter = " ");
std::string Join(const std::vector<std::string>& parts, std::string_view delimiter = " ");

// U+0020 only; TAB, CR, LF and no-break space stay.
std::string Trim(std::string_view s);
std::string LTrim(std::string_view s);
std::string RTrim(std::string_view s);

// Simple Unicode case mapping.
std::string UCase(std::string_view s);
std::string LCase(std::string_view s);

// n copies of the first character of c (c "" or n < 0 raises 5), or of a character code.
std::string String(long n, std::string_view c);
std::string String(long n, char32_t c);
std::string Space(long n);

// Chr/Asc go through the Windows-1252 code page; ChrW/AscW through code points.
std::string Chr(long code);    // 0-255, else 5
std::string ChrW(long code);   // 0-0x10FFFF (-32768..-1 as the 16-bit unit + 65536), else 5
std::int32_t Asc(std::string_view s);   // "" raises 5; unmappable gives 63 ("?")
std::int32_t AscW(std::string_view s);  // the first code point; "" raises 5

// -1, 0 or 1.
int StrComp(std::string_view a, std::string_view b, CompareMethod compare = vbBinaryCompare);

// Sorting order for lists a person reads: case-folded, binary as the tie-break.
bool SortLess(std::string_view a, std::string_view b);

}  // namespace runtime
