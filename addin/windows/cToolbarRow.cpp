/*
 * Turns one row of data into a live command-bar button and routes its clicks to the command
 * dispatcher. AddButton creates the button and binds it through ofbButton, which moves the click
 * sink along with the reference. A click is dispatched only when the button's caption equals
 * PlacedCaption.
 */
#include "addin/windows/cToolbarRow.h"

#include "addin/core/modErroHandling.h"
#include "addin/core/modZindoCommands.h"
#include "addin/windows/modCustomToolbarButtons.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace addin {

using modErroHandling::subLog;
using runtime::Variant;

std::string cToolbarRow::PlacedCaption() const {
  // No more bytes than that are no more characters either.
  if (ButtonCaption.size() <= static_cast<std::size_t>(kMaxCaption)) return ButtonCaption;
  return runtime::Left(ButtonCaption, kMaxCaption);
}

// The row must already be owned by a shared_ptr, or shared_from_this throws. The handler holds
// only a weak reference, so the subscription doesn't keep the row alive.
void cToolbarRow::ofbButton(office::CommandBarButtonPtr button) {
  clickSink_.reset();
  ofbButton_ = std::move(button);
  if (!ofbButton_) return;
  std::weak_ptr<cToolbarRow> weak = std::static_pointer_cast<cToolbarRow>(shared_from_this());
  clickSink_ = ofbButton_->OnClick([weak](const office::CommandBarButtonPtr& ctrl, bool& cancel) {
    if (auto self = weak.lock()) self->ofbButton_Click(ctrl, cancel);
  });
}

void cToolbarRow::AddButton(const office::CommandBarControlsPtr& ofcControls) {
  subLog("Adding a button for the row " + ButtonCaption);
  if (!ofcControls) return;
  office::CommandBarButtonPtr button;
  const bool added = runtime::Ignore([&] {
    button = office::AsButton(Variant(ofcControls->Add(Variant(std::int32_t(office::msoControlButton)),
                                                       Variant(std::int32_t(office::kCustomId)), Variant(),
                                                       Variant(), Variant(true))));
  });
  runtime::Err().Clear();
  if (!added || !button) return;
  // Bound before the trapped steps, so RemoveButton can still delete a button whose setup failed
  // halfway.
  ofbButton(button);
  runtime::Trap("cToolbarRow.AddButton", [&](runtime::Steps& Step) {
    Step(3);
    button->SetCaption(PlacedCaption());
    button->SetStyle(office::msoButtonIconAndCaption);
    Step(4);
    if (runtime::IsNumeric(Variant(Icon))) {
      button->SetFaceId(runtime::CInt(Variant(Icon)));
    } else {
      // The quiet load swallows a failed picture, so the tag and separator are still set.
      modCustomToolbarButtons::subLoadButtonImage(button, Icon, true);
    }
    button->SetTag(Icon);
    Step(5);
    // A separator opens each run of rows with the same icon.
    const long lngCount = ofcControls->Count();
    if (lngCount < 2) return;
    // The new button is last, so Count - 1 is its predecessor. With tags A, A, B only the third
    // button opens a group.
    if (ofcControls->Item(lngCount - 1)->Tag() == button->Tag()) return;
    button->SetBeginGroup(true);
  });
}

void cToolbarRow::RemoveButton() {
  subLog("Removing the button of the row " + ButtonCaption);
  office::CommandBarButtonPtr button = ofbButton_;
  if (!button) return;
  runtime::Ignore([&] { button->Delete(Variant(true)); });
  runtime::Err().Clear();
}

void cToolbarRow::ofbButton_Click(const office::CommandBarButtonPtr& Ctrl, bool& CancelDefault) {
  // Keeps the row alive if the command drops the other references to it.
  auto self = shared_from_this();
  // Set first: a failing command goes back to the command bars with the default cancelled.
  CancelDefault = true;
  // A caption of 200 characters sits on the button as 150, so comparing with ButtonCaption itself
  // would miss it.
  if (Ctrl && Ctrl->Caption() == PlacedCaption()) {
    // The dispatcher gets copies: the row keeps its texts whatever the command does.
    const std::string strIcon = Icon, strExtra = ExtraData;
    modZindoCommands::subDoZindoCommand(Action, Value, strIcon, strExtra);
  }
}

// Action, Value and the button stay unset in the copy.
std::shared_ptr<cToolbarRow> cToolbarRow::Clone() {
  subLog("Cloning the row " + ButtonCaption);
  auto copy = std::make_shared<cToolbarRow>();
  runtime::Trap("cToolbarRow.Clone", [&](runtime::Steps& Step) {
    Step(1);
    copy->ButtonCaption = ButtonCaption;
    copy->Icon = Icon;
    copy->ExtraData = ExtraData;
  });
  return copy;
}

}  // namespace addin
