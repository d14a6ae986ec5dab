// A small add-in for the host's tests (not the product): it writes every host event it hears
// into the registry, puts a command bar with one button up at Startup, and on a click asks a
// question and saves a contact.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "com/Com.h"
#include "com/Inproc.h"
#include "forms/MsgBox.h"
#include "office/CommandBars.h"
#include "outlook/Outlook.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"
#include "win32/Registry.h"

namespace {

// The add-in key below ends in this same ProgID, and DllGetClassObject compares against it, so a
// new name must change in both constants.
constexpr const char* kProgId = "OutlookSimTest.Addin";
constexpr const char* kAddinKey = "Software\\Microsoft\\Office\\Outlook\\Addins\\OutlookSimTest.Addin";
constexpr const char* kStateKey = "Software\\OutlookSimTest";

// Raised by the constructor and lowered by the destructor of TestAddin; DllCanUnloadNow answers
// from it. It is a plain int without a lock, so the objects must come and go on one thread.
int gLiving = 0;

// Reads the whole list and writes it back one entry longer, parted by a space: "OnConnection(1)"
// followed by "Quit" leaves "OnConnection(1) Quit". An entry should hold no space itself, or a
// reader that splits the list sees two.
void Record(const std::string& event) {
  using namespace win32;
  std::string events = reg::ReadString(HKEY_CURRENT_USER, kStateKey, "Events").value_or("");
  reg::WriteString(HKEY_CURRENT_USER, kStateKey, "Events", events.empty() ? event : events + " " + event);
}

// A test that waits for the host's end puts a FIFO into ZINDO_HOME: the release writes to it
// and the descriptor stays open until the process is gone, so the reader sees the end.
void SignalTerminated() {
  const char* home = std::getenv("ZINDO_HOME");
  if (!home) return;
  std::string fifo = std::string(home) + "/terminated.fifo";
  struct stat st;
  // lstat does not follow links, so a missing path, a plain file and a link to a FIFO all end here
  // without a write.
  if (lstat(fifo.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return;
  // Opening a FIFO for writing blocks until someone has it open for reading, so the test must open
  // its end. O_CLOEXEC keeps the descriptor out of programs started by exec, which would otherwise
  // delay the reader's end of file.
  int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd >= 0 && write(fd, "Terminate\n", 10) < 0) close(fd);
}

// Asks the dynamic linker which loaded file holds the code of Record, so registration names this
// library wherever it lies. Empty when the lookup fails.
std::string OwnPath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&Record), &info) && info.dli_fname) return info.dli_fname;
  return "";
}

class TestAddin : public runtime::DispatchObject {
 public:
  TestAddin() {
    ++gLiving;
    using runtime::Variant;
    // Takes the application and the connect mode. The event is recorded before the application is
    // checked, so a refused connection still shows in the list.
    DefineMethod("OnConnection", [this](std::vector<Variant>& a) {
      Record("OnConnection(" + std::to_string(outlook::ToLong(a.at(1))) + ")");
      app_ = a.at(0).As<outlook::Application>();
      // Another kind of object ends in error 13, type mismatch, before any event is connected.
      if (!app_) runtime::Raise(13);
      startup_ = app_->OnStartup.Connect([this] { Startup(); });
      quit_ = app_->OnQuit.Connect([] { Record("Quit"); });
      return Variant();
    });
    DefineMethod("OnStartupComplete", [](std::vector<Variant>&) {
      Record("OnStartupComplete");
      return Variant();
    });
    DefineMethod("OnBeginShutdown", [](std::vector<Variant>&) {
      Record("OnBeginShutdown");
      return Variant();
    });
    // Lets go of the button and the application only. quit_ and close_ stay connected, so those
    // events can still be recorded until this object is destroyed.
    DefineMethod("OnDisconnection", [this](std::vector<Variant>& a) {
      Record("OnDisconnection(" + std::to_string(outlook::ToLong(a.at(0))) + ")");
      click_.reset();
      app_.reset();
      return Variant();
    });
  }
  // Record runs under runtime::Ignore because an exception leaving a destructor would end the
  // process. The FIFO is written last, so a test woken by it finds "Terminate" already in the
  // registry.
  ~TestAddin() override {
    --gLiving;
    runtime::Ignore([] { Record("Terminate"); });
    SignalTerminated();
  }

 private:
  void Startup() {
    auto explorer = app_->ActiveExplorer();
    // Recorded ahead of the check for a window, so a start without an explorer leaves its count
    // too.
    Record("Startup(explorers=" + std::to_string(app_->GetExplorers()->Count()) + ")");
    if (!explorer) return;
    close_ = explorer->OnClose.Connect([] { Record("Close"); });
    // By name, as an add-in reaches the window's bars.
    auto bars = runtime::GetProperty(explorer, "CommandBars").As<office::CommandBars>();
    auto bar = bars->Add("Test Add-in", static_cast<std::int32_t>(office::msoBarTop), false, true);
    bar->SetVisible(true);
    auto button = office::AsButton(bar->Controls()->Add(static_cast<std::int32_t>(office::msoControlButton)));
    button->SetCaption("Hello");
    button->SetTag("hello");
    button->SetStyle(office::msoButtonCaption);
    // Kept in a member because a connection ends with its object: a local one would leave the
    // button silent once Startup returns.
    click_ = button->OnClick([this](const office::CommandBarButtonPtr&, bool&) { Clicked(); });
  }

  // Counts the click before the question opens and stores the answer after it, so the registry
  // tells the two stages apart. A missing count reads as 0, so the first click stores 1. app_ is
  // null after OnDisconnection, and then no contact is made.
  void Clicked() {
    using namespace win32;
    auto clicks = reg::ReadDword(HKEY_CURRENT_USER, kStateKey, "Clicks").value_or(0);
    reg::WriteDword(HKEY_CURRENT_USER, kStateKey, "Clicks", clicks + 1);
    int answer = forms::MsgBox("Hello from the test add-in. Save a contact?", forms::vbYesNo | forms::vbQuestion,
                               "Test add-in");
    reg::WriteDword(HKEY_CURRENT_USER, kStateKey, "Answer", static_cast<std::uint32_t>(answer));
    if (answer != forms::vbYes || !app_) return;
    auto contact = app_->CreateItem(outlook::olContactItem);
    contact->SetText("FullName", "Clicked Contact");
    contact->SetText("RadioTelephoneNumber", "clicked.contact");
    contact->Save();
  }

  std::shared_ptr<outlook::Application> app_;
  runtime::Connection startup_, quit_, close_, click_;
};

}  // namespace

extern "C" long DllRegisterServer() {
  using namespace win32;
  com::RegisterInprocServer(kProgId, OwnPath());
  reg::WriteString(HKEY_CURRENT_USER, kAddinKey, "FriendlyName", "Test add-in");
  reg::WriteString(HKEY_CURRENT_USER, kAddinKey, "Description", "The host's test add-in\r\n");
  // 3 is 1 (connected) plus 2 (load at startup).
  reg::WriteDword(HKEY_CURRENT_USER, kAddinKey, "LoadBehavior", 3);
  return 0;
}

// Removes the class and the add-in key but leaves kStateKey, so the recorded events outlast the
// registration.
extern "C" long DllUnregisterServer() {
  com::UnregisterClass(kProgId);
  win32::reg::DeleteKey(win32::HKEY_CURRENT_USER, kAddinKey);
  return 0;
}

// Both names are folded, so the ProgID matches in any case. For another name the factory is left
// untouched.
extern "C" long DllGetClassObject(const char* progId, runtime::Factory* factory) {
  if (runtime::FoldCase(progId) != runtime::FoldCase(kProgId)) return com::kClassNotAvailable;
  *factory = [] { return std::make_shared<TestAddin>(); };
  return 0;
}

// 0 is S_OK, the library may go; 1 is S_FALSE, a living TestAddin still needs its code.
extern "C" long DllCanUnloadNow() { return gLiving == 0 ? 0 : 1; }
