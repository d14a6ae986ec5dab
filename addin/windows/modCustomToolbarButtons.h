#pragma once
// Custom faces on command-bar buttons from the add-in's bitmap resources, drawn with a
// transparent background: put on directly (picture and mask) where the host takes pictures,
// else pasted from the clipboard with a mask made for white. Also empties a popup.
#include <string>

#include "gdi/Gdi.h"
#include "gdi/Picture.h"
#include "office/CommandBars.h"

namespace addin::modCustomToolbarButtons {

inline constexpr gdi::OLE_COLOR kMaskColour = 0xFFFFFF;
inline constexpr const char* kFaceFormat = "Toolbar Button Face";
inline constexpr const char* kMaskFormat = "Toolbar Button Mask";

// Puts the face of the bitmap resource strName (any case) on the button. Nothing for a
// missing or invisible button or an empty name. A failure leaves the previous face; quiet
// clears it, otherwise it is reported.
void subLoadButtonImage(const office::CommandBarButtonPtr& ofbButton, const std::string& strName,
                        bool blnQuiet);

// Deletes every control of the popup, with its bar's protection lifted meanwhile.
void subClearPopup(const office::CommandBarPopupPtr& ofbPopup);

// The clipboard road, open to tests: the picture as CF_DIB, then the face and mask formats.
// Raises 481 for a picture that is not a usable bitmap.
void subCopyBitmapWithMask(const gdi::PicturePtr& picSource, gdi::OLE_COLOR clrMask);
// A monochrome bitmap, white exactly where the bitmap has the colour; 0 for a bad size.
gdi::HBITMAP fncCreateMask(gdi::HBITMAP hbmSource, gdi::COLORREF clrMask, gdi::HDC hdcScreen,
                           gdi::HPALETTE hPal);
void subPutFaceAndMask(gdi::HBITMAP hbmMask, gdi::HDC hdcScreen);

}  // namespace addin::modCustomToolbarButtons
