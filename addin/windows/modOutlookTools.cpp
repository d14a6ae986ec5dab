/*
 * Finds, adds and removes the add-in's own bar in Outlook windows, and keeps the event sinks held
 * by the shared gcCalendarReactions tracker up to date. The bars are read by property name from a
 * window object and then cast to the typed collection. Looking up or removing a bar swallows
 * errors and clears the error state, while rebuilding the inspector sinks raises to the caller. At
 * shut-down a window first loses its bars, then the add-in's entries in the menus that remain.
 */
#include "addin/windows/modOutlookTools.h"

#include "addin/core/GlobalVariables.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modMain.h"
#include "addin/windows/cCalendarReactions.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"

namespace addin::modOutlookTools {

using modErroHandling::subLog;
using runtime::Variant;

namespace {
office::CommandBarsPtr BarsOf(const runtime::ObjectPtr& objBars) {
  // A null object and one of another class both end as a null cast, so either raises 91 here.
  auto bars = std::dynamic_pointer_cast<office::CommandBars>(objBars);
  if (!bars) runtime::Raise(91);
  return bars;
}

office::CommandBarsPtr BarsOfWindow(const runtime::ObjectPtr& objWindow) {
  return BarsOf(runtime::GetProperty(objWindow, "CommandBars").Obj());
}
}  // namespace

office::CommandBarPtr fncGetToolbar(const runtime::ObjectPtr& objWindow) {
  office::CommandBarPtr result;
  runtime::Ignore([&] {
    office::CommandBarsPtr bars = BarsOfWindow(objWindow);
    for (const auto& bar : bars->All()) {
      if (bar->Name() == kBarName) {
        result = bar;
        break;
      }
    }
    if (!result)
      result = bars->Add(Variant(kBarName), Variant(std::int32_t(office::msoBarTop)), Variant(false), Variant(true));
    result->SetVisible(true);
  });
  // A failure after the bar was found or added, such as in SetVisible, also drops the result, so
  // the caller gets a visible bar or nothing.
  if (runtime::Err().Pending()) result.reset();
  runtime::Err().Clear();
  return result;
}

void subRemoveCommandBar(const runtime::ObjectPtr& ofbCommandBars) {
  runtime::Ignore([&] {
    subLog(std::string("Removing ") + kBarName + " from the explorer window");
    // Counting down keeps the indexes valid: after item 2 of 3 is deleted, the old item 3 moves to
    // 2, which has been passed already.
    for (long i = runtime::CLng(runtime::GetProperty(ofbCommandBars, "Count")); i >= 1; --i) {
      runtime::ObjectPtr bar =
          runtime::CallMethod(ofbCommandBars, "Item", {Variant(std::int32_t(i))}).Obj();
      if (runtime::CStr(runtime::GetProperty(bar, "Name")) == kBarName) runtime::CallMethod(bar, "Delete");
    }
  });
  runtime::Err().Clear();
}

void subClearExplorers() {
  runtime::Trap("subClearExplorers", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Clearing all explorer objects from the collection");
    std::shared_ptr<cCalendarReactions> tracker = gcCalendarReactions;
    if (!tracker) return;
    runtime::CollectionPtr explorers = tracker->colExplorers;
    if (!explorers) return;
    Step(2);
    for (long i = explorers->Count(); i >= 1; --i) {
      auto sink = (*explorers)[i].As<cExplorerEvents>();
      if (sink && sink->blnClosed) explorers->Remove(Variant(std::int32_t(i)));
    }
  });
}

void subRebuildInspectors() {
  std::shared_ptr<cCalendarReactions> tracker = gcCalendarReactions;
  if (!tracker) runtime::Raise(91);
  // The old sinks go before the Application is checked, so a raise below leaves an empty
  // collection, not a stale one.
  tracker->colInspectors = runtime::NewCollection();
  outlook::ApplicationPtr app = tracker->ouaMyOutlook();
  if (!app) runtime::Raise(91);
  for (const auto& inspector : std::vector<outlook::InspectorPtr>(app->GetInspectors()->All())) {
    outlook::ItemPtr item = inspector->CurrentItem();
    if (!item) continue;
    const std::string strStoreID = runtime::CStr(runtime::GetProperty(item->Parent(), "StoreID"));
    // An inspector gets a sink only if its item's parent has the store ID in gstrContactsStoreID
    // and its message class passes the check below.
    if (strStoreID != gstrContactsStoreID) continue;
    if (!modMain::fncCheckMessageClass(item->MessageClass())) continue;
    auto sink = std::make_shared<cInspectorEvents>();
    tracker->colInspectors->Add(Variant(sink));
    sink->ouiMyInspector(inspector);
  }
}

namespace {
// Deletes the add-in's "Zindo for Outlook" entries on a bar and down its menus. Raises.
void RemoveMenuEntries(const office::CommandBarPtr& bar) {
  const auto controls = bar->Controls()->All();
  // The list is a copy taken before the deletions, so IsLive has to skip a control that has gone
  // meanwhile.
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    const office::CommandBarControlPtr& control = *it;
    if (!control->IsLive()) continue;
    // A popup with the add-in's caption is deleted whole; only other popups are searched further
    // down.
    if (!control->BuiltIn() && control->Caption() == kBarName)
      control->Delete();
    else if (auto menu = std::dynamic_pointer_cast<office::CommandBarPopup>(control))
      RemoveMenuEntries(menu->Bar());
  }
}

// A window's Zindo bars and the entries the add-in put into its menus: the Actions menu's
// popup, the context menu's popup, an entry on the menu bar. A window whose bars cannot be read
// is skipped.
void RemoveFromWindow(const runtime::ObjectPtr& bars) {
  // Reading Count is a probe: when it fails, the shut-down goes on with the next window.
  if (!runtime::Ignore([&] { runtime::CLng(runtime::GetProperty(bars, "Count")); })) {
    runtime::Err().Clear();
    return;
  }
  subLog("Calling subRemoveCommandBar with the explorer commandbars collection");
  subRemoveCommandBar(bars);
  for (const auto& bar : BarsOf(bars)->All())
    if (bar->IsLive()) RemoveMenuEntries(bar);
}
}  // namespace

void subRemoveWindowParts(const std::shared_ptr<cCalendarReactions>& tracker) {
  if (!tracker) return;
  subLog("Removing all objects before close-down to prevent Outlook not closing down properly");
  outlook::ApplicationPtr app = tracker->ouaMyOutlook();
  if (!app) return;
  for (const auto& explorer : std::vector<outlook::ExplorerPtr>(app->GetExplorers()->All())) {
    subLog("Checking for remaining commandbars");
    RemoveFromWindow(explorer->CommandBars());
  }
  for (const auto& inspector : std::vector<outlook::InspectorPtr>(app->GetInspectors()->All()))
    RemoveFromWindow(inspector->CommandBars());
}

}  // namespace addin::modOutlookTools
