/*
 * Checks the life of a form: loading, showing, modal loops, unloading, and what remains of its
 * controls and fields afterwards. A probe form logs its events and has switches that make it
 * misbehave at chosen moments. Since a modal Show blocks, tests queue the user's steps first and
 * the driver plays them while Show is running. Time moves through the fixture's virtual clock,
 * which makes tick counts exact. Further tests cover control arrays, user controls, creation by
 * class name, text measuring, window styles and late-bound access.
 */
#include <string>
#include <vector>

#include "FormsFixture.h"
#include "runtime/Convert.h"

using namespace forms;

namespace {

// A dialog with a timer, an OK button and a check box array; it logs its events.
class frmProbe : public Form {
 public:
  frmProbe() : Form("frmProbe") {}
  std::vector<std::string> log;
  // These switches are off by default; a test sets one before the event it should disturb.
  bool unloadInLoad = false;
  bool unloadInUnload = false;
  bool cancelClose = false;
  int ticks = 0;
  int field = 0;  // survives unloads
  std::shared_ptr<forms::Timer> timTick;
  std::shared_ptr<CommandButton> cmdOK;
  std::shared_ptr<PictureBox> picRows;
  // The name has to match the one given to AddElement in Design, which supplies element 0; later
  // elements are copies of that one.
  ControlArray<CheckBox> chkRow{this, "chkRow"};

 protected:
  void Design() override {
    Caption("Probe");
    timTick = Add<forms::Timer>("timTick");
    timTick->Interval(100);
    On(timTick->Tick, [this] { ++ticks; });
    cmdOK = Add<CommandButton>("cmdOK");
    cmdOK->Caption("OK");
    // Hides and does not unload, so a modal Show returns while the form stays loaded and its timer
    // keeps running.
    On(cmdOK->Click, [this] { Hide(); });
    picRows = Add<PictureBox>("picRows");
    auto first = AddElement<CheckBox>("chkRow", 0, picRows);
    first->Move(480, 120, 2415, 255);
    first->Caption("first");
  }
  void Form_Load() override {
    log.push_back("Load");
    if (unloadInLoad) Unload();
  }
  void Form_QueryUnload(int& Cancel, int UnloadMode) override {
    // The mode tells who asked: 0 is the user closing the window, 1 is a call to Unload from code.
    log.push_back("QueryUnload " + std::to_string(UnloadMode));
    // Refuses the user's close alone; Unload from code still goes through while cancelClose is
    // set.
    if (cancelClose && UnloadMode == vbFormControlMenu) Cancel = 1;
  }
  void Form_Unload(int&) override {
    log.push_back("Unload");
    if (unloadInUnload) Unload();
  }
};

using Log = std::vector<std::string>;

}  // namespace

TEST_F(FormsTest, LoadAndUnloadRunTheirEventsOnceAndOnlyWhenNeeded) {
  auto f = std::make_shared<frmProbe>();
  f->Unload();  // not loaded: nothing
  EXPECT_TRUE(f->log.empty());
  f->Load();
  f->Load();
  EXPECT_TRUE(f->Loaded());
  EXPECT_FALSE(f->Visible());
  EXPECT_NE(f->hWnd(), 0);
  EXPECT_EQ(FormFromHwnd(f->hWnd()), f);
  f->unloadInUnload = true;  // a second Unload from inside Form_Unload does nothing
  f->Unload();
  // Two calls of Load and a nested Unload still give one entry for each event.
  EXPECT_EQ(f->log, (Log{"Load", "QueryUnload 1", "Unload"}));
  EXPECT_FALSE(f->Loaded());
  EXPECT_EQ(f->hWnd(), 0);
  EXPECT_TRUE(LoadedForms().empty());
}

TEST_F(FormsTest, ControlsOfAnUnloadedFormRaise364AndFieldsSurvive) {
  auto f = std::make_shared<frmProbe>();
  EXPECT_EQ(ErrorOf([&] { f->Controls(); }), 364);  // never loads implicitly
  EXPECT_FALSE(f->Loaded());
  f->Load();
  // Keeps the old control object beyond the unload. It still exists as an object, but using it
  // raises 364, early or late bound.
  auto ok = f->cmdOK;
  f->field = 7;
  f->Unload();
  EXPECT_EQ(ErrorOf([&] { ok->Caption(); }), 364);
  EXPECT_EQ(ErrorOf([&] { runtime::GetProperty(ok, "Caption"); }), 364);
  EXPECT_EQ(f->field, 7);
  f->Load();  // design controls again
  // Loading again runs Design again, so pointers to controls taken before an unload must be
  // fetched anew.
  EXPECT_NE(f->cmdOK, ok);
  EXPECT_EQ(f->cmdOK->Caption(), "OK");
}

TEST_F(FormsTest, FormThatUnloadsItselfInLoadMakesShowRaise364) {
  auto f = std::make_shared<frmProbe>();
  f->unloadInLoad = true;
  // Show loads the form first; when Form_Load has unloaded it, nothing is left to show, and the
  // caller gets 364 and no modal loop.
  EXPECT_EQ(ErrorOf([&] { f->Show(vbModal); }), 364);
  EXPECT_FALSE(f->Loaded());
  EXPECT_EQ(f->log, (Log{"Load", "QueryUnload 1", "Unload"}));
}

TEST_F(FormsTest, ModalShowKeepsTimersRunningAndReturnsOnHide) {
  auto f = std::make_shared<frmProbe>();
  // Queued before Show, because Show does not return until the form is hidden. With a tick every
  // 100 ms, 350 ms hold three: at 100, 200 and 300.
  driver::Queue([&] { loop.Advance(350); });
  driver::Queue([&] { driver::Click(f->cmdOK); });
  f->Show(vbModal);
  EXPECT_EQ(f->ticks, 3);
  // Hiding ends the modal state but keeps the form loaded, so the caller can still read its
  // controls after Show.
  EXPECT_TRUE(f->Loaded());
  EXPECT_FALSE(f->Visible());
  EXPECT_FALSE(f->Modal());
  EXPECT_EQ(ModalForm(), nullptr);
  // Unloaded, its timer stops.
  f->Unload();
  loop.Advance(1000);
  EXPECT_EQ(f->ticks, 3);
}

TEST_F(FormsTest, ModalShowReturnsWhenTheUserClosesTheForm) {
  auto f = std::make_shared<frmProbe>();
  driver::Queue([&] {
    f->cancelClose = true;
    driver::Close(f);  // refused by QueryUnload
    EXPECT_TRUE(f->Visible());
    f->cancelClose = false;
    driver::Close(f);
  });
  f->Show(vbModal);
  EXPECT_FALSE(f->Loaded());
  // Mode 0 appears twice: the first close was refused and never got as far as Unload, the second
  // went through.
  EXPECT_EQ(f->log, (Log{"Load", "QueryUnload 0", "QueryUnload 0", "Unload"}));
}

TEST_F(FormsTest, ModalShowOfAVisibleFormRaises400) {
  auto f = std::make_shared<frmProbe>();
  f->Show();
  // A visible form cannot turn modal; it has to be hidden first.
  EXPECT_EQ(ErrorOf([&] { f->Show(vbModal); }), 400);
  f->Show();  // modeless again: nothing
  EXPECT_TRUE(f->Visible());
}

TEST_F(FormsTest, UserInputIsRefusedBehindAModalForm) {
  auto back = std::make_shared<frmProbe>();
  back->Show();
  auto front = std::make_shared<frmProbe>();
  driver::Queue([&] {
    // The click on the form behind throws and does not wait. The click on the front form is then
    // needed to hide it, or Show would not return.
    EXPECT_THROW(driver::Click(back->cmdOK), DriverError);
    driver::Click(front->cmdOK);
  });
  front->Show(vbModal);
  EXPECT_TRUE(back->Visible());
}

TEST_F(FormsTest, TimerRestartsOnIntervalChangeAndTicksOnlyWhileEnabled) {
  auto f = std::make_shared<frmProbe>();
  f->Load();
  loop.Advance(90);
  // Without the restart the tick would come at 100 ms, inside the next step of 90. With it the
  // tick is due at 190, which the step of 10 reaches exactly.
  f->timTick->Interval(100);  // restarts the count
  loop.Advance(90);
  EXPECT_EQ(f->ticks, 0);
  loop.Advance(10);
  EXPECT_EQ(f->ticks, 1);
  f->timTick->Enabled(false);
  loop.Advance(500);
  EXPECT_EQ(f->ticks, 1);
  f->timTick->Interval(0);
  f->timTick->Enabled(true);  // Interval 0: still off
  loop.Advance(500);
  EXPECT_EQ(f->ticks, 1);
  // 70000 lies above the largest interval the timer takes, and is refused with 380.
  EXPECT_EQ(ErrorOf([&] { f->timTick->Interval(70000); }), 380);
}

TEST_F(FormsTest, TickHandlersNeverReenterAndTheirErrorsAreRecorded) {
  auto f = std::make_shared<frmProbe>();
  f->Load();
  int runs = 0, inside = 0;
  // Joins the form's own Tick handler; the connection is held in c so that it lasts for the test.
  auto c = f->timTick->Tick.Connect([&] {
    ++runs;
    if (runs == 1) {
      // The box stays open for 350 ms of virtual time, longer than three tick intervals. If ticks
      // could reenter, runs would be above 1 when MsgBox returns.
      boxes->ExpectAfter(350, vbOK, "busy");
      MsgBox("busy", vbOKOnly, "T");  // ticks due meanwhile are dropped
      inside = runs;
    }
    // Fails on the second run, so a third run proves that the timer survived the error.
    if (runs == 2) runtime::Raise(9);
  });
  loop.Advance(100);
  EXPECT_EQ(inside, 1);
  loop.Advance(200);
  EXPECT_GT(runs, 2);  // the raising tick did not stop the timer
  ASSERT_EQ(UnhandledErrors().size(), 1u);
  EXPECT_EQ(UnhandledErrors()[0].Number, 9);
  // The error was expected; left in the list, it would fail the test in TearDown.
  ClearUnhandledErrors();
}

TEST_F(FormsTest, ControlArraysLoadCopiesAndRaiseTheToolkitErrors) {
  auto f = std::make_shared<frmProbe>();
  f->Load();
  // Changed after the design but before the copy is made, to show that a new element takes over
  // the current state of element 0 and not just its design values.
  f->chkRow(0)->Value(vbChecked);
  f->chkRow(0)->Tag("a@b");
  auto row = f->chkRow.Load(1);
  EXPECT_EQ(row->Caption(), "first");
  EXPECT_EQ(row->Value(), vbChecked);
  EXPECT_EQ(row->Tag(), "a@b");
  EXPECT_EQ(row->Top(), 120);
  // The copy starts hidden and at the same position as its model, here Top 120, so the caller has
  // to move it and then show it.
  EXPECT_FALSE(row->Visible());
  EXPECT_EQ(row->Container(), f->picRows);
  EXPECT_EQ(row->Index(), 1);
  EXPECT_EQ(f->chkRow.Indexes(), (std::vector<int>{0, 1}));

  struct Case {
    const char* what;
    std::function<void()> act;
    long error;
  } cases[] = {
      {"load a loaded element", [&] { f->chkRow.Load(1); }, 360},
      {"unload the design element", [&] { f->chkRow.Unload(0); }, 362},
      {"reach a missing element", [&] { f->chkRow(5); }, 340},
      {"unload a missing element", [&] { f->chkRow.Unload(5); }, 340},
  };
  // Elements made at design time cannot be unloaded (362), those made by Load can. A missing index
  // gives 340 whether it is read or unloaded.
  for (auto& c : cases) EXPECT_EQ(ErrorOf(c.act), c.error) << c.what;

  f->chkRow.Unload(1);
  // The pointer from Load still refers to the object after the unload, so Alive is the way to tell
  // that the control is gone.
  EXPECT_FALSE(row->Alive());
  EXPECT_EQ(ErrorOf([&] { f->chkRow(1); }), 340);
  // By late binding, as arr(i).
  auto first = runtime::CallMethod(f, "chkRow", {runtime::Variant(std::int32_t{0})});
  EXPECT_EQ(first.As<CheckBox>(), f->chkRow(0));
}

namespace {
// A page as a settings window might host it: added by class name and called by method name, with a
// counter that shows the call arrived.
class uscPage : public UserControl {
 public:
  uscPage() : UserControl("uscPage") {
    // Makes the method reachable by name, for callers that hold the page as a plain object.
    DefineMethod("subSaveSettings", [this](auto&) {
      ++saved;
      return runtime::Variant();
    });
  }
  int saved = 0;
  bool focusedWhileHidden = false;
  std::shared_ptr<CheckBox> chkOption;

 protected:
  void Design() override {
    chkOption = Add<CheckBox>("chkOption");
    chkOption->Caption("LNGOPTION");
  }
  void UserControl_Initialize() override {
    chkOption->SetFocus();  // the page is still invisible: nothing happens, nothing raised
    // Recorded at this moment because the page is still hidden; the test can read the result only
    // after Add has returned.
    focusedWhileHidden = chkOption->HasFocus();
  }
};

class frmHost : public Form {
 public:
  frmHost() : Form("frmHost") {}
  std::shared_ptr<PictureBox> picHost;

 protected:
  void Design() override { picHost = Add<PictureBox>("picHost"); }
};
}  // namespace

TEST_F(FormsTest, UserControlsAreAddedByClassNameInvisibleAndCalledByName) {
  RegisterUserControl<uscPage>("Project.uscPage");
  auto f = std::make_shared<frmHost>();
  f->Show();
  // The third argument makes picHost the container. The result is a general control, so the test
  // casts it to reach the page's own members.
  auto ext = f->Controls().Add("Project.uscPage", "CurrTab", f->picHost);
  auto page = std::dynamic_pointer_cast<uscPage>(ext);
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->Visible());
  EXPECT_FALSE(page->focusedWhileHidden);
  // Counts the page's own controls; they belong to the page, not to the form's collection.
  EXPECT_EQ(page->Controls().Count(), 1);
  runtime::CallMethod(runtime::GetProperty(ext, "object").Obj(), "subSaveSettings");
  EXPECT_EQ(page->saved, 1);

  // Names are unique within a form, so a second "CurrTab" raises 727 although its class is valid.
  EXPECT_EQ(ErrorOf([&] { f->Controls().Add("Project.uscPage", "CurrTab"); }), 727);
  EXPECT_EQ(ErrorOf([&] { f->Controls().Add("Project.uscMissing", "Other"); }), 5);
  EXPECT_EQ(ErrorOf([&] { f->Controls().Remove("picHost"); }), 5);  // a design control

  f->Controls().Remove("CurrTab");
  EXPECT_FALSE(page->Alive());
  // Removing the page takes its child controls with it, even one still held by a pointer.
  EXPECT_FALSE(page->chkOption->Alive());
  EXPECT_EQ(ErrorOf([&] { f->Controls().Remove("CurrTab"); }), 5);
  // The class table outlives the test, so the entry is taken out again.
  RegisterControlClass("Project.uscPage", nullptr);
}

TEST_F(FormsTest, FormClassesLoadByNameWithOneDefaultInstance) {
  RegisterFormClass<frmProbe>("frmProbe");
  // Class names are matched without case, and the instance made here is the one that Default and
  // DefaultForm hand out afterwards.
  auto f = LoadForm("FRMPROBE");
  EXPECT_TRUE(f->Loaded());
  EXPECT_EQ(f, Default<frmProbe>());
  EXPECT_EQ(DefaultForm("frmProbe"), f);
  EXPECT_EQ(ErrorOf([] { DefaultForm("frmNothing"); }), 5);
  RegisterFormClass("frmProbe", nullptr);
}

TEST_F(FormsTest, TextWidthUsesTheFixedMetricsWithoutLoading) {
  auto f = std::make_shared<frmProbe>();
  f->Font(std::make_shared<forms::Font>("Tahoma", 8.25));
  struct Case {
    const char* text;
    double twips;
  } cases[] = {
      {"", 0}, {"     ", 225}, {"Zindo", (5 + 2 + 6 + 6 + 6) * 15.0}, {"ü", 90}, {"漢", 165},
  };
  // Widths are pixels times 15 twips: five blanks of 3 pixels make 225, "Zindo" has 25 pixels and
  // makes 375, and the last two take 6 and 11 pixels.
  for (auto& c : cases) EXPECT_EQ(f->TextWidth(c.text), c.twips) << c.text;
  EXPECT_FALSE(f->Loaded());
  forms::Font bold("Tahoma", 8.25);
  bold.Bold(true);
  // 16 pixels in all, so 240 twips.
  EXPECT_EQ(MeasureText(bold, "a b"), (6 + 3 + 7) * 15.0);
  forms::Font big("Arial", 16.5);
  // Twice the size doubles the widths: two blanks of 3 pixels, doubled and times 15, give 180.
  EXPECT_EQ(MeasureText(big, "  "), 180);
  // Replaces the fixed metrics for the whole process until TearDown removes it; an error raised in
  // it reaches the caller of TextWidth.
  SetTextMeasure([](const forms::Font&, std::string_view) -> double { runtime::Raise(5); });
  EXPECT_EQ(ErrorOf([&] { f->TextWidth("x"); }), 5);
}

TEST_F(FormsTest, WindowLongsOfAFormDecideItsTaskbarButton) {
  auto f = std::make_shared<frmProbe>();
  f->ShowInTaskbar(false);
  f->Show();
  EXPECT_FALSE(f->InTaskbar());
  // Kept in a variable because hWnd returns 0 once the form is unloaded, and the last check needs
  // the old handle.
  auto h = f->hWnd();
  auto style = gdi::GetWindowLongA(h, gdi::GWL_EXSTYLE);
  // The style is read first and the bit added to it, so the other bits stay. This bit outweighs
  // ShowInTaskbar(false).
  gdi::SetWindowLongA(h, gdi::GWL_EXSTYLE, style | gdi::WS_EX_APPWINDOW);
  EXPECT_TRUE(f->InTaskbar());
  f->Unload();
  EXPECT_EQ(gdi::GetWindowLongA(h, gdi::GWL_EXSTYLE), 0);
}

TEST_F(FormsTest, AppActivateFindsOwnWindowsByCaption) {
  auto a = std::make_shared<frmProbe>();
  a->Show();
  a->Caption("Zindo for Outlook - Settings");
  auto b = std::make_shared<frmProbe>();
  b->Show();
  b->Caption("Other");
  // Form b was shown after a, so bringing a forward is a real change of the active form.
  AppActivate("Zindo for Outlook");  // begins with
  EXPECT_EQ(ActiveForm(), a);
  AppActivate("Other");
  EXPECT_EQ(ActiveForm(), b);
  EXPECT_EQ(ErrorOf([] { AppActivate("Nothing"); }), 5);
}

TEST_F(FormsTest, LateBoundCallsReachTheFormItsControlsAndTheirFonts) {
  auto f = std::make_shared<frmProbe>();
  EXPECT_EQ(ErrorOf([&] { runtime::GetProperty(f, "cmdOK"); }), 438);  // no controls unloaded
  f->Load();
  using runtime::Variant;
  runtime::PutProperty(f, "Caption", "Zindo for Outlook Configure");
  EXPECT_EQ(f->Caption(), "Zindo for Outlook Configure");
  auto ok = runtime::GetProperty(f, "cmdOK").Obj();
  EXPECT_EQ(ok, f->cmdOK);
  EXPECT_EQ(runtime::CStr(runtime::GetProperty(ok, "Caption")), "OK");
  // The character-set walk: every control with a font takes the value; the others raise 438.
  auto controls = runtime::GetProperty(f, "Controls").Obj();
  long n = runtime::CLng(runtime::GetProperty(controls, "Count"));
  int withFont = 0, without = 0;
  for (long i = 0; i < n; ++i) {
    auto c = runtime::CallMethod(controls, "Item", {Variant(static_cast<std::int32_t>(i))}).Obj();
    // ErrorOf serves as the test for a font: 438 means that the control has none, and the walk
    // goes on with the next one.
    if (ErrorOf([&] {
          runtime::PutProperty(runtime::GetProperty(c, "Font").Obj(), "Charset", Variant(std::int32_t{949}));
        }) == 438)
      ++without;
    else
      ++withFont;
  }
  EXPECT_EQ(without, 1);  // the timer
  // The button, the picture box and check box 0; with the timer that makes the four controls built
  // in Design.
  EXPECT_EQ(withFont, 3);
  EXPECT_EQ(f->cmdOK->Font()->Charset(), 949);
  EXPECT_EQ(f->chkRow(0)->Font()->Charset(), 949);
  EXPECT_EQ(runtime::CStr(runtime::GetProperty(f->timTick, "Caption")), "");  // no caption: ""
  // Caption is a special case that reads as empty on the timer; an unknown name still raises 438.
  EXPECT_EQ(ErrorOf([&] { runtime::GetProperty(f->timTick, "Nope"); }), 438);
}
