#pragma once
// The pictures the dialogs place at design time: from the add-in's bitmaps when there, else a
// small blank one of that name, so image-list numbering stays as designed.
#include "gdi/Picture.h"

namespace addin {

gdi::PicturePtr fncDesignPicture(const char* strName);

}  // namespace addin
