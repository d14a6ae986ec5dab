/*
 * Tests the text picture of a form and the commands that act on it, using one sample form with
 * nested, locked and hidden controls. RenderForm is checked directly first, then the driver's
 * commands change controls on the shown form. The last test puts both behind a socket:
 * DesktopWindows sends the form's text to a DesktopServer, which sends commands back. Both ends
 * share this process and its event loop, so the test must run the loop before it can see a result
 * from the other side.
 */
#include <unistd.h>

#include "FormsFixture.h"
#include "forms/Desktop.h"

using namespace forms;

namespace {
// Sample form for the tests below. Its controls are public so that a test can compare their state
// with the text after a command.
class frmAbout : public Form {
 public:
  frmAbout() : Form("frmAbout") {}
  std::shared_ptr<forms::Label> lblTitle;
  std::shared_ptr<TextBox> Text1;
  std::shared_ptr<PictureBox> picBox;
  std::shared_ptr<CheckBox> chkOne;
  std::shared_ptr<ComboBox> cmbColour;
  std::shared_ptr<ButtonPlus> cmdOK;
  std::shared_ptr<forms::Timer> timHidden;

 protected:
  void Design() override {
    Caption("About");
    BorderStyle(vbFixedDialog);
    // This is the inner size. The rendered size adds the frame and title bar: 5730 + 90 = 5820
    // wide and 2550 + 405 = 2955 high.
    ClientSize(5730, 2550);
    lblTitle = Add<forms::Label>("lblTitle");
    lblTitle->Move(240, 120, 3885, 240);
    lblTitle->Caption("Zindo for Outlook");
    Text1 = Add<TextBox>("Text1");
    Text1->Move(240, 600, 5295, 1335);
    Text1->MultiLine(true);
    // Locked makes the "type" command on this box fail, which the list of bad commands relies on.
    Text1->Locked(true);
    Text1->Text("line 1\r\nline 2");
    picBox = Add<PictureBox>("picBox");
    picBox->Move(0, 0, 100, 100);
    picBox->BorderStyle(0);
    // The picture box is the container, so the check box is drawn one level deeper and disappears
    // when picBox is hidden.
    chkOne = Add<CheckBox>("chkOne", picBox);
    chkOne->Move(10, 10, 50, 20);
    chkOne->Caption("One");
    chkOne->Value(1);
    cmbColour = Add<ComboBox>("cmbColour");
    cmbColour->Move(0, 200, 100, 20);
    cmbColour->Style(vbComboDropdownList);
    cmbColour->AddItem("red");
    cmbColour->AddItem("blue");
    // The index counts from 0, so 1 selects "blue", which the rendered list marks with a star.
    cmbColour->ListIndex(1);
    cmdOK = Add<ButtonPlus>("cmdOK");
    cmdOK->Move(4080, 2040, 1455, 495);
    cmdOK->Caption("OK");
    cmdOK->TabIndex(0);  // first in tab order
    timHidden = Add<forms::Timer>("timHidden");
    // A hidden control, to show that the full rendering lists it and the brief one drops it.
    timHidden->Visible(false);
  }
};
}  // namespace

TEST_F(FormsTest, RendererDrawsTheFormInTabOrderNestedByContainer) {
  auto f = std::make_shared<frmAbout>();
  f->Show();
  EXPECT_EQ(RenderForm(*f),
            "form frmAbout \"About\" 5820x2955 fixed dialog visible\n"
            "  ButtonPlus cmdOK 4080,2040 1455x495 [OK]\n"
            "  Label lblTitle 240,120 3885x240 \"Zindo for Outlook\"\n"
            "  TextBox Text1 240,600 5295x1335 \"line 1\\nline 2\" locked\n"
            "  PictureBox picBox 0,0 100x100 no border\n"
            "    CheckBox chkOne 10,10 50x20 [x] \"One\"\n"
            "  ComboBox cmbColour 0,200 100x20 \"blue\" {\"red\", *\"blue\"}\n"
            "  Timer timHidden 0,0 0x0 0 ms on hidden\n");
  RenderOptions brief;
  brief.hidden = false;
  brief.geometry = false;
  // Hiding the container takes chkOne out of the brief text too, though its own Visible was not
  // changed.
  f->picBox->Visible(false);
  EXPECT_EQ(RenderForm(*f, brief),
            "form frmAbout \"About\" fixed dialog visible\n"
            "  ButtonPlus cmdOK [OK]\n"
            "  Label lblTitle \"Zindo for Outlook\"\n"
            "  TextBox Text1 \"line 1\\nline 2\" locked\n"
            "  ComboBox cmbColour \"blue\" {\"red\", *\"blue\"}\n");
  // After Unload the header line remains, with the size and caption, but no controls are listed.
  f->Unload();
  EXPECT_EQ(RenderForm(*f), "form frmAbout \"About\" 5820x2955 fixed dialog unloaded\n");
}

TEST_F(FormsTest, TextCommandsActOnTheShownForms) {
  auto f = std::make_shared<frmAbout>();
  f->Show();
  EXPECT_EQ(driver::Execute("forms"), "frmAbout \"About\"\n");
  // A form can be addressed by its caption, as here, or by its name, as in the next command.
  driver::Execute("pick About cmbColour red");
  EXPECT_EQ(f->cmbColour->Text(), "red");
  driver::Execute("tick frmAbout chkOne off");
  EXPECT_EQ(f->chkOne->Value(), vbUnchecked);
  EXPECT_EQ(driver::SplitCommand("type frmX txtName \"Ann Lee\""),
            (std::vector<std::string>{"type", "frmX", "txtName", "Ann Lee"}));
  EXPECT_NE(driver::Execute("show frmAbout").find("CheckBox chkOne 10,10 50x20 [ ] \"One\""),
            std::string::npos);
  // In order: unknown verb, missing control, form not shown, no such control, locked text box, a
  // value that is neither on nor off, and an unclosed quote.
  for (const char* bad : {"jump frmAbout", "click frmAbout", "click frmGone cmdOK",
                          "click frmAbout cmdNone", "type frmAbout Text1 x", "tick frmAbout chkOne maybe",
                          "click frmAbout \"cmdOK"})
    EXPECT_THROW(driver::Execute(bad), DriverError) << bad;
  driver::Execute("close frmAbout");
  EXPECT_FALSE(f->Loaded());
}

TEST_F(FormsTest, DesktopShowsAProgramsWindowsAndRunsCommandsOnThem) {
  char dir[] = "/tmp/zindo-windows-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/desktop.sock";
  DesktopServer server(nullptr, path);
  int updates = 0;
  server.OnPrograms([&](const DesktopServer::Program&) { ++updates; });
  auto windows = std::make_unique<DesktopWindows>("ZindoSearching", path);
  ASSERT_TRUE(windows->Connected());
  auto f = std::make_shared<frmAbout>();
  f->Show();
  // True once exactly one program is connected and its latest form text holds the given piece.
  auto shows = [&](const char* text) {
    auto programs = server.Programs();
    return programs.size() == 1 && programs[0].forms.find(text) != std::string::npos;
  };
  // The text travels through the socket, so the loop has to run until it arrives.
  loop.RunUntil([&] { return shows("CheckBox chkOne 10,10 50x20 [x]"); });
  EXPECT_EQ(server.Programs()[0].title, "ZindoSearching");
  EXPECT_EQ(server.Programs()[0].pid, getpid());

  struct Result {
    bool done = false, ok = false;
    std::string output;
  };
  // Execute returns before the outcome is known. The callback writes into the local r, so the loop
  // must run until done is set before r is returned.
  auto run = [&](const std::string& command) {
    Result r;
    EXPECT_TRUE(server.Execute(server.Programs()[0].id, command, [&](bool ok, const std::string& out) {
      r.done = true, r.ok = ok, r.output = out;
    }));
    loop.RunUntil([&] { return r.done; });
    return r;
  };
  auto ticked = run("tick frmAbout chkOne off");
  EXPECT_TRUE(ticked.ok);
  EXPECT_EQ(f->chkOne->Value(), vbUnchecked);
  // The changed form text comes separately from the command's result, so it is waited for on its
  // own.
  loop.RunUntil([&] { return shows("CheckBox chkOne 10,10 50x20 [ ]"); });
  auto refused = run("click frmAbout cmdNothing");
  EXPECT_FALSE(refused.ok);
  EXPECT_NE(refused.output.find("no control cmdNothing"), std::string::npos);
  // No program has this id, so the command is refused at once and no callback is needed.
  EXPECT_FALSE(server.Execute(99, "forms", nullptr));

  // Destroying the client ends the connection; the server notices when the loop runs and drops the
  // program.
  windows.reset();
  loop.RunUntil([&] { return server.Programs().empty(); });
  EXPECT_GE(updates, 3);
  unlink(path.c_str());
  rmdir(dir);
}
