#pragma once
// A device-independent bitmap in memory: 1, 4, 8, 24 or 32 bits a pixel, rows bottom-up as the
// packed format keeps them, with its colour table. Reads and writes BMP files and packed DIBs
// (the clipboard's CF_DIB block: header, colour table, rows).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace gdi {

using COLORREF = std::uint32_t;  // 0x00BBGGRR

struct RGBQUAD {
  std::uint8_t rgbBlue = 0, rgbGreen = 0, rgbRed = 0, rgbReserved = 0;
  bool operator==(const RGBQUAD&) const = default;
};

inline constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
inline constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
inline constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
inline constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

class Dib {
 public:
  Dib() = default;
  // A new bitmap, every pixel 0 (black for 1 bit with the default mono table). Bit counts other
  // than 1, 4, 8, 24, 32 or sizes outside 1..30000 give an empty Dib.
  Dib(int width, int height, int bitCount);

  bool Valid() const { return width_ > 0 && height_ > 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int BitCount() const { return bpp_; }
  int Stride() const { return StrideFor(width_, bpp_); }
  static int StrideFor(int width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }

  // Colour table (1, 4 and 8 bits): 2, 16 or 256 entries.
  std::vector<RGBQUAD>& Palette() { return palette_; }
  const std::vector<RGBQUAD>& Palette() const { return palette_; }
  // Rows bottom-up, Stride() bytes each.
  std::vector<std::uint8_t>& Bits() { return bits_; }
  const std::vector<std::uint8_t>& Bits() const { return bits_; }

  // Pixels addressed from the top-left corner. Index is the raw value (palette index, or the
  // 0x00RRGGBB-in-BGRX word of 24/32 bits); Color maps through the palette. Outside: 0.
  std::uint32_t Index(int x, int y) const;
  void SetIndex(int x, int y, std::uint32_t value);
  COLORREF Color(int x, int y) const;
  void SetColor(int x, int y, COLORREF c);  // nearest palette entry for indexed bitmaps
  // Nearest entry of the palette to the colour (exact match first).
  std::uint32_t NearestIndex(COLORREF c) const;

  // BMP file: "BM" file header (14 bytes) then a packed DIB. Bottom-up or top-down rows,
  // BI_RGB only; nothing for anything else or short data.
  static std::optional<Dib> FromBmp(std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> ToBmp() const;
  // Packed DIB: 40-byte header, colour table, rows.
  static std::optional<Dib> FromPacked(std::span<const std::uint8_t> bytes);
  std::vector<std::uint8_t> ToPacked() const;

  bool operator==(const Dib&) const = default;

 private:
  int width_ = 0, height_ = 0, bpp_ = 0;
  std::vector<RGBQUAD> palette_;
  std::vector<std::uint8_t> bits_;
};

// The 256-colour halftone palette (6x6x6 cube, grey ramp and the system colours).
std::vector<RGBQUAD> HalftonePalette();

}  // namespace gdi
