/*
 * Models the host's command bars in memory: a collection holds bars, bars hold controls, and a
 * popup control holds a nested bar of its own. Links back to the parent are weak, so ownership
 * runs downward only. Callers may still hold a control or bar after its deletion, so accessors
 * test a live flag first and fail instead of answering with stale data. Changes bump a global
 * counter that ChangeCount reads. Click sends a press to the button's own handlers, then to those
 * of other live buttons with the same tag, and last to the host's built-in action.
 */
#include "office/CommandBars.h"

#include <algorithm>

#include "loop/Loop.h"
#include "office/Host.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"

namespace office {

namespace {

using runtime::Raise;

// Being noreturn, this can end a function that returns a value, as the searches in Index and Item
// do when nothing is found.
[[noreturn]] void Failed() { Raise(kMethodFailed, "Office", "Method failed"); }

// A setter given the value it already holds changes nothing a person could see.
template <class T>
void Assign(T& field, const T& value) {
  if (field == value) return;
  field = value;
  detail::NoteChange();
}

// Optional arguments arrive as Empty, or as the missing-argument error value of late calls.
bool Missing(const Variant& v) { return v.IsEmpty() || v.IsError(); }

Variant Text(const std::string& s) { return Variant(s); }
Variant Long(long v) { return Variant(static_cast<std::int32_t>(v)); }

// An argument past the end reads as Empty, the same as one left out. The static object lets the
// function return a reference that stays valid after the call.
const Variant& Arg(std::vector<Variant>& args, size_t i) {
  static const Variant empty;
  return i < args.size() ? args[i] : empty;
}

// Weak list of the buttons made by CommandBarControls::Add, on whatever bar they sit. Click
// delivery uses it to find buttons sharing a tag without walking the bars and their submenus.
struct Registry {
  std::vector<std::weak_ptr<CommandBarButton>> buttons;  // in creation order
  // Stamped on each click handler by OnClick and shared by all buttons, so sorting by it gives the
  // order of attachment across buttons.
  std::uint64_t nextSeq = 1;
  std::size_t livePruned = 0;  // how many were left by the last pruning
  void Prune() {
    std::erase_if(buttons, [](const auto& w) {
      auto b = w.lock();
      return !b || !b->IsLive();
    });
    livePruned = buttons.size();
  }
  // Pruning on every add would walk every button each time; once the list has doubled since
  // the last pruning, the walk is paid for by the adds in between.
  void Add(const std::shared_ptr<CommandBarButton>& b) {
    // With nothing left by an earlier pruning, the first walk comes at the 17th add. If 20 buttons
    // survive it, the next comes when the list holds 56 entries, unless a click prunes sooner. The
    // constant 16 keeps short lists from being walked on every add.
    if (buttons.size() >= 2 * livePruned + 16) Prune();
    buttons.push_back(b);
  }
};
Registry& Reg() {
  static Registry r;
  return r;
}

// Bar names are compared without regard to case; control captions, by contrast, are compared
// exactly.
bool SameName(const std::string& a, const std::string& b) {
  return runtime::FoldCase(a) == runtime::FoldCase(b);
}

// A criterion that was left out accepts every control, and those given must all hold. Visible
// filters only when it is true: passing false does not select hidden controls, it just drops the
// test.
bool Matches(const CommandBarControl& c, const Variant& type, const Variant& id, const Variant& tag,
             const Variant& visible) {
  if (!Missing(type) && c.Type() != runtime::CLng(type)) return false;
  if (!Missing(id) && c.Id() != runtime::CLng(id)) return false;
  if (!Missing(tag) && c.Tag() != runtime::CStr(tag)) return false;
  if (!Missing(visible) && runtime::CBool(visible) && !c.Visible()) return false;
  return true;
}

// Walks depth first and tests a popup before its contents, so the first match in menu order wins.
// Returns null when nothing matches.
CommandBarControlPtr Search(const std::vector<CommandBarControlPtr>& controls, const Variant& type,
                            const Variant& id, const Variant& tag, const Variant& visible,
                            bool recursive) {
  for (const auto& c : controls) {
    // Dead controls must be passed over before Matches, whose accessor calls would raise on them.
    if (!c->IsLive()) continue;
    if (Matches(*c, type, id, tag, visible)) return c;
    if (!recursive || c->Type() != msoControlPopup) continue;
    // When only visible controls are wanted, a hidden popup hides its whole submenu, even entries
    // whose own visible flag is set.
    if (!Missing(visible) && runtime::CBool(visible) && !c->Visible()) continue;
    auto popup = std::static_pointer_cast<CommandBarPopup>(c);
    if (auto found = Search(popup->Bar()->Controls()->All(), type, id, tag, visible, true)) return found;
  }
  return nullptr;
}

}  // namespace

// ---- typed takes -------------------------------------------------------------------------------

CommandBarButtonPtr AsButton(const Variant& v) {
  // Nothing and Empty both become a null pointer, so a caller can clear a reference; an object of
  // another class raises 13.
  if (v.IsNothing() || v.IsEmpty()) return nullptr;
  auto b = std::dynamic_pointer_cast<CommandBarButton>(v.Obj());
  if (!b) Raise(13);
  return b;
}

CommandBarPopupPtr AsPopup(const Variant& v) {
  if (v.IsNothing() || v.IsEmpty()) return nullptr;
  auto p = std::dynamic_pointer_cast<CommandBarPopup>(v.Obj());
  if (!p) Raise(13);
  return p;
}

// ---- CommandBarControl ---------------------------------------------------------------------------

CommandBarControl::CommandBarControl(std::weak_ptr<CommandBar> parent, int id, const runtime::MemberTable& members)
    : runtime::DispatchObject(members), parent_(std::move(parent)), id_(id), width_(id == kCustomId ? 23 : 40) {}

CommandBarControl::~CommandBarControl() = default;

// Both CommandBarControl::Delete and the killing of the parent bar clear live_, and nothing here
// sets it again, so a control that fails once keeps failing.
void CommandBarControl::CheckLive() const {
  if (!live_) Failed();
}

std::string CommandBarControl::Caption() const { CheckLive(); return caption_; }
void CommandBarControl::SetCaption(const std::string& v) { CheckLive(); Assign(caption_, v); }
std::string CommandBarControl::Tag() const { CheckLive(); return tag_; }
void CommandBarControl::SetTag(const std::string& v) { CheckLive(); Assign(tag_, v); }
std::string CommandBarControl::TooltipText() const { CheckLive(); return tooltip_; }
void CommandBarControl::SetTooltipText(const std::string& v) { CheckLive(); Assign(tooltip_, v); }
bool CommandBarControl::Enabled() const { CheckLive(); return enabled_; }
void CommandBarControl::SetEnabled(bool v) { CheckLive(); Assign(enabled_, v); }
bool CommandBarControl::Visible() const { CheckLive(); return visible_; }
void CommandBarControl::SetVisible(bool v) { CheckLive(); Assign(visible_, v); }
bool CommandBarControl::BeginGroup() const { CheckLive(); return beginGroup_; }
void CommandBarControl::SetBeginGroup(bool v) { CheckLive(); Assign(beginGroup_, v); }
int CommandBarControl::Width() const { CheckLive(); return width_; }
void CommandBarControl::SetWidth(int v) {
  CheckLive();
  // Both limits are accepted: 0 and 32767 pass, -1 and 32768 raise 5.
  if (v < 0 || v > 32767) Raise(5);
  Assign(width_, v);
}
std::string CommandBarControl::Parameter() const { CheckLive(); return parameter_; }
void CommandBarControl::SetParameter(const std::string& v) { CheckLive(); Assign(parameter_, v); }
int CommandBarControl::Id() const { CheckLive(); return id_; }
bool CommandBarControl::BuiltIn() const { CheckLive(); return id_ != kCustomId; }

// The position is looked up on each call because inserts and deletions shift it. It counts from 1,
// so the control at list[2] answers 3.
long CommandBarControl::Index() const {
  CheckLive();
  auto bar = parent_.lock();
  if (!bar) Failed();
  const auto& list = bar->controls_;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<long>(i) + 1;
  Failed();
}

CommandBarPtr CommandBarControl::Parent() const {
  CheckLive();
  auto bar = parent_.lock();
  if (!bar) Failed();
  return bar;
}

// Takes the control out of its bar, marks it dead and then lets the subclass clean up through
// OnDeleted. The argument is accepted but ignored. A second call on the same control fails in
// CheckLive.
void CommandBarControl::Delete(const Variant&) {
  CheckLive();
  // Keep ourselves alive while the bar lets go of us.
  auto self = shared_from_this();
  // Menus are emptied from the last entry to the first: look from the end.
  if (auto bar = parent_.lock()) {
    auto& list = bar->controls_;
    auto it = std::find_if(list.rbegin(), list.rend(), [this](const CommandBarControlPtr& c) { return c.get() == this; });
    // A reverse iterator's base() points one element past the one it names, so the iterator is
    // advanced first. With three entries and a match on the last, it.base() is end(), while
    // std::next(it).base() is the third entry, the one to erase.
    if (it != list.rend()) list.erase(std::next(it).base());
  }
  live_ = false;
  detail::NoteChange();
  OnDeleted();
}

// The table is built once, on first use, and shared by the control classes. Its accessors receive
// the control as a parameter instead of capturing one, which is what makes the sharing possible.
const runtime::MemberTable& CommandBarControl::ControlMembers() {
  static const runtime::MemberTable table = [] {
    using runtime::CBool;
    using runtime::CLng;
    using runtime::CStr;
    runtime::MemberTable t;
    runtime::Members<CommandBarControl> m(t);
    m.Property("Caption", [](CommandBarControl& c, auto&) { return Text(c.Caption()); },
               [](CommandBarControl& c, auto&, const Variant& v) { c.SetCaption(CStr(v)); });
    m.Property("Tag", [](CommandBarControl& c, auto&) { return Text(c.Tag()); },
               [](CommandBarControl& c, auto&, const Variant& v) { c.SetTag(CStr(v)); });
    m.Property("TooltipText", [](CommandBarControl& c, auto&) { return Text(c.TooltipText()); },
               [](CommandBarControl& c, auto&, const Variant& v) { c.SetTooltipText(CStr(v)); });
    m.Property("Enabled", [](CommandBarControl& c, auto&) { return Variant(c.Enabled()); },
               [](CommandBarControl& c, auto&, const Variant& v) { c.SetEnabled(CBool(v)); });
    m.Property("Visible", [](CommandBarControl& c, auto&) { return Variant(c.Visible()); },
               [](CommandBarControl& c, auto&, const Variant& v) { c.SetVisible(CBool(v)); });
    m.Property("BeginGroup", [](CommandBarControl& c, auto&) { return Variant(c.BeginGroup()); },
               [](CommandBarControl& c, auto&, const Variant& v) { c.SetBeginGroup(CBool(v)); });
    m.Property("Width", [](CommandBarControl& c, auto&) { return Long(c.Width()); },
               [](CommandBarControl& c, auto&, const Variant& v) { c.SetWidth(CLng(v)); });
    m.Property("Parameter", [](CommandBarControl& c, auto&) { return Text(c.Parameter()); },
               [](CommandBarControl& c, auto&, const Variant& v) { c.SetParameter(CStr(v)); });
    m.Property("Id", [](CommandBarControl& c, auto&) { return Long(c.Id()); });
    m.Property("BuiltIn", [](CommandBarControl& c, auto&) { return Variant(c.BuiltIn()); });
    m.Property("Index", [](CommandBarControl& c, auto&) { return Long(c.Index()); });
    // The explicit check makes a deleted control fail here just as it does for the neighbouring
    // properties.
    m.Property("Type", [](CommandBarControl& c, auto&) { c.CheckLive(); return Long(c.Type()); });
    m.Property("Parent", [](CommandBarControl& c, auto&) { return Variant(c.Parent()); });
    m.Method("Delete", [](CommandBarControl& c, auto& a) { c.Delete(Arg(a, 0)); return Variant(); });
    return t;
  }();
  return table;
}

// ---- CommandBarButton ----------------------------------------------------------------------------

CommandBarButton::CommandBarButton(std::weak_ptr<CommandBar> parent, int id)
    : CommandBarControl(std::move(parent), id, Members()) {}

const runtime::MemberTable& CommandBarButton::Members() {
  static const runtime::MemberTable table = [] {
    using runtime::CLng;
    // Starts from the common control table, so just the members special to buttons are added. That
    // table is a function-local static, so its address stays good for this one.
    runtime::MemberTable t(&ControlMembers());
    runtime::Members<CommandBarButton> m(t);
    // Assigning Nothing yields a null picture and so clears the property; an object that is not a
    // picture raises 13.
    auto pictureOf = [](const Variant& v) {
      auto pic = std::dynamic_pointer_cast<gdi::Picture>(v.Obj());
      if (!pic && !v.IsNothing()) Raise(13);
      return pic;
    };
    m.Property("Style", [](CommandBarButton& b, auto&) { return Long(b.Style()); },
               [](CommandBarButton& b, auto&, const Variant& v) { b.SetStyle(CLng(v)); });
    m.Property("State", [](CommandBarButton& b, auto&) { return Long(b.State()); },
               [](CommandBarButton& b, auto&, const Variant& v) { b.SetState(CLng(v)); });
    m.Property("FaceId", [](CommandBarButton& b, auto&) { return Long(b.FaceId()); },
               [](CommandBarButton& b, auto&, const Variant& v) { b.SetFaceId(CLng(v)); });
    m.Property("Picture", [](CommandBarButton& b, auto&) { return Variant(b.Picture()); },
               [pictureOf](CommandBarButton& b, auto&, const Variant& v) { b.SetPicture(pictureOf(v)); });
    m.Property("Mask", [](CommandBarButton& b, auto&) { return Variant(b.Mask()); },
               [pictureOf](CommandBarButton& b, auto&, const Variant& v) { b.SetMask(pictureOf(v)); });
    m.Method("PasteFace", [](CommandBarButton& b, auto&) { b.PasteFace(); return Variant(); });
    m.Method("CopyFace", [](CommandBarButton& b, auto&) { b.CopyFace(); return Variant(); });
    return t;
  }();
  return table;
}

int CommandBarButton::Style() const { CheckLive(); return style_; }
void CommandBarButton::SetStyle(int v) {
  CheckLive();
  if (v < 0 || v > 3) Raise(5);
  Assign(style_, v);
}
int CommandBarButton::State() const { CheckLive(); return state_; }
void CommandBarButton::SetState(int v) {
  CheckLive();
  // The value must be one of the three named states; a number in between is refused with 5.
  if (v != msoButtonUp && v != msoButtonDown && v != msoButtonMixed) Raise(5);
  Assign(state_, v);
}

// The button keeps only a weak reference to the handler, and the returned connection is what owns
// it. The caller must hold on to that connection: letting it go detaches the handler.
runtime::Connection CommandBarButton::OnClick(ClickHandler h) {
  CheckLive();
  auto handler = std::make_shared<ClickHandler>(std::move(h));
  sinks_.push_back(Sink{Reg().nextSeq++, handler});
  return handler;
}

// Sinks whose connection was dropped can still sit in the list, so a test for an empty list would
// not be enough.
bool CommandBarButton::HasSinks() const {
  return std::any_of(sinks_.begin(), sinks_.end(), [](const Sink& s) { return !s.handler.expired(); });
}

// A click already under way looks its sinks up again before each call, so handlers of this button
// not yet reached are skipped.
void CommandBarButton::OnDeleted() { sinks_.clear(); }

// ---- CommandBarPopup -----------------------------------------------------------------------------

CommandBarPopup::CommandBarPopup(std::weak_ptr<office::CommandBar> parent, int id)
    : CommandBarControl(std::move(parent), id, Members()) {}

const runtime::MemberTable& CommandBarPopup::Members() {
  static const runtime::MemberTable table = [] {
    runtime::MemberTable t(&ControlMembers());
    runtime::Members<CommandBarPopup> m(t);
    m.Property("Controls", [](CommandBarPopup& p, auto&) { return Variant(p.Controls()); });
    m.Property("CommandBar", [](CommandBarPopup& p, auto&) { return Variant(p.Bar()); });
    return t;
  }();
  return table;
}

// Separate from the constructor because shared_from_this works only once a shared_ptr owns the
// object. It must run right after make_shared, as Add does, since Controls uses bar_ without a
// null test. The nested bar is not entered in the collection's own list of bars.
void CommandBarPopup::Init() {
  std::weak_ptr<CommandBars> owner;
  if (auto p = parent_.lock()) owner = p->owner_;
  bar_ = std::make_shared<office::CommandBar>(owner, "", msoBarPopup, false, false);
  // This back link marks the bar as a submenu: Index then answers 0, CommandBar::Delete refuses,
  // and click delivery climbs through it to the outer bar.
  bar_->ownerPopup_ = std::static_pointer_cast<CommandBarPopup>(shared_from_this());
}

CommandBarControlsPtr CommandBarPopup::Controls() const {
  CheckLive();
  return bar_->Controls();
}

CommandBarPtr CommandBarPopup::Bar() const {
  CheckLive();
  return bar_;
}

// Reads bar_ directly because the popup is already marked dead and Bar() would fail. Kill goes on
// into nested popups, so the whole submenu tree dies with this control.
void CommandBarPopup::OnDeleted() {
  if (bar_) bar_->Kill();
}

// ---- CommandBarControls --------------------------------------------------------------------------

CommandBarControls::CommandBarControls(std::weak_ptr<CommandBar> bar)
    : runtime::DispatchObject(Members()), bar_(std::move(bar)) {}

const runtime::MemberTable& CommandBarControls::Members() {
  static const runtime::MemberTable table = [] {
    runtime::MemberTable t;
    runtime::Members<CommandBarControls> m(t);
    m.Property("Count", [](CommandBarControls& c, auto&) { return Long(c.Count()); });
    m.Property("Item", [](CommandBarControls& c, auto& a) {
      const Variant& i = Arg(a, 0);
      // A string always means a caption, even one made of digits: "2" looks for a control
      // captioned 2, while the number 2 takes the second control.
      if (i.IsString()) return Variant(c.Item(i.Str()));
      return Variant(c.Item(runtime::CLng(i)));
    });
    m.Method("Add", [](CommandBarControls& c, auto& a) {
      return Variant(c.Add(Arg(a, 0), Arg(a, 1), Arg(a, 2), Arg(a, 3), Arg(a, 4)));
    });
    return t;
  }();
  return table;
}

// The collection holds its bar weakly and so may outlive it; a bar that is gone fails the same way
// as one that is deleted.
long CommandBarControls::Count() const {
  auto bar = bar_.lock();
  if (!bar) Failed();
  bar->CheckLive();
  return static_cast<long>(bar->controls_.size());
}

// Index 1 is the first control. Outside 1 to the count this reports a method failure, unlike
// CommandBars::Item, which raises 5 for a bad index.
CommandBarControlPtr CommandBarControls::Item(long index) const {
  auto bar = bar_.lock();
  if (!bar) Failed();
  bar->CheckLive();
  if (index < 1 || index > static_cast<long>(bar->controls_.size())) Failed();
  return bar->controls_[static_cast<size_t>(index - 1)];
}

// The caption must match exactly, including case, and when several controls share it the first in
// bar order is returned.
CommandBarControlPtr CommandBarControls::Item(const std::string& caption) const {
  auto bar = bar_.lock();
  if (!bar) Failed();
  bar->CheckLive();
  for (const auto& c : bar->controls_)
    if (c->Caption() == caption) return c;
  Failed();
}

// Returns a copy of the list, so callers can add or delete controls while going through it.
std::vector<CommandBarControlPtr> CommandBarControls::All() const {
  auto bar = bar_.lock();
  if (!bar) Failed();
  bar->CheckLive();
  return bar->controls_;
}

// Checks type, id and position before anything is created, so a bad value raises 5 and leaves the
// bar as it was. The last argument is accepted but ignored.
CommandBarControlPtr CommandBarControls::Add(const Variant& typeV, const Variant& idV,
                                             const Variant& parameter, const Variant& before,
                                             const Variant&) {
  auto bar = bar_.lock();
  if (!bar) Failed();
  bar->CheckLive();
  int type = Missing(typeV) ? msoControlButton : runtime::CLng(typeV);
  if (type != msoControlButton && type != msoControlPopup) Raise(5);
  int id = Missing(idV) ? kCustomId : runtime::CLng(idV);
  std::string builtInCaption;
  // An id other than kCustomId must have a caption known to BuiltInCaption; an unknown one is
  // refused.
  if (id != kCustomId) {
    builtInCaption = BuiltInCaption(id);
    if (builtInCaption.empty()) Raise(5);
  }
  long count = static_cast<long>(bar->controls_.size());
  // Without a position the control goes last. With three controls, positions 1 to 4 are accepted:
  // 1 puts the new one in front, and 4 appends it just as the default does.
  long pos = count + 1;
  if (!Missing(before)) {
    pos = runtime::CLng(before);
    if (pos < 1 || pos > count + 1) Raise(5);
  }
  Host& host = GetHost();
  // Failing attempts count too, but those refused above for bad arguments do not. With
  // failAddOnCall at 3, only the third counted add fails; 0 turns this off. The bar's addFails_
  // flag makes each add to that bar fail.
  ++host.addCalls;
  if ((host.failAddOnCall && host.addCalls == host.failAddOnCall) || bar->addFails_) Failed();

  CommandBarControlPtr c;
  if (type == msoControlButton) {
    auto b = std::make_shared<CommandBarButton>(bar, id);
    // Only buttons are registered, since they are the controls that carry click handlers.
    Reg().Add(b);
    c = b;
  } else {
    auto p = std::make_shared<CommandBarPopup>(bar, id);
    p->Init();
    c = p;
  }
  // Fields are set directly, not through the setters, so a whole add counts as one change.
  c->caption_ = builtInCaption;
  if (!Missing(parameter)) c->parameter_ = runtime::CStr(parameter);
  bar->controls_.insert(bar->controls_.begin() + (pos - 1), c);
  detail::NoteChange();
  return c;
}

// ---- CommandBar ------------------------------------------------------------------------------------

CommandBar::CommandBar(std::weak_ptr<CommandBars> owner, std::string name, int position, bool menuBar,
                       bool builtIn)
    : runtime::DispatchObject(Members()), owner_(std::move(owner)), name_(std::move(name)), position_(position), menuBar_(menuBar),
      builtIn_(builtIn) {}

void CommandBar::CheckLive() const {
  if (!live_) Failed();
}

std::string CommandBar::Name() const { CheckLive(); return name_; }
void CommandBar::SetName(const std::string& v) { CheckLive(); Assign(name_, v); }
CommandBarControlsPtr CommandBar::Controls() const {
  CheckLive();
  // Created on first use, because the collection needs a shared pointer to the bar, which does not
  // exist yet in the constructor. It is cached, so repeated calls give the same object. As the
  // collection refers to the bar weakly, the two do not keep each other alive.
  if (!controlsObj_) {
    auto self = std::const_pointer_cast<CommandBar>(
        std::static_pointer_cast<const CommandBar>(shared_from_this()));
    const_cast<CommandBar*>(this)->controlsObj_ = std::make_shared<CommandBarControls>(self);
  }
  return controlsObj_;
}
bool CommandBar::Visible() const { CheckLive(); return visible_; }
void CommandBar::SetVisible(bool v) { CheckLive(); Assign(visible_, v); }
bool CommandBar::Enabled() const { CheckLive(); return enabled_; }
void CommandBar::SetEnabled(bool v) { CheckLive(); Assign(enabled_, v); }
int CommandBar::Position() const { CheckLive(); return position_; }
void CommandBar::SetPosition(int v) {
  CheckLive();
  bool popupBar = position_ == msoBarPopup;
  // A popup bar must stay a popup, and any other bar may move between msoBarLeft and
  // msoBarFloating but cannot become one.
  if (popupBar ? v != msoBarPopup : (v < msoBarLeft || v > msoBarFloating)) Raise(5);
  Assign(position_, v);
}
int CommandBar::RowIndex() const { CheckLive(); return rowIndex_; }
void CommandBar::SetRowIndex(int v) {
  CheckLive();
  // Values outside the signed 16-bit range raise 6 rather than the 5 used for other bad settings.
  if (v < -32768 || v > 32767) Raise(6);
  Assign(rowIndex_, v);
}
int CommandBar::Left() const { CheckLive(); return left_; }
void CommandBar::SetLeft(int v) { CheckLive(); Assign(left_, v); }
int CommandBar::Top() const { CheckLive(); return top_; }
void CommandBar::SetTop(int v) { CheckLive(); Assign(top_, v); }
int CommandBar::Protection() const { CheckLive(); return protection_; }
void CommandBar::SetProtection(int v) {
  CheckLive();
  if (v < 0 || v > 127) Raise(5);
  // Not a change of what the bar shows: menus lift it while they are refilled.
  protection_ = v;
}
int CommandBar::Type() const {
  CheckLive();
  // The popup position is tested first, so it outranks the menu bar flag when both are set.
  if (position_ == msoBarPopup) return msoBarTypePopup;
  return menuBar_ ? msoBarTypeMenuBar : msoBarTypeNormal;
}
bool CommandBar::BuiltIn() const { CheckLive(); return builtIn_; }
bool CommandBar::IsMenuBar() const { CheckLive(); return menuBar_; }

// Position in the collection, counted from 1. A submenu's bar, or one whose collection is gone,
// answers 0 where a control without its bar would fail.
long CommandBar::Index() const {
  CheckLive();
  auto owner = owner_.lock();
  if (!owner || !ownerPopup_.expired()) return 0;
  for (size_t i = 0; i < owner->bars_.size(); ++i)
    if (owner->bars_[i].get() == this) return static_cast<long>(i) + 1;
  return 0;
}

// Looks only at this bar's own controls unless recursive is given as true, whereas the search over
// all bars always goes into submenus.
CommandBarControlPtr CommandBar::FindControl(const Variant& type, const Variant& id, const Variant& tag,
                                             const Variant& visible, const Variant& recursive) const {
  CheckLive();
  bool rec = !Missing(recursive) && runtime::CBool(recursive);
  return Search(controls_, type, id, tag, visible, rec);
}

void CommandBar::Delete() {
  CheckLive();
  // Built-in bars cannot be deleted, and a submenu's bar goes only together with its popup
  // control.
  if (builtIn_ || !ownerPopup_.expired()) Failed();
  // Erasing the bar from the collection may drop the last other reference, and Kill still has to
  // run on it afterwards.
  auto self = shared_from_this();
  if (auto owner = owner_.lock())
    std::erase_if(owner->bars_, [this](const CommandBarPtr& b) { return b.get() == this; });
  Kill();
}

// Works without a live check. Reachable reads this flag for popup bars that belong to no popup
// control.
void CommandBar::SetShown(bool v) { Assign(shown_, v); }
void CommandBar::SetAddFails(bool v) { Assign(addFails_, v); }
// While this is set, Count, Item, Add and the other calls guarded by CheckReadable fail;
// AddBuiltIn still works.
void CommandBars::SetUnreadable(bool v) { Assign(unreadable_, v); }

void CommandBar::Kill() {
  detail::NoteChange();
  // The controls are moved out first, so the bar is already empty when the OnDeleted calls run and
  // they cannot disturb this loop.
  auto list = std::move(controls_);
  // The standard leaves a moved-from vector in a valid but unspecified state; clearing it makes it
  // surely empty.
  controls_.clear();
  for (auto& c : list) {
    if (!c->live_) continue;
    c->live_ = false;
    c->OnDeleted();
  }
  live_ = false;
}

const runtime::MemberTable& CommandBar::Members() {
  static const runtime::MemberTable table = [] {
    using runtime::CBool;
    using runtime::CLng;
    using runtime::CStr;
    runtime::MemberTable t;
    runtime::Members<CommandBar> m(t);
    m.Property("Name", [](CommandBar& b, auto&) { return Text(b.Name()); },
               [](CommandBar& b, auto&, const Variant& v) { b.SetName(CStr(v)); });
    // There is no separate local name: this reads the same value as Name and has no setter.
    m.Property("NameLocal", [](CommandBar& b, auto&) { return Text(b.Name()); });
    m.Property("Controls", [](CommandBar& b, auto&) { return Variant(b.Controls()); });
    m.Property("Visible", [](CommandBar& b, auto&) { return Variant(b.Visible()); },
               [](CommandBar& b, auto&, const Variant& v) { b.SetVisible(CBool(v)); });
    m.Property("Enabled", [](CommandBar& b, auto&) { return Variant(b.Enabled()); },
               [](CommandBar& b, auto&, const Variant& v) { b.SetEnabled(CBool(v)); });
    m.Property("Position", [](CommandBar& b, auto&) { return Long(b.Position()); },
               [](CommandBar& b, auto&, const Variant& v) { b.SetPosition(CLng(v)); });
    m.Property("RowIndex", [](CommandBar& b, auto&) { return Long(b.RowIndex()); },
               [](CommandBar& b, auto&, const Variant& v) { b.SetRowIndex(CLng(v)); });
    m.Property("Left", [](CommandBar& b, auto&) { return Long(b.Left()); },
               [](CommandBar& b, auto&, const Variant& v) { b.SetLeft(CLng(v)); });
    m.Property("Top", [](CommandBar& b, auto&) { return Long(b.Top()); },
               [](CommandBar& b, auto&, const Variant& v) { b.SetTop(CLng(v)); });
    m.Property("Protection", [](CommandBar& b, auto&) { return Long(b.Protection()); },
               [](CommandBar& b, auto&, const Variant& v) { b.SetProtection(CLng(v)); });
    m.Property("Type", [](CommandBar& b, auto&) { return Long(b.Type()); });
    m.Property("BuiltIn", [](CommandBar& b, auto&) { return Variant(b.BuiltIn()); });
    m.Property("Index", [](CommandBar& b, auto&) { return Long(b.Index()); });
    m.Method("FindControl", [](CommandBar& b, auto& a) {
      return Variant(b.FindControl(Arg(a, 0), Arg(a, 1), Arg(a, 2), Arg(a, 3), Arg(a, 4)));
    });
    m.Method("Delete", [](CommandBar& b, auto&) { b.Delete(); return Variant(); });
    return t;
  }();
  return table;
}

// ---- CommandBars -----------------------------------------------------------------------------------

CommandBars::CommandBars() { DefineMembers(); }

void CommandBars::CheckReadable() const {
  if (unreadable_) Failed();
}

long CommandBars::Count() const {
  CheckReadable();
  return static_cast<long>(bars_.size());
}

CommandBarPtr CommandBars::Item(long index) const {
  CheckReadable();
  if (index < 1 || index > static_cast<long>(bars_.size())) Raise(5);
  return bars_[static_cast<size_t>(index - 1)];
}

// Compares names without regard to case and reads name_ directly. No match raises 5 instead of
// returning null.
CommandBarPtr CommandBars::Item(const std::string& name) const {
  CheckReadable();
  for (const auto& b : bars_)
    if (SameName(b->name_, name)) return b;
  Raise(5);
}

// Makes a custom bar, floating unless a position is given. With four bars present, an unnamed one
// is called "Custom 5", and that name goes through the same duplicate check as a given one. The
// last argument is ignored.
CommandBarPtr CommandBars::Add(const Variant& nameV, const Variant& positionV, const Variant& menuBarV,
                               const Variant&) {
  CheckReadable();
  std::string name = Missing(nameV) ? "Custom " + std::to_string(bars_.size() + 1) : runtime::CStr(nameV);
  int position = Missing(positionV) ? msoBarFloating : runtime::CLng(positionV);
  if (position < msoBarLeft || position > msoBarPopup) Raise(5);
  bool menuBar = !Missing(menuBarV) && runtime::CBool(menuBarV);
  for (const auto& b : bars_)
    if (SameName(b->name_, name)) Raise(5);
  auto self = std::static_pointer_cast<CommandBars>(shared_from_this());
  auto bar = std::make_shared<CommandBar>(self, name, position, menuBar, false);
  bars_.push_back(bar);
  detail::NoteChange();
  return bar;
}

// Adds one of the host's own bars, without the readability, range and duplicate checks of Add. The
// built-in flag it passes is what later makes CommandBar::Delete refuse.
CommandBarPtr CommandBars::AddBuiltIn(const std::string& name, int position, bool menuBar) {
  auto self = std::static_pointer_cast<CommandBars>(shared_from_this());
  auto bar = std::make_shared<CommandBar>(self, name, position, menuBar, true);
  // Ordinary built-in bars are visible from the start; popup bars are not.
  bar->visible_ = position != msoBarPopup;
  bars_.push_back(bar);
  detail::NoteChange();
  return bar;
}

// Goes through the bars in collection order, always into submenus, and returns null when nothing
// matches. The visible criterion concerns controls and does not test the bars themselves.
CommandBarControlPtr CommandBars::FindControl(const Variant& type, const Variant& id, const Variant& tag,
                                              const Variant& visible) const {
  CheckReadable();
  for (const auto& b : bars_)
    if (auto found = Search(b->controls_, type, id, tag, visible, true)) return found;
  return nullptr;
}

CommandBarPtr CommandBars::ActiveMenuBar() const {
  CheckReadable();
  // Searching from the end lets the menu bar added last win, so a custom one added after the
  // built-in one becomes the active one.
  for (auto it = bars_.rbegin(); it != bars_.rend(); ++it)
    if ((*it)->menuBar_) return *it;
  return nullptr;
}

std::vector<CommandBarPtr> CommandBars::All() const {
  CheckReadable();
  return bars_;
}

// Merges requests: ten calls before the loop gets to the posted task lead to a single OnUpdate.
void CommandBars::PostUpdate() {
  if (updatePending_) return;
  updatePending_ = true;
  // A weak reference, so a waiting task does not keep the collection alive; if it is gone by then,
  // the task does nothing.
  std::weak_ptr<CommandBars> weak = std::static_pointer_cast<CommandBars>(shared_from_this());
  loop::Current().Post([weak] {
    auto self = weak.lock();
    if (!self) return;
    // Cleared before OnUpdate, so a request made from inside the update posts a new task instead
    // of being lost.
    self->updatePending_ = false;
    try {
      self->OnUpdate();
    } catch (const runtime::Error& e) {
      // A runtime error is recorded with the host and does not escape into the loop.
      GetHost().swallowed.emplace_back(e.Number, e.Description);
    }
  });
}

// These members are defined per object and capture this, unlike the shared static tables of the
// other classes. The lambdas belong to the same object they point to.
void CommandBars::DefineMembers() {
  DefineProperty("Count", [this](auto&) { return Long(Count()); });
  DefineProperty("Item", [this](auto& a) {
    const Variant& i = Arg(a, 0);
    if (i.IsString()) return Variant(Item(i.Str()));
    return Variant(Item(runtime::CLng(i)));
  });
  DefineMethod("Add", [this](auto& a) { return Variant(Add(Arg(a, 0), Arg(a, 1), Arg(a, 2), Arg(a, 3))); });
  DefineMethod("FindControl", [this](auto& a) {
    return Variant(FindControl(Arg(a, 0), Arg(a, 1), Arg(a, 2), Arg(a, 3)));
  });
  DefineProperty("ActiveMenuBar", [this](auto&) { return Variant(ActiveMenuBar()); });
}

// ---- Host and click delivery -----------------------------------------------------------------------

namespace detail {
namespace {
// Only ever counts up, so callers compare two readings to learn whether something changed; the
// number itself carries no meaning.
std::uint64_t changes = 0;
}
void NoteChange() { ++changes; }
}  // namespace detail

std::uint64_t ChangeCount() { return detail::changes; }

Host& GetHost() {
  static Host h;
  return h;
}

// Overwrites the host in place, so references obtained from GetHost stay valid. The change counter
// and the button registry are not reset.
void ResetHostForTests() { GetHost() = Host{}; }

// Reads the private flags directly, so a dead or hidden object makes the click return false where
// the public accessors would raise.
struct ClickDelivery {
  // Climbs from the control's bar to the outermost one, and each level must be live and enabled.
  // For a button in a submenu, the popup control must also be visible, and then the outer bar is
  // tested in turn. Whether the nested bar itself is visible does not matter.
  static bool Reachable(const CommandBarControl& c) {
    auto bar = c.parent_.lock();
    while (bar) {
      if (!bar->live_ || !bar->enabled_) return false;
      auto popup = bar->ownerPopup_.lock();
      if (popup) {
        if (!popup->live_ || !popup->enabled_ || !popup->visible_) return false;
        bar = popup->parent_.lock();
        continue;
      }
      // A popup bar of its own counts as reachable while it is shown; other bars go by their
      // visible setting.
      if (bar->position_ == msoBarPopup) return bar->shown_;
      return bar->visible_;
    }
    return false;
  }

  // Returns false if the click could not take place. Once delivery starts the result is true, even
  // if no handler was attached or one of them raised an error.
  static bool Run(const CommandBarButtonPtr& c) {
    if (!c || !c->live_ || !c->enabled_ || !c->visible_ || !Reachable(*c)) return false;
    Host& host = GetHost();
    if (host.inputBlocked && host.inputBlocked()) return false;
    auto bar = c->parent_.lock();
    if (auto owner = bar ? bar->Owner() : nullptr) owner->Activate();
    // Tested again in case activating the owner led to the button being deleted.
    if (!c->live_) return false;

    // The list is fixed before any handler runs.
    struct Entry {
      // Weak references, so the prepared list does not keep alive a button or handler that an
      // earlier handler lets go of.
      std::weak_ptr<CommandBarButton> button;
      std::weak_ptr<CommandBarButton::ClickHandler> handler;
      std::uint64_t seq;
    };
    std::vector<Entry> list;
    for (const auto& s : c->sinks_) list.push_back({c, s.handler, s.seq});
    std::vector<Entry> others;
    std::string tag = c->tag_;
    // Buttons without a tag are not linked to each other; only their own handlers run.
    if (!tag.empty()) {
      Reg().Prune();
      for (const auto& w : Reg().buttons) {
        auto b = w.lock();
        if (!b || b == c || !b->live_ || b->tag_ != tag) continue;
        for (const auto& s : b->sinks_) others.push_back({b, s.handler, s.seq});
      }
      std::sort(others.begin(), others.end(), [](const Entry& a, const Entry& b) { return a.seq < b.seq; });
    }
    // The two groups are sorted apart and then joined, so the clicked button's handlers come first
    // whatever their age. If its handlers have numbers 5 and 9 and another button's has 2, the
    // order is 5, 9, 2.
    std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.seq < b.seq; });
    list.insert(list.end(), others.begin(), others.end());

    // One flag serves all handlers in turn, so a later one can undo what an earlier one set; its
    // final value decides whether the built-in action runs.
    bool cancelDefault = false;
    for (const auto& e : list) {
      auto b = e.button.lock();
      auto h = e.handler.lock();
      if (!b || !h || !b->live_) continue;  // detached or deleted meanwhile
      // A handler can still be held somewhere after its sink was removed, so a live handler alone
      // does not prove it is attached; its sequence number must still be in the list.
      bool stillAttached = std::any_of(b->sinks_.begin(), b->sinks_.end(),
                                       [&](const CommandBarButton::Sink& s) { return s.seq == e.seq; });
      if (!stillAttached) continue;
      // Handlers of other buttons also receive the clicked button, not the one they were attached
      // to.
      try {
        (*h)(c, cancelDefault);
      } catch (const runtime::Error& err) {
        // The error is recorded and the loop goes on, so one failing handler does not stop the
        // others.
        host.swallowed.emplace_back(err.Number, err.Description);
      }
    }
    // Custom buttons have no built-in action, so for them the cancel flag has no effect.
    if (c->id_ != kCustomId && !cancelDefault && host.builtInAction) {
      try {
        host.builtInAction(c);
      } catch (const runtime::Error& err) {
        host.swallowed.emplace_back(err.Number, err.Description);
      }
    }
    return true;
  }
};

bool Click(const CommandBarButtonPtr& button) { return ClickDelivery::Run(button); }

}  // namespace office
