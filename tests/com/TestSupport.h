#pragma once
// A private ZINDO_HOME per test, so registry hives and sockets never leak between tests.
#include "support/TempHome.h"

namespace comtest {

using TempHome = testsupport::TempHome;

}  // namespace comtest
