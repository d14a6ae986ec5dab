/*
 * Holds pixels in the packed row layout of a DIB and converts between that layout, single pixels
 * and BMP files. Pixel access goes through Index and SetIndex, which flip the row and unpack the
 * bits; Color and SetColor add the palette or the byte order on top. FromBmp strips the file
 * header and leaves the rest to FromPacked, and ToBmp wraps ToPacked the same way. Input that
 * cannot be read gives nullopt, and an empty Dib writes as no bytes.
 */
#include "gdi/Dib.h"

#include <algorithm>
#include <cstring>

namespace gdi {

namespace {

bool ValidBpp(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32; }

// Little-endian read, whatever the host's byte order. The caller must have checked that at + 3
// lies inside the span.
std::uint32_t Rd32(std::span<const std::uint8_t> b, size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint16_t Rd16(std::span<const std::uint8_t> b, size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
void Wr32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Wr16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The table a new bitmap starts with. 24 and 32 bits get an empty one, since their pixels hold the
// colour itself.
std::vector<RGBQUAD> DefaultTable(int bpp) {
  std::vector<RGBQUAD> t;
  if (bpp == 1) {
    t = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  } else if (bpp == 4) {
    static const std::uint8_t vga[16][3] = {
        {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128},
        {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
        {255, 255, 0}, {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
    // The rows above are red, green, blue while RGBQUAD starts with blue, hence the reversed
    // indexes.
    for (auto& c : vga) t.push_back(RGBQUAD{c[2], c[1], c[0], 0});
  } else if (bpp == 8) {
    t = HalftonePalette();
  }
  return t;
}

}  // namespace

std::vector<RGBQUAD> HalftonePalette() {
  std::vector<RGBQUAD> p;
  p.reserve(256);
  // The 20 static colours first, as the platform's halftone palette keeps them.
  static const std::uint8_t statics[20][3] = {
      {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0}, {0, 0, 128}, {128, 0, 128},
      {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240}, {255, 251, 240},
      {160, 160, 164}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0}, {0, 0, 255},
      {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  for (int i = 0; i < 10; ++i) p.push_back(RGBQUAD{statics[i][2], statics[i][1], statics[i][0], 0});
  // The cube has 216 colours in steps of 51 (0, 51, ... 255), so with the ten statics before it
  // 226 entries are taken.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        p.push_back(RGBQUAD{static_cast<std::uint8_t>(b * 51), static_cast<std::uint8_t>(g * 51),
                            static_cast<std::uint8_t>(r * 51), 0});
  // Grey ramp fills the rest up to the last ten statics.
  int greys = 256 - 10 - static_cast<int>(p.size());
  // 256 - 10 - 226 leaves 20 greys. Dividing by 21 keeps pure black and white out of the ramp: it
  // runs from 255 / 21 = 12 to 20 * 255 / 21 = 242.
  for (int i = 1; i <= greys; ++i) {
    auto v = static_cast<std::uint8_t>(i * 255 / (greys + 1));
    p.push_back(RGBQUAD{v, v, v, 0});
  }
  for (int i = 10; i < 20; ++i) p.push_back(RGBQUAD{statics[i][2], statics[i][1], statics[i][0], 0});
  return p;
}

Dib::Dib(int width, int height, int bitCount) {
  // Refused arguments leave the members at zero, so callers test Valid() rather than catch an
  // error. The upper bound also keeps the stride arithmetic within int: 30000 * 32 is 960000 bits.
  if (!ValidBpp(bitCount) || width < 1 || height < 1 || width > 30000 || height > 30000) return;
  width_ = width;
  height_ = height;
  bpp_ = bitCount;
  palette_ = DefaultTable(bitCount);
  // The product is taken in size_t because the largest bitmap, 120000 bytes a row by 30000 rows,
  // is beyond a 32-bit int.
  bits_.assign(static_cast<size_t>(Stride()) * static_cast<size_t>(height), 0);
}

std::uint32_t Dib::Index(int x, int y) const {
  if (!Valid() || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  // y counts from the top but storage starts with the bottom row: with height 3, y = 0 is stored
  // row 2.
  const std::uint8_t* row = bits_.data() + static_cast<size_t>(height_ - 1 - y) * Stride();
  switch (bpp_) {
    // The leftmost pixel is the highest bit: x = 10 is byte 1, shifted right by 7 - 2 = 5.
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1u;
    // Two pixels share a byte, the even x in the high half.
    case 4: return (x % 2 == 0) ? (row[x / 2] >> 4) : (row[x / 2] & 0x0F);
    case 8: return row[x];
    case 24: {
      const std::uint8_t* p = row + x * 3;
      return p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
    }
    case 32: {
      const std::uint8_t* p = row + x * 4;
      return p[0] | (p[1] << 8) | (static_cast<std::uint32_t>(p[2]) << 16) |
             (static_cast<std::uint32_t>(p[3]) << 24);
    }
  }
  return 0;
}

void Dib::SetIndex(int x, int y, std::uint32_t v) {
  if (!Valid() || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* row = bits_.data() + static_cast<size_t>(height_ - 1 - y) * Stride();
  switch (bpp_) {
    case 1: {
      std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
      // Only the low bit of v counts, and the seven neighbouring pixels in the byte keep their
      // values.
      if (v & 1) row[x / 8] |= bit; else row[x / 8] &= static_cast<std::uint8_t>(~bit);
      break;
    }
    case 4:
      if (x % 2 == 0) row[x / 2] = static_cast<std::uint8_t>((row[x / 2] & 0x0F) | ((v & 0x0F) << 4));
      else row[x / 2] = static_cast<std::uint8_t>((row[x / 2] & 0xF0) | (v & 0x0F));
      break;
    case 8: row[x] = static_cast<std::uint8_t>(v); break;
    case 24:
      for (int i = 0; i < 3; ++i) row[x * 3 + i] = static_cast<std::uint8_t>(v >> (8 * i));
      break;
    case 32:
      for (int i = 0; i < 4; ++i) row[x * 4 + i] = static_cast<std::uint8_t>(v >> (8 * i));
      break;
  }
}

COLORREF Dib::Color(int x, int y) const {
  std::uint32_t v = Index(x, y);
  if (bpp_ <= 8) {
    // An index past the end of the table reads as black. An empty Dib, with bit count 0 and no
    // palette, also ends here.
    if (v >= palette_.size()) return 0;
    const RGBQUAD& q = palette_[v];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
  }
  // Stored blue, green, red: the word reads 0x00RRGGBB.
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

void Dib::SetColor(int x, int y, COLORREF c) {
  if (bpp_ <= 8) {
    SetIndex(x, y, NearestIndex(c));
  } else {
    // COLORREF has red in the low byte and the stored word has blue there, so the two are swapped:
    // red 0x0000FF becomes 0xFF0000. The fourth byte of a 32-bit pixel is written as 0.
    SetIndex(x, y, static_cast<std::uint32_t>(GetBValue(c) | (GetGValue(c) << 8) | (GetRValue(c) << 16)));
  }
}

std::uint32_t Dib::NearestIndex(COLORREF c) const {
  std::uint32_t best = 0;
  long bestDist = -1;
  for (size_t i = 0; i < palette_.size(); ++i) {
    const RGBQUAD& q = palette_[i];
    long dr = q.rgbRed - GetRValue(c), dg = q.rgbGreen - GetGValue(c), db = q.rgbBlue - GetBValue(c);
    long d = dr * dr + dg * dg + db * db;
    // Strictly less, so of equally near entries the lowest index wins. The -1 start lets the first
    // entry in at any distance; an empty palette gives 0.
    if (bestDist < 0 || d < bestDist) {
      bestDist = d;
      best = static_cast<std::uint32_t>(i);
      if (d == 0) break;
    }
  }
  return best;
}

std::optional<Dib> Dib::FromPacked(std::span<const std::uint8_t> b) {
  if (b.size() < 40) return std::nullopt;
  std::uint32_t hdr = Rd32(b, 0);
  // Longer headers are accepted and their extra fields skipped, because the table is looked for at
  // hdr rather than at 40.
  if (hdr < 40 || hdr > b.size()) return std::nullopt;
  auto w = static_cast<std::int32_t>(Rd32(b, 4));
  auto h = static_cast<std::int32_t>(Rd32(b, 8));
  int bpp = Rd16(b, 14);
  std::uint32_t compression = Rd32(b, 16);
  std::uint32_t clrUsed = Rd32(b, 32);
  // Bounding h here also makes the negation below valid, since the smallest int has no positive
  // counterpart.
  if (compression != 0 || !ValidBpp(bpp) || w < 1 || w > 30000 || h == 0 || h < -30000 || h > 30000)
    return std::nullopt;
  bool topDown = h < 0;
  int height = topDown ? -h : h;
  size_t tableCount = 0;
  if (bpp <= 8) {
    size_t full = size_t{1} << bpp;
    // A count of 0 means the full table, and larger counts are cut to it: 300 at 8 bits becomes
    // 256.
    tableCount = clrUsed ? std::min<size_t>(clrUsed, full) : full;
  } else {
    tableCount = clrUsed;  // an optional table for palette devices, skipped
  }
  size_t at = hdr;
  if (at + tableCount * 4 > b.size()) return std::nullopt;
  // Check the rows are all there before allocating for them: the header is outside input.
  size_t need = static_cast<size_t>(StrideFor(w, bpp)) * static_cast<size_t>(height);
  if (at + tableCount * 4 + need > b.size()) return std::nullopt;
  Dib d(w, height, bpp);
  if (bpp <= 8) {
    // The table gets its full size even when the file gives fewer colours, so each index a pixel
    // can hold has an entry; those not supplied are black.
    d.palette_.assign(size_t{1} << bpp, RGBQUAD{});
    for (size_t i = 0; i < tableCount; ++i)
      d.palette_[i] = RGBQUAD{b[at + i * 4], b[at + i * 4 + 1], b[at + i * 4 + 2], b[at + i * 4 + 3]};
  }
  at += tableCount * 4;
  size_t stride = static_cast<size_t>(d.Stride());
  if (at + stride * static_cast<size_t>(height) > b.size()) return std::nullopt;
  for (int r = 0; r < height; ++r) {
    // Our rows are bottom-up.
    size_t src = at + stride * static_cast<size_t>(r);
    // In a top-down source the first row is the top one: with height 3 it goes to stored row 2.
    size_t dstRow = topDown ? static_cast<size_t>(height - 1 - r) : static_cast<size_t>(r);
    std::memcpy(d.bits_.data() + dstRow * stride, b.data() + src, stride);
  }
  return d;
}

std::vector<std::uint8_t> Dib::ToPacked() const {
  std::vector<std::uint8_t> out;
  if (!Valid()) return out;
  std::uint32_t image = static_cast<std::uint32_t>(bits_.size());
  out.reserve(40 + palette_.size() * 4 + image);
  Wr32(out, 40);
  Wr32(out, static_cast<std::uint32_t>(width_));
  // The height is written positive, which marks the rows as bottom-up, the order bits_ already
  // has.
  Wr32(out, static_cast<std::uint32_t>(height_));
  Wr16(out, 1);
  Wr16(out, static_cast<std::uint16_t>(bpp_));
  Wr32(out, 0);
  Wr32(out, image);
  // Resolution, colours used and colours important stay 0. FromPacked reads a used count of 0 as
  // the full table.
  Wr32(out, 0);
  Wr32(out, 0);
  Wr32(out, 0);
  Wr32(out, 0);
  if (bpp_ <= 8)
    for (const auto& q : palette_) {
      out.push_back(q.rgbBlue);
      out.push_back(q.rgbGreen);
      out.push_back(q.rgbRed);
      out.push_back(q.rgbReserved);
    }
  out.insert(out.end(), bits_.begin(), bits_.end());
  return out;
}

std::optional<Dib> Dib::FromBmp(std::span<const std::uint8_t> b) {
  // The minimum length covers both headers, so the fixed offsets read below are inside the data.
  if (b.size() < 14 + 40 || b[0] != 'B' || b[1] != 'M') return std::nullopt;
  std::uint32_t offBits = Rd32(b, 10);
  auto packed = b.subspan(14);
  auto d = FromPacked(packed);
  if (!d) return d;
  // Rows may stand at an offset other than right after the table.
  if (offBits >= 14 + 40 && offBits < b.size()) {
    size_t stride = static_cast<size_t>(d->Stride());
    size_t rows = stride * static_cast<size_t>(d->Height());
    // The rows were first copied from right after the table; here they are overwritten from the
    // stated offset. An offset below 54 or past the end is ignored, but one whose rows run off the
    // end rejects the file.
    if (offBits + rows <= b.size()) {
      // The sign has to be read from the file again, because Height() is already positive.
      auto h = static_cast<std::int32_t>(Rd32(b, 14 + 8));
      for (int r = 0; r < d->Height(); ++r) {
        size_t dstRow = h < 0 ? static_cast<size_t>(d->Height() - 1 - r) : static_cast<size_t>(r);
        std::memcpy(d->bits_.data() + dstRow * stride, b.data() + offBits + stride * static_cast<size_t>(r),
                    stride);
      }
    } else {
      return std::nullopt;
    }
  }
  return d;
}

std::vector<std::uint8_t> Dib::ToBmp() const {
  std::vector<std::uint8_t> packed = ToPacked();
  if (packed.empty()) return packed;
  std::vector<std::uint8_t> out;
  out.reserve(14 + packed.size());
  out.push_back('B');
  out.push_back('M');
  Wr32(out, static_cast<std::uint32_t>(14 + packed.size()));
  Wr32(out, 0);
  // Offset of the rows from the start of the file: with 1 bit and two colours it is 14 + 40 + 8 =
  // 62.
  Wr32(out, static_cast<std::uint32_t>(14 + 40 + (bpp_ <= 8 ? palette_.size() * 4 : 0)));
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

}  // namespace gdi
