#include "addin/windows/cOfficeCommandbar.h"

#include "addin/core/modErroHandling.h"
#include "addin/core/modOutlookCode.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"

namespace addin {

using modErroHandling::subLog;
using modOutlookCode::kTypeInteger;
using runtime::Variant;

void cOfficeCommandbar::ToOutlookProps(const runtime::ObjectPtr& ouiItem) {
  runtime::Trap("cOfficeCommandbar.ToOutlookProps", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Writing position of toolbar to Outlook Item");
    Step(2);
    modOutlookCode::subSetOutlookValue(ouiItem, kPropToolbarPos, Variant(BarPos), kTypeInteger);
    Step(3);
    modOutlookCode::subSetOutlookValue(ouiItem, kPropToolbarTop, Variant(BarTop), kTypeInteger);
    Step(4);
    modOutlookCode::subSetOutlookValue(ouiItem, kPropToolbarLeft, Variant(BarLeft), kTypeInteger);
    Step(5);
    modOutlookCode::subSetOutlookValue(ouiItem, kPropToolbarRowIndex, Variant(BarRowIndex), kTypeInteger);
  });
}

void cOfficeCommandbar::FromOutlookProps(const runtime::ObjectPtr& ouiItem) {
  runtime::Trap("cOfficeCommandbar.FromOutlookProps", [&](runtime::Steps& Step) {
    Step(1);
    subLog("");
    Step(2);
    BarPos = runtime::CLng(
        modOutlookCode::fncGetOutlookValue(ouiItem, kPropToolbarPos, kTypeInteger, Variant(std::int32_t(1))));
    Step(3);
    BarRowIndex = runtime::CInt(
        modOutlookCode::fncGetOutlookValue(ouiItem, kPropToolbarRowIndex, kTypeInteger, Variant(std::int32_t(0))));
  });
}

void cOfficeCommandbar::SetBarProps() {
  if (BarPos == office::msoBarLeft) BarPos = office::msoBarTop;
  if (!CommandBar) runtime::Raise(91);
  CommandBar->SetPosition(BarPos);
  if (BarRowIndex > 0) CommandBar->SetRowIndex(BarRowIndex);
}

void cOfficeCommandbar::GetBarProps() {
  subLog("");
  const bool ok = runtime::Ignore([&] {
    if (!CommandBar) runtime::Raise(91);
    BarPos = CommandBar->Position();
    BarRowIndex = static_cast<std::int16_t>(CommandBar->RowIndex());
  });
  if (!ok) {
    runtime::Err().Clear();
    BarPos = office::msoBarTop;
  }
}

}  // namespace addin
