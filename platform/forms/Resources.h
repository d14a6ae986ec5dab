#pragma once
// The program's own resources, embedded at build (cmake zindo_embed) under the names
// "<TYPE>/<id>": "CUSTOM/101", "BITMAP/ZINDOLOGO.BMP", "STRING/12". Ids are numbers or names;
// names compare without case. A missing resource raises 326.
#include <string>

#include "gdi/Picture.h"
#include "runtime/Variant.h"

namespace forms {

enum : int { vbResBitmap = 0, vbResIcon = 1, vbResCursor = 2 };

// The resource name for an id and type: ResourceName(101, "CUSTOM") is "CUSTOM/101".
std::string ResourceName(const runtime::Variant& id, std::string_view type);

// The text of string resource id (UTF-8).
std::string LoadResString(const runtime::Variant& id);
// The raw bytes, exactly as embedded. type: a name ("CUSTOM") or a numbered type (2 bitmap,
// 3 icon, 6 string, 10 raw data).
runtime::Bytes LoadResData(const runtime::Variant& id, const runtime::Variant& type);
// A picture of a bitmap resource (a BMP file; anything else raises 481). Icons and cursors
// come back as pictures of their type without a bitmap.
gdi::PicturePtr LoadResPicture(const runtime::Variant& id, int type = vbResBitmap);

}  // namespace forms
