// A form and a command bar built in code, used through the driver as a person would, and drawn
// by the renderers. Run it to see what the layers show; ctest checks what it prints.
#include <iostream>
#include <memory>

#include "forms/Controls.h"
#include "forms/Driver.h"
#include "forms/Forms.h"
#include "forms/MsgBox.h"
#include "loop/Loop.h"
#include "office/CommandBars.h"
#include "office/Host.h"

namespace {

class frmGreeting : public forms::Form {
 public:
  frmGreeting() : Form("frmGreeting") {}
  std::shared_ptr<forms::TextBox> txtName;
  std::shared_ptr<forms::CommandButton> cmdGreet;
  std::shared_ptr<forms::Label> lblAnswer;

 protected:
  void Design() override {
    Caption("Greeting");
    ClientSize(4000, 1500);
    txtName = Add<forms::TextBox>("txtName");
    txtName->Move(120, 120, 2400, 300);
    cmdGreet = Add<forms::CommandButton>("cmdGreet");
    cmdGreet->Move(2640, 120, 1200, 300);
    cmdGreet->Caption("Greet");
    lblAnswer = Add<forms::Label>("lblAnswer");
    lblAnswer->Move(120, 600, 3720, 300);
  }
  void Form_Load() override {
    // The lambda reads txtName when the button is clicked, not when the form loads, so it sees
    // text typed after Show: "Anna" gives "Hello, Anna".
    greet_ = cmdGreet->Click.Connect([this] { lblAnswer->Caption("Hello, " + txtName->Text()); });
  }

 private:
  runtime::Connection greet_;
};

}  // namespace

int main() {
  // Set before the form and the bars exist, so that whatever they time starts from 0 and does not
  // follow the wall clock; the printed output is compared by ctest.
  loop::Loop::Current().UseVirtualClock(0);
  auto boxes = std::make_shared<forms::ScriptedResponder>();
  forms::SetResponder(boxes);

  auto form = std::make_shared<frmGreeting>();
  form->Show();
  forms::driver::Type(forms::driver::Find(form, "txtName"), "Anna");
  forms::driver::Click(forms::driver::Find(form, "cmdGreet"));
  std::cout << forms::RenderForm(*form);

  auto bars = office::CreateWindowBars(office::WindowKind::Explorer);
  auto bar = bars->Add(runtime::Variant("Zindo"), runtime::Variant(std::int32_t{1}));
  bar->SetVisible(true);
  auto button = office::AsButton(bar->Controls()->Add(runtime::Variant(std::int32_t{1})));
  button->SetCaption("Call Anna");
  // Declared before sink, so it is destroyed after it; the handler holds a reference to this
  // counter.
  int clicks = 0;
  auto sink = button->OnClick([&](const office::CommandBarButtonPtr&, bool&) { ++clicks; });
  office::ClickByCaptions(*bars, {"Zindo", "Call Anna"});
  // Lets work still waiting on the loop run before the count is printed and turned into the exit
  // code.
  loop::Loop::Current().DoEvents();
  std::cout << office::Render(*bar) << "clicks: " << clicks << "\n";

  form->Unload();
  forms::SetResponder(nullptr);
  // Success needs exactly one run of the handler: a lost click (0) and a doubled one (2) both make
  // the exit code 1.
  return clicks == 1 ? 0 : 1;
}
