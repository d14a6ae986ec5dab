#pragma once
// Drawing objects, device contexts, the clipboard and global memory of one process, with the
// calls and return codes of the desktop platform: nothing here raises; failures return 0/FALSE.
// Handles are small non-zero numbers; 0 is the null handle.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gdi/Dib.h"

namespace gdi {

using BOOL = int;
using UINT = std::uint32_t;
using HANDLE = std::intptr_t;
using HGDIOBJ = HANDLE;
using HBITMAP = HANDLE;
using HPALETTE = HANDLE;
using HDC = HANDLE;
using HWND = HANDLE;
using HGLOBAL = HANDLE;
using OLE_COLOR = std::uint32_t;
using HRESULT = std::int32_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Raster operations.
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;
inline constexpr std::uint32_t SRCPAINT = 0x00EE0086;
inline constexpr std::uint32_t SRCAND = 0x008800C6;
inline constexpr std::uint32_t SRCINVERT = 0x00660046;
inline constexpr std::uint32_t NOTSRCCOPY = 0x00330008;
inline constexpr std::uint32_t BLACKNESS = 0x00000042;
inline constexpr std::uint32_t WHITENESS = 0x00FF0062;

inline constexpr UINT DIB_RGB_COLORS = 0;
inline constexpr std::uint32_t BI_RGB = 0;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_DDESHARE = 0x2000;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr int DEFAULT_PALETTE = 15;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_STYLE = -16;
inline constexpr std::int32_t WS_EX_APPWINDOW = 0x40000;
inline constexpr std::int32_t WS_EX_TOOLWINDOW = 0x80;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr OLE_COLOR OLE_SYSCOLOR_BIT = 0x80000000u;

#pragma pack(push, 2)
struct BITMAPINFOHEADER {
  std::uint32_t biSize = 0;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;
  std::uint16_t biPlanes = 0;
  std::uint16_t biBitCount = 0;
  std::uint32_t biCompression = 0;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};
#pragma pack(pop)
static_assert(sizeof(BITMAPINFOHEADER) == 40);

// Header and room for a full colour table; GetDIBits writes only the entries the format has.
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[256];
};

struct BITMAP {
  std::int32_t bmType = 0;
  std::int32_t bmWidth = 0;
  std::int32_t bmHeight = 0;
  std::int32_t bmWidthBytes = 0;  // rows of a device bitmap are word aligned
  std::uint16_t bmPlanes = 0;
  std::uint16_t bmBitsPixel = 0;
  void* bmBits = nullptr;
};

// ---- Drawing objects -------------------------------------------------------------------------
// Monochrome or colour bitmap; bits (may be null) are rows top-down, each word aligned.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitCount, const void* bits);
// A bitmap of the context's format: the screen's 32 bits, or the format of the bitmap selected
// into a memory context (a new memory context holds a 1 x 1 monochrome bitmap).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Takes a copy of the DIB into a new bitmap object (used by pictures and by tests).
HBITMAP CreateBitmapFromDib(const Dib& dib);
HPALETTE CreateHalftonePalette(HDC dc);
HGDIOBJ GetStockObject(int which);  // DEFAULT_PALETTE only; 0 otherwise
// Frees a bitmap or palette. FALSE for an unknown handle, a stock object or an object that is
// still selected into a context.
BOOL DeleteObject(HGDIOBJ h);
// BITMAP for a bitmap, the entry count (2 bytes) for a palette. Returns bytes written, or the
// size needed when out is null; 0 for an unknown handle.
int GetObjectA(HGDIOBJ h, int size, void* out);
inline int GetObject(HGDIOBJ h, int size, void* out) { return GetObjectA(h, size, out); }

// ---- Device contexts -------------------------------------------------------------------------
HDC GetDC(HWND hwnd);  // the screen context (32 bits a pixel) for every window
int ReleaseDC(HWND hwnd, HDC dc);  // 1 when released
HDC CreateCompatibleDC(HDC dc);    // a memory context; dc may be 0 (the screen)
BOOL DeleteDC(HDC dc);             // FALSE for the screen context or an unknown handle
// Selects a bitmap into a memory context; returns the previous one, 0 on failure (a bitmap
// already selected elsewhere, a bitmap into a screen context, an unknown handle).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ h);
HPALETTE SelectPalette(HDC dc, HPALETTE pal, BOOL forceBackground);
UINT RealizePalette(HDC dc);  // entries of the selected palette; GDI_ERROR (~0) on failure
COLORREF SetBkColor(HDC dc, COLORREF c);    // previous colour; CLR_INVALID on failure
COLORREF SetTextColor(HDC dc, COLORREF c);  // previous colour; CLR_INVALID on failure
COLORREF GetBkColor(HDC dc);
COLORREF GetTextColor(HDC dc);
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
inline constexpr UINT GDI_ERROR = 0xFFFFFFFF;
// Copies between the bitmaps selected into two contexts. Colour to monochrome: a pixel that
// equals the source context's background colour becomes 1 (white), every other 0. Monochrome
// to colour: 0 takes the destination's text colour, 1 its background colour.
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, std::uint32_t rop);
// Reads a bitmap's rows as a DIB of the format in bmi. With bits null: a header whose
// biBitCount is 0 is filled with the bitmap's own format, and biSizeImage is set for the
// format asked. With bits: writes rows start..start+lines-1 (bottom-up unless biHeight < 0)
// and the colour table; returns the lines copied, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bm, UINT start, UINT lines, void* bits, BITMAPINFO* bmi, UINT usage);
// The same into a bounded buffer: 0 (nothing written) when the rows asked for do not fit.
int GetDIBits(HDC dc, HBITMAP bm, UINT start, UINT lines, std::span<std::uint8_t> bits, BITMAPINFO* bmi,
              UINT usage);
// OLE colours: plain RGB unchanged; 0x80000000 + index from the system colours; 0x02xxxxxx
// palette RGB; 0x0100iiii a palette index (needs a palette with that entry).
HRESULT OleTranslateColor(OLE_COLOR color, HPALETTE pal, COLORREF* out);
COLORREF GetSysColor(int index);  // the fixed system colour table; 0 outside 0..30

// ---- Global memory ---------------------------------------------------------------------------
HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes);  // 0 on failure
std::uint8_t* GlobalLock(HGLOBAL h);                 // null for an unknown handle
std::span<std::uint8_t> GlobalLockSpan(HGLOBAL h);    // GlobalLock with the block's size
BOOL GlobalUnlock(HGLOBAL h);                        // TRUE while still locked, as the platform
std::size_t GlobalSize(HGLOBAL h);                   // 0 for an unknown handle
HGLOBAL GlobalFree(HGLOBAL h);                       // 0 when freed; h when it could not be
void RtlMoveMemory(void* dst, const void* src, std::size_t n);
inline void CopyMemory(void* dst, const void* src, std::size_t n) { RtlMoveMemory(dst, src, n); }

// ---- Clipboard (an in-memory store of the process, never the desktop's) ---------------------
BOOL OpenClipboard(HWND owner);  // FALSE when already open or made busy
BOOL CloseClipboard();
BOOL EmptyClipboard();           // needs it open; frees every block it owned
// Ownership of the block passes to the clipboard on success (non-zero). 0 when not open or for
// an unknown block: the caller keeps and frees it.
HGLOBAL SetClipboardData(UINT format, HGLOBAL block);
HGLOBAL GetClipboardData(UINT format);  // needs it open; 0 when absent
BOOL IsClipboardFormatAvailable(UINT format);
// The same id (0xC000 and up) for names equal without case; 0 for an empty name.
UINT RegisterClipboardFormatA(std::string_view name);
int CountClipboardFormats();
UINT EnumClipboardFormats(UINT format);  // next format after format (0: first); 0 at the end

// ---- Window longs ----------------------------------------------------------------------------
// A table of window longs by handle for the windows the forms layer registers; unknown handles
// read 0 and refuse writes.
void RegisterWindow(HWND hwnd, std::int32_t style = 0, std::int32_t exStyle = 0);
void UnregisterWindow(HWND hwnd);
std::int32_t GetWindowLongA(HWND hwnd, int index);
std::int32_t SetWindowLongA(HWND hwnd, int index, std::int32_t value);  // the previous value
// Told of every successful SetWindowLongA (the forms layer redraws its taskbar entry).
void SetWindowLongListener(std::function<void(HWND, int index, std::int32_t value)> listener);

// ---- For the layers above, the stand-ins and tests ------------------------------------------
// The DIB of a bitmap object, or null.
const Dib* BitmapDib(HBITMAP bm);
// Puts a DIB on the clipboard as CF_DIB after emptying it (what a form's Clipboard.SetData of a
// bitmap picture does); opens and closes the clipboard itself. False when busy.
bool ClipboardSetDib(const Dib& dib);
// The bytes of a clipboard format, without opening it; empty when absent.
std::vector<std::uint8_t> ClipboardBytes(UINT format);
std::string ClipboardFormatName(UINT format);  // "" for unregistered and standard ids

struct Faults {
  bool clipboardBusy = false;  // OpenClipboard fails
  int failOpenOnCall = 0;      // only this OpenClipboard call fails (1 = the next), 0 = none
  int openCalls = 0;
  bool getDIBitsFails = false; // GetDIBits returns 0
};
Faults& GetFaults();
// Clears the clipboard (freeing its blocks), the faults and the registered window longs.
// Drawing objects and memory blocks that callers hold stay valid.
void ResetForTests();
// Live objects, for leak checks in tests.
struct Counts {
  int bitmaps = 0, palettes = 0, dcs = 0, blocks = 0;
};
Counts LiveCounts();

}  // namespace gdi
