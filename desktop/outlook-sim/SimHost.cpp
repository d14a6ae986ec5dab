/*
 * Runs the simulated mail program: it opens the profile, offers the application object to other
 * processes, loads the add-ins and turns typed lines into calls on the object model, printing what
 * a person would see. Start comes first and Exit last; in between a line goes through Execute,
 * which splits it and reports errors, to Run, which looks it up in the command table. Message
 * boxes and folder picks wait in a nested run of the loop, where later commands leave the answer
 * in state that the wait checks. RequestQuit sets the flag that ends those waits and has modal
 * windows closed from the loop. Output passes through transcripts, so conditions can search what
 * was shown.
 */
#include "SimHost.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "SampleProfile.h"
#include "com/Com.h"
#include "forms/Driver.h"
#include "loop/Loop.h"
#include "office/CommandBars.h"
#include "office/Host.h"
#include "outlook/Values.h"
#include "redemption/Redemption.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"

namespace outlooksim {

using outlook::ExplorerPtr;
using outlook::FolderPtr;
using outlook::InspectorPtr;
using outlook::ItemPtr;
using runtime::Variant;

namespace {

constexpr const char* kProgId = "Outlook.Application";

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// An ampersand in a caption marks the shortcut letter, so "&Reply" prints as "Reply". A doubled
// ampersand disappears as well.
std::string StripAmpersands(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != '&') out += c;
  return out;
}

std::string Lower(const std::string& s) { return runtime::FoldCase(s); }

// A value typed on the command line: "\n" stands for a line break of the mail program.
std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The four typed characters a\nb become a, CR, LF, b. A backslash at the very end, or before
    // another character, stays as it is.
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Puts the words from index from back together with single blanks, so several blanks typed between
// unquoted words shrink to one. When from lies past the end the result is empty, which the box
// condition relies on.
std::string Join(const std::vector<std::string>& w, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < w.size(); ++i) out += (i > from ? " " : "") + w[i];
  return out;
}

// The whole text must be a number: "3" gives 3, while "" and "3a" fail. A number too large for
// long comes back as the largest long, which the callers' range checks then refuse.
bool ParseLong(const std::string& s, long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtol(s.c_str(), &end, 10);
  return end && *end == '\0';
}

// Ignores case. An unknown word raises error 5, the number used in this file for mistakes in a
// command; Execute prints those without their number.
int ItemTypeOf(const std::string& word) {
  static const std::pair<const char*, int> kinds[] = {
      {"mail", outlook::olMailItem},       {"appointment", outlook::olAppointmentItem},
      {"contact", outlook::olContactItem}, {"task", outlook::olTaskItem},
      {"journal", outlook::olJournalItem}, {"note", outlook::olNoteItem},
      {"post", outlook::olPostItem}};
  for (auto& [name, type] : kinds)
    if (Lower(word) == name) return type;
  runtime::Raise(5, "outlook-sim", "unknown item kind " + Quote(word) +
                                       " (mail, appointment, contact, task, journal, note, post)");
}

// Puts pad before each line and ends the last one with a line break even if the text had none.
// Empty text stays empty.
std::string Indent(const std::string& text, const std::string& pad) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) out += pad + line + "\n";
  return out;
}

}  // namespace

// Climbs from the folder to its top, putting each name in front, then adds one more backslash.
// Inbox below a top folder Mail gives \Inbox, then \Mail\Inbox, and at last \\Mail\Inbox.
// ResolveFolder tells a full path from a bare name by that double backslash.
std::string FolderPath(const FolderPtr& folder) {
  if (!folder) return "";
  std::string path;
  auto ctx = folder->Context();
  FolderPtr f = folder;
  while (f) {
    path = "\\" + f->Name() + path;
    f = f->Row().parent ? ctx->FolderObject(f->Row().parent) : nullptr;
  }
  return "\\" + path;
}

// The label is also what commands find items by (ItemArg and the "saved" condition), so a change
// here changes what scripts must type. A contact without a full name falls back to its FileAs
// text.
std::string ItemLabel(const ItemPtr& item) {
  std::string label;
  if (item->Kind() == outlook::ItemKind::Contact) {
    label = item->Text("FullName");
    if (label.empty()) label = item->Text("FileAs");
  } else {
    label = item->Subject();
  }
  return label.empty() ? "(untitled)" : label;
}

namespace {
// Our own boxes are answered through the host's commands.
class SimResponder : public forms::Responder {
 public:
  explicit SimResponder(OutlookSim& sim) : sim_(sim) {}
  // Blocks the caller in ShowBox until a command answers, the host quits or the input ends.
  int Answer(const forms::MessageBox& box) override { return sim_.ShowBox(box); }

 private:
  OutlookSim& sim_;
};
}  // namespace

// The responder keeps a reference to sim, so the sim must outlive it.
forms::ResponderPtr MakeResponder(OutlookSim& sim) { return std::make_shared<SimResponder>(sim); }

// The stream buffer's entry for single characters. An eof argument carries no character and must
// not be reported as a failure, hence not_eof. Without a target the text is just kept in the
// transcript.
int Transcript::overflow(int c) {
  if (c == traits_type::eof()) return traits_type::not_eof(c);
  if (beforeWrite_) beforeWrite_();
  char ch = static_cast<char>(c);
  Keep(&ch, 1);
  return target_ ? target_->sputc(ch) : c;
}

// The hook runs before the text goes out, and not for an empty write, so whoever set it can still
// finish the line on the screen.
std::streamsize Transcript::xsputn(const char* s, std::streamsize n) {
  if (beforeWrite_ && n > 0) beforeWrite_();
  Keep(s, static_cast<std::size_t>(n));
  return target_ ? target_->sputn(s, n) : n;
}

// Leaves out the beforeWrite hook, so text written this way does not set it off, and pushes the
// text out at once.
void Transcript::WriteThrough(const std::string& s) {
  Keep(s.data(), s.size());
  if (target_) {
    target_->sputn(s.data(), static_cast<std::streamsize>(s.size()));
    target_->pubsync();
  }
}

// Cuts down to half the limit instead of to the limit, so a full transcript is not shifted on each
// write. With a limit of 1000, the 1001st character removes 501 and leaves the last 500. Searches
// in the transcript cannot find what was cut.
void Transcript::Keep(const char* s, std::size_t n) {
  text_.append(s, n);
  if (text_.size() > kKeep) text_.erase(0, text_.size() - kKeep / 2);
}

// Takes over just the buffers of the two streams: what the caller writes to out or err directly
// bypasses the transcripts. Both buffers must outlive this object.
OutlookSim::OutlookSim(std::ostream& out, std::ostream& err)
    : outBuf_(out.rdbuf()), errBuf_(err.rdbuf()), out_(&outBuf_), err_(&errBuf_) {
  DefineCommands();
}

// The callbacks set in Start hold this object's address and sit in the office host and the
// profile, so they are cleared here; a later click or folder pick would otherwise call into a
// destroyed object.
OutlookSim::~OutlookSim() {
  if (started_ && !exited_) Exit();
  office::GetHost().builtInAction = nullptr;
  if (profile_) profile_->SetFolderChooser(nullptr);
}

void OutlookSim::SetBeforeOutput(std::function<void()> f) {
  outBuf_.SetBeforeWrite(f);
  errBuf_.SetBeforeWrite(std::move(f));
}

// Counts the failure as well as printing it. Add-in errors and unanswered boxes come through here
// too, so they add to the same count.
void OutlookSim::Fail(const std::string& why) {
  ++failures_;
  err_ << "outlook-sim: " << why << std::endl;
}

// Returns false with error filled when the host cannot come up; started_ then stays false, so Run
// refuses commands and Exit does nothing. The steps depend on their order: the profile, then the
// object server, the content, the callbacks, the first window and the add-ins last.
bool OutlookSim::Start(const Options& options, std::string& error) {
  error.clear();
  options_ = options;
  try {
    profile_ = outlook::Profile::Open(outlook::Profile::PathFor(options.profileName));
  } catch (const runtime::Error& e) {
    error = "cannot open the profile " + Quote(options.profileName) + ": " + e.Description;
    return false;
  }
  app_ = profile_->App();
  // The security wrapper is installed beside the mail program; its objects view this profile.
  redemption::Register(profile_->Context());

  if (options.serveObjects) {
    try {
      auto& node = com::Node::Current();
      std::string major = std::to_string(profile_->Context()->MajorVersion());
      char exe[4096];
      // readlink writes no closing zero, so the string is built from the returned length. If it
      // fails, self stays empty and the program is not registered as a server, though the classes
      // are still offered by this process.
      ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
      std::string self = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
      auto app = app_;
      // Both the plain id and the one with the major version are offered, as clients may ask for
      // either: with major version 11 the second is Outlook.Application.11.
      for (std::string id : {std::string(kProgId), std::string(kProgId) + "." + major}) {
        if (!self.empty()) com::RegisterLocalServer(id, self);
        node.ServeClass(id, [app] { return runtime::ObjectPtr(app); });
        node.PublishRunning(id, app_);
      }
      // A host started by object creation goes when its last client has and no window is open.
      node.SetEndHook([this] {
        if (options_.embedding && app_ && app_->GetExplorers()->Count() == 0 && app_->GetInspectors()->Count() == 0)
          RequestQuit();
      });
      // Comes after the classes and the end hook are in place, so the first client to connect
      // finds both.
      node.Listen(options.embedding);
    } catch (const runtime::Error& e) {
      error = e.Number == 70 ? "another outlook-sim runs for this user" : "cannot serve " + std::string(kProgId) + ": " + e.Description;
      return false;
    }
  }

  // Seeded only once this is the user's one host, so two starts never seed twice.
  try {
    // An empty profile without the seed option is an error too; it leaves through the common exit
    // below.
    if (ProfileIsEmpty(*profile_)) {
      if (!options.seed) error = "the profile " + Quote(options.profileName) + " is empty";
      else SeedSampleProfile(*profile_);
    }
  } catch (const runtime::Error& e) {
    error = "cannot fill the profile " + Quote(options.profileName) + ": " + e.Description;
  }
  if (!error.empty()) {
    // The object server is already listening here, so it is withdrawn; other programs would
    // otherwise reach a host that did not start.
    if (options.serveObjects) com::Node::Current().Withdraw();
    return false;
  }

  profile_->SetFolderChooser([this] { return PickFolder(); });
  office::GetHost().builtInAction = [this](const office::CommandBarControlPtr& c) {
    BuiltInAction(c->Id(), c->Caption());
  };
  // Connected before the first explorer is added below, so that TrackExplorer handles that one
  // like later ones.
  sinks_.push_back(app_->GetExplorers()->OnNewExplorer.Connect([this](const ExplorerPtr& e) { TrackExplorer(e); }));
  // quitRaised_ keeps Exit from shutting the application down a second time. The check of exiting_
  // does the reverse: when Exit itself raises Quit, no new request is made.
  sinks_.push_back(app_->OnQuit.Connect([this] {
    quitRaised_ = true;
    if (!exiting_) RequestQuit();
  }));
  sinks_.push_back(app_->GetInspectors()->OnNewInspector.Connect([this](const InspectorPtr& i) {
    out_ << "inspector opened: " << Quote(i->Caption()) << std::endl;
  }));

  // The first explorer comes before the add-ins, so nobody hears its events.
  if (!options.embedding) {
    try {
      auto e = app_->GetExplorers()->Add(profile_->StartFolder(), 0);
      e->Activate();
    } catch (const runtime::Error& e) {
      error = "cannot open the start folder: " + e.Description;
      if (options.serveObjects) com::Node::Current().Withdraw();
      return false;
    }
  }
  // Behind the events of the sample content just stored, ahead of the add-ins' own.
  if (!options.embedding) loop::Current().Post([this] { WatchStore(); });
  addins_ = std::make_unique<AddinHost>(app_, loader_, [this](const std::string& line) { Fail(line); });
  addins_->LoadRegistered(ext_cm_Startup);
  // Run refuses commands until this is set, so no command line gets in while the add-ins are still
  // being connected.
  started_ = true;
  // Raised after the add-ins are loaded, so that they can hear it.
  app_->RaiseStartup();
  return true;
}

// Runs posted from the loop, by which time the host may have ended, hence the check. It goes
// through the folders once: a folder made later is not reported on.
void OutlookSim::WatchStore() {
  if (exited_ || !profile_) return;
  // What the add-ins write into the store (a journal entry, a contact's found Zindo name, the
  // stored settings) shows as the person would find it in the folder.
  for (const auto& folder : AllFolders()) {
    auto items = folder->GetItems();
    std::string path = FolderPath(folder);
    sinks_.push_back(items->OnItemAdd.Connect([this, path](const ItemPtr& item) {
      out_ << "store: " << Quote(ItemLabel(item)) << " added to " << path << std::endl;
    }));
    sinks_.push_back(items->OnItemChange.Connect([this, path](const ItemPtr& item) {
      out_ << "store: " << Quote(ItemLabel(item)) << " changed in " << path << std::endl;
    }));
    // The handlers are connected to these very item lists, so the lists are kept as long as the
    // connections.
    watched_.push_back(std::move(items));
  }
}

// The handlers hold the explorer weakly; a shared pointer stored in sinks_ would keep a closed
// window alive until the host itself goes.
void OutlookSim::TrackExplorer(const ExplorerPtr& e) {
  std::weak_ptr<outlook::Explorer> weak = e;
  // The host updates the bars after every selection change; add-ins fill them in OnUpdate.
  sinks_.push_back(e->OnSelectionChange.Connect([weak] {
    if (auto self = weak.lock())
      if (auto bars = std::dynamic_pointer_cast<office::CommandBars>(self->CommandBars())) bars->PostUpdate();
  }));
  sinks_.push_back(e->OnClose.Connect([this, weak] {
    // The closing explorer is still in the collection while its Close is raised.
    if (exiting_ || !app_) return;
    auto self = weak.lock();
    // Looks for another explorer that is still open, leaving out the closing one. With two open,
    // closing the first changes nothing and closing the second ends the host, even if item windows
    // remain.
    for (const auto& other : app_->GetExplorers()->All())
      if (other != self && other->IsOpen()) return;
    RequestQuit();
  }));
}

// The first call counts and later ones return at once. It does not end the host itself: it sets
// the flag that ShowBox and PickFolder watch, tells the owner through onQuit_, and leaves the
// closing to the loop.
void OutlookSim::RequestQuit() {
  if (quitting_) return;
  quitting_ = true;
  if (onQuit_) onQuit_();
  // A modal window holds the loop in its own wait: it closes first, and so does one that opens
  // while the host ends.
  sinks_.push_back(forms::Events().Shown.Connect([this](const forms::FormPtr& f) {
    if (f->Modal()) loop::Current().Post([this] { CloseModals(); });
  }));
  // Posted and not called directly, so the click or event that asked for the quit can return
  // first.
  loop::Current().Post([this] { CloseModals(); });
}

void OutlookSim::CloseModals() {
  // Goes over a copy, because the body removes entries from boxes_ and a reply may change the list
  // as well. Boxes without a reply are left to their own wait in ShowBox.
  for (const auto& b : std::vector<std::shared_ptr<Box>>(boxes_))
    if (b->reply) {
      std::erase(boxes_, b);
      b->reply(b->box.EscapeAnswer().value_or(b->box.DefaultAnswer()));
    }
  // Our own boxes end their wait on the quit; a modal form by its close box, else unloaded.
  for (auto form = forms::ModalForm(); form; form = forms::ModalForm()) {
    out_ << "closing " << form->Name() << std::endl;
    runtime::Ignore([&] { form->CloseBox(); });
    // What a form's handlers raise while it is forced shut is dropped here; FormCommand would
    // otherwise report it as the failure of some later command.
    forms::ClearUnhandledErrors();
    // The same form still being on top means it refused the close or failed in it, so it is
    // unloaded without being asked.
    if (forms::ModalForm() == form) runtime::Ignore([&] { form->ForceUnload(); });
    if (forms::ModalForm() == form) break;  // cannot be closed; the exit goes on without it
  }
}

// Shuts down from the outside in: first other processes can no longer reach the application, then
// the windows close and Quit is raised, and then the add-ins go, which can therefore still react
// to both. A second call returns at once, so the destructor may follow an explicit Exit.
void OutlookSim::Exit() {
  if (exited_ || !started_) return;
  // Set before anything closes, so the closing explorers and the Quit event do not ask for another
  // quit.
  exiting_ = true;
  if (options_.serveObjects) {
    auto& node = com::Node::Current();
    std::string major = std::to_string(profile_->Context()->MajorVersion());
    for (std::string id : {std::string(kProgId), std::string(kProgId) + "." + major}) {
      node.RevokeRunning(id);
      node.ServeClass(id, nullptr);
    }
    node.Withdraw();
    node.SetEndHook([] {});  // the host ends by itself now
  }
  // Windows close and Quit is raised, unless a caller of Quit did that already.
  if (!quitRaised_) app_->Shutdown();
  // The add-ins are told that a shutdown begins before the first of them is disconnected.
  addins_->BeginShutdown();
  addins_->DisconnectAll();
  exited_ = true;
}

// ---- boxes ----------------------------------------------------------------------------------

int OutlookSim::ShowBox(const forms::MessageBox& box) {
  // Shared between this wait and boxes_: a command that runs inside the wait finds the box there
  // and fills in its answer.
  auto b = std::make_shared<Box>();
  b->id = nextBox_++;
  b->box = box;
  boxes_.push_back(b);
  out_ << forms::RenderBox(box) << std::flush;
  try {
    // Runs the loop right here, so the next command lines are carried out while the caller is
    // still blocked. The wait also ends when no input is left, since no answer could come then.
    loop::Current().RunUntil([&] { return b->answer || quitting_ || !InputAvailable(); });
  } catch (const runtime::Error& e) {
    Fail("waiting for an answer: " + e.Description);
  }
  // Removed by identity and not from the end, as a box of another program may have arrived on top
  // in the meantime.
  std::erase(boxes_, b);
  if (b->answer) return *b->answer;
  // Without an answer the box takes what Escape would give, or its default button if it has no
  // Escape answer. That counts as a failure unless the host is quitting, so a script notices a box
  // it did not expect.
  int answer = box.EscapeAnswer().value_or(box.DefaultAnswer());
  if (!quitting_) Fail("nobody answered the box " + Quote(box.prompt) + "; it took " + forms::AnswerName(answer));
  return answer;
}

// Shows a box without waiting. The answer goes to reply later, from AnswerTop or, on a quit, from
// CloseModals; both take the box off the list before they call it, so the reply comes once.
void OutlookSim::ShowRemoteBox(const forms::MessageBox& box, std::function<void(int)> reply) {
  auto b = std::make_shared<Box>();
  b->id = nextBox_++;
  b->box = box;
  b->reply = std::move(reply);
  boxes_.push_back(b);
  out_ << forms::RenderBox(box) << std::flush;
}

void OutlookSim::AnswerTop(const std::string& text) {
  if (boxes_.empty()) runtime::Raise(5, "outlook-sim", "no box is open");
  // The box shown last gets the answer. Text that it does not offer raises an error and leaves it
  // open.
  auto b = boxes_.back();
  auto answer = forms::ParseAnswer(b->box, text);
  if (!answer) runtime::Raise(5, "outlook-sim", "the box does not offer " + Quote(text));
  out_ << "answered " << forms::AnswerName(*answer) << std::endl;
  // A box with a reply is finished here and is removed first, so the reply already sees the list
  // without it. For the others the answer is just stored: ShowBox is waiting on it and removes the
  // box itself.
  if (b->reply) {
    std::erase(boxes_, b);
    b->reply(*answer);
  } else {
    b->answer = *answer;
  }
}

// Waits in the same way as ShowBox, with the pick command filling in the shared state. A cancel, a
// quit or the end of the input gives a null folder.
FolderPtr OutlookSim::PickFolder() {
  auto p = std::make_shared<Picking>();
  picking_ = p;
  out_ << "Select Folder: pick <folder path> | pick cancel\n";
  for (const auto& f : AllFolders()) out_ << "  " << FolderPath(f) << "\n";
  out_ << std::flush;
  try {
    loop::Current().RunUntil([&] { return p->done || quitting_ || !InputAvailable(); });
  } catch (const runtime::Error& e) {
    Fail("waiting for a folder: " + e.Description);
  }
  // The pick command has normally cleared this already, and another pick opened during the wait
  // may have replaced it, so it is cleared only if it is still this one.
  if (picking_ == p) picking_.reset();
  if (!p->done && !quitting_) Fail("nobody picked a folder; the pick was cancelled");
  return p->folder;
}

// ---- windows, folders, items ----------------------------------------------------------------

std::vector<std::shared_ptr<outlook::Window>> OutlookSim::WindowList() const {
  // Explorers come first, then inspectors. The window numbers in dumps and commands are positions
  // in this list, so they shift when a window opens or closes.
  std::vector<std::shared_ptr<outlook::Window>> out;
  if (!app_) return out;
  for (const auto& e : app_->GetExplorers()->All()) out.push_back(e);
  for (const auto& i : app_->GetInspectors()->All()) out.push_back(i);
  return out;
}

// Without a word at index i the active window is meant. Numbers start at 1, so "2" gives list[1];
// zero, a number past the end or other text raises an error.
std::shared_ptr<outlook::Window> OutlookSim::WindowArg(const std::vector<std::string>& w, std::size_t i) const {
  if (i >= w.size()) {
    auto active = std::dynamic_pointer_cast<outlook::Window>(app_->ActiveWindow());
    if (!active) runtime::Raise(5, "outlook-sim", "no window is open");
    return active;
  }
  long n = 0;
  auto list = WindowList();
  if (!ParseLong(w[i], n) || n < 1 || n > static_cast<long>(list.size()))
    runtime::Raise(5, "outlook-sim", "no window " + w[i] + " (see: windows)");
  return list[static_cast<std::size_t>(n - 1)];
}

ExplorerPtr OutlookSim::NeedExplorer() const {
  auto e = app_->ActiveExplorer();
  if (!e) runtime::Raise(5, "outlook-sim", "no explorer is open");
  return e;
}

// An active item window wins over the explorer's selection, and of several selected items the
// first is taken.
ItemPtr OutlookSim::FocusedItem() const {
  if (auto i = std::dynamic_pointer_cast<outlook::Inspector>(app_->ActiveWindow())) return i->CurrentItem();
  if (auto e = app_->ActiveExplorer()) {
    auto sel = e->GetSelection();
    if (sel->Count() > 0) return sel->Item(1);
  }
  runtime::Raise(5, "outlook-sim", "no item is open or selected");
}

std::vector<FolderPtr> OutlookSim::AllFolders() const {
  std::vector<FolderPtr> out;
  auto ctx = profile_->Context();
  // A std::function, so that the walk can call itself. A folder is listed before its subfolders.
  std::function<void(const FolderPtr&)> walk = [&](const FolderPtr& f) {
    out.push_back(f);
    auto subs = f->GetFolders();
    for (const auto& s : subs->All()) walk(s);
  };
  for (const auto& s : profile_->Store().Stores()) {
    // Stores of any other kind are left out, so their folders can neither be listed nor found by
    // commands.
    if (s.kind != 0) continue;
    for (const auto& top : profile_->Store().Folders(s.id, 0)) walk(ctx->FolderObject(top));
  }
  return out;
}

// A text that begins with two backslashes is compared with full paths, anything else with bare
// names, both ignoring case. A bare name that occurs more than once gives the first in AllFolders
// order; the full path reaches the others.
FolderPtr OutlookSim::ResolveFolder(const std::string& path) const {
  auto all = AllFolders();
  if (path.rfind("\\\\", 0) == 0) {
    for (const auto& f : all)
      if (Lower(FolderPath(f)) == Lower(path)) return f;
  } else {
    for (const auto& f : all)
      if (Lower(f->Name()) == Lower(path)) return f;
  }
  runtime::Raise(5, "outlook-sim", "no folder " + Quote(path) + " (see: folders)");
}

// A number is taken as a position counted from 1, even if some item has that number as its label.
// A label must match exactly, with its case, and the first match is used.
ItemPtr OutlookSim::ItemArg(const FolderPtr& folder, const std::string& arg) const {
  auto items = folder->GetItems();
  long n = 0;
  if (ParseLong(arg, n)) {
    if (n < 1 || n > items->Count()) runtime::Raise(5, "outlook-sim", "no item " + arg + " here (see: items)");
    return items->Item(Variant(static_cast<std::int32_t>(n)));
  }
  for (long i = 1; i <= items->Count(); ++i) {
    auto item = items->Item(Variant(static_cast<std::int32_t>(i)));
    if (ItemLabel(item) == arg) return item;
  }
  runtime::Raise(5, "outlook-sim", "no item " + Quote(arg) + " here (see: items)");
}

void OutlookSim::BuiltInAction(int id, const std::string& caption) {
  // What the host itself does for the few built-in commands that matter here; posted, so
  // the click's delivery has ended first.
  loop::Current().Post([this, id, caption] {
    // Checked when the posted call runs, as the host may have begun to end since the click.
    if (exiting_ || !app_) return;
    // Goes through Execute, so the click does the same as the typed command and its errors are
    // reported alike.
    auto run = [&](const std::string& line) { Execute(line); };
    switch (id) {
      case 36041: run("new mail"); break;
      case 36003: RequestQuit(); break;
      case office::kIdContextEntry: run("reply"); break;
      case 36051: run("open"); break;
      default: out_ << "(" << StripAmpersands(caption) << ": nothing to do here)" << std::endl;
    }
  });
}

// ---- commands -------------------------------------------------------------------------------

void OutlookSim::AddCommand(Command command) {
  // A command with a known name replaces the old one in its place, so it keeps its position in the
  // help list.
  for (auto& c : commands_)
    if (c.name == command.name) {
      c = std::move(command);
      return;
    }
  commands_.push_back(std::move(command));
}

// Expects a lower-case name, which Run provides, and accepts the alias too. The pointer leads into
// commands_, so do not keep it past the next AddCommand.
const Command* OutlookSim::FindCommand(const std::string& name) const {
  for (const auto& c : commands_)
    if (c.name == name || (!c.alias.empty() && c.alias == name)) return &c;
  return nullptr;
}

void OutlookSim::Help() {
  out_ << "Commands (\"double quotes\" hold blanks):\n";
  for (const auto& c : commands_) {
    std::string head = c.name + (c.args.empty() ? "" : " " + c.args);
    if (!c.alias.empty()) head += " | " + c.alias;
    // Pads the first column to 40 characters: "quit | exit" has 11 and gets 29 blanks. A longer
    // head is followed by a single blank.
    out_ << "  " << head << std::string(head.size() < 40 ? 40 - head.size() : 1, ' ') << c.help << "\n";
  }
  out_ << std::flush;
}

// Does not let errors out: whatever a command raises becomes a Fail with the line in front, and
// the result is false. Blank lines and lines starting with # count as done.
bool OutlookSim::Execute(const std::string& line) {
  std::vector<std::string> words;
  try {
    words = forms::driver::SplitCommand(line);
  } catch (const forms::DriverError& e) {
    Fail(Quote(line) + ": " + e.what());
    return false;
  }
  if (words.empty() || words[0].rfind('#', 0) == 0) return true;
  try {
    return Run(words, line);
  } catch (const runtime::Error& e) {
    // Error 5 means a mistake in the command, so its text is enough; other numbers come from the
    // object model and are added in brackets.
    Fail(Quote(line) + ": " + e.Description + (e.Number != 5 ? " (" + std::to_string(e.Number) + ")" : ""));
  } catch (const forms::DriverError& e) {
    Fail(Quote(line) + ": " + e.what());
  } catch (const std::exception& e) {
    Fail(Quote(line) + ": " + e.what());
  }
  return false;
}

bool OutlookSim::Run(const std::vector<std::string>& w, const std::string& line) {
  if (!started_ || exited_) runtime::Raise(5, "outlook-sim", "the host is not running");
  // Commands come before box answers, so a button whose name is also a command can be reached only
  // through "answer".
  if (const Command* c = FindCommand(Lower(w[0]))) {
    // minWords includes the command word itself: "folder" has 2 and so needs one argument.
    if (w.size() < c->minWords)
      runtime::Raise(5, "outlook-sim", "usage: " + c->name + (c->args.empty() ? "" : " " + c->args));
    c->run(w, line);
  } else if (!boxes_.empty() && w.size() == 1 && forms::ParseAnswer(boxes_.back()->box, w[0])) {
    AnswerTop(w[0]);  // a person answers the box on top by its button
  } else {
    runtime::Raise(5, "outlook-sim", "unknown command " + Quote(w[0]) + " (see: help)");
  }
  return true;
}

// Called from the constructor, when no profile or application exists yet. The handlers capture
// this and look at app_ when they run, and Run lets none run before Start has succeeded, so they
// need no check of their own.
void OutlookSim::DefineCommands() {
  using W = const std::vector<std::string>&;
  using L = const std::string&;
  auto add = [this](std::string name, std::string args, std::string help, std::size_t minWords,
                    std::function<void(W, L)> run, std::string alias = {}) {
    AddCommand(Command{std::move(name), std::move(args), std::move(help), minWords, std::move(run), std::move(alias)});
  };
  add("windows", "", "what is open", 1, [this](W, L) { out_ << Dump("windows") << std::flush; });
  add("folders", "", "the folders with their item counts", 1, [this](W, L) {
    for (const auto& f : AllFolders()) out_ << FolderPath(f) << " (" << f->GetItems()->Count() << ")\n";
    out_ << std::flush;
  });
  add("folder", "<name or \\\\path>", "switch the active explorer's folder", 2, [this](W w, L) {
    auto e = NeedExplorer();
    if (!e->SwitchFolder(ResolveFolder(Join(w, 1)))) out_ << "the folder switch was cancelled" << std::endl;
  });
  add("items", "", "the items of the active explorer's folder", 1, [this](W, L) { ListItems(); });
  add("item", "", "the open or selected item with its fields", 1, [this](W, L) { ShowItem(); });
  // Here each word is one item, so a label with blanks needs quotes, unlike in "open", which joins
  // its words. The arguments are looked up before the selection changes, so an unknown one leaves
  // it as it was.
  add("select", "<n|label> ... | none", "select items of the folder", 2, [this](W w, L) {
    auto e = NeedExplorer();
    std::vector<ItemPtr> chosen;
    if (!(w.size() == 2 && Lower(w[1]) == "none"))
      for (std::size_t i = 1; i < w.size(); ++i) chosen.push_back(ItemArg(e->CurrentFolder(), w[i]));
    e->Activate();
    e->Select(std::move(chosen));
  });
  add("open", "[n|label]", "open an item (default: the selection)", 1, [this](W w, L) {
    ItemPtr item = w.size() > 1 ? ItemArg(NeedExplorer()->CurrentFolder(), Join(w, 1)) : FocusedItem();
    item->Display();
  });
  add("new", "mail|contact|appointment|task|journal|note|post", "write a new item", 2,
      [this](W w, L) { app_->CreateItem(ItemTypeOf(w[1]))->Display(); });
  add("reply", "", "reply to the open or selected mail", 1, [this](W, L) { FocusedItem()->Reply()->Display(); });
  // The value is the rest of the words and is passed on as text, whatever type the member has.
  add("set", "<member> <value>", "set a field of the open item (\\n: line break)", 3, [this](W w, L) {
    OpenInspector("no item is open (open one, or write a new one)")->CurrentItem()->Set(w[1], Variant(Unescape(Join(w, 2))));
  });
  add("save", "", "save the open item", 1, [this](W, L) {
    auto item = OpenInspector("no item is open")->CurrentItem();
    item->Save();
    out_ << "saved " << item->EntryID() << std::endl;
  });
  add("activate", "[n]", "bring a window forward", 1, [this](W w, L) { WindowArg(w, 1)->Activate(); });
  add("close", "[n]", "close a window (default: the active one)", 1, [this](W w, L) {
    auto win = WindowArg(w, 1);
    if (auto i = std::dynamic_pointer_cast<outlook::Inspector>(win)) i->Close(1);
    else if (auto e = std::dynamic_pointer_cast<outlook::Explorer>(win)) e->Close();
  });
  add("explorer", "<folder>", "open another explorer", 2, [this](W w, L) {
    auto e = app_->GetExplorers()->Add(ResolveFolder(Join(w, 1)), 0);
    e->Activate();
  });
  add("bars", "[n]", "the command bars of a window", 1, [this](W w, L) {
    if (auto bars = std::dynamic_pointer_cast<office::CommandBars>(WindowArg(w, 1)->CommandBars()))
      out_ << office::Render(*bars) << std::flush;
  });
  add("click", "<bar> <control> [<control> ...]",
      "click a control of the active window by caption, tooltip or face", 3, [this](W w, L) { Click(w); });
  add("context", "", "open the explorer's context menu", 1, [this](W, L) {
    auto e = NeedExplorer();
    e->Activate();
    auto bars = std::dynamic_pointer_cast<office::CommandBars>(e->CommandBars());
    if (!bars || !office::OpenContextMenu(*bars)) runtime::Raise(5, "outlook-sim", "the explorer has no context menu");
  });
  add("answer", "<yes|no|ok|cancel|...>", "answer the topmost box", 2, [this](W w, L) { AnswerTop(w[1]); });
  // The folder is looked up before done is set, so an unknown name raises an error and the pick
  // stays open for another try. A cancel leaves the folder null.
  add("pick", "<folder> | cancel", "answer a folder pick", 2, [this](W w, L) {
    if (!picking_) runtime::Raise(5, "outlook-sim", "no folder pick is open");
    auto p = picking_;
    if (!(w.size() == 2 && Lower(w[1]) == "cancel")) p->folder = ResolveFolder(Join(w, 1));
    p->done = true;
    picking_.reset();
  });
  add("form", "<verb> <form> [<control> [<value>]]",
      "act on a window of any program, names as dump forms shows them: click <form> <control> | tick <form> <control> on|off | "
      "pick|type <form> <control> <text> | scroll <form> <control> <n> | show|close|escape|enter <form> | forms", 2,
      [this](W w, L line) { FormCommand(w, line); });
  add("addins", "", "the registered add-ins", 1, [this](W, L) {
    for (const auto& a : RegisteredAddins())
      out_ << a.progId << " " << Quote(a.friendlyName) << " LoadBehavior " << a.loadBehavior
           << (addins_->IsLoaded(a.progId) ? " connected" : "") << "\n";
    out_ << std::flush;
  });
  add("addin", "load|unload <progid>", "connect or disconnect an add-in", 3, [this](W w, L) {
    std::string what = Lower(w[1]);
    if (what == "load") {
      if (!addins_->Load(w[2], ext_cm_AfterStartup)) runtime::Raise(5, "outlook-sim", "the add-in was not loaded");
      out_ << w[2] << " connected" << std::endl;
    } else if (what == "unload") {
      if (!addins_->Unload(w[2])) runtime::Raise(5, "outlook-sim", "the add-in is not loaded");
      out_ << w[2] << " disconnected" << std::endl;
    } else {
      runtime::Raise(5, "outlook-sim", "usage: addin load|unload <progid>");
    }
  });
  add("dump", "[windows|bars|forms|boxes]", "the screen as text", 1,
      [this](W w, L) { out_ << Dump(w.size() > 1 ? Lower(w[1]) : std::string()) << std::flush; });
  add("echo", "<text>", "print the text", 1, [this](W w, L) { out_ << Join(w, 1) << std::endl; });
  add("help", "", "this list", 1, [this](W, L) { Help(); });
  add("quit", "", "close every window and end, add-ins and back-end with it", 1, [this](W, L) { RequestQuit(); },
      "exit");
}

// Checks the words at once and returns a test for the caller to repeat; what receives the text
// that names the awaited thing in messages. The tests look up windows, buttons and items afresh on
// each call, since these come and go while the caller waits.
std::function<bool()> OutlookSim::Condition(const std::vector<std::string>& w, std::string& what) {
  auto bad = [] { runtime::Raise(5, "outlook-sim", "wait until what? connected | button <bar> <control> ... | form <name> | no form <name> | "
                                                   "box [<text>] | saved <folder> <label> | client <text> | text <text>"); };
  if (w.empty()) bad();
  const std::string kind = Lower(w[0]);
  if (kind == "connected" && w.size() == 1) {
    what = "the client's connection";
    // One program reporting "connected" as 1 is enough. Without an attached desktop the condition
    // simply does not hold yet.
    return [this] {
      if (!desktop_) return false;
      for (const auto& p : desktop_->Programs())
        if (auto it = p.state.find("connected"); it != p.state.end() && it->second == "1") return true;
      return false;
    };
  }
  if (kind == "button" && w.size() >= 3) {
    std::vector<std::string> path(w.begin() + 1, w.end());
    what = "the button " + Quote(Join(w, 1));
    // A button that is missing, hidden or disabled means "not yet", so the reason given in why is
    // dropped and no error is raised.
    return [this, path] {
      auto win = app_ ? std::dynamic_pointer_cast<outlook::Window>(app_->ActiveWindow()) : nullptr;
      auto bars = win ? std::dynamic_pointer_cast<office::CommandBars>(win->CommandBars()) : nullptr;
      std::string why;
      auto b = bars ? std::dynamic_pointer_cast<office::CommandBarButton>(office::FindAsShown(*bars, path, why)) : nullptr;
      return b && b->Visible() && b->Enabled();
    };
  }
  if (kind == "form" && w.size() == 2) {
    what = "the form " + w[1];
    return [this, name = w[1]] { return FormShown(name); };
  }
  if (kind == "no" && w.size() == 3 && Lower(w[1]) == "form") {
    what = "the end of the form " + w[2];
    return [this, name = w[2]] { return !FormShown(name); };
  }
  if (kind == "box") {
    std::string text = Join(w, 1);
    what = text.empty() ? std::string("a box") : "a box saying " + Quote(text);
    // Without a text this holds for any open box, because an empty string is found in every
    // prompt.
    return [this, text] {
      for (const auto& b : boxes_)
        if (b->box.prompt.find(text) != std::string::npos) return true;
      return false;
    };
  }
  if (kind == "saved" && w.size() >= 3) {
    // Looked up now and not in the test, so a wrong folder name fails at once instead of after the
    // whole wait. The folder is a single word here and needs quotes if it has blanks.
    auto folder = ResolveFolder(w[1]);
    std::string label = Join(w, 2);
    what = "an item " + Quote(label) + " in " + w[1];
    return [folder, label] {
      auto items = folder->GetItems();
      for (long i = 1; i <= items->Count(); ++i)
        if (ItemLabel(items->Item(Variant(static_cast<std::int32_t>(i)))) == label) return true;
      return false;
    };
  }
  if ((kind == "client" || kind == "text") && w.size() >= 2) {
    std::string text = Join(w, 1);
    what = (kind == "client" ? "the client's " : "the text ") + Quote(text);
    if (kind == "client") return [this, text] { return clientActivity_.find(text) != std::string::npos; };
    // Searches what both transcripts still keep, including text printed before the wait began, so
    // an old line can fulfil the condition immediately.
    return [this, text] {
      return outBuf_.Text().find(text) != std::string::npos || errBuf_.Text().find(text) != std::string::npos;
    };
  }
  bad();
  return nullptr;
}

// Passing null detaches. The remembered window names are cleared, so the programs of a newly
// attached desktop are announced from the start. The pointer is not owned and must stay valid
// until it is replaced.
void OutlookSim::AttachDesktop(forms::DesktopServer* desktop) {
  desktop_ = desktop;
  programForms_.clear();
  if (!desktop_) return;
  desktop_->OnPrograms([this](const forms::DesktopServer::Program& p) { ProgramsChanged(p); });
  desktop_->OnNote([this](const forms::DesktopServer::Program& p, const std::string& text) {
    // Notes are kept apart from the transcripts as well as printed, so "wait until client" looks
    // at notes alone.
    std::string line = p.title + ": " + text + "\n";
    clientActivity_ += line;
    out_ << line << std::flush;
  });
}

namespace {
// The title lines of a program's forms as the renderer draws them ("form <name> ...").
std::vector<std::string> FormLines(const std::string& forms) {
  // Counts on the form's title starting in the first column; indented lines inside a form are
  // passed over.
  std::vector<std::string> out;
  std::istringstream in(forms);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("form ", 0) == 0) out.push_back(line);
  return out;
}

// The name starts after the five characters of "form " and runs to the next blank: in "form Main
// shown" the blank is at 9, so four characters, Main, are taken. Without a blank the rest of the
// line is the name.
std::string FormNameOf(const std::string& formLine) {
  auto end = formLine.find(' ', 5);
  return formLine.substr(5, end == std::string::npos ? std::string::npos : end - 5);
}
}  // namespace

void OutlookSim::ProgramsChanged(const forms::DesktopServer::Program& p) {
  // A person notices a window that opens or closes, not every change inside it.
  std::string names;
  for (const auto& line : FormLines(p.forms)) names += FormNameOf(line) + " ";
  // A program seen for the first time gets an empty entry here, so the windows it already has are
  // announced as opened.
  std::string& before = programForms_[p.id];
  if (names == before) return;
  std::istringstream was(before), now(names);
  std::vector<std::string> a, b;
  for (std::string n; was >> n;) a.push_back(n);
  for (std::string n; now >> n;) b.push_back(n);
  // Compares by name: going from "Main " to "Main Options " prints that Options is shown. A second
  // window with a name already present is not announced.
  for (const auto& n : b)
    if (std::find(a.begin(), a.end(), n) == a.end()) out_ << p.title << " shows " << n << std::endl;
  for (const auto& n : a)
    if (std::find(b.begin(), b.end(), n) == b.end()) out_ << p.title << " closed " << n << std::endl;
  before = names;
}

// Returns the id of the first program showing a form of that name, ignoring case, with 0 standing
// for none.
int OutlookSim::ProgramShowing(const std::string& formName) const {
  if (!desktop_) return 0;
  for (const auto& p : desktop_->Programs())
    for (const auto& line : FormLines(p.forms))
      if (Lower(FormNameOf(line)) == Lower(formName)) return p.id;
  return 0;
}

// Looks at this process's own forms first, then at those of the attached programs.
bool OutlookSim::FormShown(const std::string& formName) const {
  for (const auto& f : forms::driver::ShownForms())
    if (Lower(f->Name()) == Lower(formName)) return true;
  return ProgramShowing(formName) != 0;
}

void OutlookSim::Click(const std::vector<std::string>& w) {
  auto win = std::dynamic_pointer_cast<outlook::Window>(app_->ActiveWindow());
  if (!win) runtime::Raise(5, "outlook-sim", "no window is open");
  auto bars = std::dynamic_pointer_cast<office::CommandBars>(win->CommandBars());
  if (!bars) runtime::Raise(5, "outlook-sim", "the window has no command bars");
  std::vector<std::string> path(w.begin() + 1, w.end());
  std::string why;
  // The first word of the path is the bar and the rest lead through its menus. When nothing fits,
  // why says where the search ended and becomes the error text.
  auto control = office::FindAsShown(*bars, path, why);
  if (!control) runtime::Raise(5, "outlook-sim", why);
  auto button = std::dynamic_pointer_cast<office::CommandBarButton>(control);
  if (!button) runtime::Raise(5, "outlook-sim", Quote(path.back()) + " is a menu; name one of its entries too");
  if (!office::Click(button)) runtime::Raise(5, "outlook-sim", "the button cannot be clicked (hidden, disabled or its menu closed)");
  // A context menu goes away once an entry is chosen, so it is closed here after the click has
  // succeeded.
  if (Lower(path[0]) == Lower(office::kContextMenuName)) office::CloseContextMenu(*bars);
}

std::shared_ptr<outlook::Inspector> OutlookSim::OpenInspector(const std::string& none) const {
  auto insp = std::dynamic_pointer_cast<outlook::Inspector>(app_->ActiveWindow());
  if (!insp) runtime::Raise(5, "outlook-sim", none);
  return insp;
}

// The numbers printed are the positions ItemArg accepts, as both count through the folder's item
// list from 1.
void OutlookSim::ListItems() {
  auto items = NeedExplorer()->CurrentFolder()->GetItems();
  for (long i = 1; i <= items->Count(); ++i) {
    auto item = items->Item(Variant(static_cast<std::int32_t>(i)));
    out_ << i << " " << item->MessageClass() << " " << Quote(ItemLabel(item));
    if (item->Data().sender) out_ << " from " << item->Data().sender->name;
    if (item->Kind() == outlook::ItemKind::Appointment)
      out_ << " " << outlook::FormatDate(item->DateOf("Start")) << " - " << outlook::FormatDate(item->DateOf("End"));
    out_ << "\n";
  }
  out_ << std::flush;
}

void OutlookSim::ShowItem() {
  auto item = FocusedItem();
  // A selected item shows what the store holds now: an add-in may have saved it through an
  // object of its own since it was selected. An open item shows its window's unsaved state.
  if (!std::dynamic_pointer_cast<outlook::Inspector>(app_->ActiveWindow()) && !item->EntryID().empty())
    runtime::Ignore([&] { item = app_->GetNamespace("MAPI")->GetItemFromID(item->EntryID()); });
  out_ << item->MessageClass() << " " << Quote(ItemLabel(item)) << " EntryID "
       << (item->EntryID().empty() ? "(unsaved)" : item->EntryID()) << "\n";
  for (const auto& [name, value] : item->Data().props) {
    std::string text;
    // A value that cannot be turned into text leaves text empty, and its line is left out instead
    // of ending the listing. The value is captured by an explicit name because a plain [&] cannot
    // take a structured binding before C++20.
    runtime::Ignore([&, &value = value] { text = value.IsDate() ? outlook::FormatDate(std::get<runtime::Date>(value.storage()).value)
                                                : outlook::ToText(value); });
    if (!text.empty()) out_ << "  " << name << " = " << Quote(text) << "\n";
  }
  if (item->Data().sender) out_ << "  From = " << Quote(item->Data().sender->name + " <" + item->Data().sender->address + ">") << "\n";
  for (const auto& r : item->Data().recipients)
    out_ << "  Recipient " << r.recipientType << " = " << Quote(r.name + " <" + r.address + ">") << "\n";
  out_ << std::flush;
}

void OutlookSim::FormCommand(const std::vector<std::string>& w, const std::string& line) {
  // Cut from the typed line and not joined from the words, which have lost their quotes: for form
  // type Main Name "Tom Harlow" the driver must still see the last two words as one value when it
  // splits the rest again.
  std::string rest = line.substr(line.find(w[0]) + w[0].size());
  const std::string verb = Lower(w[1]);
  if (verb == "forms" && desktop_) {
    out_ << forms::driver::Execute(rest);
    for (const auto& p : desktop_->Programs())
      for (const auto& f : FormLines(p.forms)) out_ << FormNameOf(f) << " (" << p.title << ")\n";
    out_ << std::flush;
    return;
  }
  // Another program's window: the command runs there, and its answer shows when it comes.
  bool local = false;
  // A window of this process wins over one with the same name in another program. The name is
  // compared without case, the caption exactly.
  if (w.size() > 2)
    for (const auto& f : forms::driver::ShownForms()) local = local || Lower(f->Name()) == Lower(w[2]) || f->Caption() == w[2];
  if (int program = w.size() > 2 && !local ? ProgramShowing(w[2]) : 0) {
    // Returns before the answer is there, so the command counts as done and a failure is added
    // later, when the callback runs. A program that ended meanwhile is mentioned but is no
    // failure, as the command itself may have closed it.
    desktop_->Execute(program, rest, [this, line](bool ok, const std::string& output) {
      if (!ok && output == forms::DesktopServer::kProgramGone) out_ << "(the program ended)" << std::endl;
      else if (!ok) Fail(Quote(line) + ": " + output);
      else if (!output.empty()) out_ << output << (output.back() == '\n' ? "" : "\n") << std::flush;
    });
    return;
  }
  std::string shown = forms::driver::Execute(rest);
  if (!shown.empty()) out_ << shown << (shown.back() == '\n' ? "" : "\n") << std::flush;
  // Errors inside a form's event handlers do not come out of Execute but are collected, so they
  // are reported here and then cleared; the next form command would otherwise report them again.
  for (const auto& e : forms::driver::UnhandledErrors())
    Fail("an event handler failed: " + e.Description + " (" + std::to_string(e.Number) + ")");
  forms::driver::ClearUnhandledErrors();
}

// An empty what prints all the sections, and an unknown one prints a hint instead of raising an
// error. It also works without an application, as WindowList is then empty.
std::string OutlookSim::Dump(const std::string& what) const {
  std::ostringstream out;
  bool all = what.empty();
  auto windows = WindowList();
  auto active = app_ ? app_->ActiveWindow() : nullptr;
  // The number is the one WindowArg expects, and a star marks the active window.
  auto describe = [&](std::size_t n, const std::shared_ptr<outlook::Window>& win) {
    std::ostringstream s;
    s << n << (win == active ? "*" : " ") << " ";
    if (auto e = std::dynamic_pointer_cast<outlook::Explorer>(win))
      s << "explorer " << Quote(e->Caption()) << " folder " << Quote(FolderPath(e->CurrentFolder()))
        << " selection " << e->GetSelection()->Count();
    else if (auto i = std::dynamic_pointer_cast<outlook::Inspector>(win))
      s << "inspector " << Quote(i->Caption()) << " " << i->CurrentItem()->MessageClass()
        << (i->CurrentItem()->IsSaved() ? "" : " unsaved");
    return s.str();
  };
  if (all || what == "windows") {
    out << "windows\n";
    if (windows.empty()) out << "  (none)\n";
    for (std::size_t n = 0; n < windows.size(); ++n) out << "  " << describe(n + 1, windows[n]) << "\n";
  }
  if (all || what == "bars") {
    for (std::size_t n = 0; n < windows.size(); ++n) {
      out << "command bars of " << describe(n + 1, windows[n]) << "\n";
      auto bars = std::dynamic_pointer_cast<office::CommandBars>(windows[n]->CommandBars());
      if (bars) out << Indent(office::Render(*bars), "  ");
    }
  }
  if (all || what == "forms") {
    out << "forms\n";
    std::string f = forms::RenderDesktop();
    // Other programs' forms arrive as finished text, so they are added under the program's title
    // and indented together with the host's own.
    if (desktop_)
      for (const auto& p : desktop_->Programs())
        if (!p.forms.empty()) f += "of " + p.title + ":\n" + p.forms;
    out << (f.empty() ? std::string("  (none)\n") : Indent(f, "  "));
  }
  if (all || what == "boxes") {
    out << "boxes\n";
    if (boxes_.empty()) out << "  (none)\n";
    for (const auto& b : boxes_) out << Indent(forms::RenderBox(b->box), "  ");
  }
  if (!all && what != "windows" && what != "bars" && what != "forms" && what != "boxes")
    out << "dump what? windows, bars, forms or boxes\n";
  return out.str();
}

}  // namespace outlooksim
