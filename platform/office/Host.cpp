/*
 * Fills a window's command bars with the host's own menus and buttons, opens and closes the
 * context menu, and finds, clicks or prints controls by what they are called. A fixed table
 * supplies caption, type and face for each id, and the bar-building functions turn its entries
 * into real controls through Controls.Add. While host content is being added, the process-wide
 * failure settings in GetHost() are switched off and then put back. The context menu is rebuilt at
 * each opening, so entries added earlier do not survive into the next one. Lookups walk a path of
 * bar name, menus and control, either strictly or as a person would read the screen.
 */
#include "office/Host.h"

#include <functional>
#include <map>
#include <sstream>

#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "runtime/Utf8.h"

namespace office {

namespace {

// The type is passed to Controls.Add as it stands, and a faceId of 0 means that no face is set.
struct BuiltIn {
  int id;
  const char* caption;
  int type;
  int faceId;
};

// The host's own controls. Only the Actions menus, 30173 and 568 matter to add-ins; the rest
// make the menus look like a mail program's.
const std::vector<BuiltIn>& Table() {
  // Built once, on the first call. Find hands out pointers into this vector, so it must stay
  // unchanged afterwards.
  static const std::vector<BuiltIn> t = {
      {30002, "&File", msoControlPopup, 0},
      {30003, "&Edit", msoControlPopup, 0},
      {30004, "&View", msoControlPopup, 0},
      {30007, "&Tools", msoControlPopup, 0},
      {30010, "&Help", msoControlPopup, 0},
      {kIdActionsMenu, "&Actions", msoControlPopup, 0},
      {kIdInspectorActionsMenu, "&Actions", msoControlPopup, 0},
      {36001, "Save &As...", msoControlButton, 748},
      {36002, "&Print...", msoControlButton, 4},
      {36003, "E&xit", msoControlButton, 0},
      {36011, "&Copy", msoControlButton, 19},
      {36012, "&Paste", msoControlButton, 22},
      {36013, "&Delete", msoControlButton, 478},
      {36021, "Rea&ding Pane", msoControlButton, 0},
      {36031, "&Options...", msoControlButton, 0},
      {36041, "&New Mail Message", msoControlButton, 1757},
      {kIdActionsEntry, "New Contact from Same &Company", msoControlButton, 0},
      {36042, "&Forward", msoControlButton, 356},
      {36051, "&Open", msoControlButton, 23},
      {36052, "&Print", msoControlButton, 4},
      {kIdContextEntry, "&Reply", msoControlButton, 354},
      {36061, "&About", msoControlButton, 0},
      {36071, "&New", msoControlButton, 1757},
  };
  return t;
}

const BuiltIn* Find(int id) {
  for (const auto& b : Table())
    if (b.id == id) return &b;
  return nullptr;
}

// Host content is never refused by the add-in's injections.
class InjectionsOff {
 public:
  // Saves the settings, then clears them for the lifetime of the object; the destructor restores
  // them even when an Add raises. The call counter is restored too: with failAddOnCall 2 and
  // addCalls 1 before, both read the same afterwards, however many host controls were added. A
  // null bar limits this to the process-wide settings. The bar is held by raw pointer, so the
  // caller must keep it alive longer than this object.
  explicit InjectionsOff(CommandBar* bar) : bar_(bar) {
    Host& h = GetHost();
    fail_ = h.failAddOnCall;
    calls_ = h.addCalls;
    h.failAddOnCall = 0;
    if (bar_) {
      addFails_ = bar_->AddFails();
      bar_->SetAddFails(false);
    }
  }
  ~InjectionsOff() {
    Host& h = GetHost();
    h.failAddOnCall = fail_;
    h.addCalls = calls_;
    if (bar_) bar_->SetAddFails(addFails_);
  }

 private:
  CommandBar* bar_;
  int fail_ = 0, calls_ = 0;
  bool addFails_ = false;
};

// The id must be in the table, because the entry Find returns is used without a null check.
CommandBarControlPtr AddBuiltIn(const CommandBarPtr& bar, int id) {
  const BuiltIn* b = Find(id);
  auto c = bar->Controls()->Add(Variant(static_cast<std::int32_t>(b->type)), Variant(static_cast<std::int32_t>(id)));
  if (b->faceId)
    if (auto button = std::dynamic_pointer_cast<CommandBarButton>(c)) button->SetFaceId(b->faceId);
  return c;
}

// The cast is unchecked, so id must be a popup entry in the table. The entries go on the popup's
// own bar, not on the bar that holds the popup.
void AddMenu(const CommandBarPtr& bar, int id, std::initializer_list<int> entries) {
  auto popup = std::static_pointer_cast<CommandBarPopup>(AddBuiltIn(bar, id));
  for (int e : entries) AddBuiltIn(popup->Bar(), e);
}

void FillContextMenu(const CommandBarPtr& bar) {
  for (int id : {36051, 36052, kIdContextEntry, 36013}) AddBuiltIn(bar, id);
}

// Returns null when the bars are unreadable or no live bar has the name, as in a window whose kind
// got no context menu. The name must match in case here, unlike in the path lookups.
CommandBarPtr ContextMenu(const CommandBars& bars) {
  if (bars.Unreadable()) return nullptr;
  for (const auto& b : bars.All())
    if (b->IsLive() && b->Name() == kContextMenuName) return b;
  return nullptr;
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Gives "face=354" for built-in face 354 and "face=a.bmp+mask" for a picture a.bmp with an unnamed
// mask. No face gives an empty string, which the caller leaves out.
std::string FaceText(const Face& f) {
  switch (f.origin) {
    case Face::Origin::None: return "";
    case Face::Origin::BuiltIn: return "face=" + std::to_string(f.faceId);
    case Face::Origin::Picture:
      return "face=" + (f.pictureName.empty() ? std::string("picture") : f.pictureName) +
             (f.hasMask ? "+" + (f.maskName.empty() ? std::string("mask") : f.maskName) : "");
    case Face::Origin::Pasted: return std::string("face=pasted") + (f.hasMask ? "+mask" : "");
  }
  return "";
}

void RenderControls(std::ostringstream& out, const CommandBar& bar, int depth) {
  for (const auto& c : bar.Controls()->All()) {
    std::string indent(static_cast<size_t>(depth) * 2, ' ');
    bool popup = c->Type() == msoControlPopup;
    out << indent << (popup ? "[popup] " : "[button] ") << Quote(c->Caption());
    if (c->Id() != kCustomId) out << " id=" << c->Id();
    if (!c->Tag().empty()) out << " tag=" << Quote(c->Tag());
    if (!c->TooltipText().empty()) out << " tip=" << Quote(c->TooltipText());
    if (!popup) {
      auto b = std::static_pointer_cast<CommandBarButton>(c);
      out << " style=" << b->Style();
      std::string face = FaceText(b->GetFace());
      if (!face.empty()) out << ' ' << face;
    }
    out << " width=" << c->Width();
    if (c->BeginGroup()) out << " group";
    if (!c->Enabled()) out << " disabled";
    if (!c->Visible()) out << " hidden";
    out << '\n';
    // Recursing after the line break puts a popup's entries directly below it, indented two more
    // spaces.
    if (popup) RenderControls(out, *std::static_pointer_cast<CommandBarPopup>(c)->Bar(), depth + 1);
  }
}

}  // namespace

// The caption keeps its "&"; an unknown id gives an empty string.
std::string BuiltInCaption(int id) {
  const BuiltIn* b = Find(id);
  return b ? b->caption : "";
}

void CreateHostBars(CommandBars& bars, WindowKind kind) {
  // Has to come before the first bar is made, so that it covers all the adds below.
  InjectionsOff off(nullptr);
  auto menu = bars.AddBuiltIn(kMenuBarName, msoBarTop, true);
  AddMenu(menu, 30002, {36001, 36002, 36003});
  AddMenu(menu, 30003, {36011, 36012, 36013});
  AddMenu(menu, 30004, {36021});
  AddMenu(menu, 30007, {36031});
  // Both kinds show the same caption and entries; only the menu's id differs, so a caption path
  // works in either window while a search by id tells them apart.
  if (kind == WindowKind::Explorer)
    AddMenu(menu, kIdActionsMenu, {36041, kIdActionsEntry, 36042});
  else
    AddMenu(menu, kIdInspectorActionsMenu, {36041, kIdActionsEntry, 36042});
  AddMenu(menu, 30010, {36061});
  auto standard = bars.AddBuiltIn("Standard", msoBarTop, false);
  standard->SetRowIndex(1);
  for (int id : {36071, 36052, 36013}) AddBuiltIn(standard, id);
  if (kind == WindowKind::Explorer) FillContextMenu(bars.AddBuiltIn(kContextMenuName, msoBarPopup, false));
}

CommandBarsPtr CreateWindowBars(WindowKind kind, std::function<void()> activate) {
  auto bars = CommandBars::Create();
  CreateHostBars(*bars, kind);
  // Activate does nothing until this is set, so filling the bars cannot call the window's
  // callback.
  bars->SetActivator(std::move(activate));
  return bars;
}

// Deletes whatever is on the context menu, including controls the host did not put there, and adds
// the standard entries as new objects. Control pointers kept from before refer to deleted
// controls.
bool RebuildContextMenu(CommandBars& bars) {
  auto bar = ContextMenu(bars);
  if (!bar) return false;
  InjectionsOff off(bar.get());
  // All() returns its own vector, so deleting does not disturb the loop. Delete raises on a
  // control that is already deleted, hence the check.
  for (const auto& c : bar->Controls()->All())
    if (c->IsLive()) c->Delete();
  FillContextMenu(bar);
  return true;
}

bool OpenContextMenu(CommandBars& bars) {
  auto bar = ContextMenu(bars);
  if (!bar || !RebuildContextMenu(bars)) return false;
  // Shown and the update come after the rebuild: OnUpdate handlers run later from the loop and
  // find a fresh, open menu to add their entries to.
  bar->SetShown(true);
  bars.PostUpdate();
  return true;
}

void CloseContextMenu(CommandBars& bars) {
  // Only the open flag changes; the controls stay until the next opening rebuilds them.
  if (auto bar = ContextMenu(bars)) bar->SetShown(false);
}

bool IsOpen(const CommandBar& bar) { return bar.IsLive() && bar.Shown(); }

// The bar name is compared without case, but captions must match exactly, "&" included:
// {"Standard", "&New"} finds the button, {"Standard", "New"} does not. The first live match wins,
// hidden or not.
CommandBarControlPtr FindByCaptions(const CommandBars& bars, const std::vector<std::string>& path) {
  if (path.size() < 2 || bars.Unreadable()) return nullptr;
  CommandBarPtr bar;
  for (const auto& b : bars.All())
    if (b->IsLive() && runtime::FoldCase(b->Name()) == runtime::FoldCase(path[0])) {
      bar = b;
      break;
    }
  CommandBarControlPtr found;
  for (size_t i = 1; i < path.size() && bar; ++i) {
    found = nullptr;
    for (const auto& c : bar->Controls()->All())
      if (c->IsLive() && c->Caption() == path[i]) {
        found = c;
        break;
      }
    if (!found) return nullptr;
    // Only a popup can lead to a further step, so a path that continues past a button ends in
    // null.
    bar = i + 1 < path.size() && found->Type() == msoControlPopup
              ? std::static_pointer_cast<CommandBarPopup>(found)->Bar()
              : nullptr;
    if (i + 1 < path.size() && !bar) return nullptr;
  }
  return found;
}

namespace {

std::string TrimmedFold(const std::string& s) { return runtime::FoldCase(runtime::RTrim(s)); }

// A caption as a person reads it: without its "&" and trailing blanks, in any case.
std::string Shown(std::string s) {
  // Every "&" goes, so "Save &As..." equals "save as...". "A && B" and "A & B" also come out
  // alike, both with two spaces, and so differ from "A B".
  std::erase(s, '&');
  return TrimmedFold(s);
}

std::string FaceName(const CommandBarControlPtr& c) {
  auto b = std::dynamic_pointer_cast<CommandBarButton>(c);
  return b && b->GetFace().origin == Face::Origin::Picture ? b->GetFace().pictureName : "";
}

bool FaceMatches(const CommandBarControlPtr& c, const std::string& step) {
  std::string face = runtime::FoldCase(FaceName(c));
  // Without this, an empty step would match every control that has no picture name.
  if (face.empty()) return false;
  std::string want = runtime::FoldCase(step);
  // The extension may be missing from the step only: "reply" finds reply.bmp, but "reply.bmp" does
  // not find a picture named reply.
  return face == want || face == want + ".bmp";
}

std::string Candidate(const CommandBarControlPtr& c) {
  std::string s = std::string(c->Type() == msoControlPopup ? "[popup] " : "[button] ") + Quote(c->Caption());
  if (!TrimmedFold(c->TooltipText()).empty()) s += " tip=" + Quote(c->TooltipText());
  if (!FaceName(c).empty()) s += " face=" + FaceName(c);
  if (!c->Visible()) s += " hidden";
  return s;
}

}  // namespace

// Returns null with the reason in why, or the control with why empty. A failed step lists what was
// there, so the caller can correct the path.
CommandBarControlPtr FindAsShown(const CommandBars& bars, const std::vector<std::string>& path, std::string& why) {
  why.clear();
  if (path.size() < 2) {
    why = "name a bar and a control";
    return nullptr;
  }
  if (bars.Unreadable()) {
    why = "the command bars cannot be read";
    return nullptr;
  }
  CommandBarPtr bar;
  std::string barNames;
  for (const auto& b : bars.All()) {
    if (!b->IsLive()) continue;
    barNames += "\n  " + Quote(b->Name());
    // The loop goes on after a match so that barNames is complete, while the first matching bar is
    // kept.
    if (!bar && runtime::FoldCase(b->Name()) == runtime::FoldCase(path[0])) bar = b;
  }
  if (!bar) {
    why = "no bar " + Quote(path[0]) + "; the bars:" + barNames;
    return nullptr;
  }
  CommandBarControlPtr found;
  for (size_t i = 1; i < path.size(); ++i) {
    const bool last = i + 1 == path.size();
    std::vector<CommandBarControlPtr> live;
    // Before the last step only popups count, so a button with the same caption cannot hide the
    // menu.
    for (const auto& c : bar->Controls()->All())
      if (c->IsLive() && (last || c->Type() == msoControlPopup)) live.push_back(c);
    const std::string& step = path[i];
    const std::function<bool(const CommandBarControlPtr&)> rules[] = {
        [&](const CommandBarControlPtr& c) { return c->Caption() == step; },
        [&](const CommandBarControlPtr& c) { return Shown(c->Caption()) == Shown(step); },
        [&](const CommandBarControlPtr& c) {
          return !TrimmedFold(c->TooltipText()).empty() && TrimmedFold(c->TooltipText()) == TrimmedFold(step);
        },
        [&](const CommandBarControlPtr& c) { return FaceMatches(c, step); },
    };
    found = nullptr;
    // Rules run from strictest to loosest, and the first with a match decides. Within one rule a
    // visible control replaces a hidden one, but a hidden exact caption still beats a visible
    // match by tooltip.
    for (const auto& rule : rules) {
      for (const auto& c : live)
        if (rule(c) && (!found || (!found->Visible() && c->Visible()))) found = c;
      if (found) break;
    }
    if (!found) {
      why = "no " + std::string(last ? "control " : "menu ") + Quote(step) + " in " + Quote(bar->Name()) + "; there:";
      for (const auto& c : bar->Controls()->All())
        if (c->IsLive()) why += "\n  " + Candidate(c);
      return nullptr;
    }
    // The cast relies on the filter above, which left only popups for this step.
    if (!last) bar = std::static_pointer_cast<CommandBarPopup>(found)->Bar();
  }
  return found;
}

bool ClickByCaptions(CommandBars& bars, const std::vector<std::string>& path) {
  auto c = FindByCaptions(bars, path);
  auto button = std::dynamic_pointer_cast<CommandBarButton>(c);
  if (!button) return false;
  bool inContext = path.size() > 1 && runtime::FoldCase(path[0]) == runtime::FoldCase(kContextMenuName);
  bool delivered = Click(button);
  // A menu closes once one of its entries was chosen.
  if (delivered && inContext) CloseContextMenu(bars);
  return delivered;
}

std::string Render(const CommandBar& bar) {
  std::ostringstream out;
  out << "Bar " << Quote(bar.Name()) << " pos=" << bar.Position() << " row=" << bar.RowIndex()
      << " prot=" << bar.Protection();
  if (bar.IsMenuBar()) out << " menubar";
  // A popup bar's Visible is merely a stored value, so its open state is printed instead.
  if (bar.Position() == msoBarPopup) out << (bar.Shown() ? " open" : " closed");
  else out << (bar.Visible() ? " visible" : " hidden");
  if (!bar.Enabled()) out << " disabled";
  out << '\n';
  RenderControls(out, bar, 1);
  return out.str();
}

std::string Render(const CommandBars& bars) {
  if (bars.Unreadable()) return "(command bars cannot be read)\n";
  std::string out;
  for (const auto& b : bars.All())
    if (b->IsLive()) out += Render(*b);
  return out;
}

}  // namespace office
