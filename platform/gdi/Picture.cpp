/*
 * Wraps a bitmap, or a handle made elsewhere, in a dispatch object whose properties can be read by
 * name. FromBmp decodes bytes to a DIB and hands it to the copying constructor; the pixels then
 * live behind handle_, where size and pixel queries look them up on each call. Only that
 * constructor sets owned_, so the destructor leaves a handle passed in by a caller alone.
 */
#include "gdi/Picture.h"

#include "runtime/Convert.h"
#include "runtime/Error.h"

namespace gdi {

Picture::Picture(const Dib& dib, std::string name)
    : runtime::DispatchObject(Members()),
      type_(dib.Valid() ? vbPicTypeBitmap : vbPicTypeNone),
      handle_(CreateBitmapFromDib(dib)),
      owned_(true),
      name_(std::move(name)) {}

Picture::Picture(int type, HANDLE handle, std::string name)
    : runtime::DispatchObject(Members()), type_(type), handle_(handle), name_(std::move(name)) {}

Picture::~Picture() {
  if (owned_ && handle_) DeleteObject(handle_);
}

PicturePtr Picture::FromBmp(std::span<const std::uint8_t> bytes, std::string name) {
  auto dib = Dib::FromBmp(bytes);
  if (!dib) return nullptr;
  return std::make_shared<Picture>(*dib, std::move(name));
}

namespace {
// Adding 48, half the divisor, rounds to nearest: 96 pixels give 2540, and 1 pixel gives 2588 / 96
// = 26.
long ToHiMetric(int pixels) { return (static_cast<long>(pixels) * 2540 + 48) / 96; }
}  // namespace

const Dib* Picture::Bitmap() const { return type_ == vbPicTypeBitmap ? BitmapDib(handle_) : nullptr; }

// Goes by the handle and not by type_; a handle with no DIB behind it measures 0.
long Picture::Width() const {
  const Dib* d = BitmapDib(handle_);
  return d ? ToHiMetric(d->Width()) : 0;
}

long Picture::Height() const {
  const Dib* d = BitmapDib(handle_);
  return d ? ToHiMetric(d->Height()) : 0;
}

const runtime::MemberTable& Picture::Members() {
  static const runtime::MemberTable table = [] {
    using runtime::Variant;
    runtime::MemberTable t;
    runtime::Members<Picture> m(t);
    m.Property("Handle", [](Picture& p, auto&) { return Variant(static_cast<std::int32_t>(p.handle_)); });
    m.Property("hPal", [](Picture& p, auto&) { return Variant(static_cast<std::int32_t>(p.hPal_)); },
               [](Picture& p, auto&, const Variant& v) { p.hPal_ = runtime::CLng(v); });
    m.Property("Type", [](Picture& p, auto&) { return Variant(static_cast<std::int16_t>(p.type_)); });
    m.Property("Width", [](Picture& p, auto&) { return Variant(static_cast<std::int32_t>(p.Width())); });
    m.Property("Height", [](Picture& p, auto&) { return Variant(static_cast<std::int32_t>(p.Height())); });
    return t;
  }();
  return table;
}

}  // namespace gdi
