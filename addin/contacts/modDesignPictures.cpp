/*
 * Loads a picture by name and swallows and clears a load error, so the caller gets a non-null
 * picture either way.
 */
#include "addin/contacts/modDesignPictures.h"

#include "forms/Resources.h"
#include "runtime/Error.h"

namespace addin {

gdi::PicturePtr fncDesignPicture(const char* strName) {
  gdi::PicturePtr picture;
  runtime::Ignore([&] { picture = forms::LoadResPicture(runtime::Variant(strName)); });
  runtime::Err().Clear();
  if (!picture) picture = std::make_shared<gdi::Picture>(gdi::Dib(16, 16, 32), strName);
  return picture;
}

}  // namespace addin
