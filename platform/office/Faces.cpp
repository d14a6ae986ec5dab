// Button faces: built-in faces by id, picture and mask objects, and the clipboard formats that
// PasteFace and CopyFace use.
#include <cstring>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "gdi/Gdi.h"
#include "office/CommandBars.h"
#include "runtime/Error.h"

namespace office {

namespace {

using runtime::Raise;

constexpr const char* kFaceFormat = "Toolbar Button Face";
constexpr const char* kMaskFormat = "Toolbar Button Mask";
constexpr int kFaceSize = 16;
constexpr std::uint32_t kOpaque = 0xFF000000u;

std::uint32_t Argb(gdi::COLORREF c, bool opaque) {
  return (opaque ? kOpaque : 0u) | (static_cast<std::uint32_t>(gdi::GetRValue(c)) << 16) |
         (static_cast<std::uint32_t>(gdi::GetGValue(c)) << 8) | static_cast<std::uint32_t>(gdi::GetBValue(c));
}

// The host's built-in faces: a fixed pattern for each id, so faces of different ids differ.
// Id 1 is the blank face.
Face BuiltInFace(int id) {
  static std::map<int, std::shared_ptr<const std::vector<std::uint32_t>>> made;
  Face f;
  f.origin = Face::Origin::BuiltIn;
  f.faceId = id;
  f.width = f.height = kFaceSize;
  if (made.size() > 256) made.clear();  // a host shows few of its faces
  auto& pixels = made[id];
  if (!pixels) {
    std::vector<std::uint32_t> argb(kFaceSize * kFaceSize, 0);
    const std::uint32_t seed = static_cast<std::uint32_t>(id) * 2654435761u;
    for (int y = 2; id != 1 && y < kFaceSize - 2; ++y)
      for (int x = 2; x < kFaceSize - 2; ++x) {
        std::uint32_t v = seed ^ static_cast<std::uint32_t>((x * 31 + y * 17) * 40503);
        argb[static_cast<size_t>(y * kFaceSize + x)] = kOpaque | (v & 0x00FFFFFF);
      }
    pixels = std::make_shared<const std::vector<std::uint32_t>>(std::move(argb));
  }
  f.argb = pixels;
  return f;
}

// Same size, bits and colour table, compared as plain bytes: faces of one program share their
// colour table, so the bits, which differ first, go first.
bool SameDib(const gdi::Dib& a, const gdi::Dib& b) {
  auto sameBytes = [](const auto& x, const auto& y) {
    using T = typename std::decay_t<decltype(x)>::value_type;
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(T)) == 0);
  };
  return a.Width() == b.Width() && a.Height() == b.Height() && a.BitCount() == b.BitCount() &&
         sameBytes(a.Bits(), b.Bits()) && sameBytes(a.Palette(), b.Palette());
}

// The last few bitmaps converted, by content: every row button of a bar shows one of a few
// pictures, each loaded anew, so the conversion is the same work again and again.
template <class V>
class ConversionCache {
 public:
  template <class Convert>
  const V& Get(const gdi::Dib& dib, Convert convert) {
    // A face and its mask come in turns, so the one asked for last is tried first.
    if (last_ < entries_.size() && SameDib(entries_[last_].first, dib)) return entries_[last_].second;
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (SameDib(entries_[i].first, dib)) return entries_[last_ = i].second;
    if (entries_.size() == kEntries) entries_.erase(entries_.begin());
    entries_.emplace_back(dib, convert(dib));
    last_ = entries_.size() - 1;
    return entries_.back().second;
  }

 private:
  static constexpr std::size_t kEntries = 16;
  std::vector<std::pair<gdi::Dib, V>> entries_;
  std::size_t last_ = 0;
};

using Pixels = std::shared_ptr<const std::vector<std::uint32_t>>;

Face FaceFromDib(const gdi::Dib& dib, Face::Origin origin) {
  static ConversionCache<Pixels> cache;
  Face f;
  f.origin = origin;
  f.width = dib.Width();
  f.height = dib.Height();
  f.argb = cache.Get(dib, [](const gdi::Dib& d) {
    std::vector<std::uint32_t> argb(static_cast<size_t>(d.Width()) * static_cast<size_t>(d.Height()));
    for (int y = 0; y < d.Height(); ++y)
      for (int x = 0; x < d.Width(); ++x) argb[static_cast<size_t>(y * d.Width() + x)] = Argb(d.Color(x, y), true);
    return std::make_shared<const std::vector<std::uint32_t>>(std::move(argb));
  });
  return f;
}

// White in the mask is transparent, anything else opaque.
bool ApplyMask(Face& f, const gdi::Dib& mask) {
  if (mask.Width() != f.width || mask.Height() != f.height) return false;
  static ConversionCache<Pixels> alphas;
  // The alpha of each pixel: 0 where the mask is white.
  const Pixels& alpha = alphas.Get(mask, [](const gdi::Dib& m) {
    std::vector<std::uint32_t> out(static_cast<size_t>(m.Width()) * static_cast<size_t>(m.Height()));
    for (int y = 0; y < m.Height(); ++y)
      for (int x = 0; x < m.Width(); ++x)
        out[static_cast<size_t>(y * m.Width() + x)] = m.Color(x, y) == gdi::RGB(255, 255, 255) ? 0u : kOpaque;
    return std::make_shared<const std::vector<std::uint32_t>>(std::move(out));
  });
  // The faces made last with their masks; an entry holds both sources, so neither address
  // can come back for other pixels while it is kept.
  struct Masked {
    Pixels face, alpha, result;
  };
  static std::vector<Masked> made;
  const Pixels face = f.argb;
  for (const Masked& m : made)
    if (m.face == face && m.alpha == alpha) {
      f.argb = m.result;
      f.hasMask = true;
      return true;
    }
  std::vector<std::uint32_t> out(face ? *face : std::vector<std::uint32_t>{});
  for (std::size_t i = 0; i < out.size() && i < alpha->size(); ++i) out[i] = (out[i] & 0x00FFFFFFu) | (*alpha)[i];
  if (made.size() == 32) made.erase(made.begin());
  made.push_back({face, alpha, std::make_shared<const std::vector<std::uint32_t>>(std::move(out))});
  f.argb = made.back().result;
  f.hasMask = true;
  return true;
}

std::vector<std::uint8_t> BlockBytes(gdi::HGLOBAL h) {
  std::vector<std::uint8_t> out(gdi::GlobalSize(h));
  if (const std::uint8_t* p = gdi::GlobalLock(h)) {
    if (!out.empty()) std::memcpy(out.data(), p, out.size());
    gdi::GlobalUnlock(h);
  }
  return out;
}

bool PutBlock(gdi::UINT format, const std::vector<std::uint8_t>& bytes) {
  gdi::HGLOBAL h = gdi::GlobalAlloc(gdi::GMEM_MOVEABLE | gdi::GMEM_DDESHARE, bytes.size());
  if (!h) return false;
  gdi::RtlMoveMemory(gdi::GlobalLock(h), bytes.data(), bytes.size());
  gdi::GlobalUnlock(h);
  if (gdi::SetClipboardData(format, h)) return true;
  gdi::GlobalFree(h);
  return false;
}

void CheckPictureVersion() {
  if (GetHost().version < kMinPictureVersion) Raise(438);
}

}  // namespace

int CommandBarButton::FaceId() const {
  CheckLive();
  return face_.origin == Face::Origin::BuiltIn ? face_.faceId : 0;
}

void CommandBarButton::SetFaceId(int v) {
  CheckLive();
  if (v < 0 || v > 32767) Raise(5);
  face_ = v == 0 ? Face{} : BuiltInFace(v);
  picture_.reset();
  mask_.reset();
  detail::NoteChange();
}

gdi::PicturePtr CommandBarButton::Picture() const {
  CheckLive();
  CheckPictureVersion();
  return picture_;
}

void CommandBarButton::SetPicture(const gdi::PicturePtr& pic) {
  CheckLive();
  CheckPictureVersion();
  if (!pic) Raise(91);
  const gdi::Dib* dib = pic->Bitmap();
  if (!dib || !dib->Valid()) Raise(kMethodFailed, "Office", "Method failed");
  Face f = FaceFromDib(*dib, Face::Origin::Picture);
  f.pictureName = pic->Name();
  face_ = std::move(f);
  picture_ = pic;
  mask_.reset();
  detail::NoteChange();
}

gdi::PicturePtr CommandBarButton::Mask() const {
  CheckLive();
  CheckPictureVersion();
  return mask_;
}

void CommandBarButton::SetMask(const gdi::PicturePtr& pic) {
  CheckLive();
  CheckPictureVersion();
  if (!pic) Raise(91);
  const gdi::Dib* dib = pic->Bitmap();
  if (!dib || !dib->Valid()) Raise(kMethodFailed, "Office", "Method failed");
  if (face_.origin != Face::Origin::Picture && face_.origin != Face::Origin::Pasted) Raise(5);
  if (dib->Width() != face_.width || dib->Height() != face_.height) Raise(5);
  // A new mask replaces the old one: every pixel takes its alpha from it.
  ApplyMask(face_, *dib);
  face_.maskName = pic->Name();
  mask_ = pic;
  detail::NoteChange();
}

void CommandBarButton::PasteFace() {
  CheckLive();
  if (!gdi::OpenClipboard(0)) Raise(kMethodFailed, "Office", "Method failed");
  gdi::UINT faceFmt = gdi::RegisterClipboardFormatA(kFaceFormat);
  gdi::UINT maskFmt = gdi::RegisterClipboardFormatA(kMaskFormat);
  gdi::HGLOBAL faceBlock = gdi::GetClipboardData(faceFmt);
  if (!faceBlock) faceBlock = gdi::GetClipboardData(gdi::CF_DIB);
  std::vector<std::uint8_t> faceBytes, maskBytes;
  if (faceBlock) faceBytes = BlockBytes(faceBlock);
  if (gdi::HGLOBAL m = gdi::GetClipboardData(maskFmt)) maskBytes = BlockBytes(m);
  gdi::CloseClipboard();

  auto dib = gdi::Dib::FromPacked(faceBytes);
  if (!dib) Raise(kMethodFailed, "Office", "Method failed");
  Face f = FaceFromDib(*dib, Face::Origin::Pasted);
  if (auto mask = gdi::Dib::FromPacked(maskBytes)) ApplyMask(f, *mask);
  face_ = std::move(f);
  picture_.reset();
  mask_.reset();
  detail::NoteChange();
}

void CommandBarButton::CopyFace() {
  CheckLive();
  if (face_.origin == Face::Origin::None || face_.width == 0) Raise(kMethodFailed, "Office", "Method failed");
  gdi::Dib faceDib(face_.width, face_.height, 32);
  gdi::Dib maskDib(face_.width, face_.height, 1);
  for (int y = 0; y < face_.height; ++y)
    for (int x = 0; x < face_.width; ++x) {
      std::uint32_t px = face_.Pixel(x, y);
      bool transparent = (px >> 24) == 0;
      // Transparent pixels go out white, as on the host's own copies.
      faceDib.SetColor(x, y, transparent ? gdi::RGB(255, 255, 255)
                                         : gdi::RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF));
      maskDib.SetIndex(x, y, transparent ? 1 : 0);
    }
  if (!gdi::OpenClipboard(0)) Raise(kMethodFailed, "Office", "Method failed");
  gdi::EmptyClipboard();
  auto bytes = faceDib.ToPacked();
  bool ok = PutBlock(gdi::CF_DIB, bytes) && PutBlock(gdi::RegisterClipboardFormatA(kFaceFormat), bytes);
  if (ok) {
    auto mask = maskDib.ToPacked();
    mask.resize(mask.size() + 2, 0);  // the mask block carries two spare bytes
    ok = PutBlock(gdi::RegisterClipboardFormatA(kMaskFormat), mask);
  }
  gdi::CloseClipboard();
  if (!ok) Raise(kMethodFailed, "Office", "Method failed");
}

}  // namespace office
