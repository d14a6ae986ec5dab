/*
 * Turns a resource id and type into the embedded bytes, and from there into text, raw data or a
 * picture. The loaders go through Find, which builds the name and raises when nothing is embedded
 * under it. Bitmaps take one more step, a small cache of decoded images that is keyed by content
 * and shared by all callers.
 */
#include "forms/Resources.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "gdi/Dib.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Resources.h"

namespace forms {

namespace {
// A numeric id becomes decimal text, so 101 and "101" name the same resource. Other kinds of value
// raise 13.
std::string IdText(const runtime::Variant& id) {
  if (id.IsString()) return id.Str();
  if (id.IsNumber()) return std::to_string(runtime::CLng(id));
  runtime::Raise(13);
}

std::span<const std::uint8_t> Find(const runtime::Variant& id, std::string_view type) {
  auto bytes = runtime::FindResource(ResourceName(id, type));
  if (!bytes)
    runtime::Raise(326, "", "Resource with identifier '" + IdText(id) + "' not found");
  return *bytes;
}

// The bitmaps of the last few resources read, by their bytes: the same faces are asked for again
// and again (a bar's rows), and a test may register other bytes under a name, so the bytes decide.
class BitmapCache {
 public:
  std::shared_ptr<const gdi::Dib> Get(std::span<const std::uint8_t> bytes) {
    {
      // The lock covers the search but not the decoding, so a large bitmap does not hold up other
      // threads. Two threads may then decode the same bytes and both add them; the search stops at
      // the first match.
      std::lock_guard lock(mutex_);
      for (const auto& [source, dib] : entries_)
        if (std::ranges::equal(source, bytes)) return dib;
    }
    auto read = gdi::Dib::FromBmp(bytes);
    if (!read) return nullptr;
    auto dib = std::make_shared<const gdi::Dib>(std::move(*read));
    std::lock_guard lock(mutex_);
    // At 32 entries the one added first goes, however recently it was used.
    if (entries_.size() == kEntries) entries_.erase(entries_.begin());
    entries_.emplace_back(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), dib);
    return dib;
  }

 private:
  static constexpr std::size_t kEntries = 32;
  std::mutex mutex_;
  std::vector<std::pair<std::vector<std::uint8_t>, std::shared_ptr<const gdi::Dib>>> entries_;
};

std::string ResTypeName(const runtime::Variant& type) {
  if (type.IsString()) return type.Str();
  switch (runtime::CLng(type)) {
    case 1: return "CURSOR";
    case 2: return "BITMAP";
    case 3: return "ICON";
    case 6: return "STRING";
    case 10: return "RCDATA";
    default: runtime::Raise(5);
  }
}
}  // namespace

std::string ResourceName(const runtime::Variant& id, std::string_view type) {
  return std::string(type) + "/" + IdText(id);
}

std::string LoadResString(const runtime::Variant& id) {
  auto bytes = Find(id, "STRING");
  return std::string(bytes.begin(), bytes.end());
}

runtime::Bytes LoadResData(const runtime::Variant& id, const runtime::Variant& type) {
  auto bytes = Find(id, ResTypeName(type));
  return runtime::Bytes(bytes.begin(), bytes.end());
}

gdi::PicturePtr LoadResPicture(const runtime::Variant& id, int type) {
  switch (type) {
    case vbResBitmap: {
      static BitmapCache cache;
      // Every load hands out a picture of its own: the caller may change it.
      auto dib = cache.Get(Find(id, "BITMAP"));
      if (!dib) runtime::Raise(481);
      return std::make_shared<gdi::Picture>(*dib, IdText(id));
    }
    case vbResIcon:
      // Called only for its error: a missing icon raises 326 although its bytes are not used.
      Find(id, "ICON");
      return std::make_shared<gdi::Picture>(gdi::vbPicTypeIcon, 0, IdText(id));
    case vbResCursor:
      Find(id, "CURSOR");
      return std::make_shared<gdi::Picture>(gdi::vbPicTypeIcon, 0, IdText(id));
    default:
      runtime::Raise(5);
  }
}

}  // namespace forms
