/*
 * Carries the bar's dock position and row between the live command bar and the settings item.
 * GetBarProps and SetBarProps exchange the kept values with CommandBar, while ToOutlookProps and
 * FromOutlookProps store and load them. SetBarProps needs CommandBar to be set first.
 */
#include "addin/windows/cOfficeCommandbar.h"

#include "addin/core/modErroHandling.h"
#include "addin/core/modOutlookCode.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"

namespace addin {

using modErroHandling::subLog;
using modOutlookCode::kTypeInteger;
using runtime::Variant;

namespace {
// A stored value that no bar takes (edited, or written by another version) counts as none:
// applying it would fail every bind and shut the add-in down at every start.
std::int32_t KeptOr(const Variant& varStored, std::int32_t lngLow, std::int32_t lngHigh, std::int32_t lngDefault) {
  // Both a failed conversion and a value out of range give the default: for a row, text that is no
  // number and 40000 both become 0.
  std::int32_t lngValue = lngDefault;
  if (!runtime::Ignore([&] { lngValue = runtime::CLng(varStored); }) || lngValue < lngLow || lngValue > lngHigh)
    lngValue = lngDefault;
  runtime::Err().Clear();
  return lngValue;
}
}  // namespace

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
    // Only position and row are read back; the stored top and left values are not used here.
    BarPos = KeptOr(modOutlookCode::fncGetOutlookValue(ouiItem, kPropToolbarPos, kTypeInteger, Variant(std::int32_t(1))),
                    office::msoBarLeft, office::msoBarFloating, office::msoBarTop);
    Step(3);
    // The upper limit is the largest 16-bit value, so the cast cannot change the number.
    BarRowIndex = static_cast<std::int16_t>(KeptOr(
        modOutlookCode::fncGetOutlookValue(ouiItem, kPropToolbarRowIndex, kTypeInteger, Variant(std::int32_t(0))), 0,
        32767, 0));
  });
}

void cOfficeCommandbar::SetBarProps() {
  if (BarPos == office::msoBarLeft) BarPos = office::msoBarTop;
  if (!CommandBar) runtime::Raise(91);
  CommandBar->SetPosition(BarPos);
  // Row 0, also the default when none is stored, leaves the row to the bar.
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
    // If only the row could not be read, the position still goes back to the top and BarRowIndex
    // keeps its earlier value.
    BarPos = office::msoBarTop;
  }
}

}  // namespace addin
