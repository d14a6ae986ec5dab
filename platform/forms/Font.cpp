/*
 * Measures text without a drawing surface: MeasureText splits the text into code points, gets a
 * pixel width for each from CharPixels, scales it to the font size and returns the sum in twips. A
 * hook set through SetTextMeasure takes over the whole calculation. Font keeps plain values and
 * publishes them as late-bound properties whose handlers capture this, so Clone constructs a fresh
 * object, which binds its own handlers, and then copies the values.
 */
#include "forms/Font.h"

#include <cmath>
#include <sstream>

#include "runtime/Convert.h"
#include "runtime/Utf8.h"
#include "runtime/Variant.h"

namespace forms {

namespace {
// Pixels of the printable ASCII characters (32..126) at 8.25 points, regular.
constexpr unsigned char kAscii[95] = {
    3, 3, 4, 7, 5, 10, 6, 2, 4, 4, 5, 7, 3, 4, 3, 4,   //  !"#$%&'()*+,-./
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 3, 3, 7, 7, 7, 4,    // 0123456789:;<=>?
    9, 6, 6, 6, 7, 6, 5, 7, 7, 4, 4, 6, 5, 8, 7, 7,    // @ABCDEFGHIJKLMNO
    6, 7, 6, 6, 6, 7, 6, 10, 6, 6, 5, 4, 4, 4, 7, 6,   // PQRSTUVWXYZ[\]^_
    5, 5, 6, 5, 6, 5, 3, 6, 6, 2, 3, 5, 2, 8, 6, 6,    // `abcdefghijklmno
    6, 6, 4, 4, 4, 6, 5, 8, 5, 5, 4, 5, 4, 5, 7};      // pqrstuvwxyz{|}~

// Function-local so that it exists on first use, whatever order the files' statics are set up in.
// Empty means the table is used.
TextMeasure& Measure() {
  static TextMeasure m;
  return m;
}

// Hangul, CJK and full-width ranges; CharPixels gives these 11 pixels instead of 6.
bool Wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFF60) || (c >= 0x20000 && c <= 0x3FFFD);
}

runtime::Variant V(bool b) { return runtime::Variant(b); }
using runtime::CBool;
using runtime::CDbl;
}  // namespace

Font::Font(std::string name, double size) : name_(std::move(name)), size_(size) { DefineMembers(); }

void Font::DefineMembers() {
  using runtime::Variant;
  DefineProperty("Name", [this](auto&) { return Variant(name_); },
                 [this](auto&, const Variant& v) { name_ = runtime::CStr(v); });
  DefineProperty("Size", [this](auto&) { return Variant(size_); },
                 [this](auto&, const Variant& v) { size_ = CDbl(v); });
  DefineProperty("Bold", [this](auto&) { return V(bold_); },
                 [this](auto&, const Variant& v) { bold_ = CBool(v); });
  DefineProperty("Italic", [this](auto&) { return V(italic_); },
                 [this](auto&, const Variant& v) { italic_ = CBool(v); });
  DefineProperty("Underline", [this](auto&) { return V(underline_); },
                 [this](auto&, const Variant& v) { underline_ = CBool(v); });
  // The setter goes through Charset(int), which narrows to 16 bits, so 40000 reads back as -25536.
  DefineProperty("Charset", [this](auto&) { return Variant(static_cast<std::int16_t>(charset_)); },
                 [this](auto&, const Variant& v) { Charset(static_cast<int>(CDbl(v))); });
}

std::shared_ptr<Font> Font::Clone() const {
  auto f = std::make_shared<Font>(name_, size_);
  f->bold_ = bold_;
  f->italic_ = italic_;
  f->underline_ = underline_;
  f->charset_ = charset_;
  return f;
}

std::string Font::Describe() const {
  std::ostringstream o;
  o << name_ << " " << size_;
  if (bold_) o << " bold";
  if (italic_) o << " italic";
  if (charset_) o << " charset " << charset_;
  return o.str();
}

// 'A' is 65, so entry 33 of the table gives 6 pixels. A tab has a fixed width and ignores tab
// stops; other control characters take no room.
int CharPixels(char32_t c) {
  if (c >= 32 && c <= 126) return kAscii[c - 32];
  if (c == U'\t') return 24;
  if (c < 32) return 0;
  return Wide(c) ? 11 : 6;
}

double MeasureText(const Font& font, std::string_view text) {
  if (Measure()) return Measure()(font, text);
  double scale = font.Size() / 8.25;
  long pixels = 0;
  for (char32_t c : runtime::ToU32(text)) {
    int base = CharPixels(c);
    // Skipped before the one-pixel minimum and the bold pixel, which would otherwise give control
    // characters a width.
    if (base == 0) continue;
    // Rounding comes before summing. An 'A' at 12 points is 6 * 12 / 8.25 = 8.73, so 9 pixels, 10
    // in bold, which is 150 twips.
    long px = std::lround(base * scale);
    if (px < 1) px = 1;
    if (font.Bold() && c != U' ') ++px;
    pixels += px;
  }
  return static_cast<double>(pixels * kTwipsPerPixel);
}

void SetTextMeasure(TextMeasure measure) { Measure() = std::move(measure); }

}  // namespace forms
