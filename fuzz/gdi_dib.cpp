// BMP files and packed bitmaps from outside (picture files, the clipboard). Whatever reads
// must write back as a bitmap that reads to itself.
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzHome.h"
#include "gdi/Dib.h"

namespace {

void CheckRoundTrip(const gdi::Dib& dib) {
  fuzz::Check(dib.Valid());
  fuzz::Check(dib.Bits().size() >= static_cast<std::size_t>(dib.Stride()) * dib.Height());
  auto bmp = gdi::Dib::FromBmp(dib.ToBmp());
  fuzz::Check(bmp && *bmp == dib);
  auto packed = gdi::Dib::FromPacked(dib.ToPacked());
  fuzz::Check(packed && *packed == dib);
  int w = dib.Width(), h = dib.Height();
  for (int y : {0, h - 1, h})
    for (int x : {-1, 0, w - 1}) {
      (void)dib.Color(x, y);
      (void)dib.Index(x, y);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  if (auto dib = gdi::Dib::FromBmp(bytes)) CheckRoundTrip(*dib);
  if (auto dib = gdi::Dib::FromPacked(bytes)) CheckRoundTrip(*dib);
  return 0;
}
