#include <gtest/gtest.h>

#include "gdi/Dib.h"

namespace {

using gdi::Dib;

// Fills every pixel with a value that depends on its place, so row order and packing show.
Dib Pattern(int w, int h, int bpp) {
  Dib d(w, h, bpp);
  std::uint32_t range = bpp >= 24 ? 0xFFFFFFu : (1u << bpp) - 1u;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) d.SetIndex(x, y, static_cast<std::uint32_t>(x * 7 + y * 13 + 1) % (range + 1));
  return d;
}

TEST(Bmp, RoundTripKeepsPixelsPaletteAndRowOrder) {
  struct Case { int w, h, bpp; } cases[] = {{16, 16, 8}, {16, 16, 32}, {3, 2, 1}, {5, 3, 4}, {7, 4, 24}, {33, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "@" << c.bpp);
    Dib d = Pattern(c.w, c.h, c.bpp);
    auto bmp = d.ToBmp();
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    auto back = Dib::FromBmp(bmp);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, d);
    EXPECT_EQ(back->Index(c.w - 1, 0), d.Index(c.w - 1, 0));  // top row stays on top
  }
}

TEST(Bmp, PackedSizesAndHeaderAreByteExact) {
  // 16 x 16 at 8 bits: header, 256 table entries, rows.
  auto p8 = Dib(16, 16, 8).ToPacked();
  EXPECT_EQ(p8.size(), 1320u);
  auto p32 = Dib(16, 16, 32).ToPacked();
  EXPECT_EQ(p32.size(), 1064u);
  auto p1 = Dib(16, 16, 1).ToPacked();
  EXPECT_EQ(p1.size(), 40u + 8u + 64u);
  // size 40, width 16, height 16 (bottom-up), planes 1, bit count 1, BI_RGB, image size 64.
  const std::uint8_t head[] = {40, 0, 0, 0, 16, 0, 0, 0, 16, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 64, 0, 0, 0};
  EXPECT_TRUE(std::equal(std::begin(head), std::end(head), p1.begin()));
  // The monochrome table is black then white.
  const std::uint8_t table[] = {0, 0, 0, 0, 255, 255, 255, 0};
  EXPECT_TRUE(std::equal(std::begin(table), std::end(table), p1.begin() + 40));
}

TEST(Bmp, ReadsTopDownRowsAndRejectsWhatItCannotRead) {
  Dib d = Pattern(4, 3, 8);
  auto packed = d.ToPacked();
  // Turn it into a top-down DIB: negative height, rows reversed.
  std::vector<std::uint8_t> td(packed.begin(), packed.begin() + 40 + 1024);
  td[8] = 0xFD; td[9] = td[10] = td[11] = 0xFF;  // -3
  for (int r = 2; r >= 0; --r) {
    auto row = packed.begin() + 40 + 1024 + r * 4;
    td.insert(td.end(), row, row + 4);
  }
  auto back = Dib::FromPacked(td);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, d);

  auto good = d.ToBmp();
  std::vector<std::vector<std::uint8_t>> bad = {
      {}, {'B', 'M'}, std::vector<std::uint8_t>(good.begin(), good.end() - 1)};
  auto wrongMagic = good; wrongMagic[0] = 'X'; bad.push_back(wrongMagic);
  auto rle = good; rle[14 + 16] = 1; bad.push_back(rle);        // compressed
  auto bpp = good; bpp[14 + 14] = 16; bad.push_back(bpp);       // 16 bits a pixel
  auto zeroW = good; zeroW[14 + 4] = 0; bad.push_back(zeroW);   // width 0
  auto huge = good; huge[14 + 4] = 0x30; huge[14 + 5] = 0x75; bad.push_back(huge);  // 30000 wide, no rows
  for (size_t i = 0; i < bad.size(); ++i) EXPECT_FALSE(Dib::FromBmp(bad[i]).has_value()) << i;
}

TEST(Dib, ColorsMapThroughThePaletteAndBack) {
  Dib d(2, 1, 8);
  d.SetColor(0, 0, gdi::RGB(255, 255, 255));
  d.SetColor(1, 0, gdi::RGB(250, 3, 2));  // nearest entry: pure red
  EXPECT_EQ(d.Color(0, 0), gdi::RGB(255, 255, 255));
  EXPECT_EQ(d.Color(1, 0), gdi::RGB(255, 0, 0));
  Dib t(1, 1, 32);
  t.SetColor(0, 0, gdi::RGB(1, 2, 3));
  EXPECT_EQ(t.Color(0, 0), gdi::RGB(1, 2, 3));
  EXPECT_EQ(t.Bits()[0], 3);  // stored blue first
}

}  // namespace
