#pragma once
// The host's own content of a window's command bars, and the driver side: what a person sees
// (a text rendering) and does (open the context menu, click a control by its captions).
#include <functional>
#include <string>
#include <vector>

#include "office/CommandBars.h"

namespace office {

enum class WindowKind { Explorer, Inspector };

// Built-in control ids the host places.
inline constexpr int kIdActionsMenu = 30131;           // explorer's Actions menu
inline constexpr int kIdInspectorActionsMenu = 30141;  // inspector's Actions menu
inline constexpr int kIdActionsEntry = 30173;          // an entry of the Actions menu, not first
inline constexpr int kIdContextEntry = 568;            // an entry of "Context Menu", not first
inline constexpr const char* kContextMenuName = "Context Menu";
inline constexpr const char* kMenuBarName = "Menu Bar";

// Adds the host's bars to a window's command bars: a menu bar with its menus (an explorer's
// Actions menu is 30131 and holds 30173, an inspector's is 30141), a "Standard" bar, and for an
// explorer the "Context Menu" popup bar with 568.
void CreateHostBars(CommandBars& bars, WindowKind kind);
// A new window's command bars with the host's bars in place; activate makes the window active
// before a click in it is delivered.
CommandBarsPtr CreateWindowBars(WindowKind kind, std::function<void()> activate = {});
// Puts the host's controls back on "Context Menu" (every other control goes), as the host does
// before each showing. False when the window has no such bar.
bool RebuildContextMenu(CommandBars& bars);

// The caption and id of a built-in control, for Controls.Add with a built-in id. Empty caption
// for an unknown id.
std::string BuiltInCaption(int id);

// Opens "Context Menu" for a person: rebuilds it, then posts OnUpdate; its controls can be
// clicked until CloseContextMenu or a click in it. False without such a bar.
bool OpenContextMenu(CommandBars& bars);
void CloseContextMenu(CommandBars& bars);
bool IsOpen(const CommandBar& bar);  // a popup bar that is open

// Finds a control by bar name and captions down the popups ("Zindo for Outlook", "Zindo for
// Outlook", "Call Anna"); captions compare exactly, bar names without case. Null when absent.
CommandBarControlPtr FindByCaptions(const CommandBars& bars, const std::vector<std::string>& path);
// Finds a control as a person names what the bar shows. The first step names the bar (without
// case); each later step a live control at that level (a popup for every step but the last): by
// its caption as written, else by its caption with "&" and trailing blanks dropped (without
// case), else by its tooltip (trailing blanks dropped, without case), else by its face's picture
// name, with or without ".BMP" (without case). A shown control wins over a hidden one. Null when
// nothing matches; why then says which step failed and lists the candidates at that level.
CommandBarControlPtr FindAsShown(const CommandBars& bars, const std::vector<std::string>& path, std::string& why);
// Clicks the button found by FindByCaptions, as a person would. False when there is no such
// live button or the click is refused (hidden, disabled, menu not open).
bool ClickByCaptions(CommandBars& bars, const std::vector<std::string>& path);

// A stable text rendering of a window's bars for a person and for tests: one line per bar
// (name, position, row, protection, visibility) and an indented line per control (kind,
// caption, tag, tooltip, enabled, visible, group, width, style, face).
std::string Render(const CommandBars& bars);
std::string Render(const CommandBar& bar);

}  // namespace office
