/*
 * Carries out a set of Win32 calls for bitmaps, palettes, device contexts, global memory, the
 * clipboard and window longs entirely in process memory. Handles are numbers from one counter,
 * looked up in maps held by a single State object; an unknown handle makes a call return its
 * failure value. Drawing goes from a context to the Dib of its selected bitmap, or to one shared
 * screen surface. Clipboard data moves as global memory blocks, whose ownership passes to the
 * clipboard when they are set. Nothing here locks the state, so calls from several threads must
 * not overlap.
 */
#include "gdi/Gdi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "runtime/Utf8.h"

namespace gdi {

namespace {

// selectedIn names the context that holds the bitmap, 0 for none. It must match that context's
// bitmap field, as SelectObject and DeleteObject rely on it.
struct BitmapObj {
  Dib dib;
  HDC selectedIn = 0;
  bool stock = false;  // a memory context's own 1 x 1 bitmap
};
struct PaletteObj {
  std::vector<RGBQUAD> entries;
  bool stock = false;
};
struct DcObj {
  bool screen = false;
  HBITMAP bitmap = 0;         // selected bitmap
  HBITMAP ownBitmap = 0;      // the 1 x 1 monochrome bitmap a memory context starts with
  HPALETTE palette = 0;
  COLORREF bk = RGB(255, 255, 255);
  COLORREF text = RGB(0, 0, 0);
};
// Once clipboardOwned is set, GlobalFree refuses the block, and it goes when the clipboard is
// emptied or its format is replaced.
struct Block {
  std::vector<std::uint8_t> data;
  int locks = 0;
  bool clipboardOwned = false;
};
struct WindowLongs {
  std::map<int, std::int32_t> values;
};

struct State {
  // Starts above 0 because 0 is the failure value. One counter serves all kinds of object, so a
  // bitmap handle is never also a palette handle.
  HANDLE next = 0x1000;
  std::map<HANDLE, BitmapObj> bitmaps;
  std::map<HANDLE, PaletteObj> palettes;
  std::map<HANDLE, DcObj> dcs;
  std::map<HANDLE, Block> blocks;
  HDC screen = 0;
  HBITMAP screenSurface = 0;
  HPALETTE defaultPalette = 0;
  // Clipboard.
  bool open = false;
  // One entry for each format, in the order first set, which is the order EnumClipboardFormats
  // walks.
  std::vector<std::pair<UINT, HGLOBAL>> clip;
  std::map<std::string, UINT> formatIds;  // folded name -> id
  std::map<UINT, std::string> formatNames;
  UINT nextFormat = 0xC000;
  Faults faults;
  std::map<HWND, WindowLongs> windows;
  std::function<void(HWND, int, std::int32_t)> windowListener;

  HANDLE NewHandle() { return next++; }
};

State& S() {
  static State s;
  return s;
}

// The pointer goes into a std::map, so it survives the insertion of other objects and ends only
// when its own entry is erased. The other Find functions work the same way.
BitmapObj* FindBitmap(HANDLE h) {
  auto it = S().bitmaps.find(h);
  return it == S().bitmaps.end() ? nullptr : &it->second;
}
PaletteObj* FindPalette(HANDLE h) {
  auto it = S().palettes.find(h);
  return it == S().palettes.end() ? nullptr : &it->second;
}
DcObj* FindDc(HANDLE h) {
  auto it = S().dcs.find(h);
  return it == S().dcs.end() ? nullptr : &it->second;
}
Block* FindBlock(HANDLE h) {
  auto it = S().blocks.find(h);
  return it == S().blocks.end() ? nullptr : &it->second;
}

HPALETTE DefaultPalette() {
  State& s = S();
  if (!s.defaultPalette) {
    s.defaultPalette = s.NewHandle();
    PaletteObj p;
    auto ht = HalftonePalette();
    // The halftone palette keeps the 20 static colours as its first ten and last ten entries;
    // those two ends make up the default palette.
    p.entries.assign(ht.begin(), ht.begin() + 10);
    p.entries.insert(p.entries.end(), ht.end() - 10, ht.end());
    p.stock = true;
    s.palettes[s.defaultPalette] = std::move(p);
  }
  return s.defaultPalette;
}

HDC ScreenDc() {
  State& s = S();
  // Made on first use and then kept: DeleteDC refuses it, so its handle stays the same.
  if (!s.screen) {
    s.screen = s.NewHandle();
    DcObj dc;
    dc.screen = true;
    dc.palette = DefaultPalette();
    s.dcs[s.screen] = dc;
  }
  return s.screen;
}

// The surface a context draws on: its bitmap, or the screen's (made when first drawn on).
Dib* Surface(DcObj& dc) {
  State& s = S();
  if (dc.screen) {
    if (!s.screenSurface) {
      s.screenSurface = s.NewHandle();
      BitmapObj b;
      b.dib = Dib(1024, 768, 32);
      // Marking the surface as stock keeps DeleteObject from freeing it and SelectObject from
      // putting it in a memory context.
      b.stock = true;
      s.bitmaps[s.screenSurface] = std::move(b);
    }
    return &s.bitmaps[s.screenSurface].dib;
  }
  BitmapObj* b = FindBitmap(dc.bitmap);
  return b ? &b->dib : nullptr;
}

// A colour of a context in plain RGB: palette-index and palette-RGB forms resolved.
COLORREF Resolve(const DcObj& dc, COLORREF c) {
  // The top byte tells the form. 0x01000005 is entry 5 of the context's palette, and an index past
  // its end gives black. For other forms the low 24 bits are the colour, so 0x02112233 becomes
  // 0x112233.
  switch (c >> 24) {
    case 0x01: {
      const PaletteObj* p = FindPalette(dc.palette);
      std::uint32_t i = c & 0xFFFF;
      if (p && i < p->entries.size()) return RGB(p->entries[i].rgbRed, p->entries[i].rgbGreen, p->entries[i].rgbBlue);
      return 0;
    }
    default:
      return c & 0x00FFFFFF;
  }
}

}  // namespace

// ---- Drawing objects -------------------------------------------------------------------------

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits) {
  if (planes != 1) return 0;
  Dib d(width, height, static_cast<int>(bitCount));
  // The Dib constructor checks size and bit count and leaves an invalid object when it refuses
  // them.
  if (!d.Valid()) return 0;
  if (bits) {
    // Device bitmap rows: top-down, word aligned.
    int stride = ((width * static_cast<int>(bitCount) + 15) / 16) * 2;
    const auto* src = static_cast<const std::uint8_t*>(bits);
    int dstStride = d.Stride();
    // The two strides can differ: 10 pixels at 1 bit take 2 bytes a row in the source and 4 in the
    // Dib. Each row copies the smaller of the two, and the padding stays 0.
    for (int y = 0; y < height; ++y)
      std::memcpy(d.Bits().data() + static_cast<size_t>(height - 1 - y) * dstStride,
                  src + static_cast<size_t>(y) * stride, static_cast<size_t>(std::min(stride, dstStride)));
  }
  return CreateBitmapFromDib(d);
}

// The Dib is copied, so later changes to the caller's object do not reach the bitmap.
HBITMAP CreateBitmapFromDib(const Dib& dib) {
  if (!dib.Valid()) return 0;
  HANDLE h = S().NewHandle();
  BitmapObj b;
  b.dib = dib;
  S().bitmaps[h] = std::move(b);
  return h;
}

HBITMAP CreateCompatibleBitmap(HDC dcHandle, int width, int height) {
  // Handle 0 stands for the screen, which gives 32 bits. A memory context gives the depth of its
  // selected bitmap, so a fresh one, still holding its 1 x 1 bitmap, gives monochrome.
  DcObj* dc = FindDc(dcHandle ? dcHandle : ScreenDc());
  if (!dc) return 0;
  int bpp = 32;
  if (!dc->screen) {
    const BitmapObj* b = FindBitmap(dc->bitmap);
    bpp = b ? b->dib.BitCount() : 1;
  }
  Dib d(width, height, bpp);
  if (!d.Valid()) return 0;
  if (!dc->screen) {
    const BitmapObj* b = FindBitmap(dc->bitmap);
    // The colour table comes along, so an index means the same colour in both bitmaps.
    if (b && bpp <= 8) d.Palette() = b->dib.Palette();
  }
  return CreateBitmapFromDib(d);
}

HPALETTE CreateHalftonePalette(HDC dc) {
  if (dc && !FindDc(dc)) return 0;
  HANDLE h = S().NewHandle();
  PaletteObj p;
  p.entries = HalftonePalette();
  S().palettes[h] = std::move(p);
  return h;
}

HGDIOBJ GetStockObject(int which) { return which == DEFAULT_PALETTE ? DefaultPalette() : 0; }

BOOL DeleteObject(HGDIOBJ h) {
  State& s = S();
  if (BitmapObj* b = FindBitmap(h)) {
    // A selected bitmap must first be replaced in its context by another SelectObject.
    if (b->stock || b->selectedIn) return FALSE;
    s.bitmaps.erase(h);
    return TRUE;
  }
  if (PaletteObj* p = FindPalette(h)) {
    if (p->stock) return FALSE;
    // Palettes carry no record of where they are selected, and several contexts may share one, so
    // all contexts are searched.
    for (const auto& [dh, dc] : s.dcs)
      if (dc.palette == h) return FALSE;
    s.palettes.erase(h);
    return TRUE;
  }
  return FALSE;
}

int GetObjectA(HGDIOBJ h, int size, void* out) {
  if (const BitmapObj* b = FindBitmap(h)) {
    // A null buffer asks for the size needed.
    if (!out) return static_cast<int>(sizeof(BITMAP));
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP bm;
    bm.bmType = 0;
    bm.bmWidth = b->dib.Width();
    bm.bmHeight = b->dib.Height();
    // Rows are reported word aligned, unlike Dib::Stride: 10 pixels at 1 bit give 2 here and 4
    // there.
    bm.bmWidthBytes = ((b->dib.Width() * b->dib.BitCount() + 15) / 16) * 2;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<std::uint16_t>(b->dib.BitCount());
    bm.bmBits = nullptr;
    std::memcpy(out, &bm, sizeof bm);
    return static_cast<int>(sizeof bm);
  }
  if (const PaletteObj* p = FindPalette(h)) {
    // For a palette the result is its entry count as a 16-bit value, hence 2 bytes.
    if (!out) return 2;
    if (size < 2) return 0;
    auto n = static_cast<std::uint16_t>(p->entries.size());
    std::memcpy(out, &n, 2);
    return 2;
  }
  return 0;
}

// ---- Device contexts -------------------------------------------------------------------------

HDC GetDC(HWND) { return ScreenDc(); }

// Nothing is freed, since GetDC hands out the one shared screen context each time.
int ReleaseDC(HWND, HDC dc) { return dc == ScreenDc() ? 1 : 0; }

HDC CreateCompatibleDC(HDC dc) {
  if (dc && !FindDc(dc)) return 0;
  State& s = S();
  HANDLE own = s.NewHandle();
  BitmapObj b;
  b.dib = Dib(1, 1, 1);
  b.stock = true;
  HANDLE h = s.NewHandle();
  // The context's handle has to exist before its own bitmap can be marked as selected in it.
  b.selectedIn = h;
  s.bitmaps[own] = std::move(b);
  DcObj d;
  d.bitmap = own;
  d.ownBitmap = own;
  d.palette = DefaultPalette();
  s.dcs[h] = d;
  return h;
}

BOOL DeleteDC(HDC h) {
  DcObj* dc = FindDc(h);
  if (!dc || dc->screen) return FALSE;
  // The caller's bitmap outlives the context and, once released here, can be deleted or selected
  // elsewhere. The context's own 1 x 1 bitmap goes with it.
  if (BitmapObj* b = FindBitmap(dc->bitmap)) b->selectedIn = 0;
  S().bitmaps.erase(dc->ownBitmap);
  S().dcs.erase(h);
  return TRUE;
}

HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
  DcObj* dc = FindDc(h);
  BitmapObj* b = FindBitmap(obj);
  if (!dc || dc->screen || !b) return 0;
  // A bitmap can be in one context at a time; selecting it again into the same one is allowed.
  if (b->selectedIn && b->selectedIn != h) return 0;
  // The 1 x 1 bitmap can only return to the context it was made for, which is how callers restore
  // a context before deleting it.
  if (b->stock && obj != dc->ownBitmap) return 0;
  HBITMAP prev = dc->bitmap;
  // Release the previous bitmap before marking the new one. When both are the same, the other
  // order would leave a selected bitmap marked as free.
  if (BitmapObj* pb = FindBitmap(prev)) pb->selectedIn = 0;
  b->selectedIn = h;
  dc->bitmap = obj;
  return prev;
}

HPALETTE SelectPalette(HDC h, HPALETTE pal, BOOL) {
  DcObj* dc = FindDc(h);
  if (!dc || !FindPalette(pal)) return 0;
  HPALETTE prev = dc->palette;
  dc->palette = pal;
  return prev;
}

UINT RealizePalette(HDC h) {
  DcObj* dc = FindDc(h);
  if (!dc) return GDI_ERROR;
  const PaletteObj* p = FindPalette(dc->palette);
  // Reports the whole entry count each time, so 20 for the default palette.
  return p ? static_cast<UINT>(p->entries.size()) : 0;
}

COLORREF SetBkColor(HDC h, COLORREF c) {
  DcObj* dc = FindDc(h);
  if (!dc) return CLR_INVALID;
  COLORREF prev = dc->bk;
  // Stored as given, even in palette form. BitBlt resolves it when drawing, against the palette
  // selected at that time.
  dc->bk = c;
  return prev;
}

COLORREF SetTextColor(HDC h, COLORREF c) {
  DcObj* dc = FindDc(h);
  if (!dc) return CLR_INVALID;
  COLORREF prev = dc->text;
  dc->text = c;
  return prev;
}

COLORREF GetBkColor(HDC h) {
  const DcObj* dc = FindDc(h);
  return dc ? dc->bk : CLR_INVALID;
}

COLORREF GetTextColor(HDC h) {
  const DcObj* dc = FindDc(h);
  return dc ? dc->text : CLR_INVALID;
}

BOOL BitBlt(HDC dstH, int x, int y, int width, int height, HDC srcH, int sx, int sy, std::uint32_t rop) {
  DcObj* dst = FindDc(dstH);
  if (!dst) return FALSE;
  // BLACKNESS and WHITENESS read no source, so srcH may then be 0 or unknown.
  bool needsSource = !(rop == BLACKNESS || rop == WHITENESS);
  DcObj* src = needsSource ? FindDc(srcH) : nullptr;
  if (needsSource && !src) return FALSE;
  if (rop != SRCCOPY && rop != SRCPAINT && rop != SRCAND && rop != SRCINVERT && rop != NOTSRCCOPY &&
      rop != BLACKNESS && rop != WHITENESS)
    return FALSE;
  Dib* d = Surface(*dst);
  Dib* s = src ? Surface(*src) : nullptr;
  if (!d || (needsSource && !s)) return FALSE;
  bool dstMono = d->BitCount() == 1;
  bool srcMono = s && s->BitCount() == 1;
  COLORREF srcBk = src ? Resolve(*src, src->bk) : 0;
  COLORREF dstBk = Resolve(*dst, dst->bk), dstText = Resolve(*dst, dst->text);
  for (int j = 0; j < height; ++j) {
    for (int i = 0; i < width; ++i) {
      int dx = x + i, dy = y + j;
      // Pixels outside the destination are skipped one by one, so a rectangle partly off the
      // surface still draws the rest.
      if (dx < 0 || dy < 0 || dx >= d->Width() || dy >= d->Height()) continue;
      int px = sx + i, py = sy + j;
      // The source value in the destination's terms: a bit for mono, RGB for colour.
      std::uint32_t sv = 0;
      if (s) {
        bool inside = px >= 0 && py >= 0 && px < s->Width() && py < s->Height();
        // A pixel with no source behind it leaves the destination as it was.
        if (!inside) continue;
        if (dstMono) {
          // Colour to mono: pixels equal to the source context's background become 1, the others
          // 0.
          sv = srcMono ? s->Index(px, py) : (s->Color(px, py) == srcBk ? 1u : 0u);
        } else {
          // Mono to colour: 1 takes the destination's background colour and 0 its text colour.
          sv = srcMono ? (s->Index(px, py) ? dstBk : dstText) : s->Color(px, py);
        }
      }
      std::uint32_t ones = dstMono ? 1u : 0xFFFFFFu;
      // For colour surfaces the operation works on RGB values, not on palette indexes. SetColor
      // then picks the nearest entry when the destination is indexed.
      std::uint32_t dv = dstMono ? d->Index(dx, dy) : d->Color(dx, dy);
      std::uint32_t r = sv;
      switch (rop) {
        case SRCPAINT: r = dv | sv; break;
        case SRCAND: r = dv & sv; break;
        case SRCINVERT: r = dv ^ sv; break;
        // The mask removes the high bits set by the complement: in mono, ~1 & 1 is 0.
        case NOTSRCCOPY: r = ~sv & ones; break;
        case BLACKNESS: r = 0; break;
        case WHITENESS: r = ones; break;
        default: break;
      }
      if (dstMono) d->SetIndex(dx, dy, r & 1u);
      else d->SetColor(dx, dy, r & 0xFFFFFFu);
    }
  }
  return TRUE;
}

int GetDIBits(HDC dc, HBITMAP bm, UINT start, UINT lines, void* bits, BITMAPINFO* bmi, UINT usage) {
  if (S().faults.getDIBitsFails) return 0;
  if (!bmi || bmi->bmiHeader.biSize < 40 || usage != DIB_RGB_COLORS) return 0;
  if (dc && !FindDc(dc)) return 0;
  const BitmapObj* b = FindBitmap(bm);
  if (!b) return 0;
  const Dib& src = b->dib;
  BITMAPINFOHEADER& h = bmi->bmiHeader;
  // No buffer and a bit count of 0 is a query: only the header is filled in, with the bitmap's own
  // format.
  if (!bits && h.biBitCount == 0) {
    h.biWidth = src.Width();
    h.biHeight = src.Height();
    h.biPlanes = 1;
    h.biBitCount = static_cast<std::uint16_t>(src.BitCount());
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<std::uint32_t>(src.Stride() * src.Height());
    h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
    h.biClrUsed = h.biClrImportant = 0;
    return src.Height();
  }
  int bpp = h.biBitCount;
  if (h.biCompression != BI_RGB || !(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32)) return 0;
  // Taken before the header is rewritten, since the sign of biHeight is the caller's choice of row
  // order.
  bool topDown = h.biHeight < 0;
  Dib out(src.Width(), src.Height(), bpp);
  // With equal depths the table and raw indexes are copied unchanged, so duplicate colours keep
  // their own index. Otherwise the output has the default table and each pixel goes to its nearest
  // entry.
  if (bpp <= 8 && src.BitCount() == bpp) out.Palette() = src.Palette();
  for (int yy = 0; yy < src.Height(); ++yy)
    for (int xx = 0; xx < src.Width(); ++xx) {
      if (bpp == src.BitCount() && bpp <= 8) out.SetIndex(xx, yy, src.Index(xx, yy));
      else out.SetColor(xx, yy, src.Color(xx, yy));
    }
  h.biWidth = src.Width();
  h.biHeight = topDown ? -src.Height() : src.Height();
  h.biPlanes = 1;
  h.biSizeImage = static_cast<std::uint32_t>(out.Stride() * out.Height());
  h.biClrUsed = 0;
  h.biClrImportant = 0;
  // The caller's BITMAPINFO must have room for the full table: 2, 16 or 256 colours.
  if (bpp <= 8)
    for (size_t i = 0; i < out.Palette().size() && i < 256; ++i) bmi->bmiColors[i] = out.Palette()[i];
  // Without a buffer, a call with a bit count set still delivers the header and colour table.
  if (!bits) return src.Height();
  if (start >= static_cast<UINT>(src.Height())) return 0;
  // Cuts the request to the rows that exist: height 10, start 8 and 5 lines give 2.
  UINT n = std::min<UINT>(lines, static_cast<UINT>(src.Height()) - start);
  size_t stride = static_cast<size_t>(out.Stride());
  auto* dst = static_cast<std::uint8_t*>(bits);
  for (UINT k = 0; k < n; ++k) {
    // Scan line `start + k` counts from the bottom in bottom-up order, from the top otherwise.
    size_t scan = start + k;
    // With height 10, scan 0 is stored row 9, the top one, for top-down output and stored row 0
    // for bottom-up.
    size_t ourRow = topDown ? static_cast<size_t>(src.Height()) - 1 - scan : scan;
    std::memcpy(dst + k * stride, out.Bits().data() + ourRow * stride, stride);
  }
  return static_cast<int>(n);
}

// Checks that the buffer holds the rows to be copied, then calls the pointer form. The bit count
// must be set beforehand, and an empty span with no data returns 0, so this form cannot be used
// for a query.
int GetDIBits(HDC dc, HBITMAP bm, UINT start, UINT lines, std::span<std::uint8_t> bits, BITMAPINFO* bmi,
              UINT usage) {
  const BitmapObj* b = FindBitmap(bm);
  if (!b || !bmi || bits.data() == nullptr) return 0;
  int bpp = bmi->bmiHeader.biBitCount;
  if (!(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32)) return 0;
  int height = b->dib.Height();
  UINT n = start >= static_cast<UINT>(height) ? 0 : std::min<UINT>(lines, static_cast<UINT>(height) - start);
  size_t need = static_cast<size_t>(Dib::StrideFor(b->dib.Width(), bpp)) * n;
  if (bits.size() < need) return 0;
  return GetDIBits(dc, bm, start, lines, static_cast<void*>(bits.data()), bmi, usage);
}

COLORREF GetSysColor(int index) {
  static const COLORREF table[31] = {
      RGB(212, 208, 200), RGB(58, 110, 165),  RGB(10, 36, 106),   RGB(128, 128, 128),
      RGB(212, 208, 200), RGB(255, 255, 255), RGB(0, 0, 0),       RGB(0, 0, 0),
      RGB(0, 0, 0),       RGB(255, 255, 255), RGB(212, 208, 200), RGB(212, 208, 200),
      RGB(128, 128, 128), RGB(10, 36, 106),   RGB(255, 255, 255), RGB(212, 208, 200),
      RGB(128, 128, 128), RGB(128, 128, 128), RGB(0, 0, 0),       RGB(212, 208, 200),
      RGB(255, 255, 255), RGB(64, 64, 64),    RGB(212, 208, 200), RGB(0, 0, 0),
      RGB(255, 255, 225), RGB(181, 181, 181), RGB(0, 0, 128),     RGB(166, 202, 240),
      RGB(192, 192, 192), RGB(49, 106, 197),  RGB(236, 233, 216)};
  return index >= 0 && index <= 30 ? table[index] : 0;
}

HRESULT OleTranslateColor(OLE_COLOR color, HPALETTE pal, COLORREF* out) {
  COLORREF result = 0;
  switch (color >> 24) {
    case 0x00: result = color; break;
    // A system colour: the low bits index the table, so 0x80000005 gives entry 5, white.
    case 0x80: {
      std::uint32_t index = color & 0x00FFFFFF;
      if (index > 30) return E_INVALIDARG;
      result = GetSysColor(static_cast<int>(index));
      break;
    }
    case 0x02: result = color & 0x00FFFFFF; break;
    case 0x01: {
      const PaletteObj* p = FindPalette(pal);
      if (!p || (color & 0x00FF0000) || (color & 0xFFFF) >= p->entries.size()) return E_INVALIDARG;
      // The palette form is only checked against pal and returned as it is; Resolve turns it into
      // RGB when a context draws with it.
      result = color;
      break;
    }
    default: return E_INVALIDARG;
  }
  // out may be null when only the check is wanted, and it is left untouched on failure.
  if (out) *out = result;
  return S_OK;
}

// ---- Global memory ---------------------------------------------------------------------------

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  if (flags & ~(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE | 0x0100 /*discardable*/)) return 0;
  if (bytes > (size_t{1} << 30)) return 0;
  HANDLE h = S().NewHandle();
  Block b;
  // Blocks are zeroed with or without GMEM_ZEROINIT. A size of 0 still gives a live handle.
  b.data.assign(bytes, 0);
  S().blocks[h] = std::move(b);
  return h;
}

std::uint8_t* GlobalLock(HGLOBAL h) {
  Block* b = FindBlock(h);
  if (!b) return nullptr;
  ++b->locks;
  // Never null for a live block, also when it is empty.
  if (b->data.empty()) b->data.reserve(1);
  return b->data.data();
}

std::span<std::uint8_t> GlobalLockSpan(HGLOBAL h) {
  std::uint8_t* p = GlobalLock(h);
  // The span holds a lock like the plain pointer, so each successful call needs its own
  // GlobalUnlock.
  return p ? std::span<std::uint8_t>(p, FindBlock(h)->data.size()) : std::span<std::uint8_t>();
}

BOOL GlobalUnlock(HGLOBAL h) {
  Block* b = FindBlock(h);
  if (!b || b->locks == 0) return FALSE;
  --b->locks;
  // FALSE is also the normal answer when the last lock goes; TRUE means that locks remain.
  return b->locks > 0 ? TRUE : FALSE;
}

std::size_t GlobalSize(HGLOBAL h) {
  const Block* b = FindBlock(h);
  return b ? b->data.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL h) {
  Block* b = FindBlock(h);
  // The result is reversed from most calls: 0 is success, and the handle comes back when the block
  // was not freed.
  if (!b || b->clipboardOwned) return h;  // the clipboard's blocks are freed by the clipboard
  S().blocks.erase(h);
  return 0;
}

void RtlMoveMemory(void* dst, const void* src, std::size_t n) {
  // memmove permits overlapping ranges; a null pointer or zero length does nothing.
  if (n && dst && src) std::memmove(dst, src, n);
}

// ---- Clipboard -------------------------------------------------------------------------------

BOOL OpenClipboard(HWND) {
  State& s = S();
  // Counted before the checks, so refused calls count too. failOpenOnCall is compared with this
  // number: 2 makes the second call fail, and 0 turns the fault off.
  ++s.faults.openCalls;
  if (s.open || s.faults.clipboardBusy) return FALSE;
  if (s.faults.failOpenOnCall && s.faults.openCalls == s.faults.failOpenOnCall) return FALSE;
  s.open = true;
  return TRUE;
}

BOOL CloseClipboard() {
  State& s = S();
  if (!s.open) return FALSE;
  s.open = false;
  return TRUE;
}

namespace {
void FreeClipboardBlocks() {
  State& s = S();
  for (auto& [fmt, h] : s.clip) s.blocks.erase(h);
  s.clip.clear();
}
}  // namespace

BOOL EmptyClipboard() {
  if (!S().open) return FALSE;
  FreeClipboardBlocks();
  return TRUE;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL block) {
  State& s = S();
  Block* b = FindBlock(block);
  // A block already on the clipboard is refused, so one block never stands under two formats and
  // is not freed twice.
  if (!s.open || !b || b->clipboardOwned || format == 0) return 0;
  for (auto& entry : s.clip)
    if (entry.first == format) {
      // The old block of the format is freed and the new one takes its place in the order. On
      // success the caller must no longer free the block.
      s.blocks.erase(entry.second);
      entry.second = block;
      b->clipboardOwned = true;
      return block;
    }
  s.clip.emplace_back(format, block);
  b->clipboardOwned = true;
  return block;
}

HGLOBAL GetClipboardData(UINT format) {
  State& s = S();
  if (!s.open) return 0;
  for (const auto& [fmt, h] : s.clip)
    if (fmt == format) return h;
  return 0;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  for (const auto& [fmt, h] : S().clip)
    if (fmt == format) return TRUE;
  return FALSE;
}

UINT RegisterClipboardFormatA(std::string_view name) {
  if (name.empty()) return 0;
  State& s = S();
  // Names match without case, so a second spelling gets the first one's id, and formatNames keeps
  // the spelling registered first.
  std::string key = runtime::FoldCase(name);
  auto it = s.formatIds.find(key);
  if (it != s.formatIds.end()) return it->second;
  // Ids run from 0xC000 to 0xFFFF; after that new names get 0 while known ones still resolve.
  if (s.nextFormat > 0xFFFF) return 0;
  UINT id = s.nextFormat++;
  s.formatIds[key] = id;
  s.formatNames[id] = std::string(name);
  return id;
}

int CountClipboardFormats() { return static_cast<int>(S().clip.size()); }

UINT EnumClipboardFormats(UINT format) {
  const auto& clip = S().clip;
  // 0 starts the walk and each result is passed back in. With formats 8 and 2 set, the answers are
  // 8, 2 and then 0; an unknown format also gives 0.
  if (format == 0) return clip.empty() ? 0 : clip.front().first;
  for (size_t i = 0; i + 1 < clip.size(); ++i)
    if (clip[i].first == format) return clip[i + 1].first;
  return 0;
}

// ---- Window longs ----------------------------------------------------------------------------

void RegisterWindow(HWND hwnd, std::int32_t style, std::int32_t exStyle) {
  if (!hwnd) return;
  WindowLongs w;
  w.values[GWL_STYLE] = style;
  w.values[GWL_EXSTYLE] = exStyle;
  // Registering a window again replaces its whole set of values, not just the two styles.
  S().windows[hwnd] = std::move(w);
}

void UnregisterWindow(HWND hwnd) { S().windows.erase(hwnd); }

std::int32_t GetWindowLongA(HWND hwnd, int index) {
  auto it = S().windows.find(hwnd);
  if (it == S().windows.end()) return 0;
  auto v = it->second.values.find(index);
  return v == it->second.values.end() ? 0 : v->second;
}

std::int32_t SetWindowLongA(HWND hwnd, int index, std::int32_t value) {
  State& s = S();
  auto it = s.windows.find(hwnd);
  if (it == s.windows.end()) return 0;
  // An index not set before is created as 0, so the previous value returned is 0.
  std::int32_t& slot = it->second.values[index];
  std::int32_t prev = slot;
  slot = value;
  if (s.windowListener) {
    // The value is stored first, so a listener that reads it back sees the new one. Calling a copy
    // lets the listener replace or clear itself through SetWindowLongListener while it runs.
    auto listener = s.windowListener;
    listener(hwnd, index, value);
  }
  return prev;
}

void SetWindowLongListener(std::function<void(HWND, int, std::int32_t)> listener) {
  S().windowListener = std::move(listener);
}

// ---- Helpers ---------------------------------------------------------------------------------

const Dib* BitmapDib(HBITMAP bm) {
  const BitmapObj* b = FindBitmap(bm);
  // Points into the state and is valid until the bitmap is deleted; null for an unknown handle.
  return b ? &b->dib : nullptr;
}

bool ClipboardSetDib(const Dib& dib) {
  if (!dib.Valid()) return false;
  if (!OpenClipboard(0)) return false;
  // From here the former contents are gone, even if a later step fails.
  EmptyClipboard();
  std::vector<std::uint8_t> bytes = dib.ToPacked();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes.size());
  bool ok = false;
  if (h) {
    std::uint8_t* p = GlobalLock(h);
    RtlMoveMemory(p, bytes.data(), bytes.size());
    GlobalUnlock(h);
    ok = SetClipboardData(CF_DIB, h) != 0;
    // Only a refused block is freed here, as an accepted one belongs to the clipboard.
    if (!ok) GlobalFree(h);
  }
  CloseClipboard();
  return ok;
}

std::vector<std::uint8_t> ClipboardBytes(UINT format) {
  for (const auto& [fmt, h] : S().clip)
    if (fmt == format) {
      const Block* b = FindBlock(h);
      // Returns a copy, and the clipboard need not be open. A missing format and an empty block
      // both give no bytes.
      return b ? b->data : std::vector<std::uint8_t>{};
    }
  return {};
}

std::string ClipboardFormatName(UINT format) {
  // Only formats registered by name are known; others give an empty string.
  auto it = S().formatNames.find(format);
  return it == S().formatNames.end() ? std::string() : it->second;
}

Faults& GetFaults() { return S().faults; }

void ResetForTests() {
  State& s = S();
  // Bitmaps, palettes, contexts, other memory blocks and registered formats stay, and handles go
  // on counting from where they were.
  FreeClipboardBlocks();
  s.open = false;
  s.faults = Faults{};
  s.windows.clear();
  s.windowListener = nullptr;
}

Counts LiveCounts() {
  Counts c;
  const State& s = S();
  // Objects made internally are left out, so the counts show what callers have yet to delete.
  // Blocks on the clipboard are included.
  for (const auto& [h, b] : s.bitmaps)
    if (!b.stock) ++c.bitmaps;
  for (const auto& [h, p] : s.palettes)
    if (!p.stock) ++c.palettes;
  for (const auto& [h, d] : s.dcs)
    if (!d.screen) ++c.dcs;
  c.blocks = static_cast<int>(s.blocks.size());
  return c;
}

}  // namespace gdi
