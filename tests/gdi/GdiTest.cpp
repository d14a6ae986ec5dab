/*
 * Tests an in-memory version of the Windows drawing calls: bitmaps, device contexts, palettes,
 * clipboard, global memory, colours, window longs and pictures. Objects are handles, and much of
 * the checking is about who owns one: a selected bitmap or palette cannot be deleted, the
 * clipboard takes over a block it accepts, and a picture frees its bitmap. Pixels are read back
 * through BitmapDib, which gives the Dib behind a handle. Live counts and switchable faults are
 * shared by the process, so the fixture resets the state around each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gdi/Gdi.h"
#include "gdi/Picture.h"

namespace {

using namespace gdi;

// Resets before and after each test. Some tests leave a fault switched on, or a listener that
// refers to a local, and do not undo it themselves.
class GdiTest : public testing::Test {
 protected:
  void SetUp() override { ResetForTests(); }
  void TearDown() override { ResetForTests(); }
};

// A 4 x 2 face on white: red, white, blue, white / white, green, white, black.
Dib SmallFace() {
  Dib d(4, 2, 8);
  const COLORREF px[2][4] = {{RGB(255, 0, 0), RGB(255, 255, 255), RGB(0, 0, 255), RGB(255, 255, 255)},
                             {RGB(255, 255, 255), RGB(0, 255, 0), RGB(255, 255, 255), RGB(0, 0, 0)}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) d.SetColor(x, y, px[y][x]);
  return d;
}

TEST_F(GdiTest, ColourToMonoBlitMakesTheBackgroundColourWhite) {
  // The strings give the two rows, top first. With a white background, row 0 (red, white, blue,
  // white) gives 0101; with blue, its third pixel alone becomes 1.
  struct Case { COLORREF bk; const char* expect; } cases[] = {
      {RGB(255, 255, 255), "0101" "1010"},
      {RGB(0, 0, 255), "0010" "0000"},
      {RGB(1, 2, 3), "0000" "0000"},  // a colour the bitmap does not hold
  };
  const Counts before = LiveCounts();  // what earlier tests of the process left
  for (const auto& c : cases) {
    HBITMAP src = CreateBitmapFromDib(SmallFace());
    HDC screen = GetDC(0);
    HDC a = CreateCompatibleDC(screen), b = CreateCompatibleDC(screen);
    // The former object is kept so that it can be selected again below; src and mono cannot be
    // deleted while a context holds them.
    HGDIOBJ oldA = SelectObject(a, src);
    HBITMAP mono = CreateBitmap(4, 2, 1, 1, nullptr);
    HGDIOBJ oldB = SelectObject(b, mono);
    // The background colour of the source context decides: pixels equal to it become 1, others 0.
    // The white text colour has no say, as the third case shows: white pixels still give 0.
    SetBkColor(a, c.bk);
    SetTextColor(a, RGB(255, 255, 255));
    ASSERT_TRUE(BitBlt(b, 0, 0, 4, 2, a, 0, 0, SRCCOPY));
    std::string bits;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) bits += BitmapDib(mono)->Index(x, y) ? '1' : '0';
    EXPECT_EQ(bits, c.expect);
    SelectObject(a, oldA);
    SelectObject(b, oldB);
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_TRUE(DeleteDC(b));
    EXPECT_TRUE(DeleteObject(src));
    EXPECT_TRUE(DeleteObject(mono));
    ReleaseDC(0, screen);
  }
  EXPECT_EQ(LiveCounts().bitmaps, before.bitmaps);
  EXPECT_EQ(LiveCounts().dcs, before.dcs);
}

TEST_F(GdiTest, MonoToColourBlitUsesTheDestinationColours) {
  Dib m(2, 1, 1);
  // Pixel 0 keeps index 0 and pixel 1 gets index 1, so both colours show in the result.
  m.SetIndex(1, 0, 1);
  HBITMAP mono = CreateBitmapFromDib(m);
  HBITMAP colour = CreateCompatibleBitmap(0, 2, 1);
  HDC a = CreateCompatibleDC(0), b = CreateCompatibleDC(0);
  SelectObject(a, mono);
  SelectObject(b, colour);
  // In this direction the destination's colours count: bit 0 takes the text colour and bit 1 the
  // background colour.
  SetTextColor(b, RGB(10, 20, 30));
  SetBkColor(b, RGB(200, 100, 50));
  ASSERT_TRUE(BitBlt(b, 0, 0, 2, 1, a, 0, 0, SRCCOPY));
  EXPECT_EQ(BitmapDib(colour)->BitCount(), 32);
  EXPECT_EQ(BitmapDib(colour)->Color(0, 0), RGB(10, 20, 30));
  EXPECT_EQ(BitmapDib(colour)->Color(1, 0), RGB(200, 100, 50));
  EXPECT_FALSE(BitBlt(b, 0, 0, 2, 1, a, 0, 0, 0x12345678));  // unknown operation
  DeleteDC(a);
  DeleteDC(b);
  DeleteObject(mono);
  DeleteObject(colour);
}

TEST_F(GdiTest, SelectedObjectsStayUntilTheirContextLetsGo) {
  HBITMAP bm = CreateBitmap(2, 2, 1, 1, nullptr);
  HDC a = CreateCompatibleDC(0), b = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(a, bm);
  // A new memory context already holds a default bitmap, so the first selection returns a handle,
  // not 0.
  EXPECT_NE(old, 0);
  EXPECT_EQ(SelectObject(b, bm), 0);  // one context at a time
  EXPECT_FALSE(DeleteObject(bm));     // still selected
  EXPECT_EQ(CreateCompatibleBitmap(a, 3, 3) != 0, true);
  EXPECT_TRUE(DeleteDC(a));           // lets go of it
  EXPECT_TRUE(DeleteObject(bm));
  EXPECT_FALSE(DeleteObject(bm));
  EXPECT_FALSE(DeleteDC(GetDC(0)));   // the screen is not a memory context
  EXPECT_EQ(SelectObject(GetDC(0), CreateBitmap(1, 1, 1, 1, nullptr)), 0);
  HPALETTE pal = CreateHalftonePalette(GetDC(0));
  ASSERT_NE(pal, 0);
  EXPECT_EQ(SelectPalette(b, pal, TRUE) != 0, true);
  // Returns the number of entries realized, which for the halftone palette is 256.
  EXPECT_EQ(RealizePalette(b), 256u);
  EXPECT_FALSE(DeleteObject(pal));  // selected
  // Deleting the context lets go of the palette, so the delete that failed above now succeeds.
  DeleteDC(b);
  EXPECT_TRUE(DeleteObject(pal));
  std::uint16_t n = 0;
  // For a palette, GetObjectA writes its entry count as a 16-bit number, so 2 bytes are asked for
  // and 2 are reported. The stock palette has 20 entries.
  EXPECT_EQ(GetObjectA(GetStockObject(DEFAULT_PALETTE), 2, &n), 2);
  EXPECT_EQ(n, 20);
}

TEST_F(GdiTest, GetDIBitsGivesTheMaskHeaderThenBottomUpRows) {
  Dib m(16, 16, 1);
  m.SetIndex(0, 0, 1);    // top-left white
  m.SetIndex(15, 15, 1);  // bottom-right white
  HBITMAP mono = CreateBitmapFromDib(m);
  BITMAPINFO bmi{};
  // The size must be set before the call; it tells GetDIBits which header it is given.
  bmi.bmiHeader.biSize = 40;
  // With no buffer the call just fills in the header, from which a caller learns how much memory
  // the rows need.
  EXPECT_GT(GetDIBits(GetDC(0), mono, 0, 16, nullptr, &bmi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(bmi.bmiHeader.biBitCount, 1);
  EXPECT_EQ(bmi.bmiHeader.biSizeImage, 64u);
  EXPECT_EQ(bmi.bmiHeader.biWidth, 16);
  EXPECT_EQ(bmi.bmiHeader.biHeight, 16);
  // A row of 16 one-bit pixels takes 2 bytes, padded to 4, so 16 rows need 64. The filler 0xAA
  // shows which bytes get written.
  std::vector<std::uint8_t> rows(64, 0xAA);
  EXPECT_EQ(GetDIBits(GetDC(0), mono, 0, 16, rows.data(), &bmi, DIB_RGB_COLORS), 16);
  EXPECT_EQ(bmi.bmiColors[0], (RGBQUAD{0, 0, 0, 0}));
  EXPECT_EQ(bmi.bmiColors[1], (RGBQUAD{255, 255, 255, 0}));
  // The leftmost pixel is the highest bit of a byte, so pixel 15 is the lowest bit of the second
  // byte, 0x01.
  EXPECT_EQ(rows[1], 0x01);   // first row is the bottom one: its last pixel
  // The top row starts at 15 * 4 = 60, and its pixel 0 is the high bit, 0x80.
  EXPECT_EQ(rows[60], 0x80);  // last row is the top one: its first pixel
  EXPECT_EQ(rows[4], 0x00);

  // The bounded form refuses a buffer the rows do not fit, and writes nothing.
  std::vector<std::uint8_t> small(63, 0xAA);
  EXPECT_EQ(GetDIBits(GetDC(0), mono, 0, 16, std::span<std::uint8_t>(small), &bmi, DIB_RGB_COLORS), 0);
  EXPECT_EQ(small[0], 0xAA);
  EXPECT_EQ(GetDIBits(GetDC(0), mono, 0, 16, std::span<std::uint8_t>(rows), &bmi, DIB_RGB_COLORS), 16);

  // The same call that just gave 16 rows now reports failure through 0.
  GetFaults().getDIBitsFails = true;
  EXPECT_EQ(GetDIBits(GetDC(0), mono, 0, 16, rows.data(), &bmi, DIB_RGB_COLORS), 0);
  DeleteObject(mono);
}

TEST_F(GdiTest, ClipboardOwnsWhatItAcceptsAndOnlyWhileOpen) {
  UINT face = RegisterClipboardFormatA("Toolbar Button Face");
  // Registered formats are numbered from 0xC000 up, clear of the predefined ones such as CF_DIB.
  EXPECT_GE(face, 0xC000u);
  // Names are compared without regard to case, and the first spelling is the one kept.
  EXPECT_EQ(RegisterClipboardFormatA("TOOLBAR button FACE"), face);
  EXPECT_NE(RegisterClipboardFormatA("Toolbar Button Mask"), face);
  EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
  EXPECT_EQ(ClipboardFormatName(face), "Toolbar Button Face");

  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 3);
  std::memcpy(GlobalLock(h), "abc", 3);
  EXPECT_FALSE(GlobalUnlock(h));  // no lock left
  EXPECT_EQ(SetClipboardData(face, h), 0);  // not open: the caller keeps it
  ASSERT_TRUE(OpenClipboard(0));
  EXPECT_FALSE(OpenClipboard(0));  // already open
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(face, h), h);
  // GlobalFree returns the handle when it fails and 0 when it succeeds, so this means the block
  // was not freed.
  EXPECT_EQ(GlobalFree(h), h);  // the clipboard's now
  EXPECT_EQ(GetClipboardData(face), h);
  EXPECT_EQ(GetClipboardData(CF_DIB), 0);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardData(face), 0);  // closed
  EXPECT_TRUE(IsClipboardFormatAvailable(face));
  EXPECT_EQ(ClipboardBytes(face), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  // Enumeration starts from 0 and ends when 0 comes back, so these two calls show that one format
  // is present.
  EXPECT_EQ(EnumClipboardFormats(0), face);
  EXPECT_EQ(EnumClipboardFormats(face), 0u);

  int blocks = LiveCounts().blocks;
  OpenClipboard(0);
  EmptyClipboard();  // frees the block
  CloseClipboard();
  EXPECT_EQ(LiveCounts().blocks, blocks - 1);
  EXPECT_FALSE(IsClipboardFormatAvailable(face));

  GetFaults().clipboardBusy = true;
  EXPECT_FALSE(OpenClipboard(0));
  // The helper needs the clipboard open, so it fails too while the fault is on.
  EXPECT_FALSE(ClipboardSetDib(Dib(1, 1, 8)));
}

TEST_F(GdiTest, OleTranslateColor) {
  HPALETTE pal = CreateHalftonePalette(0);
  // The top byte selects the kind: 0x00 is a plain colour, 0x80 a system colour index, 0x02 a
  // colour whose marker is stripped, and 0x01 a palette index, valid only with a palette. Plain
  // values hold blue, green, red from high to low: 0xC56A31 is red 0x31 = 49, green 0x6A = 106,
  // blue 0xC5 = 197.
  struct Case { OLE_COLOR in; HPALETTE pal; HRESULT hr; COLORREF out; } cases[] = {
      {0xFFFFFF, 0, S_OK, RGB(255, 255, 255)},
      {0xC56A31, 0, S_OK, RGB(49, 106, 197)},
      {0x80000010, 0, S_OK, RGB(128, 128, 128)},  // button shadow
      {0x80000018, 0, S_OK, RGB(255, 255, 225)},  // info background
      {0x80000040, 0, E_INVALIDARG, 0},
      {0x02123456, 0, S_OK, 0x123456},
      {0x01000005, pal, S_OK, 0x01000005},
      {0x01000005, 0, E_INVALIDARG, 0},
      {0x40000000, 0, E_INVALIDARG, 0},
  };
  for (const auto& c : cases) {
    COLORREF out = 0;
    EXPECT_EQ(OleTranslateColor(c.in, c.pal, &out), c.hr) << std::hex << c.in;
    if (c.hr == S_OK) {
      EXPECT_EQ(out, c.out) << std::hex << c.in;
    }
  }
  DeleteObject(pal);
}

TEST_F(GdiTest, GlobalMemoryAndCopy) {
  // GHND asks for movable memory filled with zeros, so the handle must be locked to get a pointer
  // and the last byte reads 0.
  HGLOBAL h = GlobalAlloc(GHND, 8);
  ASSERT_NE(h, 0);
  EXPECT_EQ(GlobalSize(h), 8u);
  std::uint8_t* p = GlobalLock(h);
  EXPECT_EQ(p[7], 0);
  const char src[] = "12345678";
  RtlMoveMemory(p, src, 8);
  // Copies "1234" one place to the right. A plain forward byte copy would read bytes it had just
  // written and give "11111678".
  RtlMoveMemory(p + 1, p, 4);  // overlapping moves are safe
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p), 8), "11234678");
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), 0);
  // A freed handle is recognized as stale: its size is 0 and locking it gives null.
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalAlloc(0x8000, 4), 0);  // unknown flags
}

TEST_F(GdiTest, WindowLongsOfRegisteredWindows) {
  std::vector<std::int32_t> told;
  SetWindowLongListener([&](HWND, int, std::int32_t v) { told.push_back(v); });
  EXPECT_EQ(GetWindowLongA(77, GWL_EXSTYLE), 0);
  // The window is not registered yet, so nothing is stored and the listener is not called; told
  // ends up with a single value.
  EXPECT_EQ(SetWindowLongA(77, GWL_EXSTYLE, 5), 0);
  RegisterWindow(77, 0, 0x100);
  // Adds one style bit and keeps the others; the return value is the former style, 0x100.
  EXPECT_EQ(SetWindowLongA(77, GWL_EXSTYLE, GetWindowLongA(77, GWL_EXSTYLE) | WS_EX_APPWINDOW), 0x100);
  EXPECT_EQ(GetWindowLongA(77, GWL_EXSTYLE), 0x100 | WS_EX_APPWINDOW);
  EXPECT_EQ(told, (std::vector<std::int32_t>{0x100 | WS_EX_APPWINDOW}));
  UnregisterWindow(77);
  EXPECT_EQ(GetWindowLongA(77, GWL_EXSTYLE), 0);
}

TEST_F(GdiTest, PictureFromBmpBytes) {
  Dib d = SmallFace();
  auto pic = Picture::FromBmp(d.ToBmp(), "FACE.BMP");
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->Type(), vbPicTypeBitmap);
  EXPECT_NE(pic->Handle(), 0);
  EXPECT_EQ(pic->hPal(), 0);
  // At 96 pixels an inch, 4 * 2540 / 96 = 105.8, rounded to 106.
  EXPECT_EQ(pic->Width(), 106);  // 4 px in HiMetric
  EXPECT_EQ(*BitmapDib(pic->Handle()), d);
  // The type can also be read by property name, and then comes as a 16-bit integer.
  EXPECT_EQ(runtime::GetProperty(pic, "Type"), runtime::Variant(std::int16_t{1}));
  EXPECT_FALSE(Picture::FromBmp(std::vector<std::uint8_t>{1, 2, 3}));
  // The handle is copied first because the picture is gone after the reset.
  HBITMAP h = pic->Handle();
  pic.reset();
  EXPECT_EQ(BitmapDib(h), nullptr);  // the picture owned its bitmap
}

}  // namespace
