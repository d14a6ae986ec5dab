#pragma once
// UTF-8 code points and case mapping. Every text function of the run time counts code points.
#include <functional>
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

// Gives fn the folded text. A short plain ASCII text, the common name looked up in a table, is
// lowered on the stack instead of folded into a new string: for ASCII the two agree.
template <class Fn>
decltype(auto) WithFolded(std::string_view text, Fn&& fn) {
  char lowered[96];
  if (text.size() <= sizeof lowered) {
    unsigned bits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned c = static_cast<unsigned char>(text[i]);
      bits |= c;
      lowered[i] = static_cast<char>(c - 'A' < 26u ? c + 32 : c);
    }
    if (bits < 0x80) return fn(std::string_view(lowered, text.size()));
  }
  return fn(std::string_view(FoldCase(text)));
}

// Hashes any text, so that a table keyed by std::string is searched with a view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

}  // namespace runtime
