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
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string Join(const std::vector<std::string>& w, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < w.size(); ++i) out += (i > from ? " " : "") + w[i];
  return out;
}

bool ParseLong(const std::string& s, long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtol(s.c_str(), &end, 10);
  return end && *end == '\0';
}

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

// A control by bar name and captions; a caption matches as written or without its "&".
office::CommandBarControlPtr FindByPath(const office::CommandBars& bars, const std::vector<std::string>& path) {
  if (auto c = office::FindByCaptions(bars, path)) return c;
  if (path.size() < 2) return nullptr;
  office::CommandBarPtr bar;
  for (const auto& b : bars.All())
    if (b->IsLive() && Lower(b->Name()) == Lower(path[0])) bar = b;
  office::CommandBarControlPtr found;
  for (std::size_t i = 1; i < path.size() && bar; ++i) {
    found = nullptr;
    for (const auto& c : bar->Controls()->All())
      if (c->IsLive() && (c->Caption() == path[i] || StripAmpersands(c->Caption()) == StripAmpersands(path[i]))) {
        found = c;
        break;
      }
    if (!found) return nullptr;
    if (i + 1 < path.size()) {
      auto popup = std::dynamic_pointer_cast<office::CommandBarPopup>(found);
      if (!popup) return nullptr;
      bar = popup->Bar();
    }
  }
  return found;
}

std::string Indent(const std::string& text, const std::string& pad) {
  std::istringstream in(text);
  std::string line, out;
  while (std::getline(in, line)) out += pad + line + "\n";
  return out;
}

}  // namespace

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
  int Answer(const forms::MessageBox& box) override { return sim_.ShowBox(box); }

 private:
  OutlookSim& sim_;
};
}  // namespace

forms::ResponderPtr MakeResponder(OutlookSim& sim) { return std::make_shared<SimResponder>(sim); }

OutlookSim::OutlookSim(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

OutlookSim::~OutlookSim() {
  if (started_ && !exited_) Exit();
  office::GetHost().builtInAction = nullptr;
  if (profile_) profile_->SetFolderChooser(nullptr);
}

void OutlookSim::Fail(const std::string& why) {
  ++failures_;
  err_ << "outlook-sim: " << why << std::endl;
}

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
      ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
      std::string self = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
      auto app = app_;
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
      node.Listen(options.embedding);
    } catch (const runtime::Error& e) {
      error = e.Number == 70 ? "another outlook-sim runs for this user" : "cannot serve " + std::string(kProgId) + ": " + e.Description;
      return false;
    }
  }

  // Seeded only once this is the user's one host, so two starts never seed twice.
  try {
    if (ProfileIsEmpty(*profile_)) {
      if (!options.seed) error = "the profile " + Quote(options.profileName) + " is empty";
      else SeedSampleProfile(*profile_);
    }
  } catch (const runtime::Error& e) {
    error = "cannot fill the profile " + Quote(options.profileName) + ": " + e.Description;
  }
  if (!error.empty()) {
    if (options.serveObjects) com::Node::Current().Withdraw();
    return false;
  }

  profile_->SetFolderChooser([this] { return PickFolder(); });
  office::GetHost().builtInAction = [this](const office::CommandBarControlPtr& c) {
    BuiltInAction(c->Id(), c->Caption());
  };
  sinks_.push_back(app_->GetExplorers()->OnNewExplorer.Connect([this](const ExplorerPtr& e) { TrackExplorer(e); }));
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
  addins_ = std::make_unique<AddinHost>(app_, loader_, [this](const std::string& line) { Fail(line); });
  addins_->LoadRegistered(ext_cm_Startup);
  started_ = true;
  app_->RaiseStartup();
  return true;
}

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
    for (const auto& other : app_->GetExplorers()->All())
      if (other != self && other->IsOpen()) return;
    RequestQuit();
  }));
}

void OutlookSim::RequestQuit() {
  if (quitting_) return;
  quitting_ = true;
  if (onQuit_) onQuit_();
}

void OutlookSim::Exit() {
  if (exited_ || !started_) return;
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
  addins_->BeginShutdown();
  addins_->DisconnectAll();
  exited_ = true;
}

// ---- boxes ----------------------------------------------------------------------------------

int OutlookSim::ShowBox(const forms::MessageBox& box) {
  auto b = std::make_shared<Box>();
  b->id = nextBox_++;
  b->box = box;
  boxes_.push_back(b);
  out_ << forms::RenderBox(box) << std::flush;
  try {
    loop::Current().RunUntil([&] { return b->answer || quitting_ || !InputAvailable(); });
  } catch (const runtime::Error& e) {
    Fail("waiting for an answer: " + e.Description);
  }
  std::erase(boxes_, b);
  if (b->answer) return *b->answer;
  int answer = box.EscapeAnswer().value_or(box.DefaultAnswer());
  if (!quitting_) Fail("nobody answered the box " + Quote(box.prompt) + "; it took " + forms::AnswerName(answer));
  return answer;
}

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
  auto b = boxes_.back();
  auto answer = forms::ParseAnswer(b->box, text);
  if (!answer) runtime::Raise(5, "outlook-sim", "the box does not offer " + Quote(text));
  out_ << "answered " << forms::AnswerName(*answer) << std::endl;
  if (b->reply) {
    std::erase(boxes_, b);
    b->reply(*answer);
  } else {
    b->answer = *answer;
  }
}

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
  if (picking_ == p) picking_.reset();
  if (!p->done && !quitting_) Fail("nobody picked a folder; the pick was cancelled");
  return p->folder;
}

// ---- windows, folders, items ----------------------------------------------------------------

std::vector<std::shared_ptr<outlook::Window>> OutlookSim::WindowList() const {
  std::vector<std::shared_ptr<outlook::Window>> out;
  if (!app_) return out;
  for (const auto& e : app_->GetExplorers()->All()) out.push_back(e);
  for (const auto& i : app_->GetInspectors()->All()) out.push_back(i);
  return out;
}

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
  std::function<void(const FolderPtr&)> walk = [&](const FolderPtr& f) {
    out.push_back(f);
    auto subs = f->GetFolders();
    for (const auto& s : subs->All()) walk(s);
  };
  for (const auto& s : profile_->Store().Stores()) {
    if (s.kind != 0) continue;
    for (const auto& top : profile_->Store().Folders(s.id, 0)) walk(ctx->FolderObject(top));
  }
  return out;
}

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
    if (exiting_ || !app_) return;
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

void OutlookSim::Help() {
  out_ << "Commands (\"double quotes\" hold blanks):\n"
          "  windows | folders | items | item        what is open, the folders, the folder's items, one item\n"
          "  folder <name or \\\\path>                 switch the active explorer's folder\n"
          "  select <n|label> ... | select none       select items of the folder\n"
          "  open [n|label]                           open an item (default: the selection)\n"
          "  new mail|contact|appointment|journal...  write a new item\n"
          "  reply                                    reply to the open or selected mail\n"
          "  set <member> <value>                     set a field of the open item (\\n: line break)\n"
          "  save                                     save the open item\n"
          "  activate [n] | close [n]                 bring a window forward, close it\n"
          "  explorer <folder>                        open another explorer\n"
          "  bars [n]                                 the command bars of a window\n"
          "  click <bar> <caption> [<caption> ...]    click a control of the active window\n"
          "  context                                  open the explorer's context menu\n"
          "  answer <yes|no|ok|cancel|...>            answer the topmost box\n"
          "  pick <folder> | pick cancel              answer a folder pick\n"
          "  form <forms|show|click|type|pick|tick|scroll|close|escape|enter> ...   act on a form\n"
          "  addins | addin load <progid> | addin unload <progid>\n"
          "  wait <ms>                                let time pass\n"
          "  dump [windows|bars|forms|boxes]          the screen as text\n"
          "  echo <text> | help | quit\n"
       << std::flush;
}

bool OutlookSim::Execute(const std::string& line) {
  auto words = forms::driver::SplitCommand(line);
  if (words.empty() || words[0].rfind('#', 0) == 0) return true;
  try {
    return Run(words, line);
  } catch (const runtime::Error& e) {
    Fail(Quote(line) + ": " + e.Description + (e.Number != 5 ? " (" + std::to_string(e.Number) + ")" : ""));
  } catch (const forms::DriverError& e) {
    Fail(Quote(line) + ": " + e.what());
  } catch (const std::exception& e) {
    Fail(Quote(line) + ": " + e.what());
  }
  return false;
}

bool OutlookSim::Run(const std::vector<std::string>& w, const std::string& line) {
  const std::string cmd = Lower(w[0]);
  auto need = [&](std::size_t n) {
    if (w.size() < n) runtime::Raise(5, "outlook-sim", "missing arguments (see: help)");
  };
  if (!started_ || exited_) runtime::Raise(5, "outlook-sim", "the host is not running");

  if (cmd == "help") {
    Help();
  } else if (cmd == "echo") {
    out_ << Join(w, 1) << std::endl;
  } else if (cmd == "dump") {
    out_ << Dump(w.size() > 1 ? Lower(w[1]) : std::string()) << std::flush;
  } else if (cmd == "windows") {
    out_ << Dump("windows") << std::flush;
  } else if (cmd == "bars") {
    auto win = WindowArg(w, 1);
    auto bars = std::dynamic_pointer_cast<office::CommandBars>(win->CommandBars());
    if (bars) out_ << office::Render(*bars) << std::flush;
  } else if (cmd == "folders") {
    for (const auto& f : AllFolders())
      out_ << FolderPath(f) << " (" << f->GetItems()->Count() << ")\n";
    out_ << std::flush;
  } else if (cmd == "folder") {
    need(2);
    auto e = NeedExplorer();
    auto f = ResolveFolder(Join(w, 1));
    if (!e->SwitchFolder(f)) out_ << "the folder switch was cancelled" << std::endl;
  } else if (cmd == "explorer") {
    need(2);
    auto e = app_->GetExplorers()->Add(ResolveFolder(Join(w, 1)), 0);
    e->Activate();
  } else if (cmd == "items") {
    auto e = NeedExplorer();
    auto items = e->CurrentFolder()->GetItems();
    for (long i = 1; i <= items->Count(); ++i) {
      auto item = items->Item(Variant(static_cast<std::int32_t>(i)));
      out_ << i << " " << item->MessageClass() << " " << Quote(ItemLabel(item));
      if (item->Data().sender) out_ << " from " << item->Data().sender->name;
      if (item->Kind() == outlook::ItemKind::Appointment)
        out_ << " " << outlook::FormatDate(item->DateOf("Start")) << " - " << outlook::FormatDate(item->DateOf("End"));
      out_ << "\n";
    }
    out_ << std::flush;
  } else if (cmd == "select") {
    need(2);
    auto e = NeedExplorer();
    std::vector<ItemPtr> chosen;
    if (!(w.size() == 2 && Lower(w[1]) == "none"))
      for (std::size_t i = 1; i < w.size(); ++i) chosen.push_back(ItemArg(e->CurrentFolder(), w[i]));
    e->Activate();
    e->Select(std::move(chosen));
  } else if (cmd == "open") {
    ItemPtr item = w.size() > 1 ? ItemArg(NeedExplorer()->CurrentFolder(), Join(w, 1)) : FocusedItem();
    item->Display();
  } else if (cmd == "item") {
    auto item = FocusedItem();
    out_ << item->MessageClass() << " " << Quote(ItemLabel(item)) << " EntryID "
         << (item->EntryID().empty() ? "(unsaved)" : item->EntryID()) << "\n";
    for (const auto& [name, value] : item->Data().props) {
      std::string text;
      runtime::Ignore([&] { text = value.IsDate() ? outlook::FormatDate(std::get<runtime::Date>(value.storage()).value)
                                                  : outlook::ToText(value); });
      if (!text.empty()) out_ << "  " << name << " = " << Quote(text) << "\n";
    }
    if (item->Data().sender) out_ << "  From = " << Quote(item->Data().sender->name + " <" + item->Data().sender->address + ">") << "\n";
    for (const auto& r : item->Data().recipients)
      out_ << "  Recipient " << r.recipientType << " = " << Quote(r.name + " <" + r.address + ">") << "\n";
    out_ << std::flush;
  } else if (cmd == "new") {
    need(2);
    app_->CreateItem(ItemTypeOf(w[1]))->Display();
  } else if (cmd == "reply") {
    auto item = FocusedItem();
    item->Reply()->Display();
  } else if (cmd == "set") {
    need(3);
    auto insp = std::dynamic_pointer_cast<outlook::Inspector>(app_->ActiveWindow());
    if (!insp) runtime::Raise(5, "outlook-sim", "no item is open (open one, or write a new one)");
    insp->CurrentItem()->Set(w[1], Variant(Unescape(Join(w, 2))));
  } else if (cmd == "save") {
    auto insp = std::dynamic_pointer_cast<outlook::Inspector>(app_->ActiveWindow());
    if (!insp) runtime::Raise(5, "outlook-sim", "no item is open");
    auto item = insp->CurrentItem();
    item->Save();
    out_ << "saved " << item->EntryID() << std::endl;
  } else if (cmd == "activate") {
    WindowArg(w, 1)->Activate();
  } else if (cmd == "close") {
    auto win = WindowArg(w, 1);
    if (auto i = std::dynamic_pointer_cast<outlook::Inspector>(win)) i->Close(1);
    else if (auto e = std::dynamic_pointer_cast<outlook::Explorer>(win)) e->Close();
  } else if (cmd == "click") {
    need(3);
    auto win = std::dynamic_pointer_cast<outlook::Window>(app_->ActiveWindow());
    if (!win) runtime::Raise(5, "outlook-sim", "no window is open");
    auto bars = std::dynamic_pointer_cast<office::CommandBars>(win->CommandBars());
    if (!bars) runtime::Raise(5, "outlook-sim", "the window has no command bars");
    std::vector<std::string> path(w.begin() + 1, w.end());
    auto button = std::dynamic_pointer_cast<office::CommandBarButton>(FindByPath(*bars, path));
    if (!button) runtime::Raise(5, "outlook-sim", "no button " + Quote(Join(w, 1)) + " in the active window");
    if (!office::Click(button)) runtime::Raise(5, "outlook-sim", "the button cannot be clicked (hidden, disabled or its menu closed)");
    if (Lower(path[0]) == Lower(office::kContextMenuName)) office::CloseContextMenu(*bars);
  } else if (cmd == "context") {
    auto e = NeedExplorer();
    e->Activate();
    auto bars = std::dynamic_pointer_cast<office::CommandBars>(e->CommandBars());
    if (!bars || !office::OpenContextMenu(*bars)) runtime::Raise(5, "outlook-sim", "the explorer has no context menu");
  } else if (cmd == "answer") {
    need(2);
    AnswerTop(w[1]);
  } else if (cmd == "pick") {
    need(2);
    if (!picking_) runtime::Raise(5, "outlook-sim", "no folder pick is open");
    auto p = picking_;
    if (!(w.size() == 2 && Lower(w[1]) == "cancel")) p->folder = ResolveFolder(Join(w, 1));
    p->done = true;
    picking_.reset();
  } else if (cmd == "form") {
    need(2);
    std::string rest = line.substr(line.find(w[0]) + w[0].size());
    std::string shown = forms::driver::Execute(rest);
    if (!shown.empty()) out_ << shown << (shown.back() == '\n' ? "" : "\n") << std::flush;
    for (const auto& e : forms::driver::UnhandledErrors())
      Fail("an event handler failed: " + e.Description + " (" + std::to_string(e.Number) + ")");
    forms::driver::ClearUnhandledErrors();
  } else if (cmd == "addins") {
    for (const auto& a : RegisteredAddins())
      out_ << a.progId << " " << Quote(a.friendlyName) << " LoadBehavior " << a.loadBehavior
           << (addins_->IsLoaded(a.progId) ? " connected" : "") << "\n";
    out_ << std::flush;
  } else if (cmd == "addin") {
    need(3);
    std::string what = Lower(w[1]);
    if (what == "load") {
      if (!addins_->Load(w[2], ext_cm_AfterStartup)) runtime::Raise(5, "outlook-sim", "the add-in was not loaded");
    } else if (what == "unload") {
      if (!addins_->Unload(w[2])) runtime::Raise(5, "outlook-sim", "the add-in is not loaded");
    } else {
      runtime::Raise(5, "outlook-sim", "addin load|unload <progid>");
    }
  } else if (cmd == "quit" || cmd == "exit") {
    RequestQuit();
  } else if (!boxes_.empty() && w.size() == 1 && forms::ParseAnswer(boxes_.back()->box, w[0])) {
    AnswerTop(w[0]);  // a person answers the box on top by its button
  } else {
    runtime::Raise(5, "outlook-sim", "unknown command " + Quote(w[0]) + " (see: help)");
  }
  return true;
}

std::string OutlookSim::Dump(const std::string& what) const {
  std::ostringstream out;
  bool all = what.empty();
  auto windows = WindowList();
  auto active = app_ ? app_->ActiveWindow() : nullptr;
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
