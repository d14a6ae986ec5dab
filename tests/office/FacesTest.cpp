/*
 * Checks how a toolbar button gets its face, by pasting from the clipboard or by setting a picture
 * and a mask, and which pixels end up transparent. The helpers rebuild the clipboard way: a
 * one-bit mask is made from a bitmap, the DIB goes on the clipboard, and then face and mask follow
 * in their own formats for PasteFace to read. On the picture way the mask alone decides.
 * Clipboard, handle counts and injected faults are shared state, so the fixture resets them around
 * each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gdi/Gdi.h"
#include "gdi/Picture.h"
#include "office/CommandBars.h"
#include "runtime/Error.h"

namespace {

using namespace office;
using namespace gdi;
using runtime::Variant;

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);

// A 16 x 16 face on white: a red square from (4,4) to (11,11) with one white pixel at (7,7).
Dib FixtureFace(int bpp) {
  Dib d(16, 16, bpp);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // The inner white pixel is what tells the two ways apart: a mask made by colour makes it
      // transparent, the fixture mask keeps it.
      bool square = x >= 4 && x <= 11 && y >= 4 && y <= 11;
      d.SetColor(x, y, square && !(x == 7 && y == 7) ? kRed : kWhite);
    }
  return d;
}
// Its mask: black over the whole square (the inner white pixel too), white around it.
Dib FixtureMask() {
  Dib d(16, 16, 8);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) d.SetColor(x, y, x >= 4 && x <= 11 && y >= 4 && y <= 11 ? 0 : kWhite);
  return d;
}

// The clipboard road of a face as the add-in takes it, call for call.
HBITMAP CreateMask(HBITMAP bm, COLORREF colour, HDC screen, HPALETTE pal) {
  BITMAP info;
  GetObjectA(bm, sizeof info, &info);
  // A missing or oversized bitmap gives no mask; the check comes before anything is created, so
  // nothing has to be released.
  if (info.bmWidth < 1 || info.bmWidth > 30000 || info.bmHeight < 1 || info.bmHeight > 30000) return 0;
  HDC a = CreateCompatibleDC(screen);
  // The previous palette and bitmaps are kept and selected back before the contexts are deleted,
  // because GDI objects must not be deleted or reused while selected.
  HPALETTE oldPal = SelectPalette(a, pal, TRUE);
  RealizePalette(a);
  HGDIOBJ oldA = SelectObject(a, bm);
  HBITMAP mono = CreateBitmap(info.bmWidth, info.bmHeight, 1, 1, nullptr);
  HDC b = CreateCompatibleDC(screen);
  HGDIOBJ oldB = SelectObject(b, mono);
  // When a colour bitmap is copied to a monochrome one, pixels equal to the source's background
  // colour become 1 (white) and the others 0 (black). Setting it to the transparent colour
  // therefore makes the copy a mask.
  SetBkColor(a, colour);
  SetTextColor(a, kWhite);
  BitBlt(b, 0, 0, info.bmWidth, info.bmHeight, a, 0, 0, SRCCOPY);
  SelectObject(b, oldB);
  DeleteDC(b);
  SelectObject(a, oldA);
  SelectPalette(a, oldPal, TRUE);
  DeleteDC(a);
  // The caller owns the mask and has to delete it.
  return mono;
}

void PutFaceAndMask(HBITMAP mask, HDC dc) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = 40;
  // With no buffer and a bit count of 0, GetDIBits only fills in the header, which supplies the
  // height and image size used below.
  GetDIBits(dc, mask, 0, 0, nullptr, &bmi, DIB_RGB_COLORS);
  if (bmi.bmiHeader.biBitCount != 1 || bmi.bmiHeader.biSizeImage <= 0) return;
  if (!OpenClipboard(0)) return;
  UINT faceFmt = RegisterClipboardFormatA("Toolbar Button Face");
  UINT maskFmt = RegisterClipboardFormatA("Toolbar Button Mask");
  // The face is a byte copy of the DIB already on the clipboard, so that DIB has to be put there
  // first. Without it only the mask is stored.
  if (IsClipboardFormatAvailable(CF_DIB)) {
    HGLOBAL dib = GetClipboardData(CF_DIB);
    size_t n = GlobalSize(dib);
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, n);
    RtlMoveMemory(GlobalLock(copy), GlobalLock(dib), n);
    GlobalUnlock(copy);
    GlobalUnlock(dib);
    // Once SetClipboardData succeeds the clipboard owns the memory, so it is freed here only on
    // failure.
    if (!SetClipboardData(faceFmt, copy)) GlobalFree(copy);
  }
  // The 50 extra bytes are a 40-byte header, two 4-byte colours and 2 spare bytes. A 16 x 16 mask
  // has 64 bytes of rows, which makes 114.
  HGLOBAL m = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bmi.bmiHeader.biSizeImage + 50);
  auto block = GlobalLockSpan(m);
  // The rows go in at offset 48, behind the space for header and colours. That part is copied in
  // afterwards, when bmi has its final contents.
  GetDIBits(dc, mask, 0, static_cast<UINT>(bmi.bmiHeader.biHeight), block.subspan(48), &bmi, DIB_RGB_COLORS);
  RtlMoveMemory(block.data(), &bmi, 48);
  GlobalUnlock(m);
  if (!SetClipboardData(maskFmt, m)) GlobalFree(m);
  CloseClipboard();
}

void CopyBitmapWithMask(const Picture& pic, OLE_COLOR colour) {
  HDC screen = GetDC(0);
  HPALETTE pal = pic.hPal();
  // Remembers who owns the palette: one created here is deleted at the end, the picture's own is
  // left alone.
  bool halftone = pal == 0;
  if (halftone) pal = CreateHalftonePalette(screen);
  COLORREF rgb = 0;
  OleTranslateColor(colour, pal, &rgb);
  HBITMAP mask = CreateMask(pic.Handle(), rgb, screen, pal);
  // Must come before PutFaceAndMask, which copies this DIB. The two open the clipboard separately,
  // so the second can fail and leave the DIB there alone.
  ClipboardSetDib(*pic.Bitmap());
  PutFaceAndMask(mask, screen);
  DeleteObject(mask);
  if (halftone) DeleteObject(pal);
  ReleaseDC(0, screen);
}

class FacesTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetHostForTests();
    ResetForTests();
    bars = CommandBars::Create();
    auto bar = bars->Add(Variant("b"));
    button = AsButton(Variant(bar->Controls()->Add(Variant(std::int32_t{1}))));
  }
  void TearDown() override { ResetForTests(); }
  // Draws the transparency as text, top row first, with '.' for transparent and '#' for opaque; a
  // 16 x 16 face gives 256 characters without line breaks.
  std::string Alpha(const Face& f) {
    std::string s;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) s += f.Transparent(x, y) ? '.' : '#';
    return s;
  }
  CommandBarsPtr bars = CommandBars::Create();
  CommandBarButtonPtr button;
};

TEST_F(FacesTest, ClipboardRoadMakesEveryWhitePixelTransparent) {
  for (int bpp : {8, 32}) {
    SCOPED_TRACE(bpp);
    // The second depth needs a fresh button and clipboard, not what the first one left.
    SetUp();
    Dib face = FixtureFace(bpp);
    auto pic = std::make_shared<Picture>(face, "ZINDOONLINE.BMP");
    // Live GDI objects are counted before and after, so a bitmap, palette or context left over by
    // the helpers fails the test.
    Counts before = LiveCounts();
    CopyBitmapWithMask(*pic, 0xFFFFFF);
    Counts after = LiveCounts();
    EXPECT_EQ(after.bitmaps, before.bitmaps);
    EXPECT_EQ(after.palettes, before.palettes);
    EXPECT_EQ(after.dcs, before.dcs);

    // The face format is the CF_DIB block, byte for byte: the face's packed DIB.
    auto dibBytes = ClipboardBytes(CF_DIB);
    EXPECT_EQ(dibBytes, face.ToPacked());
    // At 8 bits that is 40 for the header, 256 * 4 for the colour table and 256 for the pixels,
    // 1320 in all; at 32 bits it is 40 + 16 * 16 * 4 = 1064 with no table.
    EXPECT_EQ(dibBytes.size(), bpp == 8 ? 1320u : 1064u);
    EXPECT_EQ(ClipboardBytes(RegisterClipboardFormatA("Toolbar Button Face")), dibBytes);
    // The mask: 40-byte header at 1 bit, black and white table, 64 bytes of rows, 2 spare.
    auto mask = ClipboardBytes(RegisterClipboardFormatA("Toolbar Button Mask"));
    ASSERT_EQ(mask.size(), 114u);
    BITMAPINFOHEADER h;
    std::memcpy(&h, mask.data(), 40);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 16);
    EXPECT_EQ(h.biHeight, 16);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 1);
    EXPECT_EQ(h.biCompression, 0u);
    // DIB rows are padded to 4 bytes: 16 one-bit pixels need 2 and take 4, and 16 rows make 64.
    EXPECT_EQ(h.biSizeImage, 64u);
    const std::uint8_t table[] = {0, 0, 0, 0, 255, 255, 255, 0};
    EXPECT_EQ(std::memcmp(mask.data() + 40, table, 8), 0);
    // Row 7 from the top is row 8 from the bottom: white outside the square and at x = 7.
    const std::uint8_t* row = mask.data() + 48 + 8 * 4;
    // The leftmost pixel is the highest bit of the byte.
    EXPECT_EQ(row[0], 0xF1);  // 1111 0001: x 0..3 white, 7 white
    EXPECT_EQ(row[1], 0x0F);  // x 12..15 white

    button->PasteFace();
    const Face& f = button->GetFace();
    EXPECT_EQ(f.origin, Face::Origin::Pasted);
    EXPECT_TRUE(f.hasMask);
    EXPECT_EQ(button->FaceId(), 0);
    EXPECT_TRUE(f.Transparent(7, 7));   // white inside the picture too
    EXPECT_TRUE(f.Transparent(0, 0));
    EXPECT_FALSE(f.Transparent(4, 4));
    // The top byte is alpha, then red, green and blue: an opaque red pixel.
    EXPECT_EQ(f.Pixel(4, 4), 0xFFFF0000u);
  }
}

TEST_F(FacesTest, PictureRoadLetsOnlyTheMaskDecide) {
  auto pic = std::make_shared<Picture>(FixtureFace(8), "ZINDOOFFLINE.BMP");
  auto mask = std::make_shared<Picture>(FixtureMask(), "MZINDOOFFLINE.BMP");
  // A built-in face is set first, so that the 0 read below shows the picture replaced it.
  button->SetFaceId(487);
  button->SetPicture(pic);
  EXPECT_EQ(button->FaceId(), 0);
  std::string opaque(256, '#');
  EXPECT_EQ(Alpha(button->GetFace()), opaque);  // no mask yet: opaque
  runtime::PutProperty(button, "Mask", Variant(mask));
  const Face& f = button->GetFace();
  EXPECT_FALSE(f.Transparent(7, 7));  // white, but the mask keeps it
  EXPECT_TRUE(f.Transparent(0, 0));
  EXPECT_EQ(f.pictureName, "ZINDOOFFLINE.BMP");
  EXPECT_EQ(f.maskName, "MZINDOOFFLINE.BMP");
  EXPECT_EQ(button->Picture(), pic);
  // Another mask replaces the first one whole: all black leaves no pixel transparent.
  auto black = std::make_shared<Picture>(Dib(16, 16, 8), "BLACK.BMP");
  button->SetMask(black);
  EXPECT_EQ(Alpha(button->GetFace()), opaque);
  EXPECT_EQ(button->GetFace().maskName, "BLACK.BMP");
  EXPECT_EQ(button->Mask(), black);
  button->SetMask(mask);
  EXPECT_TRUE(button->GetFace().Transparent(0, 0));
  EXPECT_FALSE(button->GetFace().Transparent(7, 7));
  // A new picture drops the mask; a built-in face drops both.
  button->SetPicture(pic);
  EXPECT_EQ(Alpha(button->GetFace()), opaque);
  EXPECT_EQ(button->Mask(), nullptr);
  button->SetFaceId(1993);
  EXPECT_EQ(button->FaceId(), 1993);
  EXPECT_EQ(button->Picture(), nullptr);
  EXPECT_EQ(runtime::GetProperty(button, "FaceId"), Variant(std::int32_t{1993}));
}

// Buttons of a bar show a few pictures, each loaded anew; each button keeps the face and mask
// of its own pictures, however many of the same size were converted before.
TEST_F(FacesTest, EachButtonKeepsItsOwnPictureAndMaskAmongMany) {
  auto bar = bars->Add(Variant("rows"));
  auto make = [&](int shade, int edge) {
    Dib face(16, 16, 32);
    Dib mask(16, 16, 8);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // The shade tells the pictures apart and the edge the masks: columns left of the edge are
        // black in the mask and so stay opaque.
        face.SetColor(x, y, RGB(shade, 0, 0));
        mask.SetColor(x, y, x < edge ? 0 : kWhite);
      }
    auto b = AsButton(Variant(bar->Controls()->Add(Variant(std::int32_t{1}))));
    // Each call wraps new Picture objects, so equal images in the two rounds do not share a
    // pointer.
    b->SetPicture(std::make_shared<Picture>(face));
    b->SetMask(std::make_shared<Picture>(mask));
    return b;
  };
  std::vector<CommandBarButtonPtr> buttons;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 20; ++i) buttons.push_back(make(10 * i, i % 16 + 1));
  // Checked only after all 40 buttons are made, so a later conversion that disturbed an earlier
  // face would show up here.
  for (std::size_t n = 0; n < buttons.size(); ++n) {
    SCOPED_TRACE(n);
    const int i = static_cast<int>(n % 20);
    const Face& f = buttons[n]->GetFace();
    // COLORREF keeps red in the low byte but a face pixel has it in bits 16 to 23. For i = 3 the
    // shade is 30, so 0x001E0000 is expected once alpha is masked off.
    EXPECT_EQ(f.Pixel(0, 0) & 0x00FFFFFFu, static_cast<std::uint32_t>(10 * i) << 16);
    const int edge = i % 16 + 1;
    // For i = 3 the edge is 4, so each row reads four '#' and then twelve '.'.
    std::string row = std::string(static_cast<size_t>(edge), '#') + std::string(static_cast<size_t>(16 - edge), '.');
    std::string alpha;
    for (int y = 0; y < 16; ++y) alpha += row;
    EXPECT_EQ(Alpha(f), alpha);
  }
}

// Buttons with equal pixels share them; a mask put on one of them changes that one only.
TEST_F(FacesTest, AMaskChangesTheFaceOfItsOwnButtonOnly) {
  auto bar = bars->Add(Variant("shared"));
  auto pic = std::make_shared<Picture>(FixtureFace(8));
  std::vector<CommandBarButtonPtr> buttons;
  for (int i = 0; i < 3; ++i) {
    buttons.push_back(AsButton(Variant(bar->Controls()->Add(Variant(std::int32_t{1})))));
    buttons.back()->SetPicture(pic);
  }
  const std::string opaque(256, '#');
  // One picture now has three outcomes: button 0 has no mask, button 1 a mask with transparent
  // parts, button 2 an all-black mask that leaves it opaque.
  buttons[1]->SetMask(std::make_shared<Picture>(FixtureMask()));
  buttons[2]->SetMask(std::make_shared<Picture>(Dib(16, 16, 8)));
  EXPECT_EQ(Alpha(buttons[0]->GetFace()), opaque);
  EXPECT_TRUE(buttons[1]->GetFace().Transparent(0, 0));
  EXPECT_FALSE(buttons[1]->GetFace().Transparent(7, 7));
  EXPECT_EQ(Alpha(buttons[2]->GetFace()), opaque);
  // The colours stay those of the picture under every mask.
  for (const auto& b : buttons) EXPECT_EQ(b->GetFace().Pixel(5, 5) & 0x00FFFFFFu, 0xFF0000u);
  // Dropping the picture from one button must not take the shared pixels from the others.
  buttons[0]->SetFaceId(1993);
  EXPECT_TRUE(buttons[1]->GetFace().Transparent(0, 0));
  EXPECT_EQ(buttons[1]->GetFace().origin, Face::Origin::Picture);
}

TEST_F(FacesTest, PasteFaceFallsBackToTheDibAndFailsWithoutOne) {
  // Nothing on the clipboard.
  try {
    button->PasteFace();
    FAIL();
  } catch (const runtime::Error& e) {
    EXPECT_EQ(e.Number, kMethodFailed);
  }
  EXPECT_EQ(button->GetFace().origin, Face::Origin::None);
  // Only the CF_DIB (the clipboard could not be opened for the face formats): opaque face.
  auto pic = std::make_shared<Picture>(FixtureFace(8));
  // The fault is set on the running total of opens, so + 2 lets the open for the DIB succeed and
  // fails the next one, for the face and mask formats.
  GetFaults().failOpenOnCall = GetFaults().openCalls + 2;
  CopyBitmapWithMask(*pic, 0xFFFFFF);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_FALSE(IsClipboardFormatAvailable(RegisterClipboardFormatA("Toolbar Button Mask")));
  button->PasteFace();
  EXPECT_FALSE(button->GetFace().hasMask);
  EXPECT_FALSE(button->GetFace().Transparent(0, 0));
  // CopyFace puts it back in the same formats.
  button->CopyFace();
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_DIB));
  EXPECT_TRUE(IsClipboardFormatAvailable(RegisterClipboardFormatA("Toolbar Button Face")));
  // A mask block of full size is written even though this face has no mask of its own.
  EXPECT_EQ(ClipboardBytes(RegisterClipboardFormatA("Toolbar Button Mask")).size(), 114u);
  auto other = AsButton(Variant(bars->Item(1)->Controls()->Add(Variant(std::int32_t{1}))));
  other->PasteFace();
  // Copying and pasting again must give the same pixels.
  EXPECT_EQ(other->GetFace().Pixels(), button->GetFace().Pixels());
}

TEST_F(FacesTest, PictureAndMaskNeedVersion10AndMatchingSizes) {
  auto pic = std::make_shared<Picture>(FixtureFace(8));
  auto small = std::make_shared<Picture>(Dib(8, 8, 8));
  auto notBitmap = std::make_shared<Picture>(vbPicTypeIcon, 0);
  struct Case {
    const char* name;
    int version;
    std::function<void()> act;
    long error;
  } cases[] = {
      {"picture on 9", 9, [&] { button->SetPicture(pic); }, 438},
      {"mask on 9", 9, [&] { button->SetMask(pic); }, 438},
      {"mask without a picture", 11, [&] { button->SetMask(pic); }, 5},
      {"mask of another size", 11, [&] { button->SetPicture(pic); button->SetMask(small); }, 5},
      {"not a bitmap", 11, [&] { button->SetPicture(notBitmap); }, kMethodFailed},
      {"face id out of range", 11, [&] { button->SetFaceId(-1); }, 5},
  };
  for (const auto& c : cases) {
    // Gives each case a button without a picture, which "mask without a picture" depends on. The
    // version is set afterwards because SetUp resets the host.
    SetUp();
    GetHost().version = c.version;
    // Stays 0 if nothing is raised, so a case that wrongly succeeds fails the comparison below.
    long got = 0;
    try {
      c.act();
    } catch (const runtime::Error& e) {
      got = e.Number;
    }
    EXPECT_EQ(got, c.error) << c.name;
  }
  // Version 9 still pastes.
  GetHost().version = 9;
  ASSERT_TRUE(ClipboardSetDib(FixtureFace(8)));
  EXPECT_NO_THROW(button->PasteFace());
}

}  // namespace
