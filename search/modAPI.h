#pragma once
// Window helpers of the search program.
#include <string>

#include "forms/Forms.h"

namespace searching::modAPI {

// Gives the window a taskbar button (the extended style WS_EX_APPWINDOW) and brings it, or the
// window titled strTitle, to the front.
void subEnsureVisibleTaskBar(const forms::FormPtr& frmForm, const std::string& strTitle);

}  // namespace searching::modAPI
