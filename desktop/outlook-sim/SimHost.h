#pragma once
// The mail program stand-in: the profile's stores, the Application with its explorers and
// inspectors, the registered add-ins, the boxes on screen, and the commands with which a person
// or a script acts as the user.
#include <functional>
#include <map>
#include <streambuf>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AddinHost.h"
#include "forms/Desktop.h"
#include "forms/MsgBox.h"
#include "outlook/Outlook.h"
#include "runtime/Signal.h"

namespace outlooksim {

struct Options {
  std::string profileName = "Outlook";
  bool embedding = false;  // started by object creation: no window
  bool seed = true;        // a new profile gets the sample content
  bool serveObjects = true;  // register and publish "Outlook.Application"
};

// What the console showed so far: passes everything on to the stream buffer it wraps (none:
// nothing) and keeps a copy of the last kKeep bytes, for scripts that wait for a text.
class Transcript : public std::streambuf {
 public:
  explicit Transcript(std::streambuf* target) : target_(target) {}
  const std::string& Text() const { return text_; }
  // Called before each write (the console ends its prompt line there).
  void SetBeforeWrite(std::function<void()> f) { beforeWrite_ = std::move(f); }
  // Writes past that call.
  void WriteThrough(const std::string& s);

 protected:
  int overflow(int c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override { return target_ ? target_->pubsync() : 0; }

 private:
  static constexpr std::size_t kKeep = 4 << 20;
  void Keep(const char* s, std::size_t n);
  std::streambuf* target_;
  std::string text_;
  std::function<void()> beforeWrite_;
};

// One console command: `help` prints its name, arguments and one line from the table, and the
// line runs its handler with the words (the name first) and the whole line.
struct Command {
  std::string name;
  std::string args;
  std::string help;
  std::size_t minWords = 1;  // the name counts
  std::function<void(const std::vector<std::string>& words, const std::string& line)> run;
  std::string alias;
};

class OutlookSim {
 public:
  OutlookSim(std::ostream& out, std::ostream& err);
  ~OutlookSim();
  OutlookSim(const OutlookSim&) = delete;
  OutlookSim& operator=(const OutlookSim&) = delete;

  // Opens the profile, shows the first explorer (not when embedded), loads the add-ins and
  // raises Startup. False with a reason when the host cannot run.
  bool Start(const Options& options, std::string& error);
  // The exit: every window closes, Quit, the add-ins' begin-shutdown, disconnection and
  // release. Runs once.
  void Exit();
  bool Exited() const { return exited_; }

  // One user command. False when it failed; the reason went to the error stream.
  bool Execute(const std::string& line);
  // Joins the command table (the console's own commands, such as wait); replaces one of the
  // same name.
  void AddCommand(Command command);
  // The condition of "wait until" (connected, button <bar> <control> ... as click finds it, form <name>, no form <name>, box [<text>],
  // saved <folder> <label>, client <text>, text <text>) as a test, with what it awaits in words.
  // A malformed condition raises 5.
  std::function<bool()> Condition(const std::vector<std::string>& words, std::string& what);
  // Where the console writes (the feed too), kept for "text" conditions.
  std::ostream& Out() { return out_; }
  // Called before anything goes to the console's output or error stream.
  void SetBeforeOutput(std::function<void()> f);
  // Writes to the console past that call.
  void OutThrough(const std::string& s) { outBuf_.WriteThrough(s); }

  // The desktop of every program: their boxes (ShowRemoteBox), their windows (shown in the form
  // dump, driven by "form"), their activity (shown as "<program>: <note>" lines) and states.
  void AttachDesktop(forms::DesktopServer* desktop);
  const std::vector<Command>& Commands() const { return commands_; }
  // The screen as text: "windows", "bars", "forms", "boxes", or everything.
  std::string Dump(const std::string& what = {}) const;

  // Boxes: ours wait in a nested loop until a command answers them; other programs' boxes
  // (through the desktop) are answered through their reply.
  int ShowBox(const forms::MessageBox& box);
  void ShowRemoteBox(const forms::MessageBox& box, std::function<void(int)> reply);
  std::size_t OpenBoxes() const { return boxes_.size(); }

  // Whether more commands can still come: a box waits for them only while they can.
  void SetInputAvailable(std::function<bool()> f) { inputAvailable_ = std::move(f); }
  // Called when the host wants to end (exit command, last explorer closed, remote Quit).
  void SetQuitHandler(std::function<void()> f) { onQuit_ = std::move(f); }
  void RequestQuit();
  bool QuitRequested() const { return quitting_; }
  // Boxes that nobody answered, commands that failed.
  int Failures() const { return failures_; }
  void Fail(const std::string& why);

  outlook::ProfilePtr Profile() const { return profile_; }
  outlook::ApplicationPtr App() const { return app_; }
  AddinHost* Addins() const { return addins_.get(); }

  // For tests: the loader of add-in objects (default: their registered libraries).
  void SetAddinLoader(AddinHost::Loader loader) { loader_ = std::move(loader); }

 private:
  struct Box {
    long id = 0;
    forms::MessageBox box;
    std::optional<int> answer;
    std::function<void(int)> reply;  // set for another program's box
  };
  struct Picking {
    bool done = false;
    outlook::FolderPtr folder;
  };

  bool Run(const std::vector<std::string>& words, const std::string& line);
  void DefineCommands();
  const Command* FindCommand(const std::string& name) const;
  void Help();
  void Click(const std::vector<std::string>& words);
  void FormCommand(const std::vector<std::string>& words, const std::string& line);
  void ListItems();
  void ShowItem();
  std::shared_ptr<outlook::Inspector> OpenInspector(const std::string& none) const;
  std::vector<std::shared_ptr<outlook::Window>> WindowList() const;
  std::shared_ptr<outlook::Window> WindowArg(const std::vector<std::string>& w, std::size_t i) const;
  outlook::ExplorerPtr NeedExplorer() const;
  outlook::ItemPtr FocusedItem() const;
  outlook::FolderPtr ResolveFolder(const std::string& path) const;
  std::vector<outlook::FolderPtr> AllFolders() const;
  outlook::ItemPtr ItemArg(const outlook::FolderPtr& folder, const std::string& arg) const;
  outlook::FolderPtr PickFolder();
  void TrackExplorer(const outlook::ExplorerPtr& e);
  void WatchStore();
  void BuiltInAction(int id, const std::string& caption);
  void AnswerTop(const std::string& text);
  bool InputAvailable() const { return !inputAvailable_ || inputAvailable_(); }
  // Closes the open modal windows and boxes as their close boxes would (the host is ending).
  void CloseModals();
  // The program of the desktop that shows the form, or 0.
  int ProgramShowing(const std::string& formName) const;
  bool FormShown(const std::string& formName) const;
  void ProgramsChanged(const forms::DesktopServer::Program& program);

  Transcript outBuf_, errBuf_;
  std::ostream out_;
  std::ostream err_;
  forms::DesktopServer* desktop_ = nullptr;
  std::map<int, std::string> programForms_;  // the form lines last shown, by program
  std::string clientActivity_;
  Options options_;
  outlook::ProfilePtr profile_;
  outlook::ApplicationPtr app_;
  std::unique_ptr<AddinHost> addins_;
  AddinHost::Loader loader_;
  std::vector<runtime::Connection> sinks_;
  std::vector<outlook::ItemsPtr> watched_;  // every folder's items, for the store lines
  std::vector<Command> commands_;
  std::vector<std::shared_ptr<Box>> boxes_;
  std::shared_ptr<Picking> picking_;
  std::function<bool()> inputAvailable_;
  std::function<void()> onQuit_;
  long nextBox_ = 1;
  bool started_ = false;
  bool exiting_ = false;
  bool exited_ = false;
  bool quitRaised_ = false;
  bool quitting_ = false;
  int failures_ = 0;
};

// The responder that shows the process's own boxes in the host and waits for their answer.
forms::ResponderPtr MakeResponder(OutlookSim& sim);

// Text helpers shared with the console.
std::string FolderPath(const outlook::FolderPtr& folder);
std::string ItemLabel(const outlook::ItemPtr& item);

}  // namespace outlooksim
