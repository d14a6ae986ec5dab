#pragma once
// UTF-8 code points and case mapping. Every text function of the run time counts code points.
#include <string>
#include <string_view>

namespace runtime {

std::u32string ToU32(std::string_view utf8);  // invalid bytes become U+FFFD
std::string FromU32(std::u32string_view text);
void AppendUtf8(std::string& out, char32_t c);
bool IsValidUtf8(std::string_view bytes);
// Simple (one code point to one) Unicode case mapping and folding.
char32_t UpperChar(char32_t c);
char32_t LowerChar(char32_t c);
char32_t FoldChar(char32_t c);
std::string FoldCase(std::string_view utf8);

}  // namespace runtime
