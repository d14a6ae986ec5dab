// Profile, Application, NameSpace, folders.
#include <algorithm>

#include "loop/Loop.h"
#include "outlook/Outlook.h"
#include "runtime/Error.h"
#include "office/Assistant.h"
#include "office/Host.h"
#include "win32/Folders.h"
#include "word/Document.h"

#include <cstdlib>

namespace outlook {

using runtime::ObjectPtr;
using runtime::Raise;
using runtime::Variant;

namespace {

// Replaceable hooks. An empty one means that the built-in behaviour is used, so nothing has to be
// registered before windows open.
struct Factories {
  CommandBarsFactory bars;
  WordEditorFactory word;
  AssistantFactory assistant;
};
Factories& TheFactories() {
  static Factories f;
  return f;
}

// A missing argument and an Empty one both give the default: with one argument supplied,
// ArgLong(a, 1) returns 0.
long ArgLong(const std::vector<Variant>& a, size_t i, long def = 0) {
  return i < a.size() && !a[i].IsEmpty() ? ToLong(a[i]) : def;
}
// Only a missing argument gives empty text here; an Empty one still goes through ToText, unlike in
// the two neighbouring helpers.
std::string ArgText(const std::vector<Variant>& a, size_t i) {
  return i < a.size() ? ToText(a[i]) : std::string();
}
// Keeps "not given" apart from "given as empty text". The ID lookups need this, since they check
// the store only when one was passed.
std::optional<std::string> ArgOptText(const std::vector<Variant>& a, size_t i) {
  if (i < a.size() && !a[i].IsEmpty()) return ToText(a[i]);
  return std::nullopt;
}
// Checks the minimum only; extra arguments are ignored.
void NeedArgs(const std::vector<Variant>& a, size_t n) {
  if (a.size() < n) Raise(450);
}

// The folder numbers accepted wherever a default folder is asked for. They match the numbers in
// the table in Profile::AddMailbox, so a number added to one belongs in the other too.
const std::set<int>& DefaultFolderNumbers() {
  static const std::set<int> n = {3, 4, 5, 6, 9, 10, 11, 12, 13, 16};
  return n;
}

}  // namespace

// The window's own bars with the host's built-in menus; activating a bar's window through
// them brings the window forward.
runtime::ObjectPtr DefaultCommandBars(const runtime::ObjectPtr& window) {
  auto bars = office::CommandBars::Create();
  bool inspector = std::dynamic_pointer_cast<Inspector>(window) != nullptr;
  office::CreateHostBars(*bars, inspector ? office::WindowKind::Inspector : office::WindowKind::Explorer);
  // The bars keep this callback, so a strong pointer in it would let them keep their own window
  // alive. Once the window is gone, or if the object was no Window at all, activation does
  // nothing.
  std::weak_ptr<Window> weak = std::dynamic_pointer_cast<Window>(window);
  bars->SetActivator([weak] {
    if (auto w = weak.lock()) w->Activate();
  });
  return bars;
}

// Builds the document from the body of the item that the inspector shows at the time of the call.
runtime::ObjectPtr DefaultWordEditor(const InspectorPtr& inspector) {
  return word::Document::Create(inspector->CurrentItem()->Body());
}

// The choice is made on each call, so a factory set later takes effect at the next lookup, and
// setting an empty function brings the fallback back.
CommandBarsFactory& BarsFactorySlot() {
  static CommandBarsFactory fallback = DefaultCommandBars;
  return TheFactories().bars ? TheFactories().bars : fallback;
}
WordEditorFactory& WordFactorySlot() {
  static WordEditorFactory fallback = DefaultWordEditor;
  return TheFactories().word ? TheFactories().word : fallback;
}

void SetCommandBarsFactory(CommandBarsFactory f) { TheFactories().bars = std::move(f); }
void SetWordEditorFactory(WordEditorFactory f) { TheFactories().word = std::move(f); }
void SetAssistantFactory(AssistantFactory f) { TheFactories().assistant = std::move(f); }

// ---------------------------------------------------------------------------------------------
std::string StoreContext::Version() { return db.Setting("version").value_or("11.0.5510"); }

// Takes the text before the first dot: "11.0.5510" gives 11. Without a dot the whole text is
// parsed, and text that does not start with a number gives 0.
int StoreContext::MajorVersion() {
  std::string v = Version();
  return std::atoi(v.substr(0, v.find('.')).c_str());
}

// A live folder object is returned without touching the database; the row is read only when none
// exists or the last one has expired.
FolderPtr StoreContext::FolderObject(std::int64_t id) {
  auto it = folders_.find(id);
  if (it != folders_.end())
    if (auto f = it->second.lock()) return f;
  auto row = db.Folder(id);
  if (!row) Raise(kErrNotFound);
  return FolderObject(*row);
}

// Keeps at most one live object per folder id, so callers holding the same folder share it. If one
// is alive, the row passed in is ignored. The slot is weak, so this cache alone never keeps a
// folder alive.
FolderPtr StoreContext::FolderObject(const FolderRow& row) {
  auto& slot = folders_[row.id];
  if (auto f = slot.lock()) return f;
  auto f = std::make_shared<MAPIFolder>(shared_from_this(), row);
  slot = f;
  return f;
}

// The first store of kind 0 wins, so the order of Stores() matters. Mailboxes added for other
// users have kind 1 and are passed over, but personal stores are kind 0 as well.
std::optional<StoreRow> StoreContext::DefaultStore() {
  for (auto& s : db.Stores())
    if (s.kind == 0) return s;
  return std::nullopt;
}

// Expired entries are dropped on each registration, which keeps the list from growing with every
// short-lived collection.
void StoreContext::Watch(const std::shared_ptr<Items>& items) {
  std::erase_if(items_, [](const auto& w) { return w.expired(); });
  items_.push_back(items);
}

// Captures the event now and delivers it later from the loop, so sinks do not run inside the
// database change that caused it. Delivery goes to the collections of that folder that are alive
// at that later time, not at posting.
void StoreContext::PostItemEvent(std::int64_t folder, Event ev, std::int64_t itemId) {
  // A queued event must not keep the whole context alive; if the context is gone by delivery, the
  // event is dropped.
  std::weak_ptr<StoreContext> weak = shared_from_this();
  // The item as it is now: a later change or deletion must not alter or drop this event.
  std::optional<ItemRow> row;
  if (ev != Event::Remove) row = db.Item(itemId);
  // An added or changed item that can no longer be read has nothing to report. A removal needs no
  // row, because its handler takes no item.
  if (ev != Event::Remove && !row) return;
  loop::Current().Post([weak, folder, ev, row] {
    auto ctx = weak.lock();
    if (!ctx) return;
    // Collected as strong references before any handler runs: a sink may ask for a folder's items,
    // which alters items_ through Watch and would upset a loop over it.
    std::vector<ItemsPtr> targets;
    for (auto& w : ctx->items_)
      if (auto i = w.lock(); i && i->FolderId() == folder) targets.push_back(i);
    if (targets.empty()) return;
    // All the targets get the same object, so what one sink changes on it is visible to the next.
    // For a removal it stays null.
    ItemPtr item = row ? std::make_shared<OutlookItem>(ctx, *row) : nullptr;
    for (auto& t : targets) {
      switch (ev) {
        case Event::Add: t->OnItemAdd(item); break;
        case Event::Change: t->OnItemChange(item); break;
        case Event::Remove: t->OnItemRemove(); break;
      }
    }
  });
}

// ---------------------------------------------------------------------------------------------
std::string Profile::PathFor(std::string_view profileName) {
  // The parts are joined without a separator, so ConfigFolder() has to end in one. The folder is
  // created before the path is returned, so a database file can be made there straight away.
  std::string dir = win32::ConfigFolder() + "profiles/";
  win32::EnsurePrivateFolder(dir);
  return dir + std::string(profileName) + ".db";
}

// The order matters: the application needs the context, the context needs its link back to the
// application, and Init needs the application to be owned by a shared pointer already.
ProfilePtr Profile::Open(const std::string& path) {
  ProfilePtr p(new Profile());
  p->ctx_ = std::make_shared<StoreContext>(path);
  p->app_ = std::make_shared<Application>(p->ctx_);
  p->ctx_->app = p->app_;
  p->app_->Init();
  // The host version is process-wide, so the profile opened last decides it.
  office::GetHost().version = p->ctx_->MajorVersion();
  return p;
}

// Closes the windows and raises Quit while the context still exists. After an earlier Quit this
// does nothing, and app_ is null if Open failed before creating it.
Profile::~Profile() {
  if (app_) app_->Shutdown();
}

FolderPtr Profile::AddMailbox(const std::string& topName, const std::string& owner,
                              const std::string& address, bool otherUsersMailbox) {
  // Kind 1 keeps another user's mailbox out of DefaultStore and GetFolders; it is reached through
  // GetSharedDefaultFolder instead.
  StoreRow s = ctx_->db.AddStore(topName, owner, address, otherUsersMailbox ? 1 : 0);
  // Parent 0 marks the top folder of a store, and number 0 a folder that is not one of the
  // defaults.
  FolderRow top = ctx_->db.AddFolder(s.id, 0, topName, olMailItem, 0);
  struct Def {
    const char* name;
    int type;
    int number;
  };
  // The number is what GetDefaultFolder searches by; the name is only for display and for lookup
  // in Folders.
  static const Def defs[] = {
      {"Deleted Items", olMailItem, 3}, {"Inbox", olMailItem, 6},
      {"Outbox", olMailItem, 4},        {"Sent Items", olMailItem, 5},
      {"Calendar", olAppointmentItem, 9}, {"Contacts", olContactItem, 10},
      {"Journal", olJournalItem, 11},   {"Notes", olNoteItem, 12},
      {"Tasks", olTaskItem, 13},        {"Drafts", olMailItem, 16}};
  for (const auto& d : defs) ctx_->db.AddFolder(s.id, top.id, d.name, d.type, d.number);
  return ctx_->FolderObject(top);
}

FolderPtr Profile::AddPersonalStore(const std::string& topName) {
  // With no owner, this store can never match in Recipient::Resolve. It gets a top folder only, so
  // default folder lookups find nothing in it.
  StoreRow s = ctx_->db.AddStore(topName, "", "", 0);
  return ctx_->FolderObject(ctx_->db.AddFolder(s.id, 0, topName, olMailItem, 0));
}

FolderPtr Profile::AddFolder(const FolderPtr& parent, const std::string& name, int itemType) {
  // The result is dropped; the call comes before the write so that a type it rejects by raising
  // leaves no folder behind.
  KindOfType(itemType);
  return ctx_->FolderObject(ctx_->db.AddFolder(parent->Row().store, parent->Id(), name, itemType, 0));
}

void Profile::SetAddressBook(const FolderPtr& folder, bool on) { ctx_->db.SetAddressBook(folder->Id(), on); }
void Profile::SetDirectoryList(bool on) { ctx_->db.SetSetting("directory_list", on ? "1" : "0"); }
bool Profile::DirectoryList() { return ctx_->db.Setting("directory_list").value_or("0") == "1"; }
void Profile::SetVersion(const std::string& version) {
  ctx_->db.SetSetting("version", version);
  office::GetHost().version = ctx_->MajorVersion();  // the bars follow the host's version
}
void Profile::SetStartFolder(int defaultFolder) {
  // Checked before saving, so a number that StartFolder would refuse is never stored from here.
  if (!DefaultFolderNumbers().count(defaultFolder)) Raise(5);
  ctx_->db.SetSetting("start_folder", std::to_string(defaultFolder));
}
FolderPtr Profile::StartFolder() {
  // Falls back to 6, the Inbox, when nothing was set. Stored text that is not a number becomes 0,
  // which GetDefaultFolder rejects with error 5.
  int n = std::atoi(ctx_->db.Setting("start_folder").value_or("6").c_str());
  return app_->GetNamespace("MAPI")->GetDefaultFolder(n);
}
void Profile::SetWordEditor(bool on) { ctx_->db.SetSetting("word_editor", on ? "1" : "0"); }
// Only the exact text "1" counts as on; a missing setting or any other text reads as off.
bool Profile::WordEditor() { return ctx_->db.Setting("word_editor").value_or("0") == "1"; }
void Profile::SetMailFormat(int bodyFormat) { ctx_->db.SetSetting("mail_format", std::to_string(bodyFormat)); }
int Profile::MailFormat() { return std::atoi(ctx_->db.Setting("mail_format").value_or("2").c_str()); }

// ---------------------------------------------------------------------------------------------
Application::Application(ContextPtr ctx) : ctx_(std::move(ctx)) {
  // The explorers are not created here because they need a shared pointer to this application,
  // which does not exist until construction is over; Init makes them.
  ns_ = std::make_shared<NameSpace>(ctx_);
  inspectors_ = std::make_shared<Inspectors>();
  DefineProperty("Version", [this](std::vector<Variant>&) { return Variant(Version()); });
  DefineMethod("GetNamespace", [this](std::vector<Variant>& a) {
    NeedArgs(a, 1);
    return Variant(GetNamespace(ArgText(a, 0)));
  });
  DefineMethod("CreateItem", [this](std::vector<Variant>& a) {
    NeedArgs(a, 1);
    return Variant(CreateItem(static_cast<int>(ArgLong(a, 0))));
  });
  // Reads explorers_ when called, so registering it before Init has filled it in does no harm.
  DefineProperty("Explorers", [this](std::vector<Variant>&) { return Variant(explorers_); });
  DefineProperty("Inspectors", [this](std::vector<Variant>&) { return Variant(inspectors_); });
  DefineMethod("ActiveExplorer", [this](std::vector<Variant>&) { return Variant(ActiveExplorer()); });
  DefineMethod("ActiveWindow", [this](std::vector<Variant>&) { return Variant(ActiveWindow()); });
  DefineProperty("Assistant", [this](std::vector<Variant>&) { return Variant(Assistant()); });
  DefineMethod("Quit", [this](std::vector<Variant>&) {
    Shutdown();
    return Variant();
  });
}

void Application::Init() {
  explorers_ = std::make_shared<Explorers>(std::static_pointer_cast<Application>(shared_from_this()));
}

std::string Application::Version() const { return ctx_->Version(); }

std::shared_ptr<NameSpace> Application::GetNamespace(std::string_view type) {
  // The comparison is on folded text, so the case of the name does not matter. Each successful
  // call returns the same NameSpace object.
  if (Fold(type) != "mapi") Raise(5);
  return ns_;
}

// Makes a new item tied to the default folder for its kind. It is built from fresh data, not from
// a database row, and nothing is written to the database in this method.
ItemPtr Application::CreateItem(int itemType) {
  ItemKind kind = KindOfType(itemType);
  int number = 0;
  switch (kind) {
    case ItemKind::Mail: number = olFolderDrafts; break;
    // Posts belong to the Inbox, whereas new mail starts in Drafts.
    case ItemKind::Post: number = olFolderInbox; break;
    case ItemKind::Appointment: number = olFolderCalendar; break;
    case ItemKind::Contact: number = olFolderContacts; break;
    case ItemKind::Journal: number = olFolderJournal; break;
    case ItemKind::Note: number = olFolderNotes; break;
    case ItemKind::Task: number = olFolderTasks; break;
    // Distribution lists share the Contacts folder with contacts.
    case ItemKind::DistList: number = olFolderContacts; break;
    default: Raise(5);
  }
  // Raises when there is no default store or it lacks this folder, so creating an item depends on
  // a mailbox being set up.
  FolderPtr folder = ns_->GetDefaultFolder(number);
  ItemData d;
  d.messageClass = ClassOfType(itemType);
  return std::make_shared<OutlookItem>(ctx_, folder->Id(), std::move(d));
}

ExplorerPtr Application::ActiveExplorer() const {
  // The end of zorder_ is the front window, so the search runs backwards. With an inspector in
  // front of two explorers, the explorer nearer the front is returned.
  for (auto it = zorder_.rbegin(); it != zorder_.rend(); ++it)
    if (auto e = std::dynamic_pointer_cast<Explorer>(*it)) return e;
  return nullptr;
}

ObjectPtr Application::ActiveWindow() const {
  if (zorder_.empty()) return nullptr;
  return zorder_.back();
}

ObjectPtr Application::Assistant() const {
  auto& f = TheFactories().assistant;
  ObjectPtr a = f ? f() : ObjectPtr(office::GetAssistant());  // raises 438 while absent
  // A registered factory may return null; callers then get the same error as for an absent
  // assistant.
  if (!a) Raise(438);
  return a;
}

void Application::Shutdown() {
  // Quit is raised once in the life of the application, however often it is asked to end.
  if (shutDown_) return;
  // Set before any window closes, so a sink that calls Quit from a close event returns at once
  // instead of starting a second shutdown.
  shutDown_ = true;
  // Hold our own references: sinks may release theirs while we close.
  auto inspectors = inspectors_->list_;
  for (auto& i : inspectors)
    if (i->IsOpen()) i->Close(1);
  // Null if shutdown comes before Init.
  if (explorers_) {
    auto explorers = explorers_->list_;
    for (auto& e : explorers)
      if (e->IsOpen()) e->Close();
  }
  // Raised last, after the close calls, so sinks hear of the windows first and the application
  // afterwards.
  OnQuit();
}

// Moves a window to the front of the order and raises the matching events.
void Application::ActivateWindow(const std::shared_ptr<Window>& w) {
  std::shared_ptr<Window> prev = zorder_.empty() ? nullptr : zorder_.back();
  // The front window gets no repeated events when it is activated again.
  if (prev == w) return;
  // Removed first so that a window appears in the order only once. The order is updated before the
  // events, so handlers already see the new front window.
  std::erase(zorder_, w);
  zorder_.push_back(w);
  w->visible_ = true;
  if (prev) prev->OnDeactivate();
  w->OnActivate();
}

void Application::WindowClosed(const std::shared_ptr<Window>& w) {
  // Must be read before the window is erased, or the answer is lost.
  bool wasActive = !zorder_.empty() && zorder_.back() == w;
  std::erase(zorder_, w);
  if (auto e = std::dynamic_pointer_cast<Explorer>(w); e && explorers_) std::erase(explorers_->list_, e);
  if (auto i = std::dynamic_pointer_cast<Inspector>(w)) std::erase(inspectors_->list_, i);
  // The next window is activated only if the front one closed. Closing a window from behind leaves
  // the front one as it was and raises nothing here.
  if (wasActive && !zorder_.empty()) {
    auto next = zorder_.back();
    next->OnActivate();
  }
}

// Finds the inspector already open on an item, shown or not, and otherwise makes a hidden one if
// create is set. Without create, the result may be null.
InspectorPtr Application::InspectorFor(const ItemPtr& item, bool create) {
  auto same = [&](const InspectorPtr& i) {
    auto cur = i->CurrentItem();
    // Two objects can stand for the same saved item, so entry IDs are compared too. Unsaved items
    // have an empty ID; without the check for that, any two of them would count as the same.
    return cur == item || (!item->EntryID().empty() && cur->EntryID() == item->EntryID());
  };
  for (auto& i : inspectors_->list_)
    if (same(i)) return i;
  std::erase_if(hidden_, [](const auto& w) { return w.expired(); });
  for (auto& w : hidden_)
    if (auto i = w.lock(); i && i->IsOpen() && same(i)) return i;
  if (!create) return nullptr;
  auto insp = std::make_shared<Inspector>(std::static_pointer_cast<Application>(shared_from_this()), item);
  // Only a weak reference is kept until ShowInspector, so an inspector that is never shown lives
  // just as long as its holders keep it.
  hidden_.push_back(insp);
  return insp;
}

void Application::ShowInspector(const InspectorPtr& insp) {
  auto self = std::static_pointer_cast<Application>(shared_from_this());
  // The first showing moves the inspector from the hidden entries to the public list and raises
  // NewInspector before activation. Later showings only bring it to the front.
  if (std::find(inspectors_->list_.begin(), inspectors_->list_.end(), insp) == inspectors_->list_.end()) {
    std::erase_if(hidden_, [&](const auto& w) { return w.lock() == insp; });
    inspectors_->list_.push_back(insp);
    inspectors_->OnNewInspector(insp);
    if (!insp->IsOpen()) return;  // a sink closed it
  }
  ActivateWindow(insp);
}

// ---------------------------------------------------------------------------------------------
Recipient::Recipient(ContextPtr ctx, std::string name) : ctx_(std::move(ctx)), name_(std::move(name)) {
  DefineMethod("Resolve", [this](std::vector<Variant>&) { return Variant(Resolve()); });
  DefineProperty("Resolved", [this](std::vector<Variant>&) { return Variant(resolved_); });
  DefineProperty("Name", [this](std::vector<Variant>&) { return Variant(name_); });
  DefineProperty("Address", [this](std::vector<Variant>&) { return Variant(address_); });
}

// Matches the name against each store's owner or address; the first match wins. On failure the
// fields are left untouched and false is returned, without raising.
bool Recipient::Resolve() {
  for (auto& s : ctx_->db.Stores()) {
    // Skipped so that an empty name cannot resolve to a store without an owner.
    if (s.owner.empty()) continue;
    if (SameText(name_, s.owner) || (!s.address.empty() && SameText(name_, s.address))) {
      // An address or a differently cased name is replaced by the owner as stored. Mailbox relies
      // on this, because it compares exactly.
      name_ = s.owner;
      address_ = s.address;
      resolved_ = true;
      return true;
    }
  }
  return false;
}

std::optional<StoreRow> Recipient::Mailbox() const {
  if (!resolved_) return std::nullopt;
  for (auto& s : ctx_->db.Stores())
    if (s.owner == name_) return s;
  return std::nullopt;
}

NameSpace::NameSpace(ContextPtr ctx) : ctx_(std::move(ctx)) {
  DefineMethod("GetDefaultFolder", [this](std::vector<Variant>& a) {
    NeedArgs(a, 1);
    return Variant(GetDefaultFolder(static_cast<int>(ArgLong(a, 0))));
  });
  DefineMethod("GetItemFromID", [this](std::vector<Variant>& a) {
    NeedArgs(a, 1);
    // The second argument is optional; when it is left out, the store is not checked.
    return Variant(GetItemFromID(ArgText(a, 0), ArgOptText(a, 1)));
  });
  DefineMethod("GetFolderFromID", [this](std::vector<Variant>& a) {
    NeedArgs(a, 1);
    return Variant(GetFolderFromID(ArgText(a, 0), ArgOptText(a, 1)));
  });
  DefineProperty("Folders", [this](std::vector<Variant>&) { return Variant(GetFolders()); });
  DefineMethod("CreateRecipient", [this](std::vector<Variant>& a) {
    NeedArgs(a, 1);
    return Variant(CreateRecipient(ArgText(a, 0)));
  });
  DefineMethod("GetSharedDefaultFolder", [this](std::vector<Variant>& a) {
    NeedArgs(a, 2);
    auto r = a[0].As<Recipient>();
    // Turns away any other kind of object here, before the method's own null check, so script
    // callers see 13 and direct callers passing null see 91.
    if (!r) Raise(13);
    return Variant(GetSharedDefaultFolder(r, static_cast<int>(ArgLong(a, 1))));
  });
  DefineMethod("PickFolder", [this](std::vector<Variant>&) { return Variant(PickFolder()); });
  DefineProperty("CurrentUser", [this](std::vector<Variant>&) { return Variant(CurrentUser()); });
  DefineProperty("Type", [](std::vector<Variant>&) { return Variant("MAPI"); });
}

// An unknown number raises 5, while a valid number whose store or folder is absent raises
// kErrNotFound.
FolderPtr NameSpace::GetDefaultFolder(int folder) {
  if (!DefaultFolderNumbers().count(folder)) Raise(5);
  auto store = ctx_->DefaultStore();
  if (!store) Raise(kErrNotFound);
  auto row = ctx_->db.DefaultFolder(store->id, folder);
  if (!row) Raise(kErrNotFound);
  return ctx_->FolderObject(*row);
}

ItemPtr NameSpace::GetItemFromID(std::string_view entryID, std::optional<std::string> storeID) {
  std::string id(entryID);
  // Makes IDs typed in lower case match. The unsigned char parameter is needed because toupper is
  // undefined for negative char values.
  std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::toupper(c); });
  auto row = ctx_->db.ItemByEntry(id);
  if (!row) Raise(kErrNotFound, "Outlook", "The item could not be found");
  // Each call builds a new item object, unlike folders, which are shared through the context.
  // Callers cannot rely on comparing pointers.
  auto item = std::make_shared<OutlookItem>(ctx_, *row);
  // A store ID that does not match gives the same error as an unknown item.
  if (storeID && !SameText(*storeID, item->StoreIDOfItem()))
    Raise(kErrNotFound, "Outlook", "The item could not be found");
  return item;
}

FolderPtr NameSpace::GetFolderFromID(std::string_view entryID, std::optional<std::string> storeID) {
  std::string id(entryID);
  std::transform(id.begin(), id.end(), id.begin(), [](unsigned char c) { return std::toupper(c); });
  auto row = ctx_->db.FolderByEntry(id);
  if (!row) Raise(kErrNotFound, "Outlook", "The folder could not be found");
  // The folder object is needed before the check, since the store ID is read through it.
  auto folder = ctx_->FolderObject(*row);
  if (storeID && !SameText(*storeID, folder->StoreID()))
    Raise(kErrNotFound, "Outlook", "The folder could not be found");
  return folder;
}

std::shared_ptr<Folders> NameSpace::GetFolders() {
  std::vector<FolderPtr> tops;
  for (auto& s : ctx_->db.Stores()) {
    if (s.kind != 0) continue;
    // Parent 0 selects the top folders. The result is a snapshot: stores added later do not appear
    // in it.
    for (auto& f : ctx_->db.Folders(s.id, 0)) tops.push_back(ctx_->FolderObject(f));
  }
  return std::make_shared<Folders>(std::move(tops));
}

std::shared_ptr<Recipient> NameSpace::CreateRecipient(std::string_view name) {
  // The recipient starts out unresolved; a lookup happens only when Resolve is called.
  return std::make_shared<Recipient>(ctx_, std::string(name));
}

FolderPtr NameSpace::GetSharedDefaultFolder(const std::shared_ptr<Recipient>& recipient, int folder) {
  if (!recipient) Raise(91);
  if (!DefaultFolderNumbers().count(folder)) Raise(5);
  // A switch on the context that makes this call fail on demand, with the same error as a real
  // failure.
  if (ctx_->faults.sharedFolderFails) Raise(kErrNotFound, "Outlook", "The folder could not be opened");
  // The result can be ignored: an unresolved recipient has no mailbox, so the next check raises.
  if (!recipient->Resolved()) recipient->Resolve();
  auto store = recipient->Mailbox();
  if (!store) Raise(kErrNotFound, "Outlook", "The folder could not be opened");
  auto row = ctx_->db.DefaultFolder(store->id, folder);
  if (!row) Raise(kErrNotFound, "Outlook", "The folder could not be opened");
  return ctx_->FolderObject(*row);
}

FolderPtr NameSpace::PickFolder() {
  // Works on a copy, so the chooser can be replaced while it is running. With none set, the result
  // is null.
  auto chooser = ctx_->folderChooser;
  return chooser ? chooser() : nullptr;
}

// Always returns a recipient. Without a default store its name is empty, and without an owner it
// stays unresolved.
std::shared_ptr<Recipient> NameSpace::CurrentUser() {
  auto store = ctx_->DefaultStore();
  auto r = CreateRecipient(store ? store->owner : std::string());
  if (store && !store->owner.empty()) r->Resolve();
  return r;
}

// ---------------------------------------------------------------------------------------------
MAPIFolder::MAPIFolder(ContextPtr ctx, FolderRow row) : ctx_(std::move(ctx)), row_(std::move(row)) {
  DefineProperty("Name", [this](std::vector<Variant>&) { return Variant(Name()); });
  DefineProperty("EntryID", [this](std::vector<Variant>&) { return Variant(EntryID()); });
  DefineProperty("StoreID", [this](std::vector<Variant>&) { return Variant(StoreID()); });
  DefineProperty("DefaultItemType", [this](std::vector<Variant>&) { return Variant(static_cast<std::int32_t>(DefaultItemType())); });
  DefineProperty("Items", [this](std::vector<Variant>&) { return Variant(GetItems()); });
  DefineProperty("Folders", [this](std::vector<Variant>&) { return Variant(GetFolders()); });
  DefineProperty("Parent", [this](std::vector<Variant>&) { return Variant(Parent()); });
}

// Looked up on each call; gives empty text if the store's row cannot be found.
std::string MAPIFolder::StoreID() const {
  auto s = ctx_->db.Store(row_.store);
  return s ? s->storeID : std::string();
}

// Each call returns a separate collection, which gets item events only because it is registered
// with Watch. That registration is weak, so a caller must hold on to the collection for as long as
// it wants events.
ItemsPtr MAPIFolder::GetItems() {
  auto items = std::make_shared<Items>(std::static_pointer_cast<MAPIFolder>(shared_from_this()));
  ctx_->Watch(items);
  return items;
}

std::shared_ptr<Folders> MAPIFolder::GetFolders() {
  std::vector<FolderPtr> subs;
  // A snapshot of the direct subfolders; the objects come from the shared cache.
  for (auto& f : ctx_->db.Folders(row_.store, row_.id)) subs.push_back(ctx_->FolderObject(f));
  return std::make_shared<Folders>(std::move(subs));
}

ObjectPtr MAPIFolder::Parent() {
  // The parent of a top folder is the NameSpace, not another folder, hence the general return
  // type. It is null once the application has gone.
  if (row_.parent == 0) {
    auto app = ctx_->app.lock();
    return app ? ObjectPtr(app->GetNamespace("MAPI")) : nullptr;
  }
  return ctx_->FolderObject(row_.parent);
}

Folders::Folders(std::vector<FolderPtr> folders) : folders_(std::move(folders)) {
  DefineProperty("Count", [this](std::vector<Variant>&) { return Variant(static_cast<std::int32_t>(Count())); });
  DefineMethod("Item", [this](std::vector<Variant>& a) {
    NeedArgs(a, 1);
    return Variant(Item(a[0]));
  });
}

FolderPtr Folders::Item(const Variant& indexOrName) const {
  // Text is always taken as a name, so "2" looks for a folder called 2 and not for the second one.
  // The first match is returned.
  if (indexOrName.IsString()) {
    for (auto& f : folders_)
      if (SameText(f->Name(), indexOrName.Str())) return f;
    Raise(kErrNotFound, "Outlook", "The folder could not be found");
  }
  long i = ToLong(indexOrName);
  // Indexes start at 1: with three folders, 1 to 3 are valid and 1 gives folders_[0], while 0 and
  // 4 raise 5.
  if (i < 1 || i > Count()) Raise(5);
  return folders_[static_cast<size_t>(i - 1)];
}

}  // namespace outlook
