// Explorers and inspectors, their collections and events.
#include <algorithm>

#include "outlook/Outlook.h"
#include "runtime/Error.h"

namespace outlook {

using runtime::ObjectPtr;
using runtime::Raise;
using runtime::Variant;

// Reached through the registration functions in Session.cpp.
CommandBarsFactory& BarsFactorySlot();
// Like BarsFactorySlot this may hold an empty factory, so callers test it before use.
WordEditorFactory& WordFactorySlot();

namespace {
// A missing argument and an Empty one both take the default; others go through ToLong and may
// raise 13, 94 or 6.
long ArgLong(const std::vector<Variant>& a, size_t i, long def = 0) {
  return i < a.size() && !a[i].IsEmpty() ? ToLong(a[i]) : def;
}
}  // namespace

ObjectPtr Window::CommandBars() {
  if (!bars_) {
    auto& f = BarsFactorySlot();
    // The bars are made on first ask and then kept. Without a factory the result is null and
    // nothing is remembered, so a factory registered later is still picked up.
    if (f) bars_ = f(shared_from_this());
  }
  return bars_;
}

void Window::Activate() {
  auto app = app_.lock();
  // A closed window, or one whose application is gone, is left alone without an error.
  if (!app || !open_) return;
  auto self = std::static_pointer_cast<Window>(shared_from_this());
  // Inspectors go through ShowInspector, other windows straight to ActivateWindow.
  if (auto insp = std::dynamic_pointer_cast<Inspector>(self)) {
    app->ShowInspector(insp);
    return;
  }
  app->ActivateWindow(self);
}

void Window::CloseWindow() {
  if (!open_) return;
  auto self = std::static_pointer_cast<Window>(shared_from_this());  // held through the sinks
  // The event comes first, so its handlers still see an open window. The flags change next, and
  // the application hears of it last, when the window already counts as closed.
  OnClose();
  open_ = false;
  visible_ = false;
  if (auto app = app_.lock()) app->WindowClosed(self);
}

// Called from the constructors of Explorer and Inspector, where shared_from_this cannot be used
// yet; the handlers therefore capture the bare this.
void Window::DefineWindowMembers() {
  DefineProperty("Caption", [this](std::vector<Variant>&) { return Variant(Caption()); });
  DefineProperty("CommandBars", [this](std::vector<Variant>&) { return Variant(CommandBars()); });
  DefineMethod("Activate", [this](std::vector<Variant>&) {
    Activate();
    return Variant();
  });
  DefineMethod("Display", [this](std::vector<Variant>&) {
    Activate();
    return Variant();
  });
}

Selection::Selection(std::vector<ItemPtr> items) : items_(std::move(items)) {
  DefineProperty("Count", [this](std::vector<Variant>&) { return Variant(static_cast<std::int32_t>(Count())); });
  // Without an index ArgLong gives 0, which Item refuses with 5.
  DefineMethod("Item", [this](std::vector<Variant>& a) { return Variant(Item(ArgLong(a, 0))); });
}

// Indexes are 1-based: with three items 1 to 3 are valid, and 0 and 4 raise 5.
ItemPtr Selection::Item(long index) const {
  if (index < 1 || index > Count()) Raise(5);
  return items_[static_cast<size_t>(index - 1)];
}

// ---------------------------------------------------------------------------------------------
Explorer::Explorer(std::weak_ptr<Application> app, FolderPtr folder, int displayMode)
    : Window(std::move(app)), folder_(std::move(folder)), displayMode_(displayMode) {
  DefineWindowMembers();
  DefineProperty("CurrentFolder", [this](std::vector<Variant>&) { return Variant(folder_); });
  DefineProperty("Selection", [this](std::vector<Variant>&) { return Variant(GetSelection()); });
  DefineMethod("Close", [this](std::vector<Variant>&) {
    Close();
    return Variant();
  });
}

std::string Explorer::Caption() const { return folder_ ? folder_->Name() : std::string(); }

void Explorer::Close() {
  auto self = shared_from_this();
  CloseWindow();
}

// Asks the handlers first, and returns false with folder and selection unchanged if they cancel.
bool Explorer::SwitchFolder(const FolderPtr& folder) {
  auto self = shared_from_this();
  bool cancel = false;
  OnBeforeFolderSwitch(folder, cancel);
  // Tested after the event because a handler may have closed the window meanwhile. A null folder
  // is also refused only here, so the handlers have seen it.
  if (cancel || !folder || !open_) return false;
  // Folder and selection both change before either event is raised, so handlers find the new
  // folder with nothing selected.
  folder_ = folder;
  selection_.clear();
  OnFolderSwitch();
  OnSelectionChange();
  return true;
}

// Replaces the whole selection and raises the event even when the items are the same as before.
void Explorer::Select(std::vector<ItemPtr> items) {
  auto self = shared_from_this();
  selection_ = std::move(items);
  OnSelectionChange();
}

Explorers::Explorers(std::weak_ptr<Application> app) : app_(std::move(app)) {
  DefineProperty("Count", [this](std::vector<Variant>&) { return Variant(static_cast<std::int32_t>(Count())); });
  DefineMethod("Item", [this](std::vector<Variant>& a) { return Variant(Item(ArgLong(a, 0))); });
  DefineMethod("Add", [this](std::vector<Variant>& a) {
    if (a.empty()) Raise(450);
    auto f = a[0].As<MAPIFolder>();
    // Nothing raises 91, anything else that is not a folder 13.
    if (!f) Raise(a[0].IsNothing() ? 91 : 13);
    return Variant(Add(f, static_cast<int>(ArgLong(a, 1))));
  });
}

ExplorerPtr Explorers::Item(long index) const {
  if (index < 1 || index > Count()) Raise(5);
  return list_[static_cast<size_t>(index - 1)];
}

ExplorerPtr Explorers::Add(const FolderPtr& folder, int displayMode) {
  if (!folder) Raise(91);
  auto e = std::make_shared<Explorer>(app_, folder, displayMode);
  // Listed before the event, so a handler of it already finds the new explorer in the collection.
  list_.push_back(e);
  OnNewExplorer(e);
  return e;
}

// ---------------------------------------------------------------------------------------------
Inspector::Inspector(std::weak_ptr<Application> app, ItemPtr item) : Window(std::move(app)), item_(std::move(item)) {
  DefineWindowMembers();
  DefineProperty("CurrentItem", [this](std::vector<Variant>&) { return Variant(item_); });
  DefineProperty("EditorType", [this](std::vector<Variant>&) { return Variant(static_cast<std::int32_t>(EditorType())); });
  DefineProperty("WindowState", [this](std::vector<Variant>&) { return Variant(static_cast<std::int32_t>(windowState_)); },
                 [this](std::vector<Variant>&, const Variant& v) { SetWindowState(static_cast<int>(ToLong(v))); });
  DefineProperty("WordEditor", [this](std::vector<Variant>&) { return Variant(WordEditor()); });
  DefineMethod("Close", [this](std::vector<Variant>& a) {
    // Without an argument the mode is 1, so a plain Close does not save.
    Close(static_cast<int>(ArgLong(a, 0, 1)));
    return Variant();
  });
}

std::string Inspector::Caption() const {
  std::string subject;
  // A contact is titled by its full name instead of its subject. An empty title falls back to a
  // fixed one for the kind of item.
  if (item_->Kind() == ItemKind::Contact) subject = item_->Text("FullName");
  else subject = item_->Subject();
  if (!subject.empty()) return subject;
  switch (item_->Kind()) {
    case ItemKind::Contact: return "Untitled - Contact";
    case ItemKind::Appointment: return "Untitled - Appointment";
    case ItemKind::Journal: return "Untitled - Journal Entry";
    default: return "Untitled - Message";
  }
}

// Worked out anew at each ask, so a change of the setting or of the body format shows at once.
// Items other than mails give RTF whatever the setting; for mails the Word setting comes before
// the body format, and a missing format counts as plain.
int Inspector::EditorType() const {
  if (item_->Kind() != ItemKind::Mail) return olEditorRTF;
  if (item_->Context()->db.Setting("word_editor").value_or("0") == "1") return olEditorWord;
  auto it = item_->Data().props.find("BodyFormat");
  long format = it == item_->Data().props.end() ? long{olFormatPlain} : ToLong(it->second);
  switch (format) {
    case olFormatPlain: return olEditorText;
    case olFormatRichText: return olEditorRTF;
    default: return olEditorHTML;
  }
}

void Inspector::SetWindowState(int s) {
  // Both ends of the range are allowed; a refused value leaves the state as it was.
  if (s < olMaximized || s > olNormalWindow) Raise(5);
  windowState_ = s;
}

ObjectPtr Inspector::WordEditor() {
  // Tested at each ask, before the kept editor: once the item is no longer edited in Word the
  // result is null, even if an editor was made earlier.
  if (EditorType() != olEditorWord) return nullptr;
  if (!word_) {
    auto& f = WordFactorySlot();
    if (f) word_ = f(std::static_pointer_cast<Inspector>(shared_from_this()));
  }
  return word_;
}

void Inspector::Close(int saveMode) {
  auto self = shared_from_this();
  // Only mode 0 saves; other values close without saving. The save precedes the closing, so if it
  // raises, the window stays open and no close event is sent.
  if (saveMode == 0) item_->Save();
  CloseWindow();
}

Inspectors::Inspectors() {
  DefineProperty("Count", [this](std::vector<Variant>&) { return Variant(static_cast<std::int32_t>(Count())); });
  DefineMethod("Item", [this](std::vector<Variant>& a) { return Variant(Item(ArgLong(a, 0))); });
}

InspectorPtr Inspectors::Item(long index) const {
  if (index < 1 || index > Count()) Raise(5);
  return list_[static_cast<size_t>(index - 1)];
}

}  // namespace outlook
