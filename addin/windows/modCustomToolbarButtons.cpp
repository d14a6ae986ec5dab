#include "addin/windows/modCustomToolbarButtons.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "addin/core/GlobalVariables.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modOutlookCode.h"
#include "forms/Forms.h"
#include "forms/Resources.h"
#include "runtime/Error.h"
#include "runtime/Resources.h"
#include "runtime/Strings.h"

namespace addin::modCustomToolbarButtons {

using namespace gdi;

namespace {
constexpr UINT kShareableBlock = GMEM_MOVEABLE | GMEM_DDESHARE;
constexpr std::size_t kMaskHeadBytes = sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD);  // 48
constexpr std::size_t kMaskExtraBytes = 50;  // the block is this much longer than the rows

// The pictures of the faces and masks put on lately, by the name a row gives. A button takes a
// picture's pixels when it is given it, so the rows of a selection, thousands of buttons with a
// few faces, share one picture each. Every use compares the resource's bytes: a face
// registered anew is loaded anew. The buttons hold the pictures; one that none holds any more
// is loaded anew too, so no drawing object outlives the buttons. The resource name is built
// once per entry, not per button.
class SharedPictures {
 public:
  // The face of strName, or its mask ("M" before the name).
  PicturePtr Get(const std::string& strName, bool blnMask) {
    auto given = std::find_if(entries_.begin(), entries_.end(),
                              [&](const Entry& e) { return e.mask == blnMask && e.given == strName; });
    if (given != entries_.end()) {
      auto bytes = runtime::FindResource(given->resource);
      // A missing resource raises as the load does.
      if (!bytes) return forms::LoadResPicture(runtime::Variant(given->id), forms::vbResBitmap);
      if (Same(*given, *bytes))
        if (PicturePtr held = given->picture.lock()) return held;
    }
    std::string id = blnMask ? "M" : "";
    id += runtime::UCase(strName);
    std::string resource = forms::ResourceName(runtime::Variant(id), "BITMAP");
    auto bytes = runtime::FindResource(resource);
    if (!bytes) return forms::LoadResPicture(runtime::Variant(id), forms::vbResBitmap);
    // The same face asked for in another case shares its picture.
    PicturePtr picture;
    for (const Entry& e : entries_)
      if (e.id == id && Same(e, *bytes))
        if ((picture = e.picture.lock())) break;
    if (!picture) picture = forms::LoadResPicture(runtime::Variant(id), forms::vbResBitmap);
    std::erase_if(entries_, [&](const Entry& e) {
      return e.id == id && (e.given == strName || !Same(e, *bytes));
    });
    if (entries_.size() == kEntries) entries_.erase(entries_.begin());
    entries_.push_back({strName, blnMask, std::move(id), std::move(resource),
                        std::vector<std::uint8_t>(bytes->begin(), bytes->end()), picture});
    return picture;
  }

 private:
  struct Entry {
    std::string given;
    bool mask;
    std::string id;
    std::string resource;
    std::vector<std::uint8_t> bytes;
    std::weak_ptr<gdi::Picture> picture;
  };
  static bool Same(const Entry& e, std::span<const std::uint8_t> bytes) {
    return e.bytes.size() == bytes.size() &&
           (bytes.empty() || std::memcmp(e.bytes.data(), bytes.data(), bytes.size()) == 0);
  }
  static constexpr std::size_t kEntries = 48;
  std::vector<Entry> entries_;
};

SharedPictures& Pictures() {
  static SharedPictures pictures;
  return pictures;
}

void PutFace(const office::CommandBarButtonPtr& button, const std::string& strName) {
  if (modOutlookCode::fncOutlookVersion() < 10 || !gblnConnectedAsAddin) {
    // The clipboard road hands the picture on: a load of its own.
    subCopyBitmapWithMask(forms::LoadResPicture(runtime::Variant(runtime::UCase(strName)), forms::vbResBitmap),
                          kMaskColour);
    button->PasteFace();
    return;
  }
  button->SetPicture(Pictures().Get(strName, false));
  // A face without its mask resource keeps the picture without transparency.
  runtime::Ignore([&] { button->SetMask(Pictures().Get(strName, true)); });
  runtime::Err().Clear();
}
}  // namespace

void subLoadButtonImage(const office::CommandBarButtonPtr& ofbButton, const std::string& strName,
                        bool blnQuiet) {
  if (!ofbButton || strName.empty()) return;
  bool blnVisible = false;
  runtime::Ignore([&] { blnVisible = ofbButton->Visible(); });
  runtime::Err().Clear();
  if (!blnVisible) return;
  modErroHandling::subLog("Adding the bitmap file " + strName + " to a button");
  if (blnQuiet) {
    runtime::Ignore([&] { PutFace(ofbButton, strName); });
    runtime::Err().Clear();
  } else {
    runtime::Trap("subLoadButtonImage", [&](runtime::Steps& Step) {
      Step(3);
      PutFace(ofbButton, strName);
    });
  }
}

void subCopyBitmapWithMask(const PicturePtr& picSource, OLE_COLOR clrMask) {
  if (!picSource || picSource->Type() != vbPicTypeBitmap || picSource->Handle() == 0) runtime::Raise(481);
  HDC hdcScreen = GetDC(0);
  HPALETTE hPal = picSource->hPal();
  HPALETTE hHalftone = 0;
  if (hPal == 0) hPal = hHalftone = CreateHalftonePalette(hdcScreen);
  COLORREF clrRgb = 0;
  OleTranslateColor(clrMask, hPal, &clrRgb);
  HBITMAP hbmMask = fncCreateMask(picSource->Handle(), clrRgb, hdcScreen, hPal);
  // The drawing objects go back whatever the clipboard does.
  struct Release {
    HBITMAP& mask;
    HPALETTE& halftone;
    HDC& dc;
    ~Release() {
      if (mask) DeleteObject(mask);
      if (halftone) DeleteObject(halftone);
      ReleaseDC(0, dc);
    }
  } release{hbmMask, hHalftone, hdcScreen};
  forms::Clipboard().SetData(picSource, forms::vbCFDIB);
  subPutFaceAndMask(hbmMask, hdcScreen);
}

HBITMAP fncCreateMask(HBITMAP hbmSource, COLORREF clrMask, HDC hdcScreen, HPALETTE hPal) {
  BITMAP bm{};
  if (GetObject(hbmSource, sizeof(bm), &bm) == 0) return 0;
  if (bm.bmWidth < 1 || bm.bmWidth > 30000 || bm.bmHeight < 1 || bm.bmHeight > 30000) return 0;
  HDC hdcColour = CreateCompatibleDC(hdcScreen);
  HPALETTE hOldPal = SelectPalette(hdcColour, hPal, TRUE);
  RealizePalette(hdcColour);
  HGDIOBJ hOldColour = SelectObject(hdcColour, hbmSource);
  HBITMAP hbmMono = CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 1, nullptr);
  HDC hdcMono = CreateCompatibleDC(hdcScreen);
  HGDIOBJ hOldMono = SelectObject(hdcMono, hbmMono);
  SetBkColor(hdcColour, clrMask);
  SetTextColor(hdcColour, RGB(255, 255, 255));
  BitBlt(hdcMono, 0, 0, bm.bmWidth, bm.bmHeight, hdcColour, 0, 0, SRCCOPY);
  SelectObject(hdcMono, hOldMono);
  DeleteDC(hdcMono);
  SelectObject(hdcColour, hOldColour);
  if (hOldPal) SelectPalette(hdcColour, hOldPal, TRUE);
  DeleteDC(hdcColour);
  return hbmMono;
}

void subPutFaceAndMask(HBITMAP hbmMask, HDC hdcScreen) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  BITMAP bm{};
  GetObject(hbmMask, sizeof(bm), &bm);
  GetDIBits(hdcScreen, hbmMask, 0, 0, nullptr, &bmi, DIB_RGB_COLORS);
  if (bmi.bmiHeader.biBitCount != 1 || static_cast<std::int32_t>(bmi.bmiHeader.biSizeImage) <= 0) return;
  if (!OpenClipboard(0)) return;
  const UINT fmtFace = RegisterClipboardFormatA(kFaceFormat);
  const UINT fmtMask = RegisterClipboardFormatA(kMaskFormat);

  if (IsClipboardFormatAvailable(CF_DIB)) {
    HGLOBAL hDib = GetClipboardData(CF_DIB);
    const std::size_t size = GlobalSize(hDib);
    HGLOBAL hFace = GlobalAlloc(kShareableBlock, size);
    if (hFace) {
      std::uint8_t* dst = GlobalLock(hFace);
      const std::uint8_t* src = GlobalLock(hDib);
      if (dst && src) RtlMoveMemory(dst, src, size);
      GlobalUnlock(hDib);
      GlobalUnlock(hFace);
      if (!SetClipboardData(fmtFace, hFace)) GlobalFree(hFace);
    }
  }

  const std::size_t rows = bmi.bmiHeader.biSizeImage;
  std::vector<std::uint8_t> bits(rows);
  if (GetDIBits(hdcScreen, hbmMask, 0, static_cast<UINT>(bm.bmHeight), bits.data(), &bmi, DIB_RGB_COLORS) > 0) {
    HGLOBAL hMask = GlobalAlloc(kShareableBlock, rows + kMaskExtraBytes);
    if (hMask) {
      std::uint8_t* dst = GlobalLock(hMask);
      if (dst) {
        std::memset(dst, 0, rows + kMaskExtraBytes);
        RtlMoveMemory(dst, &bmi.bmiHeader, sizeof(BITMAPINFOHEADER));
        RtlMoveMemory(dst + sizeof(BITMAPINFOHEADER), bmi.bmiColors, 2 * sizeof(RGBQUAD));
        RtlMoveMemory(dst + kMaskHeadBytes, bits.data(), rows);
      }
      GlobalUnlock(hMask);
      if (!SetClipboardData(fmtMask, hMask)) GlobalFree(hMask);
    }
  }
  CloseClipboard();
}

void subClearPopup(const office::CommandBarPopupPtr& ofbPopup) {
  if (!ofbPopup) return;
  runtime::Ignore([&] {
    office::CommandBarPtr bar = ofbPopup->Parent();
    const int intProtection = bar->Protection();
    bar->SetProtection(office::msoBarNoProtection);
    auto controls = ofbPopup->Controls();
    for (long i = controls->Count(); i >= 1; --i) {
      office::CommandBarControlPtr control = controls->Item(i);
      control->SetVisible(false);
      control->Delete(runtime::Variant(false));
    }
    bar->SetProtection(intProtection);
  });
  runtime::Err().Clear();
}

}  // namespace addin::modCustomToolbarButtons
