#pragma once
// Acting on the shown forms as a user would, and drawing a form as text. A user's action
// needs the control shown and enabled, on the modal form when one is open; otherwise it is
// refused with DriverError. A run-time error that escapes an event handler during an action is
// recorded (UnhandledErrors), as the loop does with its own handlers, and the action goes on.
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "forms/Controls.h"
#include "forms/MsgBox.h"
#include "runtime/Error.h"

namespace forms {

class DriverError : public std::runtime_error {
 public:
  explicit DriverError(const std::string& what) : std::runtime_error(what) {}
};

namespace driver {

// Forms a user can see, in the order they were loaded.
std::vector<FormPtr> ShownForms();
// A shown form by name or caption (exact, then a caption beginning with the text); none:
// DriverError.
FormPtr FindForm(std::string_view nameOrCaption);
// A control of a form by name (and array index); nested ones and a page's own controls too.
ControlPtr Find(const FormPtr& form, std::string_view name, int index = -1);

// Click: CommandButton and Label and pictures raise Click; CheckBox toggles (Click); ButtonPlus
// raises event 9.
void Click(const ControlPtr& control);
// Types into a TextBox, ImageCombo or editable ComboBox: each character a KeyPress (a handler
// may drop it by setting 0), then the text changes (Change). replace: select all first.
void Type(const ControlPtr& control, std::string_view text, bool replace = true);
// Picks an entry by its text (ListIndex: Click; ImageCombo: Click and Change; ListView:
// ItemClick). No such entry: DriverError.
void Pick(const ControlPtr& control, std::string_view text);
// By position: 0-based for ComboBox and ListBox, 1-based for ImageCombo and ListView.
void PickIndex(const ControlPtr& control, int index);
// Ticks or clears a check box (Click when it changes).
void Tick(const ControlPtr& checkbox, bool checked);
// Moves a scroll bar (Change).
void Scroll(const ControlPtr& scrollbar, int value);
// Ticks a ListView item's check box (ItemCheck).
void CheckItem(const ControlPtr& listview, std::string_view text, bool checked);
// Presses the close box (QueryUnload with unload mode 0, then Unload).
void Close(const FormPtr& form);
// Presses the form's Cancel button / Default button (Escape, Enter).
void Escape(const FormPtr& form);
void Enter(const FormPtr& form);

// Actions to run inside the next modal wait, one per idle moment of the loop, in order
// (queued before a modal Show, they act on it while it is open).
void Queue(std::function<void()> action);
std::size_t QueuedActions();
void ClearQueue();

// Message boxes held open until the driver answers them: a person at the console, a script.
struct HeldBox {
  int id = 0;
  MessageBox box;
  std::string from;  // the program that shows it ("" for this one)
};
// Opens a box; reply gets the answer once AnswerBox gives one. Returns its id.
int HoldBox(const MessageBox& box, std::function<void(int answer)> reply, std::string from = {});
std::vector<HeldBox> HeldBoxes();  // oldest first
// Answers the box with the id (0: the newest). False when there is no such box or the box
// does not offer the answer.
bool AnswerBox(int answer, int id = 0);
// Drops every held box without an answer (tests' clean slate).
void ClearHeldBoxes();

// The driver as text commands, for a person at the stand-in's console and for scripts.
// Words are separated by blanks; "double quotes" hold blanks. A control is name or name(i).
//   forms                          the shown forms, one per line
//   show <form>                    the form drawn as text
//   click <form> <control>         type <form> <control> <text>
//   pick <form> <control> <text>   tick <form> <control> on|off
//   scroll <form> <control> <n>    close <form>
//   escape <form>                  enter <form>
//   boxes                          the held message boxes
//   answer <answer> [id]           answers the newest held box (or that one)
// Returns what the command shows ("" for actions); a refused action or a bad command raises
// DriverError with the reason.
std::string Execute(std::string_view command);
// The words of a command line, quotes removed.
std::vector<std::string> SplitCommand(std::string_view command);

// Errors that escaped event handlers during actions.
const std::vector<runtime::Error>& UnhandledErrors();
void ClearUnhandledErrors();

}  // namespace driver

// Every box of this process is held for the driver (HoldBox) and waits, while the loop runs,
// until it is answered.
class DriverResponder : public Responder {
 public:
  int Answer(const MessageBox& box) override;
};

// The form as text for a person and for assertions: a title line, then one line per control
// in tab order, nested under its container:
//   form frmAbout "About" 5730x2550 visible modal
//     Label lblTitle 240,120 3885x240 "Title"
//     CommandButton cmdOK(0) 4080,2040 1455x495 [OK] hidden
struct RenderOptions {
  bool hidden = true;    // include hidden controls (marked "hidden")
  bool geometry = true;  // place and size
};
std::string RenderForm(const Form& form, const RenderOptions& options = {});
// Every shown form, one after the other.
std::string RenderDesktop(const RenderOptions& options = {});

}  // namespace forms
