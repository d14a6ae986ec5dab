#pragma once
// Encodings at the file and resource boundaries. Inside, every text is UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/Variant.h"

namespace runtime {

// UTF-16LE bytes to UTF-8. A leading FF FE is dropped; surrogate pairs are joined; an
// unpaired surrogate or an odd last byte becomes U+FFFD; U+0000 stays a character.
std::string Utf16LeToUtf8(std::string_view bytes);
std::string Utf16LeToUtf8(const Bytes& bytes);
// UTF-8 to UTF-16LE bytes, with FF FE in front when bom. Invalid UTF-8 becomes U+FFFD.
std::string Utf8ToUtf16Le(std::string_view utf8, bool bom = false);

// Windows-1252 by the code page's table; the five unassigned bytes (81 8D 8F 90 9D) map to
// the control characters of the same number.
char32_t Cp1252ToChar(std::uint8_t byte);
int CharToCp1252(char32_t c);  // -1 when the code page has no byte for it
std::string Cp1252ToUtf8(std::string_view bytes);
std::string Cp1252ToUtf8(const Bytes& bytes);
// Characters the code page lacks become "?".
std::string Utf8ToCp1252(std::string_view utf8);

// A line read from an exchange file: as it is when valid UTF-8, else read as Windows-1252.
std::string DecodeLine(std::string_view bytes);

}  // namespace runtime
