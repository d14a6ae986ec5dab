/*
 * Adds the taskbar style to a form's window and then tries to bring it to the front. The style
 * change reports its errors through Trap, while failed activation is ignored.
 */
#include "search/modAPI.h"

#include "gdi/Gdi.h"
#include "runtime/Error.h"
#include "search/modErroHandling.h"

namespace searching::modAPI {

void subEnsureVisibleTaskBar(const forms::FormPtr& frmForm, const std::string& strTitle) {
  runtime::Trap("modAPI.subEnsureVisibleTaskBar", [&](runtime::Steps& step) {
    step(1);
    modErroHandling::subLog("Trying to make sure the form appears in the Activity bar");
    step(2);
    if (!frmForm) runtime::Raise(91);
    gdi::HWND hwnd = frmForm->hWnd();
    std::int32_t style = gdi::GetWindowLongA(hwnd, gdi::GWL_EXSTYLE);
    // Combined with the style just read, so the window's other extended bits stay set.
    gdi::SetWindowLongA(hwnd, gdi::GWL_EXSTYLE, style | gdi::WS_EX_APPWINDOW);
    step(3);
    // Bringing a window to the front is a courtesy: what fails here is skipped.
    if (!strTitle.empty()) runtime::Ignore([&] { forms::AppActivate(strTitle); });
    // A hidden window gets the style but is neither activated nor focused.
    if (frmForm->Visible()) {
      runtime::Ignore([&] { forms::AppActivate(frmForm->Caption()); });
      runtime::Ignore([&] { frmForm->SetFocus(); });
    }
    runtime::Err().Clear();
  });
}

}  // namespace searching::modAPI
