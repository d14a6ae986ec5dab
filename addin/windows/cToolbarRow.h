#pragma once
// One command the toolbar offers for the current item, and the command-bar button that shows
// it. Every button of a row carries the row's icon as its Tag, so the bars deliver a click on
// any copy to every row of that icon; a row acts only on its own caption.
#include <memory>
#include <string>

#include "office/CommandBars.h"
#include "runtime/Object.h"
#include "runtime/Signal.h"

namespace addin {

inline constexpr long kMaxCaption = 150;

class cToolbarRow : public runtime::Object {
 public:
  std::string TypeName() const override { return "cToolbarRow"; }

  std::string ButtonCaption;
  std::string Icon;       // a bitmap resource name, or a built-in face number
  std::string ExtraData;  // handed to the dispatcher unchanged
  std::string Value;      // the command's target
  std::string Action;     // the localised action text the dispatcher goes by

  const office::CommandBarButtonPtr& ofbButton() const { return ofbButton_; }
  // Re-points the button member: the old button's sink goes, the new one's comes.
  void ofbButton(office::CommandBarButtonPtr button);

  // Adds one button for the row at the end of the controls and makes it ofbButton.
  void AddButton(const office::CommandBarControlsPtr& ofcControls);
  // Deletes the button placed last; the member keeps its reference.
  void RemoveButton();
  void ofbButton_Click(const office::CommandBarButtonPtr& Ctrl, bool& CancelDefault);
  // A new row with the caption, icon and extra data.
  std::shared_ptr<cToolbarRow> Clone();

  // The caption as the row puts it on its buttons.
  std::string PlacedCaption() const;

 private:
  office::CommandBarButtonPtr ofbButton_;
  runtime::Connection clickSink_;
};
using cToolbarRowPtr = std::shared_ptr<cToolbarRow>;

}  // namespace addin
