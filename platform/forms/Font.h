#pragma once
// Fonts of forms and controls, and text measurement from fixed metrics (96 DPI, 15 twips a
// pixel). The metric table is one proportional sans face, sized from 8.25 points; bold adds a
// pixel to every non-space character.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/Object.h"

namespace forms {

inline constexpr int kTwipsPerPixel = 15;

class Font : public runtime::DispatchObject {
 public:
  Font(std::string name = "MS Sans Serif", double size = 8.25);
  std::string TypeName() const override { return "Font"; }

  const std::string& Name() const { return name_; }
  void Name(std::string v) { name_ = std::move(v); }
  double Size() const { return size_; }
  void Size(double v) { size_ = v; }
  bool Bold() const { return bold_; }
  void Bold(bool v) { bold_ = v; }
  bool Italic() const { return italic_; }
  void Italic(bool v) { italic_ = v; }
  bool Underline() const { return underline_; }
  void Underline(bool v) { underline_ = v; }
  // Any 16-bit value is kept as given (936, 950, 932, 949, 204, 0, ...).
  int Charset() const { return charset_; }
  void Charset(int v) { charset_ = static_cast<std::int16_t>(v); }

  std::shared_ptr<Font> Clone() const;
  std::string Describe() const;  // "Tahoma 8.25 bold"

 private:
  void DefineMembers();
  std::string name_;
  double size_;
  bool bold_ = false, italic_ = false, underline_ = false;
  std::int16_t charset_ = 0;
};
using FontPtr = std::shared_ptr<Font>;

// Width in pixels of one character at 8.25 points, regular (the metric table).
int CharPixels(char32_t c);
// Width of a text in twips in the font: pixels summed per character, scaled by size / 8.25 and
// rounded per character, times 15. A space is 3 px at 8.25 points (45 twips).
double MeasureText(const Font& font, std::string_view text);

// Replaces the measurement (tests: a fixed value, or a hook that raises). Empty: the table.
using TextMeasure = std::function<double(const Font&, std::string_view)>;
void SetTextMeasure(TextMeasure measure);

}  // namespace forms
