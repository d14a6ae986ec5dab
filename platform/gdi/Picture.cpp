#include "gdi/Picture.h"

#include "runtime/Convert.h"
#include "runtime/Error.h"

namespace gdi {

Picture::Picture(const Dib& dib, std::string name)
    : type_(dib.Valid() ? vbPicTypeBitmap : vbPicTypeNone),
      handle_(CreateBitmapFromDib(dib)),
      owned_(true),
      name_(std::move(name)) {
  DefineMembers();
}

Picture::Picture(int type, HANDLE handle, std::string name)
    : type_(type), handle_(handle), name_(std::move(name)) {
  DefineMembers();
}

Picture::~Picture() {
  if (owned_ && handle_) DeleteObject(handle_);
}

PicturePtr Picture::FromBmp(std::span<const std::uint8_t> bytes, std::string name) {
  auto dib = Dib::FromBmp(bytes);
  if (!dib) return nullptr;
  return std::make_shared<Picture>(*dib, std::move(name));
}

namespace {
long ToHiMetric(int pixels) { return (static_cast<long>(pixels) * 2540 + 48) / 96; }
}  // namespace

const Dib* Picture::Bitmap() const { return type_ == vbPicTypeBitmap ? BitmapDib(handle_) : nullptr; }

long Picture::Width() const {
  const Dib* d = BitmapDib(handle_);
  return d ? ToHiMetric(d->Width()) : 0;
}

long Picture::Height() const {
  const Dib* d = BitmapDib(handle_);
  return d ? ToHiMetric(d->Height()) : 0;
}

void Picture::DefineMembers() {
  using runtime::Variant;
  DefineProperty("Handle", [this](auto&) { return Variant(static_cast<std::int32_t>(handle_)); });
  DefineProperty("hPal", [this](auto&) { return Variant(static_cast<std::int32_t>(hPal_)); },
                 [this](auto&, const Variant& v) { hPal_ = runtime::CLng(v); });
  DefineProperty("Type", [this](auto&) { return Variant(static_cast<std::int16_t>(type_)); });
  DefineProperty("Width", [this](auto&) { return Variant(static_cast<std::int32_t>(Width())); });
  DefineProperty("Height", [this](auto&) { return Variant(static_cast<std::int32_t>(Height())); });
}

}  // namespace gdi
