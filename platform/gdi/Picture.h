#pragma once
// A picture object as resources and forms hand them out: Type 1 (bitmap) with a bitmap handle
// it owns, optional palette, size in HiMetric units.
#include <memory>
#include <span>
#include <string>

#include "gdi/Gdi.h"
#include "runtime/Object.h"

namespace gdi {

class Picture;
using PicturePtr = std::shared_ptr<Picture>;

enum PictureType : int { vbPicTypeNone = 0, vbPicTypeBitmap = 1, vbPicTypeMetafile = 2, vbPicTypeIcon = 3 };

class Picture : public runtime::DispatchObject {
 public:
  // A bitmap picture holding a copy of dib; name is where it came from (a resource name).
  Picture(const Dib& dib, std::string name = {});
  // Any type and handle, for pictures that are not bitmaps (the handle is not owned).
  Picture(int type, HANDLE handle, std::string name = {});
  ~Picture() override;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  // From the bytes of a BMP file; null when they are not one.
  static PicturePtr FromBmp(std::span<const std::uint8_t> bytes, std::string name = {});

  std::string TypeName() const override { return "Picture"; }
  int Type() const { return type_; }
  HANDLE Handle() const { return handle_; }
  HPALETTE hPal() const { return hPal_; }
  void SethPal(HPALETTE pal) { hPal_ = pal; }
  long Width() const;   // HiMetric (pixels x 2540 / 96)
  long Height() const;
  const std::string& Name() const { return name_; }
  const Dib* Bitmap() const;  // the bitmap's pixels; null when not a bitmap

 private:
  static const runtime::MemberTable& Members();
  int type_ = vbPicTypeNone;
  HANDLE handle_ = 0;
  HPALETTE hPal_ = 0;
  bool owned_ = false;
  std::string name_;
};

}  // namespace gdi
