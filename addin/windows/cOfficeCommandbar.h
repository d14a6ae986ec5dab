#pragma once
// The Zindo bar's dock position and row, carried from window to window and kept in the
// settings item.
#include <cstdint>
#include <memory>

#include "office/CommandBars.h"
#include "runtime/Object.h"

namespace addin {

inline constexpr const char* kPropToolbarPos = "ToolbarPos";
inline constexpr const char* kPropToolbarTop = "ToolbarTop";
inline constexpr const char* kPropToolbarLeft = "ToolbarLeft";
inline constexpr const char* kPropToolbarRowIndex = "ToolbarRowIndex";

class cOfficeCommandbar : public runtime::Object {
 public:
  std::string TypeName() const override { return "cOfficeCommandbar"; }

  std::int32_t BarPos = office::msoBarTop;
  std::int16_t BarTop = 0;   // never given a value; stored as 0
  std::int16_t BarLeft = 0;  // never given a value; stored as 0
  std::int16_t BarRowIndex = 4;
  office::CommandBarPtr CommandBar;

  // Writes the four position properties into the settings item; failures are reported.
  void ToOutlookProps(const runtime::ObjectPtr& ouiItem);
  // Reads the position and row back (1 and 0 when missing); failures are reported.
  void FromOutlookProps(const runtime::ObjectPtr& ouiItem);
  // Applies the kept values to CommandBar; a left dock goes back to the top. Raises.
  void SetBarProps();
  // Takes the position and row of CommandBar; a bar that refuses falls back to the top.
  void GetBarProps();
};
using cOfficeCommandbarPtr = std::shared_ptr<cOfficeCommandbar>;

}  // namespace addin
