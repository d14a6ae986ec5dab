// Commands of the form driver, as a person at the stand-in's console or a script types them,
// on two shown forms with one control of each kind. A command either acts, shows text, or is
// refused with DriverError; nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzHome.h"
#include "Lines.h"
#include "forms/Controls.h"
#include "forms/Driver.h"
#include "forms/Forms.h"
#include "forms/MsgBox.h"
#include "loop/Loop.h"
#include "runtime/Error.h"

namespace {

using namespace forms;

// Mixes controls in ordinary states with a locked, a disabled, a default and a cancel one, so that
// commands meet refusals as well as successes.
class frmFuzz : public Form {
 public:
  frmFuzz() : Form("frmFuzz") {}

 protected:
  void Design() override {
    Caption("Fuzz \"quoted\" form");
    auto text = Add<TextBox>("txtName");
    text->Text("anna");
    // key is a reference: setting it to 0 is the VB way for a handler to swallow the character, so
    // typing "!" takes a different path from other keys.
    On(text->KeyPress, [](int& key) {
      if (key == '!') key = 0;
    });
    Add<TextBox>("txtLocked")->Locked(true);
    auto check = Add<CheckBox>("chkOne");
    check->Caption("One");
    auto combo = Add<ComboBox>("cmbColour");
    combo->AddItem("red");
    combo->AddItem("blue");
    auto editable = Add<ComboBox>("cmbFree");
    editable->Style(vbComboDropdown);
    editable->AddItem("x");
    auto list = Add<ListBox>("lstItems");
    list->AddItem("one");
    list->AddItem("two");
    Add<HScrollBar>("hsbLevel")->Max(10);
    auto images = Add<ImageCombo>("imcFriends");
    images->Add("k1", "tom");
    images->Add("k2", "lena");
    auto view = Add<ListView>("lvwUsers");
    view->Checkboxes(true);
    view->AddColumn("Name", 100);
    view->Add("u1", "erik");
    view->Add("u2", "tom");
    // Two buttons share one name and differ only by index, 0 and 1, so the name alone does not
    // settle which one is meant.
    for (int i = 0; i < 2; ++i) AddElement<CommandButton>("cmdArray", i)->Caption("Button " + std::to_string(i));
    auto ok = Add<CommandButton>("cmdOK");
    ok->Caption("OK");
    ok->Default(true);
    // The loop over the lines never shows the form again itself, so commands after this click meet
    // a hidden form, and after cmdCancel an unloaded one.
    On(ok->Click, [this] { Hide(); });
    auto cancel = Add<CommandButton>("cmdCancel");
    cancel->Caption("Cancel");
    cancel->Cancel(true);
    On(cancel->Click, [this] { Unload(); });
    auto raise = Add<CommandButton>("cmdRaise");
    raise->Caption("Raise");
    // Raises inside an event handler. The loop over the lines catches only DriverError, so this
    // error has to be dealt with before Execute returns.
    On(raise->Click, [] { runtime::Raise(5); });
    Add<CommandButton>("cmdOff")->Enabled(false);
  }
};

class frmOther : public Form {
 public:
  frmOther() : Form("frmOther") {}

 protected:
  void Design() override {
    Caption("Other");
    Add<forms::Label>("lblText")->Caption("text");
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  loop::Current().UseVirtualClock(0);
  SetResponder(std::make_shared<HeadlessResponder>());
  auto fuzzForm = std::make_shared<frmFuzz>();
  fuzzForm->Show();
  auto other = std::make_shared<frmOther>();
  other->Show();
  MessageBox box;
  box.buttons = vbYesNoCancel;
  box.title = "Question";
  box.prompt = "Go on?";
  // Holds a question from the start, so that even the first line can find a box waiting; the
  // answer given to it is ignored.
  driver::HoldBox(box, [](int) {});

  const std::vector<std::string> lines = fuzz::Lines(data, size);
  for (const std::string& line : lines) {
    // The try is inside the loop, so a refused command does not stop the ones after it, and they
    // work on whatever state the earlier ones left.
    try {
      driver::Execute(line);
    } catch (const DriverError&) {
    }
    loop::Current().Advance(0);
  }
  // One process runs many inputs. Whatever stayed in this shared state would leak into the next
  // run, and a failure could no longer be repeated from its input alone.
  driver::ClearQueue();
  driver::ClearHeldBoxes();
  driver::ClearUnhandledErrors();
  ResetForTests();
  runtime::Err().Clear();
  return 0;
}
