/*
 * Turns window events into the state of the one shared toolbar object. The tracker puts a sink
 * into a collection for each new explorer and for each inspector of a handled item; the sinks then
 * react to activation, selection and closing by moving the toolbar to their window's bar and
 * giving it the current item. Event connections hold weak pointers, and handlers lock or copy a
 * strong one, because a handler may remove its own sink or shut the add-in down. When the last
 * open explorer closes, everything is taken down.
 */
#include "addin/windows/cCalendarReactions.h"

#include "addin/core/GlobalVariables.h"
#include "addin/core/cSettings.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modMain.h"
#include "addin/windows/cToolBarItem.h"
#include "addin/windows/modOutlookTools.h"
#include "addin/windows/modRedemption.h"
#include "runtime/Error.h"

namespace addin {

using modErroHandling::subLog;
using runtime::Variant;

namespace {
// The toolbar object, made when missing.
cToolBarItemPtr Toolbar() {
  if (!gcToolBarItem) gcToolBarItem = std::make_shared<cToolBarItem>();
  return gcToolBarItem;
}

// Leaves the toolbar disabled and without an item.
void DisableToolbar() {
  // Unlike Toolbar, this makes no toolbar when there is none, as there is then nothing to disable.
  if (cToolBarItemPtr toolbar = gcToolBarItem) {
    toolbar->blnButtonsEnabled(false);
    toolbar->ouiCurrItem(nullptr);
  }
}
}  // namespace

// ---- cCalendarReactions ---------------------------------------------------------------------

cCalendarReactions::cCalendarReactions()
    : colExplorers(runtime::NewCollection()), colInspectors(runtime::NewCollection()) {}

// Each stage has its own Ignore, so a failure in one does not skip the others or escape the
// destructor. Connections go before the object they listen to, so no event arrives while that
// object is being released.
cCalendarReactions::~cCalendarReactions() {
  runtime::Ignore([this] {
    appEvents_.clear();
    ouaMyOutlook_.reset();
  });
  runtime::Ignore([this] {
    inspectorsEvents_.reset();
    ouisMyInspectors_.reset();
  });
  runtime::Ignore([this] {
    explorersEvents_.reset();
    ouesMyExplorers_.reset();
  });
  runtime::Ignore([this] { colExplorers.reset(); });
  runtime::Ignore([this] { colInspectors.reset(); });
  runtime::Err().Clear();
}

// Works only while a shared pointer owns the tracker, so the event setters that call it cannot be
// used from the constructor.
std::shared_ptr<cCalendarReactions> cCalendarReactions::Self() {
  return std::static_pointer_cast<cCalendarReactions>(shared_from_this());
}

// Replaces the application and its three event connections; null only disconnects. The old
// connections go first, so the previous application can no longer reach the handlers. The lambdas
// capture a weak pointer because a strong one would form a ring: the tracker holds the
// application, whose signal would hold the tracker.
void cCalendarReactions::ouaMyOutlook(outlook::ApplicationPtr app) {
  appEvents_.clear();
  ouaMyOutlook_ = std::move(app);
  if (!ouaMyOutlook_) return;
  std::weak_ptr<cCalendarReactions> weak = Self();
  // Each handler holds the tracker while it runs: the shut-down it may start releases it.
  appEvents_.push_back(ouaMyOutlook_->OnStartup.Connect([weak] {
    if (auto self = weak.lock()) self->ouaMyOutlook_Startup();
  }));
  appEvents_.push_back(ouaMyOutlook_->OnQuit.Connect([weak] {
    if (auto self = weak.lock()) self->ouaMyOutlook_Quit();
  }));
  appEvents_.push_back(ouaMyOutlook_->OnItemSend.Connect([weak](const outlook::ItemPtr& item, bool& cancel) {
    if (auto self = weak.lock()) self->ouaMyOutlook_ItemSend(item, cancel);
  }));
}

void cCalendarReactions::ouesMyExplorers(std::shared_ptr<outlook::Explorers> explorers) {
  explorersEvents_.reset();
  ouesMyExplorers_ = std::move(explorers);
  if (!ouesMyExplorers_) return;
  std::weak_ptr<cCalendarReactions> weak = Self();
  explorersEvents_ = ouesMyExplorers_->OnNewExplorer.Connect([weak](const outlook::ExplorerPtr& e) {
    if (auto self = weak.lock()) self->ouesMyExplorers_NewExplorer(e);
  });
}

void cCalendarReactions::ouisMyInspectors(std::shared_ptr<outlook::Inspectors> inspectors) {
  inspectorsEvents_.reset();
  ouisMyInspectors_ = std::move(inspectors);
  if (!ouisMyInspectors_) return;
  std::weak_ptr<cCalendarReactions> weak = Self();
  inspectorsEvents_ = ouisMyInspectors_->OnNewInspector.Connect([weak](const outlook::InspectorPtr& i) {
    if (auto self = weak.lock()) self->ouisMyInspectors_NewInspector(i);
  });
}

void cCalendarReactions::ouaMyOutlook_Startup() {
  auto self = Self();
  // Existing settings mean the add-in is already started, so the Startup event does not start it a
  // second time.
  if (!gcSettings) modMain::subStartAddin();
}

void cCalendarReactions::ouaMyOutlook_Quit() {
  auto self = Self();
  modMain::subShutDown();
}

void cCalendarReactions::ouaMyOutlook_ItemSend(const outlook::ItemPtr&, bool&) {}

void cCalendarReactions::ouesMyExplorers_NewExplorer(const outlook::ExplorerPtr& Explorer) {
  auto self = Self();
  runtime::Trap("cCalendarReactions.ouesMyExplorers_NewExplorer", [&](runtime::Steps& Step) {
    Step(1);
    AddExplorer(Explorer);
  });
}

// Adds a sink for the explorer and binds it. If other sinks exist, the first tracked window is
// brought forward and its selection is handled again. Errors are swallowed, so a caller cannot
// tell from here whether the explorer was added.
void cCalendarReactions::AddExplorer(const outlook::ExplorerPtr& explorer) {
  auto self = Self();
  if (!explorer) return;
  runtime::Ignore([&] {
    subLog("Adding the new explorer to the collection");
    runtime::CollectionPtr explorers = colExplorers;
    if (!explorers) runtime::Raise(91);
    explorers->Add(Variant(std::make_shared<cExplorerEvents>()));
    // Positions count from 1, so the entry at Count is the sink just added. With one explorer
    // tracked before, Count is now 2: item 2 gets the new window and item 1 is activated below.
    explorers->Item(Variant(std::int32_t(explorers->Count()))).As<cExplorerEvents>()->oueMyExplorer(explorer);
    if (explorers->Count() > 1) {
      // The explorer tracked first, not the new one.
      cExplorerEventsPtr first = explorers->Item(Variant(std::int32_t(1))).As<cExplorerEvents>();
      if (!first || !first->oueMyExplorer()) runtime::Raise(91);
      first->oueMyExplorer()->Activate();
      first->oueMyExplorer_SelectionChange();
    }
  });
  runtime::Err().Clear();
}

void cCalendarReactions::ouisMyInspectors_NewInspector(const outlook::InspectorPtr& Inspector) {
  auto self = Self();
  runtime::Trap("cCalendarReactions.ouisMyInspectors_NewInspector", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Adding the new inspector object to the collection");
    // An inspector without an item cannot be classified, so it raises 91, which the surrounding
    // Trap handles.
    if (!Inspector || !Inspector->CurrentItem()) runtime::Raise(91);
    outlook::ItemPtr item = Inspector->CurrentItem();
    Step(2);
    // Items of other message classes get no sink. The return leaves only the lambda, as do the
    // others inside Trap and Ignore.
    if (!modMain::fncCheckMessageClass(item->MessageClass())) return;
    Step(3);
    if (!colInspectors) colInspectors = runtime::NewCollection();
    runtime::CollectionPtr inspectors = colInspectors;
    // The sink is stored before it is bound, so the collection already owns it when its events are
    // connected.
    inspectors->Add(Variant(std::make_shared<cInspectorEvents>()));
    inspectors->Item(Variant(std::int32_t(inspectors->Count()))).As<cInspectorEvents>()->ouiMyInspector(Inspector);
    Step(4);
    // A new, unsaved item: its sink's Activate adds the signature.
    if (item->Size() == 0) return;
    Step(5);
    cToolBarItemPtr toolbar = Toolbar();
    toolbar->blnInInspector(true);
    // The buttons stay off while the toolbar moves to this window's bar and gets its buttons. The
    // item is set before GetCurrentValues, so the values are fetched with the new item in place.
    toolbar->blnButtonsEnabled(false);
    toolbar->ofbCurrCommandBar(modOutlookTools::fncGetToolbar(Inspector));
    toolbar->subAddButtons();
    toolbar->blnButtonsEnabled(true);
    toolbar->ouiCurrItem(item);
    toolbar->GetCurrentValues();
  });
}

// ---- cExplorerEvents ------------------------------------------------------------------------

cExplorerEvents::~cExplorerEvents() {
  // Disconnects both event sources before letting go of the explorer, so no handler is called on a
  // sink that is half torn down.
  barsEvents_.reset();
  explorerEvents_.clear();
  oueMyExplorer_.reset();
}

std::shared_ptr<cExplorerEvents> cExplorerEvents::Self() {
  return std::static_pointer_cast<cExplorerEvents>(shared_from_this());
}

// Binds the sink to an explorer, or unbinds it when given null. Clearing the connections first
// keeps a second call from leaving two sets of handlers. The folder verdict in blnFolderHandled_
// is not reset here.
void cExplorerEvents::oueMyExplorer(outlook::ExplorerPtr explorer) {
  explorerEvents_.clear();
  oueMyExplorer_ = std::move(explorer);
  if (!oueMyExplorer_) return;
  std::weak_ptr<cExplorerEvents> weak = Self();
  auto& e = *oueMyExplorer_;
  explorerEvents_.push_back(e.OnActivate.Connect([weak] {
    if (auto self = weak.lock()) self->oueMyExplorer_Activate();
  }));
  explorerEvents_.push_back(e.OnBeforeFolderSwitch.Connect([weak](const outlook::FolderPtr& f, bool& cancel) {
    if (auto self = weak.lock()) self->oueMyExplorer_BeforeFolderSwitch(f, cancel);
  }));
  explorerEvents_.push_back(e.OnClose.Connect([weak] {
    if (auto self = weak.lock()) self->oueMyExplorer_Close();
  }));
  explorerEvents_.push_back(e.OnDeactivate.Connect([weak] {
    if (auto self = weak.lock()) self->oueMyExplorer_Deactivate();
  }));
  explorerEvents_.push_back(e.OnSelectionChange.Connect([weak] {
    if (auto self = weak.lock()) self->oueMyExplorer_SelectionChange();
  }));
}

// Follows the update event of one set of command bars, which is what fills the context menu. Null
// stops it; Deactivate uses that so a window in the background no longer reacts.
void cExplorerEvents::objCommandBars(office::CommandBarsPtr bars) {
  barsEvents_.reset();
  objCommandBars_ = std::move(bars);
  if (!objCommandBars_) return;
  std::weak_ptr<cExplorerEvents> weak = Self();
  barsEvents_ = objCommandBars_->OnUpdate.Connect([weak] {
    if (auto self = weak.lock()) self->objCommandBars_OnUpdate();
  });
}

// Moves the toolbar to this window when its folder is handled and otherwise disables it, then lets
// the selection handler choose the item. All of it runs in one Ignore, so a failure at any step
// skips the remaining ones without a report.
void cExplorerEvents::oueMyExplorer_Activate() {
  auto self = Self();
  runtime::Ignore([&] {
    subLog("Reacting to explorer activate event");
    cToolBarItemPtr toolbar = gcToolBarItem;
    if (!toolbar) return;
    outlook::ExplorerPtr explorer = oueMyExplorer_;
    if (!explorer) runtime::Raise(91);
    if (modMain::CheckFolder(explorer->CurrentFolder())) {
      objCommandBars(std::dynamic_pointer_cast<office::CommandBars>(explorer->CommandBars()));
      if (office::CommandBarPtr bar = modOutlookTools::fncGetToolbar(explorer)) {
        toolbar->ofbCurrCommandBar(bar);
        // Checked after the setter, since the next line needs both the wrapper and the bar inside
        // it.
        if (!toolbar->mvarofbCurrCommandBar || !toolbar->mvarofbCurrCommandBar->CommandBar) runtime::Raise(91);
        toolbar->mvarofbCurrCommandBar->CommandBar->SetVisible(true);
        toolbar->subAddButtons();
      }
    } else {
      toolbar->blnButtonsEnabled(false);
    }
    outlook::ApplicationPtr app = gouaOutlook;
    if (!app) runtime::Raise(91);
    // The inspector sinks are rebuilt only when no inspector window is open.
    if (app->GetInspectors()->Count() == 0) modOutlookTools::subRebuildInspectors();
    modOutlookTools::subClearExplorers();
    oueMyExplorer_SelectionChange();
  });
  runtime::Err().Clear();
}

void cExplorerEvents::oueMyExplorer_BeforeFolderSwitch(const outlook::FolderPtr& NewFolder, bool&) {
  auto self = Self();
  // No trap of its own: a failure goes back to the mail program, which goes on switching.
  runtime::Ignore([&] {
    if (!gcSettings) return;
    // The verdict is kept for the selection handler. While it is true that handler does not check
    // the folder again; while it is false it asks once more about the current folder.
    blnFolderHandled_ = modMain::CheckFolder(NewFolder);
    if (!blnFolderHandled_ && oueMyExplorer_) modOutlookTools::subRemoveCommandBar(oueMyExplorer_->CommandBars());
  });
  runtime::Err().Clear();
}

void cExplorerEvents::oueMyExplorer_Close() {
  // The shut-down below releases the tracker and this sink; both stay until the handler ends.
  auto self = Self();
  std::shared_ptr<cCalendarReactions> tracker = gcCalendarReactions;
  // Set before the scan below, so this sink does not count itself as an open explorer.
  blnClosed = true;
  subLog("Closing down an explorer");
  runtime::Trap("oueMyExplorer_Close", [&](runtime::Steps& Step) {
    Step(2);
    if (!tracker || !tracker->colExplorers) return;
    Step(3);
    bool blnOthers = false;
    // Looks for a sink not yet marked closed. With two sinks, one closed earlier and this one
    // closing now, none is found and the add-in shuts down; if the other were still open, only the
    // closed ones would be cleared.
    for (const Variant& entry : tracker->colExplorers->Snapshot()) {
      cExplorerEventsPtr sink = entry.As<cExplorerEvents>();
      if (sink && !sink->blnClosed) blnOthers = true;
    }
    if (!blnOthers) {
      subLog("This is the last explorer - so we shut everything down");
      modOutlookTools::subClearExplorers();
      Step(4);
      subRemoveAll();
    } else {
      modOutlookTools::subClearExplorers();
    }
  });
}

// Takes the item from the toolbar and stops following the command bars. The explorer's own events
// stay connected, so a later Activate can set both up again.
void cExplorerEvents::oueMyExplorer_Deactivate() {
  auto self = Self();
  runtime::Ignore([&] { DisableToolbar(); });
  objCommandBars(nullptr);
  runtime::Err().Clear();
}

// Decides what the toolbar shows for the current selection. It goes on only for a handled folder,
// exactly one selected item and a handled message class; otherwise the toolbar is disabled or,
// when a read fails, left as it was. An item already shown is not loaded again.
void cExplorerEvents::oueMyExplorer_SelectionChange() {
  auto self = Self();
  runtime::Trap("cExplorerEvents.oueMyExplorer_SelectionChange", [&](runtime::Steps& Step) {
    Step(1);
    outlook::ExplorerPtr explorer = oueMyExplorer_;
    if (!explorer) runtime::Raise(91);
    if (!blnFolderHandled_) {
      // If the folder cannot be read, the handler gives up quietly and leaves the toolbar
      // unchanged, rather than treating the folder as not handled.
      if (!runtime::Ignore([&] { blnFolderHandled_ = modMain::CheckFolder(explorer->CurrentFolder()); })) {
        runtime::Err().Clear();
        return;
      }
    }
    Step(2);
    if (!blnFolderHandled_) {
      DisableToolbar();
      return;
    }
    Step(3);
    subLog("Reacting to Selection Change in explorer object");
    std::shared_ptr<outlook::Selection> selection;
    long lngCount = 0;
    // A selection that cannot be read leaves the count at 0 and is handled like an empty one.
    runtime::Ignore([&] {
      selection = explorer->GetSelection();
      lngCount = selection->Count();
    });
    runtime::Err().Clear();
    Step(4);
    // Zero items and several items are treated alike: with 0 or 3 selected, the default button
    // gets its blank face and the toolbar is disabled without an item.
    if (lngCount != 1) {
      runtime::Ignore([&] {
        cToolBarItemPtr toolbar = Toolbar();
        if (toolbar->cmbZindoNumber && toolbar->cmdDefaultAction()) toolbar->cmdDefaultAction()->SetFaceId(kFaceBlank);
        toolbar->blnButtonsEnabled(false);
        toolbar->ouiCurrItem(nullptr);
      });
      runtime::Err().Clear();
      return;
    }
    Step(5);
    outlook::ItemPtr item;
    std::string strClass;
    // Item and class are read together, so a failure in either ends the handler before the class
    // is tested.
    if (!runtime::Ignore([&] {
          item = selection->Item(1);
          if (!item) runtime::Raise(91);
          strClass = item->MessageClass();
        })) {
      runtime::Err().Clear();
      return;
    }
    if (!modMain::fncCheckMessageClass(strClass)) {
      DisableToolbar();
      return;
    }
    Step(6);
    std::string strEntryID;
    // An item that cannot give its id does not stop the handler; the comparison below goes on
    // without one.
    runtime::Ignore([&] { strEntryID = item->EntryID(); });
    runtime::Err().Clear();
    Step(7);
    cToolBarItemPtr toolbar = gcToolBarItem;
    if (!toolbar) runtime::Raise(91);
    // The toolbar shows this item here only while it is on and has not served an inspector
    // since: an inspector of the same item leaves the same id behind, and its rows went with it.
    if (strEntryID == toolbar->strEntryID() && !toolbar->blnInInspector() && toolbar->blnButtonsEnabled()) return;
    Step(8);
    // The explorer the toolbar serves fills its context menu: the first one after the start
    // was never activated.
    if (!objCommandBars_) objCommandBars(std::dynamic_pointer_cast<office::CommandBars>(explorer->CommandBars()));
    toolbar->ofbCurrCommandBar(modOutlookTools::fncGetToolbar(explorer));
    // Cleared so that the next selection event for the same item can take the early return above,
    // which is closed while the toolbar counts as serving an inspector.
    toolbar->blnInInspector(false);
    toolbar->blnButtonsEnabled(true);
    // The values are fetched only if the toolbar accepted the item.
    if (runtime::Ignore([&] { toolbar->ouiCurrItem(item); }))
      toolbar->GetCurrentValues();
    else
      runtime::Err().Clear();
  });
}

void cExplorerEvents::objCommandBars_OnUpdate() {
  auto self = Self();
  subLog("Reacting to explorer commandbars update event");
  runtime::Trap("objCommandBars_OnUpdate", [&](runtime::Steps& Step) {
    Step(1);
    // The toolbar gets this sink's explorer, so the context button is added for the window whose
    // bars were updated.
    if (cToolBarItemPtr toolbar = gcToolBarItem) toolbar->subAddContextZindoButton(oueMyExplorer_);
  });
}

// ---- cInspectorEvents -----------------------------------------------------------------------

cInspectorEvents::~cInspectorEvents() {
  inspectorEvents_.clear();
  // Moved to a local so that the window stays alive for the comparison below and is released when
  // the destructor ends.
  outlook::InspectorPtr inspector = std::move(ouiMyInspector_);
  // The toolbar forgets the item only when it shows this inspector's: another window's item
  // stays current.
  runtime::Ignore([&] {
    cToolBarItemPtr toolbar = gcToolBarItem;
    if (!toolbar || !inspector) return;
    cOfficeCommandbarPtr kept = toolbar->mvarofbCurrCommandBar;
    // The toolbar serves this window if its bar belongs to the inspector's own set of command
    // bars. The item itself is not compared.
    if (kept && kept->CommandBar && kept->CommandBar->Owner() == inspector->CommandBars()) toolbar->ouiCurrItem(nullptr);
  });
  runtime::Err().Clear();
}

// Binds the sink to an inspector or, with null, disconnects it. The old connections are dropped
// first, so Activate and Close are not handled twice.
void cInspectorEvents::ouiMyInspector(outlook::InspectorPtr inspector) {
  inspectorEvents_.clear();
  ouiMyInspector_ = std::move(inspector);
  if (!ouiMyInspector_) return;
  std::weak_ptr<cInspectorEvents> weak = std::static_pointer_cast<cInspectorEvents>(shared_from_this());
  inspectorEvents_.push_back(ouiMyInspector_->OnActivate.Connect([weak] {
    if (auto self = weak.lock()) self->ouiMyInspector_Activate();
  }));
  inspectorEvents_.push_back(ouiMyInspector_->OnClose.Connect([weak] {
    if (auto self = weak.lock()) self->ouiMyInspector_Close();
  }));
}

void cInspectorEvents::ouiMyInspector_Close() {
  // DropSink may remove the last other reference to this sink, so one is held here until the
  // handler returns.
  auto self = shared_from_this();
  subLog("Closing an inspector");
  DropSink();
}

void cInspectorEvents::DropSink() {
  // A sink of a window that is gone only held the window and its item.
  runtime::Ignore([&] {
    std::shared_ptr<cCalendarReactions> tracker = gcCalendarReactions;
    runtime::CollectionPtr inspectors = tracker ? tracker->colInspectors : nullptr;
    if (!inspectors) return;
    // Runs from the end because removing an entry shifts those after it. With three entries,
    // removing number 2 turns 3 into 2, but 3 has already been looked at; a forward loop would
    // skip it.
    for (long i = inspectors->Count(); i >= 1; --i)
      if ((*inspectors)[i].Obj() == shared_from_this()) inspectors->Remove(Variant(std::int32_t(i)));
  });
  runtime::Err().Clear();
}

void cInspectorEvents::ouiMyInspector_Activate() {
  auto self = shared_from_this();
  runtime::Ignore([&] {
    subLog("Activating an inspector");
    outlook::InspectorPtr inspector = ouiMyInspector_;
    if (!inspector) return;
    outlook::ItemPtr item = inspector->CurrentItem();
    if (!item) return;
    if (item->Size() == 0) {
      // A new item gets its signature once; the toolbar is never pointed at it.
      modRedemption::subAddSignature(inspector);
      // Dropping the events is what limits the signature to one: later activations of this window
      // no longer reach the sink. The local inspector keeps the window alive meanwhile.
      ouiMyInspector(nullptr);
      DropSink();
      return;
    }
    cToolBarItemPtr toolbar = gcToolBarItem;
    if (!toolbar) return;
    toolbar->ofbCurrCommandBar(modOutlookTools::fncGetToolbar(inspector));
    toolbar->subAddButtons();
    // For an item that has a size, the toolbar is moved to this window in the same order as for a
    // new inspector: bar, buttons, item, then values. The inspector flag makes an explorer reload
    // the item on its next selection event, even if the id is the same.
    toolbar->blnButtonsEnabled(true);
    toolbar->blnInInspector(true);
    toolbar->ouiCurrItem(item);
    toolbar->GetCurrentValues();
  });
  runtime::Err().Clear();
}

}  // namespace addin
