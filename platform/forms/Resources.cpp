#include "forms/Resources.h"

#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Resources.h"

namespace forms {

namespace {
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
      auto bytes = Find(id, "BITMAP");
      auto picture = gdi::Picture::FromBmp(bytes, IdText(id));
      if (!picture) runtime::Raise(481);
      return picture;
    }
    case vbResIcon:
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
