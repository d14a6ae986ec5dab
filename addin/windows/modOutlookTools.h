#pragma once
// The Zindo bar of a window (found or made, and removed), the upkeep of the window tracker's
// collections, and the removal of every Zindo bar and menu entry at shut-down.
#include <memory>

#include "office/CommandBars.h"
#include "outlook/Outlook.h"
#include "runtime/Object.h"

namespace addin {
class cCalendarReactions;
}

namespace addin::modOutlookTools {

inline constexpr const char* kBarName = "Zindo for Outlook";

// The window's (explorer's or inspector's) bar named "Zindo for Outlook", added when missing,
// made visible. Nothing when the window's bars cannot be read or extended.
office::CommandBarPtr fncGetToolbar(const runtime::ObjectPtr& objWindow);

// Deletes every bar named "Zindo for Outlook" of the collection.
void subRemoveCommandBar(const runtime::ObjectPtr& ofbCommandBars);

// Drops the sinks of closed explorers from the tracker, keeping the others in order.
void subClearExplorers();
// Makes the tracker's inspector sinks anew from the open inspectors of handled items in the
// default store. Raises.
void subRebuildInspectors();

// The window part of the shut-down: every explorer and inspector of the tracker's Application
// loses its Zindo bars and the "Zindo for Outlook" entries of its menus (the menu bar with its
// menus, the context menu). A window whose bars cannot be read is skipped; other failures
// raise to the caller's trap.
void subRemoveWindowParts(const std::shared_ptr<cCalendarReactions>& tracker);

}  // namespace addin::modOutlookTools
