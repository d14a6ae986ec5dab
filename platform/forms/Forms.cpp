/*
 * Runs the life of forms and their controls. Load gives a form its control list, window handle and
 * place in the loaded list before Design and Form_Load run; Show places it and, when modal, runs
 * the loop until it is hidden or unloaded; UnloadWith lets two handlers cancel before Destroy
 * tears everything down. A control belongs to one ControlList, the form's or a UserControl's own,
 * and points weakly at its form. Once removed it stays as a dead object whose accessors raise 364.
 * Registries, the modal stack and the active form are shared by the whole process through G().
 */
#include "forms/Forms.h"

#include <algorithm>
#include <unordered_map>

#include "gdi/Gdi.h"
#include "loop/Loop.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"

namespace forms {

// ControlList::Add calls this before each class lookup, so it has to tolerate repeated calls.
void RegisterBuiltinControls();  // Controls.cpp

using runtime::CallKind;
using runtime::Raise;
using runtime::Variant;

namespace {

// Only loaded owns its forms, which keeps a loaded form alive when the program drops its own
// pointers. modal and active are weak and must be locked and checked before use.
struct Globals {
  std::vector<FormPtr> loaded;
  // One entry per modal wait in progress, the innermost last.
  std::vector<std::weak_ptr<Form>> modal;
  std::weak_ptr<Form> active;
  // Keys of both class maps are folded with FoldCase, so a lookup must fold its name too.
  std::unordered_map<std::string, FormFactory> formClasses;
  std::unordered_map<std::string, ControlFactory> controlClasses;
  // Callbacks that ResetForTests runs once and then forgets.
  std::vector<std::function<void()>> defaults;
  // Grows by 0x10 with each load and is not wound back on unload, so an old handle does not match
  // a form loaded later.
  std::intptr_t nextHwnd = 0x10010;
  // AppActivate asks this after no exact caption matched and before it settles for a caption that
  // merely begins with the text.
  std::function<bool(std::string_view)> activateFallback;
  std::vector<runtime::Error> unhandled;
};
// Built on first use, so registrations made while other files' statics are set up find it ready.
Globals& G() {
  static Globals g;
  return g;
}

bool SameName(std::string_view a, std::string_view b) {
  return runtime::FoldCase(a) == runtime::FoldCase(b);
}

Variant Long(long v) { return Variant(static_cast<std::int32_t>(v)); }

void RaiseUnloaded() { Raise(364, "", "Object was unloaded"); }

// A control's clean-up while it is destroyed: its errors are dropped and the caller's Err state
// stays as it was (an Unload must not leave an error behind for code that tests Err).
template <class F>
void CleanUp(F&& f) {
  // A copy, because f may overwrite the live error state before it is put back.
  runtime::ErrState saved = runtime::Err();
  runtime::Ignore(std::forward<F>(f));
  runtime::Err() = saved;
}

}  // namespace

// ---- Control ------------------------------------------------------------------------------------

Control::Control(std::string kind, Traits traits)
    : kind_(std::move(kind)),
      traits_(traits),
      hasCaption_(traits.caption),
      isContainer_(traits.container) {
  // Kinds without the font trait keep a null font_, which is why the code that copies fonts tests
  // it first.
  if (traits.font) font_ = std::make_shared<forms::Font>();
  DefineCommonMembers();
}

Control::~Control() = default;

// A program can hold a ControlPtr long after the control was removed, so accessors call this
// before they touch any state.
void Control::Live() const {
  if (!alive_) RaiseUnloaded();
}

// An index_ of -1 marks a control outside any array; asking for its index is an error, not -1.
int Control::Index() const {
  Live();
  if (index_ < 0) Raise(343, "", "Object not an array");
  return index_;
}

// Gives null, not error 364, for a removed control, and also when the form object is gone.
FormPtr Control::Parent() const { return alive_ ? form_.lock() : nullptr; }

// Null takes the control out of its container. The walk starts at the new container itself, so
// both a control put into itself and a longer loop are refused: with A inside B, putting B into A
// visits A, then B, and raises 5. The old container stays in place when it raises.
void Control::Container(const ControlPtr& container) {
  Live();
  if (container && !container->isContainer_) Raise(5);
  for (auto c = container; c; c = c->Container())
    if (c.get() == this) Raise(5);  // a control cannot sit inside itself
  container_ = container;
}

int Control::Left() const { Live(); return left_; }
void Control::Left(int v) { Live(); left_ = v; }
int Control::Top() const { Live(); return top_; }
void Control::Top(int v) { Live(); top_ = v; }
int Control::Width() const { Live(); return width_; }
// A negative size raises 380 and leaves the old one, whereas Move reads a negative size as "keep".
void Control::Width(int v) {
  Live();
  if (v < 0) Raise(380);
  width_ = v;
}
int Control::Height() const { Live(); return height_; }
void Control::Height(int v) {
  Live();
  if (v < 0) Raise(380);
  height_ = v;
}
// A negative width or height keeps the current one; the late-bound Move passes -1 for arguments
// left out.
void Control::Move(int left, int top, int width, int height) {
  Live();
  left_ = left;
  top_ = top;
  if (width >= 0) width_ = width;
  if (height >= 0) height_ = height;
}

bool Control::Visible() const { Live(); return visible_; }
void Control::Visible(bool v) {
  Live();
  // Setting the same value again does not reach OnVisibilityChanged.
  if (visible_ == v) return;
  visible_ = v;
  OnVisibilityChanged();
}
bool Control::Enabled() const { Live(); return enabled_; }
void Control::Enabled(bool v) { Live(); enabled_ = v; }
const std::string& Control::Tag() const { Live(); return tag_; }
void Control::Tag(std::string v) { Live(); tag_ = std::move(v); }
int Control::TabIndex() const { Live(); return tabIndex_; }
// With A, B and C at 0, 1 and 2, setting C to 0 gives C 0, A 1, B 2. A position past the end is
// cut to the last place, so 10 among three controls becomes 2. A control not yet in a list just
// stores the number.
void Control::TabIndex(int v) {
  Live();
  if (v < 0 || v > 32767) Raise(380);
  if (!owner_) {
    tabIndex_ = v;
    return;
  }
  // Tab indexes stay unique: the others move up or down to make room, as the toolkit does.
  auto order = owner_->InTabOrder();
  // Taken out first, so the new position counts among the other controls and order.size() is the
  // last valid place.
  std::erase_if(order, [this](const ControlPtr& c) { return c.get() == this; });
  auto at = std::min<std::size_t>(static_cast<std::size_t>(v), order.size());
  order.insert(order.begin() + static_cast<long>(at),
               std::static_pointer_cast<Control>(shared_from_this()));
  // Renumbers the whole list from 0, which also closes gaps left by removed controls.
  for (std::size_t i = 0; i < order.size(); ++i) order[i]->tabIndex_ = static_cast<int>(i);
}
bool Control::TabStop() const { Live(); return tabStop_; }
void Control::TabStop(bool v) { Live(); tabStop_ = v; }

std::string Control::Caption() const {
  Live();
  return hasCaption_ ? caption_ : std::string();
}
// Writing a caption to a kind without one is ignored, to match the getter's "", and
// OnCaptionChanged is not called.
void Control::Caption(std::string v) {
  Live();
  if (!hasCaption_) return;
  caption_ = std::move(v);
  OnCaptionChanged();
}

FontPtr Control::Font() const { Live(); return font_; }
// Keeps its own clone, so later changes to the caller's font do not reach this control. Null
// resets to a default font.
void Control::Font(FontPtr f) {
  Live();
  if (!traits_.font) Raise(438);
  font_ = f ? f->Clone() : std::make_shared<forms::Font>();
}
std::uint32_t Control::ForeColor() const { Live(); return foreColor_; }
void Control::ForeColor(std::uint32_t c) { Live(); foreColor_ = c; }
std::uint32_t Control::BackColor() const { Live(); return backColor_; }
void Control::BackColor(std::uint32_t c) { Live(); backColor_ = c; }

// The control's own flag and that of each container up to the top must be set, and then the form
// must be loaded and visible. A removed control gives false here, not an error.
bool Control::Shown() const {
  if (!alive_ || !visible_) return false;
  if (auto c = Container()) return c->Shown();
  auto f = form_.lock();
  return f && f->Loaded() && f->Visible();
}

// Follows the containers as Shown does, so a control in a disabled frame is not usable. The form
// itself is not asked.
bool Control::Usable() const {
  if (!alive_ || !enabled_) return false;
  if (auto c = Container()) return c->Usable();
  return true;
}

bool Control::CanTakeFocus() const { return traits_.focus && Shown() && Usable(); }

bool Control::HasFocus() const {
  auto f = form_.lock();
  return f && f->focus_.lock().get() == this;
}

// A control that is hidden, disabled or of a kind without focus ignores the call; only a removed
// one raises.
void Control::SetFocus() {
  Live();
  if (!CanTakeFocus()) return;
  auto f = form_.lock();
  auto self = std::static_pointer_cast<Control>(shared_from_this());
  auto old = f->focus_.lock();
  if (old == self) return;
  // Set before either event runs, so a LostFocus handler already sees HasFocus true for the new
  // control.
  f->focus_ = self;
  // The old control may have been removed while it held the focus, and then gets no event.
  if (old && old->alive_) old->LostFocus();
  GotFocus();
}

// Children of one control can sit in different lists: the form's, a page's own, or the list of the
// page this control sits on. Each list is filtered by its controls' direct container, so
// grandchildren are left out.
std::vector<ControlPtr> Control::Children() const {
  std::vector<ControlPtr> out;
  auto collect = [&](const ControlList& list) {
    for (auto& c : list.Snapshot())
      if (c->Container().get() == this) out.push_back(c);
  };
  if (auto f = form_.lock(); f && f->controls_) collect(*f->controls_);
  // A page's controls are in its own list and do not appear in the form's.
  if (auto* page = dynamic_cast<const UserControl*>(this)) {
    for (auto& c : page->Controls().Snapshot())
      if (c->Container().get() == this) out.push_back(c);
  } else if (owner_ && owner_->page_) {
    collect(owner_->page_->Controls());
  }
  return out;
}

// Leaves out name, array index, form, container and tab index, which are set when the copy is
// attached. The font is cloned so that the two controls do not share one.
void Control::CopyCommonTo(Control& o) const {
  o.left_ = left_, o.top_ = top_, o.width_ = width_, o.height_ = height_;
  o.visible_ = visible_, o.enabled_ = enabled_, o.tabStop_ = tabStop_;
  o.tag_ = tag_, o.caption_ = caption_;
  o.font_ = font_ ? font_->Clone() : nullptr;
  o.foreColor_ = foreColor_, o.backColor_ = backColor_;
}

// Checked before dispatch, so any late-bound call on a removed control raises 364, even one to a
// member that checks nothing itself.
Variant Control::Invoke(std::string_view member, CallKind kind, std::vector<Variant>& args) {
  Live();
  return DispatchObject::Invoke(member, kind, args);
}

// An empty set leaves the setter empty, which is how Index and other read-only members are
// defined. The same holds for the other Prop helpers.
void Control::IntProp(std::string_view name, std::function<long()> get,
                      std::function<void(long)> set) {
  DispatchObject::Setter s;
  if (set) s = [set](auto&, const Variant& v) { set(runtime::CLng(v)); };
  DefineProperty(name, [get](auto&) { return Long(get()); }, s);
}
void Control::DblProp(std::string_view name, std::function<double()> get,
                      std::function<void(double)> set) {
  DispatchObject::Setter s;
  if (set) s = [set](auto&, const Variant& v) { set(runtime::CDbl(v)); };
  DefineProperty(name, [get](auto&) { return Variant(get()); }, s);
}
void Control::BoolProp(std::string_view name, std::function<bool()> get,
                       std::function<void(bool)> set) {
  DispatchObject::Setter s;
  if (set) s = [set](auto&, const Variant& v) { set(runtime::CBool(v)); };
  DefineProperty(name, [get](auto&) { return Variant(get()); }, s);
}
void Control::StrProp(std::string_view name, std::function<std::string()> get,
                      std::function<void(const std::string&)> set) {
  DispatchObject::Setter s;
  if (set) s = [set](auto&, const Variant& v) { set(runtime::CStr(v)); };
  DefineProperty(name, [get](auto&) { return Variant(get()); }, s);
}
// The value is handed on unconverted, and the setter picks the object type with As.
void Control::ObjProp(std::string_view name, std::function<runtime::ObjectPtr()> get,
                      std::function<void(const Variant&)> set) {
  DispatchObject::Setter s;
  if (set) s = [set](auto&, const Variant& v) { set(v); };
  DefineProperty(name, [get](auto&) { return Variant(get()); }, s);
}
void Control::Method(std::string_view name,
                     std::function<Variant(std::vector<Variant>&)> m) {
  DefineMethod(name, std::move(m));
}

// The handlers go through the public accessors, so late-bound writes meet the same range checks
// and change hooks as direct calls. They capture this and must not outlive the control.
void Control::DefineCommonMembers() {
  DefineProperty("Name", [this](auto&) { return Variant(name_); });
  IntProp("Index", [this] { return Index(); });
  IntProp("Left", [this] { return Left(); }, [this](long v) { Left(static_cast<int>(v)); });
  IntProp("Top", [this] { return Top(); }, [this](long v) { Top(static_cast<int>(v)); });
  IntProp("Width", [this] { return Width(); }, [this](long v) { Width(static_cast<int>(v)); });
  IntProp("Height", [this] { return Height(); }, [this](long v) { Height(static_cast<int>(v)); });
  BoolProp("Visible", [this] { return Visible(); }, [this](bool v) { Visible(v); });
  BoolProp("Enabled", [this] { return Enabled(); }, [this](bool v) { Enabled(v); });
  StrProp("Tag", [this] { return Tag(); }, [this](const std::string& v) { Tag(v); });
  IntProp("TabIndex", [this] { return TabIndex(); },
          [this](long v) { TabIndex(static_cast<int>(v)); });
  BoolProp("TabStop", [this] { return TabStop(); }, [this](bool v) { TabStop(v); });
  // Kinds without a caption read "" (callers translate every control's caption).
  StrProp("Caption", [this] { return Caption(); }, [this](const std::string& v) { Caption(v); });
  if (traits_.font)
    ObjProp("Font", [this] { return Font(); },
            [this](const Variant& v) { Font(v.As<forms::Font>()); });
  // A kind with a caption gets the colour members even without the colors trait.
  if (traits_.colors || traits_.caption) {
    IntProp("ForeColor", [this] { return static_cast<long>(ForeColor()); },
            [this](long v) { ForeColor(static_cast<std::uint32_t>(v)); });
    IntProp("BackColor", [this] { return static_cast<long>(BackColor()); },
            [this](long v) { BackColor(static_cast<std::uint32_t>(v)); });
  }
  ObjProp("Parent", [this] { return runtime::ObjectPtr(Parent()); });
  ObjProp("Container", [this] { return runtime::ObjectPtr(Container()); },
          [this](const Variant& v) { Container(v.As<Control>()); });
  Method("SetFocus", [this](auto&) {
    SetFocus();
    return Variant();
  });
  // Only left is required. A missing top becomes the current one, while missing sizes become -1,
  // which Move reads as "keep".
  Method("Move", [this](std::vector<Variant>& a) {
    if (a.empty()) Raise(450);
    int l = runtime::CLng(a[0]);
    int t = a.size() > 1 ? runtime::CLng(a[1]) : Top();
    int w = a.size() > 2 ? runtime::CLng(a[2]) : -1;
    int h = a.size() > 3 ? runtime::CLng(a[3]) : -1;
    Move(l, t, w, h);
    return Variant();
  });
  // Accepted and ignored, as is Refresh: no stacking order is kept here and nothing is redrawn.
  Method("ZOrder", [](auto&) { return Variant(); });
  Method("Refresh", [](auto&) { return Variant(); });
}

// ---- ControlList --------------------------------------------------------------------------------

ControlList::ControlList() {
  DefineProperty("Count", [this](auto&) { return Long(Count()); });
  // A string is looked up as a name, even "2"; anything else is converted to a 0-based position.
  DefineMethod("Item", [this](std::vector<Variant>& a) {
    if (a.empty()) Raise(450);
    if (a[0].IsString()) return Variant(Item(a[0].Str()));
    return Variant(Item(static_cast<long>(runtime::CLng(a[0]))));
  });
  DefineMethod("Add", [this](std::vector<Variant>& a) {
    if (a.size() < 2) Raise(450);
    ControlPtr container = a.size() > 2 ? a[2].As<Control>() : nullptr;
    return Variant(Add(runtime::CStr(a[0]), runtime::CStr(a[1]), container));
  });
  DefineMethod("Remove", [this](std::vector<Variant>& a) {
    if (a.empty()) Raise(450);
    Remove(runtime::CStr(a[0]));
    return Variant();
  });
}

// Positions follow the order of attachment, not the tab order.
ControlPtr ControlList::Item(long position) const {
  if (position < 0 || position >= Count()) Raise(9);
  return items_[static_cast<std::size_t>(position)];
}

ControlPtr ControlList::Item(std::string_view name) const {
  if (auto c = Find(name)) return c;
  Raise(730, "", "Control '" + std::string(name) + "' not found");
}

// A negative index accepts any array element, so a bare array name finds whichever element was
// attached first.
ControlPtr ControlList::Find(std::string_view name, int index) const {
  for (auto& c : items_)
    if (SameName(c->name_, name) && (index < 0 || c->index_ == index)) return c;
  return nullptr;
}

// Sorts a copy, so items_ keeps its order of attachment; controls with equal tab indexes keep that
// order too.
std::vector<ControlPtr> ControlList::InTabOrder() const {
  auto out = items_;
  std::stable_sort(out.begin(), out.end(),
                   [](const ControlPtr& a, const ControlPtr& b) { return a->tabIndex_ < b->tabIndex_; });
  return out;
}

// The tab index becomes one past the highest in use, so 0, 1 and 4 are followed by 5. Whatever the
// control had before is overwritten.
void ControlList::Attach(const ControlPtr& c) {
  c->owner_ = this;
  int next = 0;
  for (auto& other : items_) next = std::max(next, other->tabIndex_ + 1);
  c->tabIndex_ = next;
  items_.push_back(c);
}

// Only unlinks the control from the list. Callers that destroy it also clear alive_ and run
// OnDestroyed.
void ControlList::Detach(const ControlPtr& c) {
  std::erase(items_, c);
  c->owner_ = nullptr;
}

// The items are moved out first, so clean-up code that looks at the list finds it empty. The last
// attached goes first, and alive_ is cleared before OnDestroyed so that a control cannot be torn
// down twice.
void ControlList::DestroyAll() {
  auto items = std::move(items_);
  items_.clear();
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    auto& c = *it;
    if (!c->alive_) continue;
    c->alive_ = false;
    c->owner_ = nullptr;
    CleanUp([&] { c->OnDestroyed(); });
  }
}

// The arguments, the name and the class are checked before the control joins the list, so a
// refused call leaves the list as it was.
ControlPtr ControlList::Add(std::string_view progId, std::string_view name,
                            const ControlPtr& container) {
  auto form = form_.lock();
  if (!form || !form->Loaded()) RaiseUnloaded();
  if (name.empty()) Raise(5);
  // A page's list is checked only against itself, so a control on a page may share a name with one
  // on the form.
  if (Find(name) || (page_ == nullptr && form->FindControl(name)))
    Raise(727, "", "There is already a control with the name '" + std::string(name) + "'");
  RegisterBuiltinControls();
  auto it = G().controlClasses.find(runtime::FoldCase(progId));
  if (it == G().controlClasses.end())
    Raise(5, "", "Invalid class string '" + std::string(progId) + "'");
  ControlPtr c = it->second();
  if (!c) Raise(5);
  if (container && !container->IsContainer()) Raise(5);
  c->name_ = std::string(name);
  c->index_ = -1;
  c->designTime_ = false;
  c->form_ = form;
  // Without a container, a control added to a page sits in the page itself, and one added to a
  // form has none.
  c->container_ = container ? container
                            : (page_ ? std::static_pointer_cast<Control>(page_->shared_from_this())
                                     : ControlPtr());
  c->visible_ = false;  // controls added at run time start hidden
  // Run-time controls start with a copy of the form's font, even when they are added to a page.
  if (c->font_ && form->Font()) c->font_ = form->Font()->Clone();
  Attach(c);
  c->OnAttached();
  // A page builds its contents only after it is attached, since Create passes the form link on to
  // the page's own list.
  if (auto page = std::dynamic_pointer_cast<UserControl>(c)) {
    try {
      page->Create();
    } catch (...) {
      // Undoes the attach, so a page whose Create failed is not left half built in the list; the
      // caller then gets the original error.
      Detach(c);
      c->alive_ = false;
      CleanUp([&] { c->OnDestroyed(); });
      throw;
    }
  }
  return c;
}

// An unknown name and a design-time control both raise 5. The loop walks a snapshot because Detach
// changes items_, and climbs the whole chain of containers, so deeply nested controls go as well.
void ControlList::Remove(std::string_view name) {
  auto c = Find(name);
  if (!c || c->designTime_) Raise(5);
  // Whatever sits inside it goes with it.
  for (auto& other : Snapshot())
    for (auto p = other->Container(); p; p = p->Container())
      if (p == c) {
        Detach(other);
        other->alive_ = false;
        CleanUp([&] { other->OnDestroyed(); });
        break;
      }
  // The control itself goes after its contents, so their clean-up runs while it is still alive.
  Detach(c);
  c->alive_ = false;
  CleanUp([&] { c->OnDestroyed(); });
}

// ---- UserControl --------------------------------------------------------------------------------

UserControl::UserControl(std::string className)
    : Control("UserControl", Traits{false, true, true, true, true}),
      className_(std::move(className)) {
  controls_ = std::shared_ptr<ControlList>(new ControlList());
  // This back pointer is how Add and Children know that the list belongs to a page and not
  // directly to a form.
  controls_->page_ = this;
  ObjProp("object", [this] { return runtime::ObjectPtr(object()); });
  ObjProp("Controls", [this] { return runtime::ObjectPtr(controls_); });
}

// The form link must be set before Design, because AttachOwn tests the form and a run-time Add on
// the page's list raises without one.
void UserControl::Create() {
  controls_->form_ = form_;
  Design();
  UserControl_Initialize();
}

// Controls without a container sit in the page itself, and those with a font start with a copy of
// the page's. OnAttached is held back while the form is not loaded.
void UserControl::AttachOwn(const ControlPtr& c, std::string name, const ControlPtr& container) {
  c->name_ = std::move(name);
  c->form_ = form_;
  c->container_ = container ? container : std::static_pointer_cast<Control>(shared_from_this());
  if (c->font_ && font_) c->font_ = font_->Clone();
  controls_->Attach(c);
  auto f = form_.lock();
  if (f && f->Loaded()) c->OnAttached();
}

// UserControl_Terminate runs while the page's controls are still alive. Its errors are dropped, so
// they cannot stop the controls from being destroyed.
void UserControl::OnDestroyed() {
  CleanUp([&] { UserControl_Terminate(); });
  controls_->DestroyAll();
  connections_.clear();
}

// LoadElement copies through this, so a page cannot be the source of a new array element.
ControlPtr UserControl::NewCopy() const { Raise(5); }

std::string UserControl::Describe() const { return className_; }

// ---- Form ---------------------------------------------------------------------------------------

Form::Form(std::string name) : name_(std::move(name)), caption_(name_) {
  font_ = std::make_shared<forms::Font>();
  DefineMembers();
}

// Destroy zeroes hwnd_, so this acts only on a form released without having been destroyed.
Form::~Form() {
  if (hwnd_) gdi::UnregisterWindow(hwnd_);
}

void Form::CheckLoaded() const {
  if (!loaded_) RaiseUnloaded();
}

// Calling it on a loaded form does nothing. loaded_ is set before Design and Form_Load run, so
// handlers that touch the form from there do not load it again, and controls can be attached.
void Form::Load() {
  if (loaded_) return;
  auto self = std::static_pointer_cast<Form>(shared_from_this());
  loaded_ = true;
  loading_ = true;
  // Lets the next Show work out the start position afresh after a reload.
  placed_ = false;
  visible_ = false;
  controls_ = std::shared_ptr<ControlList>(new ControlList());
  controls_->form_ = self;
  hwnd_ = G().nextHwnd;
  G().nextHwnd += 0x10;
  gdi::RegisterWindow(hwnd_, 0, showInTaskbar_ ? gdi::WS_EX_APPWINDOW : 0);
  G().loaded.push_back(self);
  // Clears loading_ on every way out, including an error from Design or Form_Load.
  struct Done {
    Form* f;
    ~Done() { f->loading_ = false; }
  } done{this};
  Design();
  // Design may have unloaded the form, and then Form_Load must not run.
  if (loaded_) Form_Load();
}

// Name, form, container and font are all set before OnAttached runs, so an override can rely on
// them. The design flag decides whether UnloadElement will later accept the control.
void Form::AttachControl(const ControlPtr& c, std::string name, int index,
                         const ControlPtr& container, bool design) {
  CheckLoaded();
  c->name_ = std::move(name);
  c->index_ = index;
  c->designTime_ = design;
  c->form_ = std::static_pointer_cast<Form>(shared_from_this());
  c->container_ = container;
  if (c->font_ && font_) c->font_ = font_->Clone();
  controls_->Attach(c);
  c->OnAttached();
}

// Showing loads the form when needed; hiding one that is not loaded does nothing.
void Form::Visible(bool v) {
  if (v) {
    Show(vbModeless);
  } else if (loaded_) {
    Hide();
  }
}

// Runs once per load, so a form that is hidden and shown again stays where it was moved.
void Form::Place(const FormPtr& owner) {
  if (placed_) return;
  placed_ = true;
  auto& screen = Screen();
  FormPtr centre = owner;
  if (!centre) centre = ActiveForm();
  // A form cannot be centred on itself; it then falls through to the screen.
  if (centre.get() == this) centre.reset();
  switch (startUpPosition_) {
    case vbStartUpOwner:
      if (centre) {
        // An owner at 1000 with width 6000 puts a form of width 4000 at 1000 + (6000 - 4000) / 2 =
        // 2000.
        left_ = centre->left_ + (centre->width_ - width_) / 2;
        top_ = centre->top_ + (centre->height_ - height_) / 2;
        break;
      }
      [[fallthrough]];
    case vbStartUpScreen:
      left_ = (screen.Width() - width_) / 2;
      top_ = (screen.Height() - height_) / 2;
      break;
    // Other start positions keep the left and top already set.
    default:
      break;
  }
}

// A modal call returns only when the form is hidden or unloaded; a modeless one returns at once.
// self holds the form through the wait, and being declared first it outlives the Pop guard below,
// which still needs the form.
void Form::Show(int modal, const FormPtr& owner) {
  auto self = std::static_pointer_cast<Form>(shared_from_this());
  if (modal != vbModeless && modal != vbModal) Raise(5);
  // A form already on screen cannot be turned modal.
  if (modal == vbModal && loaded_ && visible_) Raise(400);
  if (!loaded_) {
    Load();
    // The form unloaded itself while loading.
    if (!loaded_) RaiseUnloaded();
  }
  if (owner) owner_ = owner;
  if (!visible_) {
    // Must come before visible_ and G().active change: Place may ask ActiveForm what to centre on,
    // and later the answer could be this form itself.
    Place(owner);
    visible_ = true;
    G().active = self;
    Events().Shown(self);
  }
  // A listener of the Shown event may have unloaded the form, so no wait starts for it.
  if (modal != vbModal || !loaded_) return;
  modal_ = true;
  G().modal.push_back(self);
  // Takes the form off the modal stack even when an error leaves the loop. It searches from the
  // top for its own entry, and next(it).base() turns the reverse iterator into a forward one on
  // the same element.
  struct Pop {
    Form* f;
    ~Pop() {
      f->modal_ = false;
      auto& m = G().modal;
      for (auto it = m.rbegin(); it != m.rend(); ++it)
        if (it->lock().get() == f) {
          m.erase(std::next(it).base());
          break;
        }
    }
  } pop{this};
  // Hiding is enough to end the wait, so the code after a modal Show can still read the controls
  // of a hidden form.
  loop::Current().RunUntil([this] { return !visible_ || !loaded_; });
}

void Form::Hide() {
  if (!loaded_) return;  // hiding never loads
  if (!visible_) return;
  visible_ = false;
  auto self = std::static_pointer_cast<Form>(shared_from_this());
  Events().Hidden(self);
}

// A nonzero cancel from either handler keeps the form loaded. unloading_ turns a nested unload
// from inside a handler into a no-op, and Reset clears it again even when a handler raises.
// loaded_ is tested after each handler so that Destroy is not run on a form already gone.
void Form::UnloadWith(int unloadMode) {
  if (!loaded_ || unloading_) return;
  auto self = std::static_pointer_cast<Form>(shared_from_this());
  unloading_ = true;
  struct Reset {
    Form* f;
    ~Reset() { f->unloading_ = false; }
  } reset{this};
  int cancel = 0;
  Form_QueryUnload(cancel, unloadMode);
  if (cancel || !loaded_) return;
  Form_Unload(cancel);
  if (cancel || !loaded_) return;
  Destroy();
}

// self keeps the object alive, since the loaded list may hold the last reference. The flags are
// cleared first, so clean-up code already sees an unloaded form, and events come last, when the
// form has left the shared lists.
void Form::Destroy() {
  auto self = std::static_pointer_cast<Form>(shared_from_this());
  bool wasVisible = visible_;
  visible_ = false;
  loaded_ = false;
  focus_.reset();
  if (controls_) controls_->DestroyAll();
  connections_.clear();
  if (hwnd_) gdi::UnregisterWindow(hwnd_);
  hwnd_ = 0;
  std::erase(G().loaded, self);
  if (G().active.lock() == self) G().active.reset();
  // Hidden is sent only if the form was on screen, and before Unloaded.
  if (wasVisible) Events().Hidden(self);
  Events().Unloaded(self);
}

// Negative sizes keep the current ones. Unlike a control's Move, it also works before the form is
// loaded.
void Form::Move(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  if (width >= 0) width_ = width;
  if (height >= 0) height_ = height;
}

namespace {
// Border and title bar of a window, twips: horizontal, vertical.
std::pair<int, int> Frame(int borderStyle) {
  switch (borderStyle) {
    case vbBSNone: return {0, 0};
    case vbFixedToolWindow:
    case vbSizableToolWindow: return {90, 345};
    case vbSizable: return {120, 435};
    default: return {90, 405};
  }
}
}  // namespace

// The client area is the outer size less the frame, at least 0. With the default border a width of
// 5730 leaves 5640; ClientSize adds the same 90 back.
int Form::ScaleWidth() const { return std::max(0, width_ - Frame(borderStyle_).first); }
int Form::ScaleHeight() const { return std::max(0, height_ - Frame(borderStyle_).second); }
void Form::ClientSize(int width, int height) {
  width_ = width + Frame(borderStyle_).first;
  height_ = height + Frame(borderStyle_).second;
}

// The window style is read as well, because it can be changed through the gdi calls without
// touching showInTaskbar_.
bool Form::InTaskbar() const {
  if (!loaded_ || !visible_) return false;
  return showInTaskbar_ || (gdi::GetWindowLongA(hwnd_, gdi::GWL_EXSTYLE) & gdi::WS_EX_APPWINDOW);
}

double Form::TextWidth(std::string_view text) const { return MeasureText(*font_, text); }

ControlList& Form::Controls() {
  CheckLoaded();
  return *controls_;
}

// Ignored for a form that is not on screen. While a modal form is open, ActiveForm still answers
// with that one.
void Form::SetFocus() {
  if (!loaded_ || !visible_) return;
  G().active = std::static_pointer_cast<Form>(shared_from_this());
}

// Gives null for an unloaded form, where Controls would raise.
ControlPtr Form::FindControl(std::string_view name, int index) const {
  if (!loaded_ || !controls_) return nullptr;
  return controls_->Find(name, index);
}

// Compares the index exactly instead of calling Find, where a negative index would match any
// element.
ControlPtr Form::ArrayElement(const std::string& name, int index) const {
  CheckLoaded();
  for (auto& c : controls_->items_)
    if (c->index_ == index && SameName(c->name_, name)) return c;
  Raise(340, "", "Control array element '" + std::to_string(index) + "' doesn't exist");
}

// The result is sorted and may have gaps: elements attached as 0, 5 and 2 come back as 0, 2, 5.
std::vector<int> Form::ArrayIndexes(const std::string& name) const {
  CheckLoaded();
  std::vector<int> out;
  for (auto& c : controls_->items_)
    if (c->index_ >= 0 && SameName(c->name_, name)) out.push_back(c->index_);
  std::sort(out.begin(), out.end());
  return out;
}

// The new element copies the one with the lowest index: with 0 and 2 present, loading 3 copies 0,
// while loading 2 raises 360. At least one element must exist to copy from.
ControlPtr Form::LoadElement(const std::string& name, int index) {
  CheckLoaded();
  if (index < 0 || index > 32767) Raise(340, "", "Control array element '" + std::to_string(index) + "' doesn't exist");
  ControlPtr source;
  for (auto& c : controls_->items_) {
    if (c->index_ < 0 || !SameName(c->name_, name)) continue;
    if (c->index_ == index) Raise(360, "", "Object already loaded");
    if (!source || c->index_ < source->index_) source = c;
  }
  if (!source) Raise(340, "", "Control array element '" + std::to_string(index) + "' doesn't exist");
  ControlPtr copy = source->NewCopy();
  // New elements start hidden, whatever the source shows, until the program makes them visible.
  copy->visible_ = false;
  copy->tabIndex_ = 0;
  // Uses the source's spelling of the name and its container; false marks the copy as removable by
  // UnloadElement.
  AttachControl(copy, source->name_, index, source->Container(), false);
  return copy;
}

void Form::UnloadElement(const std::string& name, int index) {
  ControlPtr c = ArrayElement(name, index);
  if (c->designTime_) Raise(362, "", "Can't unload controls created at design time");
  // The focus is dropped without a LostFocus event.
  if (focus_.lock() == c) focus_.reset();
  controls_->Detach(c);
  c->alive_ = false;
  CleanUp([&] { c->OnDestroyed(); });
}

// The form's own members win, so a control named like one of them is reachable only through
// Controls. An array name needs an index as its argument. Assigning to a control's name ends in
// error 438.
Variant Form::Invoke(std::string_view member, CallKind kind, std::vector<Variant>& args) {
  if (HasMember(member)) return DispatchObject::Invoke(member, kind, args);
  // A control by name: ctl, or arr(i) for a control array.
  if (kind == CallKind::PropertyGet || kind == CallKind::Method) {
    // Controls exist only while the form is loaded.
    if (auto c = loaded_ ? controls_->Find(member) : nullptr) {
      if (c->index_ >= 0) {
        if (args.empty()) Raise(450);
        return Variant(ArrayElement(c->name_, runtime::CLng(args[0])));
      }
      return Variant(c);
    }
  }
  Raise(438);
}

// Most setters write the field directly and need no loaded form, so these values can be set before
// Load. Visible goes through the method, since setting it may load and show the form.
void Form::DefineMembers() {
  auto str = [this](std::string_view n, std::function<std::string()> g,
                    std::function<void(const std::string&)> s) {
    DefineProperty(n, [g](auto&) { return Variant(g()); },
                   [s](auto&, const Variant& v) { s(runtime::CStr(v)); });
  };
  auto num = [this](std::string_view n, std::function<long()> g, std::function<void(long)> s) {
    // Stays empty when no setter is given, which makes ScaleWidth, ScaleHeight and hWnd read-only.
    Setter set;
    if (s) set = [s](auto&, const Variant& v) { s(runtime::CLng(v)); };
    DefineProperty(n, [g](auto&) { return Long(g()); }, set);
  };
  auto flag = [this](std::string_view n, std::function<bool()> g, std::function<void(bool)> s) {
    Setter set;
    if (s) set = [s](auto&, const Variant& v) { s(runtime::CBool(v)); };
    DefineProperty(n, [g](auto&) { return Variant(g()); }, set);
  };
  DefineProperty("Name", [this](auto&) { return Variant(name_); });
  str("Caption", [this] { return caption_; }, [this](const std::string& v) { caption_ = v; });
  flag("Visible", [this] { return visible_; }, [this](bool v) { Visible(v); });
  num("Left", [this] { return left_; }, [this](long v) { left_ = static_cast<int>(v); });
  num("Top", [this] { return top_; }, [this](long v) { top_ = static_cast<int>(v); });
  num("Width", [this] { return width_; }, [this](long v) { width_ = static_cast<int>(v); });
  num("Height", [this] { return height_; }, [this](long v) { height_ = static_cast<int>(v); });
  num("ScaleWidth", [this] { return ScaleWidth(); }, {});
  num("ScaleHeight", [this] { return ScaleHeight(); }, {});
  num("BorderStyle", [this] { return borderStyle_; }, [this](long v) { borderStyle_ = static_cast<int>(v); });
  flag("ShowInTaskbar", [this] { return showInTaskbar_; }, [this](bool v) { showInTaskbar_ = v; });
  num("WindowState", [this] { return windowState_; }, [this](long v) { windowState_ = static_cast<int>(v); });
  num("StartUpPosition", [this] { return startUpPosition_; },
      [this](long v) { startUpPosition_ = static_cast<int>(v); });
  num("hWnd", [this] { return static_cast<long>(hwnd_); }, {});
  DefineProperty("Font", [this](auto&) { return Variant(font_); },
                 [this](auto&, const Variant& v) { Font(v.As<forms::Font>()); });
  DefineProperty("Icon", [this](auto&) { return Variant(icon_); },
                 [this](auto&, const Variant& v) { icon_ = v.As<gdi::Picture>(); });
  // The comma runs CheckLoaded first, so an unloaded form raises 364 here.
  DefineProperty("Controls", [this](auto&) { return Variant(runtime::ObjectPtr(
                                                  (CheckLoaded(), controls_))); });
  DefineMethod("Show", [this](std::vector<Variant>& a) {
    // A modal argument that is left out or Empty means modeless.
    int modal = a.empty() || a[0].IsEmpty() ? vbModeless : runtime::CLng(a[0]);
    FormPtr owner = a.size() > 1 ? a[1].As<Form>() : nullptr;
    Show(modal, owner);
    return Variant();
  });
  DefineMethod("Hide", [this](auto&) {
    Hide();
    return Variant();
  });
  DefineMethod("TextWidth", [this](std::vector<Variant>& a) {
    if (a.empty()) Raise(450);
    return Variant(TextWidth(runtime::CStr(a[0])));
  });
  DefineMethod("SetFocus", [this](auto&) {
    SetFocus();
    return Variant();
  });
}

// ---- Registries and globals ---------------------------------------------------------------------

void RegisterFormClass(std::string_view name, FormFactory factory) {
  // Registering a name again replaces its factory, and an empty factory removes the class.
  auto key = runtime::FoldCase(name);
  if (factory) G().formClasses[key] = std::move(factory);
  else G().formClasses.erase(key);
}

bool IsFormClass(std::string_view name) {
  return G().formClasses.count(runtime::FoldCase(name)) != 0;
}

// Does not load the form. Whether repeated calls give the same form is up to the factory.
FormPtr DefaultForm(std::string_view name) {
  auto it = G().formClasses.find(runtime::FoldCase(name));
  if (it == G().formClasses.end()) Raise(5, "", "No form class '" + std::string(name) + "'");
  FormPtr f = it->second();
  if (!f) Raise(5);
  return f;
}

FormPtr LoadForm(std::string_view name) {
  FormPtr f = DefaultForm(name);
  f->Load();
  return f;
}

void RememberDefault(std::function<void()> release) { G().defaults.push_back(std::move(release)); }

void RegisterControlClass(std::string_view progId, ControlFactory factory) {
  auto key = runtime::FoldCase(progId);
  if (factory) G().controlClasses[key] = std::move(factory);
  else G().controlClasses.erase(key);
}

// Returns a copy, so a caller can unload forms while walking the result.
std::vector<FormPtr> LoadedForms() { return G().loaded; }

FormPtr FormFromHwnd(std::intptr_t hwnd) {
  // Unloaded forms have handle 0, so 0 must not be looked up.
  if (!hwnd) return nullptr;
  for (auto& f : G().loaded)
    if (f->hWnd() == hwnd) return f;
  return nullptr;
}

// Returns the innermost modal form still on screen. A form hidden by its own handler stays on the
// stack until its wait unwinds, and is skipped meanwhile.
FormPtr ModalForm() {
  auto& m = G().modal;
  for (auto it = m.rbegin(); it != m.rend(); ++it)
    if (auto f = it->lock(); f && f->Loaded() && f->Visible()) return f;
  return nullptr;
}

// The first pass unloads politely, last loaded first, and handlers may cancel or raise; the second
// forces out whatever remains. Both walk a copy, because unloading edits the list. Registered
// classes and recorded unhandled errors are kept.
void ResetForTests() {
  for (int pass = 0; pass < 2; ++pass) {
    auto loaded = G().loaded;
    for (auto it = loaded.rbegin(); it != loaded.rend(); ++it) {
      auto& f = *it;
      if (!f->Loaded()) continue;
      if (pass == 1) {
        f->ForceUnload();
        continue;
      }
      try {
        f->Unload();
      } catch (...) {
        // A form whose Unload fails (or ends the program) goes in the second pass.
      }
    }
  }
  G().loaded.clear();
  G().modal.clear();
  G().active.reset();
  // Moved out before the callbacks run, so one that calls RememberDefault does not change the list
  // being walked.
  auto defaults = std::move(G().defaults);
  G().defaults.clear();
  for (auto& release : defaults) release();
  Screen().MousePointer = vbDefault;
  G().activateFallback = nullptr;
}

FormEvents& Events() {
  static FormEvents e;
  return e;
}

ScreenObject& Screen() {
  static ScreenObject s;
  return s;
}

FormPtr ScreenObject::ActiveForm() const { return forms::ActiveForm(); }

// An open modal form comes first, then the last activated form if it is still visible, then the
// visible form loaded most recently.
FormPtr ActiveForm() {
  if (auto m = ModalForm()) return m;
  if (auto a = G().active.lock(); a && a->Loaded() && a->Visible()) return a;
  for (auto it = G().loaded.rbegin(); it != G().loaded.rend(); ++it)
    if ((*it)->Visible()) return *it;
  return nullptr;
}

// Captions are compared with case. An exact match wins at once; otherwise the first loaded form
// whose caption begins with the text is remembered, but used only if the fallback declines. Hidden
// forms are passed over.
void AppActivate(std::string_view caption) {
  FormPtr prefix;
  for (auto& f : G().loaded) {
    if (!f->Visible()) continue;
    if (f->Caption() == caption) {
      G().active = f;
      return;
    }
    if (!prefix && f->Caption().compare(0, caption.size(), caption) == 0) prefix = f;
  }
  if (G().activateFallback && G().activateFallback(caption)) return;
  if (prefix) {
    G().active = prefix;
    return;
  }
  Raise(5);
}

void SetAppActivateFallback(std::function<bool(std::string_view)> fallback) {
  G().activateFallback = std::move(fallback);
}

ClipboardObject& Clipboard() {
  static ClipboardObject c;
  return c;
}

// Only a bitmap with a handle and pixel data is accepted; a null or empty picture raises 481
// before the clipboard is touched.
void ClipboardObject::SetData(const PicturePtr& picture, int format) {
  if (format != vbCFDIB && format != vbCFBitmap) Raise(5);
  const gdi::Dib* dib = picture ? picture->Bitmap() : nullptr;
  if (!picture || picture->Type() != gdi::vbPicTypeBitmap || picture->Handle() == 0 || !dib)
    Raise(481);
  if (!gdi::ClipboardSetDib(*dib)) Raise(521, "", "Can't open Clipboard");
}

void ClipboardObject::Clear() {
  if (!gdi::OpenClipboard(0)) Raise(521, "", "Can't open Clipboard");
  gdi::EmptyClipboard();
  gdi::CloseClipboard();
}

// The list grows until ClearUnhandledErrors is called.
void RecordUnhandled(const runtime::Error& e) { G().unhandled.push_back(e); }
const std::vector<runtime::Error>& UnhandledErrors() { return G().unhandled; }
void ClearUnhandledErrors() { G().unhandled.clear(); }

void DoEvents() { loop::DoEvents(); }

}  // namespace forms
