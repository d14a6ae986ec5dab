#pragma once
// Forms and the base of every control. A form class derives from Form, creates its design
// controls in Design() and handles its own events by overriding Form_Load, Form_QueryUnload and
// Form_Unload. Forms are always held by std::shared_ptr (make_shared, or Default<T>()).
//
// Lifecycle: Load builds the design controls and runs Form_Load; Show loads when needed and
// shows (modal: a nested loop until the form is hidden or unloaded); Unload runs QueryUnload and
// Unload, stops the timers and destroys every control. Nothing loads a form implicitly: a
// control of an unloaded form raises 364; fields of the form object survive Unload.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "forms/Font.h"
#include "gdi/Picture.h"
#include "runtime/Error.h"
#include "runtime/Object.h"
#include "runtime/Signal.h"

namespace forms {

class Form;
class Control;
class UserControl;
using FormPtr = std::shared_ptr<Form>;
using ControlPtr = std::shared_ptr<Control>;
using PicturePtr = gdi::PicturePtr;

// Show styles, unload modes, border styles, start-up positions, window states, mouse pointers.
enum : int { vbModeless = 0, vbModal = 1 };
enum : int {
  vbFormControlMenu = 0, vbFormCode = 1, vbAppWindows = 2, vbAppTaskManager = 3,
  vbFormMDIForm = 4, vbFormOwner = 5
};
enum : int {
  vbBSNone = 0, vbFixedSingle = 1, vbSizable = 2, vbFixedDialog = 3, vbFixedToolWindow = 4,
  vbSizableToolWindow = 5
};
enum : int {
  vbStartUpManual = 0, vbStartUpOwner = 1, vbStartUpScreen = 2, vbStartUpWindowsDefault = 3
};
enum : int { vbNormal = 0, vbMinimized = 1, vbMaximized = 2 };
enum : int { vbDefault = 0, vbArrow = 1, vbHourglass = 11 };
// Colours: OLE colours &HBBGGRR; system colours &H80000000 + index.
enum : std::uint32_t {
  vbBlack = 0x0, vbWhite = 0xFFFFFF, vbRed = 0xFF, vbGreen = 0xFF00, vbBlue = 0xFF0000,
  vbButtonFace = 0x8000000F, vbButtonShadow = 0x80000010, vbButtonText = 0x80000012,
  vbMenuText = 0x80000007, vbWindowBackground = 0x80000005, vbWindowText = 0x80000008,
  vbApplicationWorkspace = 0x8000000C, vb3DDKShadow = 0x80000015, vbInfoBackground = 0x80000018,
  vbInfoText = 0x80000017
};

// ---- Controls ---------------------------------------------------------------------------------

// Where a control lives: the form's list, or a user control's constituent controls.
class ControlList;

class Control : public runtime::DispatchObject {
 public:
  ~Control() override;
  std::string TypeName() const override { return kind_; }
  // The kind as the toolkit names it: "Timer", "CheckBox", "ImageCombo", ...
  const std::string& Kind() const { return kind_; }

  // Name and array index (-1 outside a control array). Readable after unload.
  const std::string& Name() const { return name_; }
  int Index() const;  // raises 343 outside an array
  bool InArray() const { return index_ >= 0; }
  int ArrayIndex() const { return index_; }
  bool DesignTime() const { return designTime_; }
  bool Alive() const { return alive_; }

  // The form the control is on (null once destroyed), the container it sits in (null: the form).
  FormPtr Parent() const;
  ControlPtr Container() const { return container_.lock(); }
  void Container(const ControlPtr& container);
  bool IsContainer() const { return isContainer_; }

  // Twips, relative to the container.
  int Left() const;
  void Left(int v);
  int Top() const;
  void Top(int v);
  int Width() const;
  void Width(int v);
  int Height() const;
  void Height(int v);
  void Move(int left, int top, int width = -1, int height = -1);

  bool Visible() const;  // the control's own setting
  void Visible(bool v);
  bool Enabled() const;
  void Enabled(bool v);
  const std::string& Tag() const;
  void Tag(std::string v);
  int TabIndex() const;
  void TabIndex(int v);
  bool TabStop() const;
  void TabStop(bool v);

  // Caption: kinds without one read "" and ignore writes.
  bool HasCaption() const { return hasCaption_; }
  std::string Caption() const;
  void Caption(std::string v);
  // Font: null for kinds without one (Timer, Line, Shape, Image).
  FontPtr Font() const;
  void Font(FontPtr f);
  std::uint32_t ForeColor() const;
  void ForeColor(std::uint32_t c);
  std::uint32_t BackColor() const;
  void BackColor(std::uint32_t c);

  // Moves the focus here; on a control that cannot take it (hidden, disabled, inside a hidden
  // container or form, or a kind without focus) it does nothing and raises nothing.
  void SetFocus();
  bool CanTakeFocus() const;
  bool HasFocus() const;
  // Visible on screen: its own Visible, every container's and the form's.
  bool Shown() const;
  // Enabled, and every container enabled.
  bool Usable() const;

  // The kind's state as one line of text for the renderer ("[x]", "\"text\"", items ...).
  virtual std::string Describe() const { return {}; }
  // The control's children (containers and user controls), in design order.
  std::vector<ControlPtr> Children() const;

  runtime::Signal<> GotFocus;
  runtime::Signal<> LostFocus;

 protected:
  struct Traits {
    bool caption = false, font = false, focus = false, container = false, colors = false;
  };
  Control(std::string kind, Traits traits);
  // Raises 364 once the control was destroyed.
  void Live() const;
  // A new control of the same kind with this one's properties (a control-array Load).
  virtual ControlPtr NewCopy() const = 0;
  // Copies the common properties onto a fresh copy.
  void CopyCommonTo(Control& other) const;
  // Called when the control joins a loaded form, and when it is destroyed.
  virtual void OnAttached() {}
  virtual void OnDestroyed() {}
  virtual void OnCaptionChanged() {}
  virtual void OnVisibilityChanged() {}
  // Late-bound members of the kinds; every access first checks the control is alive (364).
  void IntProp(std::string_view name, std::function<long()> get, std::function<void(long)> set = {});
  void DblProp(std::string_view name, std::function<double()> get,
               std::function<void(double)> set = {});
  void BoolProp(std::string_view name, std::function<bool()> get, std::function<void(bool)> set = {});
  void StrProp(std::string_view name, std::function<std::string()> get,
               std::function<void(const std::string&)> set = {});
  void ObjProp(std::string_view name, std::function<runtime::ObjectPtr()> get,
               std::function<void(const runtime::Variant&)> set = {});
  void Method(std::string_view name, std::function<runtime::Variant(std::vector<runtime::Variant>&)> m);

 public:
  runtime::Variant Invoke(std::string_view member, runtime::CallKind kind,
                          std::vector<runtime::Variant>& args) override;

 private:
  friend class Form;
  friend class ControlList;
  friend class UserControl;
  void DefineCommonMembers();

  std::string kind_;
  Traits traits_;
  bool hasCaption_;
  bool isContainer_;
  std::string name_;
  int index_ = -1;
  bool designTime_ = true;
  bool alive_ = true;
  std::weak_ptr<Form> form_;
  std::weak_ptr<Control> container_;
  ControlList* owner_ = nullptr;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true, enabled_ = true, tabStop_ = true;
  int tabIndex_ = 0;
  std::string tag_, caption_;
  FontPtr font_;
  std::uint32_t foreColor_ = vbButtonText, backColor_ = vbButtonFace;
};

// Helper for the kinds: copy of the kind with its properties.
template <class T>
class ControlOf : public Control {
 protected:
  using Control::Control;
  ControlPtr NewCopy() const override {
    auto copy = std::make_shared<T>();
    CopyCommonTo(*copy);
    static_cast<const T&>(*this).CopyStateTo(*copy);
    return copy;
  }
};

// The controls of a form or user control, in design order then run-time order. By late
// binding: Count, Item(position from 0, or name), Add(progId, name[, container]), Remove(name).
class ControlList : public runtime::DispatchObject {
 public:
  std::string TypeName() const override { return "Object"; }
  long Count() const { return static_cast<long>(items_.size()); }
  ControlPtr Item(long position) const;   // 0-based; outside raises 9 (design order)
  ControlPtr Item(std::string_view name) const;  // first of that name; none raises 730
  ControlPtr Find(std::string_view name, int index = -1) const;  // null when absent
  std::vector<ControlPtr> Snapshot() const { return items_; }
  std::vector<ControlPtr> InTabOrder() const;

  // A control created at run time by program identifier: "VB.CommandButton",
  // "ButtonPlusCtl.ButtonPlus", a user control's "Project.uscName". Raises 727 when the name
  // is taken, 5 for an unknown class. The user control is created, its design controls built
  // and its initialisation run while it is still invisible.
  ControlPtr Add(std::string_view progId, std::string_view name, const ControlPtr& container = {});
  // Removes and destroys a control added at run time; 5 for a design control or missing name.
  void Remove(std::string_view name);

 private:
  friend class Form;
  friend class UserControl;
  friend class Control;
  ControlList();
  void Attach(const ControlPtr& c);
  void Detach(const ControlPtr& c);
  void DestroyAll();
  std::weak_ptr<Form> form_;
  UserControl* page_ = nullptr;
  std::vector<ControlPtr> items_;
};

// A handle on a control array of a form: arr(i), Load arr(i), Unload arr(i).
template <class T>
class ControlArray {
 public:
  ControlArray(Form* form, std::string name) : form_(form), name_(std::move(name)) {}
  std::shared_ptr<T> operator()(int index) const;  // not loaded: 340
  // A new element: a copy of the lowest element's current properties, invisible, same place.
  // Raises 360 when loaded.
  std::shared_ptr<T> Load(int index) const;
  // Raises 362 for a design element, 340 when not loaded.
  void Unload(int index) const;
  bool Exists(int index) const;
  std::vector<int> Indexes() const;
  int Count() const { return static_cast<int>(Indexes().size()); }
  int LBound() const;
  int UBound() const;
  const std::string& Name() const { return name_; }

 private:
  Form* form_;
  std::string name_;
};

// ---- Forms ------------------------------------------------------------------------------------

class Form : public runtime::DispatchObject {
 public:
  explicit Form(std::string name);
  ~Form() override;
  std::string TypeName() const override { return name_; }

  const std::string& Name() const { return name_; }

  // Builds the design controls and runs Form_Load. A loaded form: nothing.
  void Load();
  // modal 0: loads when needed, makes visible, returns (inside the own Form_Load: only makes
  // visible). modal 1: loads, shows and runs a nested loop until hidden or unloaded; raises 400
  // when already visible, 364 when the form unloaded itself while loading.
  void Show(int modal = vbModeless, const FormPtr& owner = {});
  void Hide();
  // QueryUnload (code), Unload, then every control destroyed. Not loaded or already
  // unloading: nothing. A Cancel set by either event keeps the form loaded.
  void Unload() { UnloadWith(vbFormCode); }
  // The user closes the window by its close box (unload mode 0).
  void CloseBox() { UnloadWith(vbFormControlMenu); }
  void UnloadWith(int unloadMode);
  // Unloads without asking the form (no QueryUnload, no Unload event): tests' clean slate.
  void ForceUnload() {
    if (loaded_) Destroy();
  }

  bool Loaded() const { return loaded_; }
  bool Loading() const { return loading_; }
  bool Unloading() const { return unloading_; }
  bool Modal() const { return modal_; }

  // Window properties; they keep their values when the form unloads. Visible True shows
  // modeless (loading when needed), False hides.
  bool Visible() const { return visible_; }
  void Visible(bool v);
  const std::string& Caption() const { return caption_; }
  void Caption(std::string v) { caption_ = std::move(v); }
  int Left() const { return left_; }
  void Left(int v) { left_ = v; }
  int Top() const { return top_; }
  void Top(int v) { top_ = v; }
  int Width() const { return width_; }  // outer, twips
  void Width(int v) { width_ = v; }
  int Height() const { return height_; }
  void Height(int v) { height_ = v; }
  void Move(int left, int top, int width = -1, int height = -1);
  // Inner size: outer less the border and title bar of the BorderStyle.
  int ScaleWidth() const;
  int ScaleHeight() const;
  void ClientSize(int width, int height);  // sets the outer size for an inner size
  int BorderStyle() const { return borderStyle_; }
  void BorderStyle(int v) { borderStyle_ = v; }
  bool MinButton() const { return minButton_; }
  void MinButton(bool v) { minButton_ = v; }
  bool MaxButton() const { return maxButton_; }
  void MaxButton(bool v) { maxButton_ = v; }
  bool ControlBox() const { return controlBox_; }
  void ControlBox(bool v) { controlBox_ = v; }
  bool ShowInTaskbar() const { return showInTaskbar_; }
  void ShowInTaskbar(bool v) { showInTaskbar_ = v; }
  // A taskbar button: shown, and ShowInTaskbar or the WS_EX_APPWINDOW extended style.
  bool InTaskbar() const;
  int StartUpPosition() const { return startUpPosition_; }
  void StartUpPosition(int v) { startUpPosition_ = v; }
  int WindowState() const { return windowState_; }
  void WindowState(int v) { windowState_ = v; }
  PicturePtr Icon() const { return icon_; }
  void Icon(PicturePtr p) { icon_ = std::move(p); }
  FontPtr Font() const { return font_; }
  void Font(FontPtr f) { font_ = f ? std::move(f) : std::make_shared<forms::Font>(); }
  std::uint32_t BackColor() const { return backColor_; }
  void BackColor(std::uint32_t c) { backColor_ = c; }
  // The window handle while loaded, else 0 (reading it never loads the form).
  std::intptr_t hWnd() const { return hwnd_; }
  // Twips of text in the form's font; never loads the form.
  double TextWidth(std::string_view text) const;

  // Every control, nested ones included: design order, then run-time order. Touching the
  // controls of an unloaded form raises 364.
  ControlList& Controls();
  ControlPtr ActiveControl() const { return focus_.lock(); }
  void SetFocus();

  // The form's own array handles and design controls, by name (nullptr when absent).
  ControlPtr FindControl(std::string_view name, int index = -1) const;

 protected:
  // Creates the design controls; runs at every load, before Form_Load.
  virtual void Design() {}
  virtual void Form_Load() {}
  virtual void Form_QueryUnload(int& Cancel, int UnloadMode) { (void)Cancel, (void)UnloadMode; }
  virtual void Form_Unload(int& Cancel) { (void)Cancel; }

  // A design control: created, named and put into the container (null: the form).
  template <class T>
  std::shared_ptr<T> Add(std::string name, const ControlPtr& container = {}) {
    auto c = std::make_shared<T>();
    AttachControl(c, std::move(name), -1, container, true);
    return c;
  }
  // A design element of a control array.
  template <class T>
  std::shared_ptr<T> AddElement(std::string name, int index, const ControlPtr& container = {}) {
    auto c = std::make_shared<T>();
    AttachControl(c, std::move(name), index, container, true);
    return c;
  }
  // Keeps an event connection for as long as the form stays loaded.
  void On(runtime::Connection c) { connections_.push_back(std::move(c)); }
  template <class Sig, class F>
  void On(Sig& signal, F&& handler) {
    connections_.push_back(signal.Connect(std::forward<F>(handler)));
  }

 private:
  template <class T>
  friend class ControlArray;
  friend class Control;
  friend class ControlList;
  void DefineMembers();
  void AttachControl(const ControlPtr& c, std::string name, int index, const ControlPtr& container,
                     bool design);
  ControlPtr ArrayElement(const std::string& name, int index) const;  // 340
  ControlPtr LoadElement(const std::string& name, int index);         // 360, 340
  void UnloadElement(const std::string& name, int index);             // 362, 340
  std::vector<int> ArrayIndexes(const std::string& name) const;
  void Place(const FormPtr& owner);
  void CheckLoaded() const;  // 364
  void Destroy();  // the end of an unload: controls, window, the loaded list
 public:
  runtime::Variant Invoke(std::string_view member, runtime::CallKind kind,
                          std::vector<runtime::Variant>& args) override;

 private:
  bool placed_ = false;

  std::string name_;
  std::string caption_;
  int left_ = 0, top_ = 0, width_ = 4800, height_ = 3600;
  int borderStyle_ = vbSizable;
  bool minButton_ = true, maxButton_ = true, controlBox_ = true, showInTaskbar_ = true;
  int startUpPosition_ = vbStartUpWindowsDefault;
  int windowState_ = vbNormal;
  PicturePtr icon_;
  FontPtr font_;
  std::uint32_t backColor_ = vbButtonFace;
  bool loaded_ = false, loading_ = false, unloading_ = false, visible_ = false, modal_ = false;
  std::intptr_t hwnd_ = 0;
  std::shared_ptr<ControlList> controls_;
  std::weak_ptr<Control> focus_;
  std::vector<runtime::Connection> connections_;
  std::weak_ptr<Form> owner_;
};

template <class T>
std::shared_ptr<T> ControlArray<T>::operator()(int index) const {
  return std::static_pointer_cast<T>(form_->ArrayElement(name_, index));
}
template <class T>
std::shared_ptr<T> ControlArray<T>::Load(int index) const {
  return std::static_pointer_cast<T>(form_->LoadElement(name_, index));
}
template <class T>
void ControlArray<T>::Unload(int index) const {
  form_->UnloadElement(name_, index);
}
template <class T>
bool ControlArray<T>::Exists(int index) const {
  for (int i : form_->ArrayIndexes(name_))
    if (i == index) return true;
  return false;
}
template <class T>
std::vector<int> ControlArray<T>::Indexes() const {
  return form_->ArrayIndexes(name_);
}
template <class T>
int ControlArray<T>::LBound() const {
  auto v = Indexes();
  return v.empty() ? 0 : v.front();
}
template <class T>
int ControlArray<T>::UBound() const {
  auto v = Indexes();
  return v.empty() ? -1 : v.back();
}

// ---- User controls ----------------------------------------------------------------------------

// A user control (a settings page): a container with its own constituent controls, created by
// class name at run time (ControlList::Add). Its late-bound members are its own public methods.
class UserControl : public Control {
 public:
  explicit UserControl(std::string className);
  std::string TypeName() const override { return className_; }
  const std::string& ClassName() const { return className_; }
  // The page's own controls.
  ControlList& Controls() { return *controls_; }
  const ControlList& Controls() const { return *controls_; }
  // The extender's .object: the page itself.
  std::shared_ptr<UserControl> object() {
    return std::static_pointer_cast<UserControl>(shared_from_this());
  }
  std::string Describe() const override;

 protected:
  // Builds the constituent controls, then runs the initialisation.
  virtual void Design() {}
  virtual void UserControl_Initialize() {}
  virtual void UserControl_Terminate() {}
  template <class T>
  std::shared_ptr<T> Add(std::string name, const ControlPtr& container = {}) {
    auto c = std::make_shared<T>();
    AttachOwn(c, std::move(name), container);
    return c;
  }
  void On(runtime::Connection c) { connections_.push_back(std::move(c)); }
  template <class Sig, class F>
  void On(Sig& signal, F&& handler) {
    connections_.push_back(signal.Connect(std::forward<F>(handler)));
  }
  ControlPtr NewCopy() const override;  // user controls are not array elements: 5

 private:
  friend class ControlList;
  void Create();  // Design + initialisation
  void AttachOwn(const ControlPtr& c, std::string name, const ControlPtr& container);
  void OnDestroyed() override;
  std::string className_;
  std::shared_ptr<ControlList> controls_;
  std::vector<runtime::Connection> connections_;
};

// ---- Registries, the Forms collection, the screen ---------------------------------------------

using FormFactory = std::function<FormPtr()>;
using ControlFactory = std::function<ControlPtr()>;

// Form classes by name (loading by name), with their default instances.
void RegisterFormClass(std::string_view name, FormFactory factory);
bool IsFormClass(std::string_view name);
// The default instance of a registered form class (created on first use); unknown: raises 5.
FormPtr DefaultForm(std::string_view name);
// The default instance, loaded.
FormPtr LoadForm(std::string_view name);

// The default instance of a form class: one per class, created on first use.
void RememberDefault(std::function<void()> release);
template <class T>
std::shared_ptr<T>& DefaultSlot() {
  static std::shared_ptr<T> slot;
  return slot;
}
template <class T>
std::shared_ptr<T> Default() {
  auto& slot = DefaultSlot<T>();
  if (!slot) {
    slot = std::make_shared<T>();
    RememberDefault([] { DefaultSlot<T>().reset(); });
  }
  return slot;
}
template <class T>
void RegisterFormClass(std::string_view name) {
  RegisterFormClass(name, [] { return FormPtr(Default<T>()); });
}

// Controls created by program identifier ("VB.Timer", "ButtonPlusCtl.ButtonPlus", user
// controls "Project.uscPage"). Names compare without case. The toolkit's own kinds are
// registered from the start.
void RegisterControlClass(std::string_view progId, ControlFactory factory);
template <class T>
void RegisterUserControl(std::string_view progId) {
  RegisterControlClass(progId, [] { return ControlPtr(std::make_shared<T>()); });
}

// The loaded forms, in the order they were loaded.
std::vector<FormPtr> LoadedForms();
// The form of a window handle (loaded forms only), or null.
FormPtr FormFromHwnd(std::intptr_t hwnd);
// The innermost modal form being shown, or null.
FormPtr ModalForm();

// Unloads every loaded form (code) and releases the default instances: tests' clean slate.
void ResetForTests();

// Seen by the stand-in and the renderer: a form shown, hidden or unloaded.
struct FormEvents {
  runtime::Signal<const FormPtr&> Shown;
  runtime::Signal<const FormPtr&> Hidden;
  runtime::Signal<const FormPtr&> Unloaded;
};
FormEvents& Events();

// Screen: the process-wide mouse pointer and the desktop size (1920 x 1080 pixels).
struct ScreenObject {
  int MousePointer = vbDefault;
  int Width() const { return 1920 * kTwipsPerPixel; }
  int Height() const { return 1080 * kTwipsPerPixel; }
  FormPtr ActiveForm() const;
};
ScreenObject& Screen();

// The clipboard of the process (gdi's): Clipboard.SetData and Clipboard.Clear.
enum : int { vbCFText = 1, vbCFBitmap = 2, vbCFMetafile = 3, vbCFDIB = 8, vbCFPalette = 9 };
struct ClipboardObject {
  // Empties the clipboard and puts the picture on it as a device-independent bitmap (format
  // vbCFDIB or vbCFBitmap; others raise 5). Nothing, or not a bitmap picture, raises 481; a
  // clipboard that cannot be opened raises 521.
  void SetData(const PicturePtr& picture, int format = vbCFBitmap);
  void Clear();  // 521 when it cannot be opened
};
ClipboardObject& Clipboard();

// Brings the own process's window with this caption to the front (else the first whose caption
// begins with it); none raises 5.
void AppActivate(std::string_view caption);
FormPtr ActiveForm();
// Asked when no form has the caption (outlook-sim: its explorers and inspectors); true when
// it activated a window.
void SetAppActivateFallback(std::function<bool(std::string_view caption)> fallback);

// Run-time errors that escaped an event handler raised by the loop or by user input (a tick,
// a driver's click): recorded here, and the loop goes on. Tests fail on them.
void RecordUnhandled(const runtime::Error& e);
const std::vector<runtime::Error>& UnhandledErrors();
void ClearUnhandledErrors();

// Runs posted calls, input and due timers once (the loop's DoEvents).
void DoEvents();

}  // namespace forms
