#pragma once
// The mail program's object model over the profile's store: Application, NameSpace, folders,
// items of every class, user properties, recurrences, links, explorers and inspectors with
// their events. Every object also answers calls by member name.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "outlook/Store.h"
#include "outlook/Values.h"
#include "runtime/Object.h"
#include "runtime/Signal.h"

namespace outlook {

// Default folders (GetDefaultFolder).
enum OlDefaultFolders : int {
  olFolderDeletedItems = 3, olFolderOutbox = 4, olFolderSentMail = 5, olFolderInbox = 6,
  olFolderCalendar = 9, olFolderContacts = 10, olFolderJournal = 11, olFolderNotes = 12,
  olFolderTasks = 13, olFolderDrafts = 16
};
// Item types (CreateItem, Items.Add, DefaultItemType).
enum OlItemType : int {
  olMailItem = 0, olAppointmentItem = 1, olContactItem = 2, olTaskItem = 3, olJournalItem = 4,
  olNoteItem = 5, olPostItem = 6, olDistributionListItem = 7
};
enum OlUserPropertyType : int {
  olText = 1, olNumber = 3, olDateTime = 5, olYesNo = 6, olDuration = 7, olKeywords = 11,
  olPercent = 12, olCurrency = 14, olFormula = 18, olCombination = 19
};
enum OlEditorType : int { olEditorText = 1, olEditorHTML = 2, olEditorRTF = 3, olEditorWord = 4 };
enum OlBodyFormat : int { olFormatUnspecified = 0, olFormatPlain = 1, olFormatHTML = 2, olFormatRichText = 3 };
enum OlWindowState : int { olMaximized = 0, olMinimized = 1, olNormalWindow = 2 };
enum OlBusyStatus : int { olFree = 0, olTentative = 1, olBusy = 2, olOutOfOffice = 3 };

inline constexpr long kErrNotFound = -2147221233;   // 0x8004010F
inline constexpr long kErrFailed = -2147467259;     // 0x80004005
inline constexpr long kErrUnexpected = -2147418113; // 0x8000FFFF

class Application;
class NameSpace;
class MAPIFolder;
class Folders;
class Items;
class OutlookItem;
class UserProperties;
class UserProperty;
class RecurrencePattern;
class Links;
class Recipient;
class Explorers;
class Explorer;
class Inspectors;
class Inspector;
class Selection;
class Window;

using ApplicationPtr = std::shared_ptr<Application>;
using FolderPtr = std::shared_ptr<MAPIFolder>;
using ItemsPtr = std::shared_ptr<Items>;
using ItemPtr = std::shared_ptr<OutlookItem>;
using ExplorerPtr = std::shared_ptr<Explorer>;
using InspectorPtr = std::shared_ptr<Inspector>;

// What tests and the stand-in make fail on purpose.
struct Faults {
  bool failAllSaves = false;
  std::set<std::string> failingSaves;       // EntryIDs whose Save raises
  std::set<std::string> failingStoreSaves;  // StoreIDs whose items' Save raises
  bool sharedFolderFails = false;
  bool linksRefuse = false;
};

// Hand-over points to the layers that draw windows and edit documents: the factories make a
// window's command bars, an inspector's Word document and the Assistant. Unset (or reset with
// an empty one), the office layer's bars with the host's built-in menus, a Word document of the
// item's body and the office Assistant (absent unless made present) serve.
using CommandBarsFactory = std::function<runtime::ObjectPtr(const runtime::ObjectPtr& window)>;
using WordEditorFactory = std::function<runtime::ObjectPtr(const InspectorPtr& inspector)>;
using AssistantFactory = std::function<runtime::ObjectPtr()>;
void SetCommandBarsFactory(CommandBarsFactory f);
void SetWordEditorFactory(WordEditorFactory f);
void SetAssistantFactory(AssistantFactory f);

// The state every object of one open profile shares: the store, the folder objects, the live
// Items objects that hear item events, the faults.
class StoreContext : public std::enable_shared_from_this<StoreContext> {
 public:
  explicit StoreContext(const std::string& path) : db(path) {}
  MailStore db;
  Faults faults;
  std::weak_ptr<Application> app;
  std::function<FolderPtr()> folderChooser;

  std::string Version();
  int MajorVersion();
  FolderPtr FolderObject(std::int64_t id);  // the same object while anyone holds it
  FolderPtr FolderObject(const FolderRow& row);
  std::optional<StoreRow> DefaultStore();
  void Watch(const std::shared_ptr<Items>& items);
  // Posts an item event to every live Items object of the folder.
  enum class Event { Add, Change, Remove };
  void PostItemEvent(std::int64_t folder, Event ev, std::int64_t itemId);

 private:
  std::map<std::int64_t, std::weak_ptr<MAPIFolder>> folders_;
  std::vector<std::weak_ptr<Items>> items_;
};
using ContextPtr = std::shared_ptr<StoreContext>;

// ---------------------------------------------------------------------------------------------
// Profile: one open mail store and its Application. Opening seeds nothing; the builders below
// add mailboxes and folders (the stand-in's sample profile, test fixtures).
class Profile {
 public:
  // <config folder>profiles/<name>.db; ZINDO_HOME moves it.
  static std::string PathFor(std::string_view profileName);
  static std::shared_ptr<Profile> Open(const std::string& path);
  ~Profile();

  ApplicationPtr App() const { return app_; }
  MailStore& Store() { return ctx_->db; }
  Faults& Fault() { return ctx_->faults; }
  const ContextPtr& Context() const { return ctx_; }

  // A mailbox store with its default folders; returns its top folder. Other users' mailboxes
  // (shared) are reached only through GetSharedDefaultFolder.
  FolderPtr AddMailbox(const std::string& topName, const std::string& owner,
                       const std::string& address, bool otherUsersMailbox = false);
  // A store with a top folder only ("Personal Folders").
  FolderPtr AddPersonalStore(const std::string& topName);
  FolderPtr AddFolder(const FolderPtr& parent, const std::string& name, int itemType);
  void SetAddressBook(const FolderPtr& folder, bool on);
  void SetDirectoryList(bool on);  // a directory address list beside the folders
  bool DirectoryList();
  void SetVersion(const std::string& version);
  void SetWordEditor(bool on);  // mail edited in Word
  bool WordEditor();
  void SetMailFormat(int bodyFormat);  // format of new mail
  int MailFormat();
  // The default folder the first explorer shows at start (Inbox unless set).
  void SetStartFolder(int defaultFolder);
  FolderPtr StartFolder();
  void SetFolderChooser(std::function<FolderPtr()> chooser) { ctx_->folderChooser = std::move(chooser); }

 private:
  Profile() = default;
  ContextPtr ctx_;
  ApplicationPtr app_;
};
using ProfilePtr = std::shared_ptr<Profile>;

// ---------------------------------------------------------------------------------------------
class Application : public runtime::DispatchObject {
 public:
  explicit Application(ContextPtr ctx);
  void Init();  // after construction: the parts that need the Application's own reference
  std::string TypeName() const override { return "Application"; }

  std::string Version() const;
  std::shared_ptr<NameSpace> GetNamespace(std::string_view type);
  ItemPtr CreateItem(int itemType);
  std::shared_ptr<Explorers> GetExplorers() const { return explorers_; }
  std::shared_ptr<Inspectors> GetInspectors() const { return inspectors_; }
  ExplorerPtr ActiveExplorer() const;
  runtime::ObjectPtr ActiveWindow() const;
  runtime::ObjectPtr Assistant() const;

  runtime::Signal<> OnStartup;
  runtime::Signal<> OnQuit;
  runtime::Signal<const ItemPtr&, bool&> OnItemSend;

  // The host's side.
  void RaiseStartup() { OnStartup(); }
  void RaiseQuit() { OnQuit(); }
  // Closes every window (inspectors first), then raises Quit; later calls do nothing.
  void Shutdown();
  bool IsShutDown() const { return shutDown_; }

  // Window bookkeeping shared by explorers and inspectors.
  void ActivateWindow(const std::shared_ptr<Window>& w);
  void WindowClosed(const std::shared_ptr<Window>& w);
  InspectorPtr InspectorFor(const ItemPtr& item, bool create);
  void ShowInspector(const InspectorPtr& insp);
  const ContextPtr& Context() const { return ctx_; }

 private:
  ContextPtr ctx_;
  std::shared_ptr<NameSpace> ns_;
  std::shared_ptr<Explorers> explorers_;
  bool shutDown_ = false;
  std::shared_ptr<Inspectors> inspectors_;
  std::vector<std::shared_ptr<Window>> zorder_;  // shown windows, topmost last
  std::vector<std::weak_ptr<Inspector>> hidden_;  // inspectors made by GetInspector, not shown
};

// ---------------------------------------------------------------------------------------------
class Recipient : public runtime::DispatchObject {
 public:
  Recipient(ContextPtr ctx, std::string name);
  std::string TypeName() const override { return "Recipient"; }
  bool Resolve();
  bool Resolved() const { return resolved_; }
  const std::string& Name() const { return name_; }
  const std::string& Address() const { return address_; }
  std::optional<StoreRow> Mailbox() const;  // the resolved user's mailbox, if the profile has it

 private:
  ContextPtr ctx_;
  std::string name_, address_;
  bool resolved_ = false;
};

class NameSpace : public runtime::DispatchObject {
 public:
  explicit NameSpace(ContextPtr ctx);
  std::string TypeName() const override { return "NameSpace"; }
  FolderPtr GetDefaultFolder(int folder);
  ItemPtr GetItemFromID(std::string_view entryID, std::optional<std::string> storeID = {});
  FolderPtr GetFolderFromID(std::string_view entryID, std::optional<std::string> storeID = {});
  std::shared_ptr<Folders> GetFolders();
  std::shared_ptr<Recipient> CreateRecipient(std::string_view name);
  FolderPtr GetSharedDefaultFolder(const std::shared_ptr<Recipient>& recipient, int folder);
  FolderPtr PickFolder();
  std::shared_ptr<Recipient> CurrentUser();

 private:
  ContextPtr ctx_;
};

// ---------------------------------------------------------------------------------------------
class MAPIFolder : public runtime::DispatchObject {
 public:
  MAPIFolder(ContextPtr ctx, FolderRow row);
  std::string TypeName() const override { return "MAPIFolder"; }
  const std::string& Name() const { return row_.name; }
  const std::string& EntryID() const { return row_.entryID; }
  std::string StoreID() const;
  int DefaultItemType() const { return row_.itemType; }
  ItemsPtr GetItems();
  std::shared_ptr<Folders> GetFolders();
  runtime::ObjectPtr Parent();  // the parent folder, or the NameSpace for a top folder
  std::int64_t Id() const { return row_.id; }
  const FolderRow& Row() const { return row_; }
  const ContextPtr& Context() const { return ctx_; }

 private:
  ContextPtr ctx_;
  FolderRow row_;
};

class Folders : public runtime::DispatchObject {
 public:
  explicit Folders(std::vector<FolderPtr> folders);
  std::string TypeName() const override { return "Folders"; }
  long Count() const { return static_cast<long>(folders_.size()); }
  FolderPtr Item(const runtime::Variant& indexOrName) const;  // name without case
  const std::vector<FolderPtr>& All() const { return folders_; }

 private:
  std::vector<FolderPtr> folders_;
};

// ---------------------------------------------------------------------------------------------
// A folder's items: its own sort, recurrence flag and Find cursor.
class Items : public runtime::DispatchObject {
 public:
  explicit Items(FolderPtr folder);
  std::string TypeName() const override { return "Items"; }
  long Count();
  ItemPtr Item(const runtime::Variant& indexOrSubject);
  ItemPtr Add(std::optional<int> itemType = {});
  ItemPtr AddOfClass(std::string_view messageClass);  // Add with a message class for its type
  void Sort(std::string_view property, bool descending = false);
  bool IncludeRecurrences() const { return includeRecurrences_; }
  void SetIncludeRecurrences(bool on) { includeRecurrences_ = on; }
  ItemPtr Find(std::string_view filter);
  ItemPtr FindNext();
  FolderPtr Parent() const { return folder_; }

  runtime::Signal<const ItemPtr&> OnItemAdd;
  runtime::Signal<const ItemPtr&> OnItemChange;
  runtime::Signal<> OnItemRemove;

  // The items in this object's order, occurrences expanded when asked for.
  std::vector<ItemPtr> Sequence(bool expand);
  std::int64_t FolderId() const { return folder_->Id(); }

 private:
  FolderPtr folder_;
  std::string sortProperty_;
  bool descending_ = false;
  bool includeRecurrences_ = false;
  std::vector<ItemPtr> found_;
  std::size_t cursor_ = 0;
  bool findDone_ = false;
};

// ---------------------------------------------------------------------------------------------
enum class ItemKind { Mail, Appointment, Contact, Task, Journal, Note, Post, DistList, Meeting, Other };
ItemKind KindOfClass(std::string_view messageClass);
ItemKind KindOfType(int itemType);  // raises 5 for an unknown type
std::string ClassOfType(int itemType);
// The property whose text is the display name of an item of the kind (OutlookItem::DisplayName),
// nullptr when that text is ""; find(member) gives a property of the item, nullptr when missing.
template <class Find>
auto DisplayNameProperty(ItemKind kind, Find&& find) -> decltype(find("")) {
  if (auto* own = find("@DisplayName")) return own;
  if (kind != ItemKind::Contact) return find("Subject");
  if (auto* full = find("FullName"))
    if (full->IsString() ? !full->Str().empty() : !ToText(*full).empty()) return full;
  // FileAs falls back on FullName, whose text is "" here.
  auto* fileAs = find("FileAs");
  return fileAs && !fileAs->IsEmpty() ? fileAs : nullptr;
}

// One item of any class. Members the item's class lacks raise 438.
class OutlookItem : public runtime::Object {
 public:
  OutlookItem(ContextPtr ctx, std::int64_t folder, ItemData data);  // new, unsaved
  OutlookItem(ContextPtr ctx, ItemRow row);                         // saved
  std::string TypeName() const override;
  runtime::Variant Invoke(std::string_view member, runtime::CallKind kind,
                          std::vector<runtime::Variant>& args) override;

  ItemKind Kind() const { return kind_; }
  const std::string& MessageClass() const { return data_.messageClass; }
  const std::string& EntryID() const { return entryID_; }
  long Size() const { return static_cast<long>(size_); }
  double CreationTime() const { return created_; }
  bool IsSaved() const { return id_ != 0; }

  // Typed access by member name with the class's rules: conversion into the member's type,
  // 438 for a member the class lacks.
  runtime::Variant Get(std::string_view member) const;
  void Set(std::string_view member, const runtime::Variant& value);
  std::string Text(std::string_view member) const;
  void SetText(std::string_view member, std::string_view value) { Set(member, runtime::Variant(value)); }
  double DateOf(std::string_view member) const;

  std::string Subject() const { return Text("Subject"); }
  void SetSubject(std::string_view s) { SetText("Subject", s); }
  std::string Body() const { return Text("Body"); }
  void SetBody(std::string_view s) { SetText("Body", s); }

  // PR_DISPLAY_NAME of a contact: FullName, else FileAs, unless a fixture set it apart.
  std::string DisplayName() const;
  void SetDisplayName(std::string_view name);

  FolderPtr Folder() const;
  runtime::ObjectPtr Parent() const;  // the folder, or for an occurrence its master
  std::shared_ptr<UserProperties> GetUserProperties();
  void Save();
  void Display(bool modal = false);
  ItemPtr Move(const FolderPtr& folder);
  void Delete();
  InspectorPtr GetInspector();
  void Send();  // mail: raises ItemSend, then files the mail in Sent Items
  ItemPtr Reply();  // mail: a new unsaved answer to the sender with the quoted body

  // Appointments.
  bool IsRecurring() const;
  std::shared_ptr<RecurrencePattern> GetRecurrencePattern();
  bool IsOccurrence() const { return master_ != nullptr; }
  ItemPtr Master() const { return master_; }
  // A recurring master's occurrences in time order, up to the pattern's end, or for an endless
  // series two years past the later of now and the pattern's start.
  std::vector<ItemPtr> Occurrences();
  // Meeting requests.
  ItemPtr GetAssociatedAppointment(bool addToCalendar);
  // Journal entries.
  std::shared_ptr<Links> GetLinks();
  void StartTimer();

  // What the wrapper and fixtures read and write directly.
  ItemData& Data() { return data_; }
  const ItemData& Data() const { return data_; }
  std::int64_t Id() const { return id_; }
  const ContextPtr& Context() const { return ctx_; }
  std::string StoreIDOfItem() const;

 private:
  void ApplyDefaults();
  void CheckAlive() const;
  ContextPtr ctx_;
  ItemKind kind_;
  std::int64_t id_ = 0;
  std::int64_t folder_ = 0;
  std::string entryID_;
  double created_ = kNoDate;
  std::int64_t size_ = 0;
  ItemData data_;
  ItemPtr master_;  // occurrences only
  friend class Items;
};

// ---------------------------------------------------------------------------------------------
class UserProperty : public runtime::DispatchObject {
 public:
  UserProperty(ItemPtr item, std::string name);
  std::string TypeName() const override { return "UserProperty"; }
  std::string Name() const;
  int Type() const;
  runtime::Variant Value() const;
  void SetValue(const runtime::Variant& v);  // converted into the property's type, else 13

 private:
  UserPropData& Data() const;
  ItemPtr item_;
  std::string name_;
};

class UserProperties : public runtime::DispatchObject {
 public:
  explicit UserProperties(ItemPtr item);
  std::string TypeName() const override { return "UserProperties"; }
  long Count() const;
  std::shared_ptr<UserProperty> Find(std::string_view name) const;  // Nothing when missing
  std::shared_ptr<UserProperty> Add(std::string_view name, int type);
  std::shared_ptr<UserProperty> Item(const runtime::Variant& indexOrName) const;
  void Remove(long index);

 private:
  ItemPtr item_;
};

runtime::Variant ConvertUserValue(int type, const runtime::Variant& v);

class RecurrencePattern : public runtime::DispatchObject {
 public:
  explicit RecurrencePattern(ItemPtr master);
  std::string TypeName() const override { return "RecurrencePattern"; }
  RecurrenceData& Data() const { return master_->Data().recurrence; }
  double StartTime() const;  // time of day of the series
  double EndTime() const;
  double PatternStartDate() const;
  double PatternEndDate() const;

 private:
  ItemPtr master_;
};

class Links : public runtime::DispatchObject {
 public:
  explicit Links(ItemPtr item);
  std::string TypeName() const override { return "Links"; }
  long Count() const { return static_cast<long>(item_->Data().links.size()); }
  runtime::ObjectPtr Item(long index) const;  // a Link with Name and Item
  runtime::ObjectPtr Add(const ItemPtr& contact);  // 5 for an unsaved item or a non-contact

 private:
  ItemPtr item_;
};

// ---------------------------------------------------------------------------------------------
// A window: explorer or inspector.
class Window : public runtime::DispatchObject {
 public:
  explicit Window(std::weak_ptr<Application> app) : app_(std::move(app)) {}
  virtual std::string Caption() const = 0;
  runtime::ObjectPtr CommandBars();  // made once for the window's life
  void Activate();
  bool Visible() const { return visible_; }
  bool IsOpen() const { return open_; }

  runtime::Signal<> OnActivate;
  runtime::Signal<> OnDeactivate;
  runtime::Signal<> OnClose;

 protected:
  void DefineWindowMembers();
  void CloseWindow();
  std::weak_ptr<Application> app_;
  runtime::ObjectPtr bars_;
  bool visible_ = false;
  bool open_ = true;
  friend class Application;
};

class Selection : public runtime::DispatchObject {
 public:
  explicit Selection(std::vector<ItemPtr> items);
  std::string TypeName() const override { return "Selection"; }
  long Count() const { return static_cast<long>(items_.size()); }
  ItemPtr Item(long index) const;  // 1-based; 5 outside

 private:
  std::vector<ItemPtr> items_;
};

class Explorer : public Window {
 public:
  Explorer(std::weak_ptr<Application> app, FolderPtr folder, int displayMode);
  std::string TypeName() const override { return "Explorer"; }
  std::string Caption() const override;
  FolderPtr CurrentFolder() const { return folder_; }
  std::shared_ptr<Selection> GetSelection() const { return std::make_shared<Selection>(selection_); }
  void Display() { Activate(); }
  void Close();

  // The user's actions.
  bool SwitchFolder(const FolderPtr& folder);  // false when a sink cancelled
  void Select(std::vector<ItemPtr> items);

  runtime::Signal<const FolderPtr&, bool&> OnBeforeFolderSwitch;
  runtime::Signal<> OnFolderSwitch;
  runtime::Signal<> OnSelectionChange;

  int DisplayMode() const { return displayMode_; }  // as GetExplorer was given it

 private:
  FolderPtr folder_;
  int displayMode_ = 0;
  std::vector<ItemPtr> selection_;
};

class Explorers : public runtime::DispatchObject {
 public:
  explicit Explorers(std::weak_ptr<Application> app);
  std::string TypeName() const override { return "Explorers"; }
  long Count() const { return static_cast<long>(list_.size()); }
  ExplorerPtr Item(long index) const;
  ExplorerPtr Add(const FolderPtr& folder, int displayMode = 0);
  const std::vector<ExplorerPtr>& All() const { return list_; }
  runtime::Signal<const ExplorerPtr&> OnNewExplorer;

 private:
  friend class Application;
  friend class Explorer;
  std::weak_ptr<Application> app_;
  std::vector<ExplorerPtr> list_;
};

class Inspector : public Window {
 public:
  Inspector(std::weak_ptr<Application> app, ItemPtr item);
  std::string TypeName() const override { return "Inspector"; }
  std::string Caption() const override;
  ItemPtr CurrentItem() const { return item_; }
  int EditorType() const;
  int WindowState() const { return windowState_; }
  void SetWindowState(int s);
  runtime::ObjectPtr WordEditor();
  void Display() { Activate(); }
  void Close(int saveMode = 1);  // 0 save, 1 discard, 2 prompt (discards: there is nobody to ask)

 private:
  ItemPtr item_;
  int windowState_ = olNormalWindow;
  runtime::ObjectPtr word_;
};

class Inspectors : public runtime::DispatchObject {
 public:
  Inspectors();
  std::string TypeName() const override { return "Inspectors"; }
  long Count() const { return static_cast<long>(list_.size()); }
  InspectorPtr Item(long index) const;
  const std::vector<InspectorPtr>& All() const { return list_; }
  runtime::Signal<const InspectorPtr&> OnNewInspector;

 private:
  friend class Application;
  std::vector<InspectorPtr> list_;
};

}  // namespace outlook
