#pragma once
// Command bars of one window: bars, their controls (buttons and popups with their own bars),
// faces, protection, OnUpdate, and click delivery by Tag across every window of the process.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gdi/Picture.h"
#include "runtime/Object.h"
#include "runtime/Signal.h"

namespace office {

using runtime::Variant;

enum MsoControlType : int { msoControlButton = 1, msoControlPopup = 10 };
enum MsoBarPosition : int {
  msoBarLeft = 0, msoBarTop = 1, msoBarRight = 2, msoBarBottom = 3, msoBarFloating = 4,
  msoBarPopup = 5, msoBarMenuBar = 6
};
enum MsoBarType : int { msoBarTypeNormal = 0, msoBarTypeMenuBar = 1, msoBarTypePopup = 2 };
enum MsoButtonStyle : int {
  msoButtonAutomatic = 0, msoButtonIcon = 1, msoButtonCaption = 2, msoButtonIconAndCaption = 3
};
enum MsoButtonState : int { msoButtonUp = 0, msoButtonDown = -1, msoButtonMixed = 2 };
enum MsoBarProtection : int {
  msoBarNoProtection = 0, msoBarNoCustomize = 1, msoBarNoResize = 2, msoBarNoMove = 4,
  msoBarNoChangeVisible = 8, msoBarNoChangeDock = 16, msoBarNoVerticalDock = 32,
  msoBarNoHorizontalDock = 64
};
inline constexpr int kCustomId = 1;                    // Id of a custom control
inline constexpr long kMethodFailed = -2147467259;     // 0x80004005: deleted objects, bad items
inline constexpr int kMinPictureVersion = 10;          // Picture and Mask need this host version

class CommandBars;
class CommandBar;
class CommandBarControls;
class CommandBarControl;
class CommandBarButton;
class CommandBarPopup;
using CommandBarsPtr = std::shared_ptr<CommandBars>;
using CommandBarPtr = std::shared_ptr<CommandBar>;
using CommandBarControlsPtr = std::shared_ptr<CommandBarControls>;
using CommandBarControlPtr = std::shared_ptr<CommandBarControl>;
using CommandBarButtonPtr = std::shared_ptr<CommandBarButton>;
using CommandBarPopupPtr = std::shared_ptr<CommandBarPopup>;

// A button's face as pixels (top-down rows, 0xAARRGGBB, alpha 0 = transparent) and where it
// came from.
struct Face {
  enum class Origin { None, BuiltIn, Picture, Pasted };
  Origin origin = Origin::None;
  int faceId = 0;            // the built-in face, 0 otherwise
  std::string pictureName;   // the picture's name on the picture road
  std::string maskName;      // the mask's name, "" without one
  bool hasMask = false;      // transparency came from a mask
  int width = 0, height = 0;
  // Faces with the same pixels share them: the rows of a bar show a few faces many times.
  std::shared_ptr<const std::vector<std::uint32_t>> argb;
  std::uint32_t Pixel(int x, int y) const { return Pixels().at(static_cast<size_t>(y * width + x)); }
  const std::vector<std::uint32_t>& Pixels() const {
    static const std::vector<std::uint32_t> none;
    return argb ? *argb : none;
  }
  bool Transparent(int x, int y) const { return (Pixel(x, y) >> 24) == 0; }
};

// Takes a control into a typed member of one kind: the other kind (or a non-control) raises 13,
// Nothing stays Nothing.
CommandBarButtonPtr AsButton(const Variant& v);
CommandBarPopupPtr AsPopup(const Variant& v);

// ---------------------------------------------------------------------------------------------
class CommandBarControl : public runtime::DispatchObject {
 public:
  ~CommandBarControl() override;
  virtual int Type() const = 0;

  // Every member below raises kMethodFailed once the control was deleted.
  std::string Caption() const;
  void SetCaption(const std::string& v);
  std::string Tag() const;
  void SetTag(const std::string& v);
  std::string TooltipText() const;
  void SetTooltipText(const std::string& v);
  bool Enabled() const;
  void SetEnabled(bool v);
  bool Visible() const;
  void SetVisible(bool v);
  bool BeginGroup() const;
  void SetBeginGroup(bool v);
  int Width() const;
  void SetWidth(int v);
  std::string Parameter() const;
  void SetParameter(const std::string& v);
  int Id() const;
  bool BuiltIn() const;
  long Index() const;          // 1-based position in its bar
  CommandBarPtr Parent() const;  // the bar holding it
  // Removes it (a popup with its entries) and detaches its sinks. The argument has no effect.
  void Delete(const Variant& temporary = Variant());

  bool IsLive() const { return live_; }  // never raises

 protected:
  CommandBarControl(std::weak_ptr<CommandBar> parent, int id, const runtime::MemberTable& members);
  void CheckLive() const;
  static const runtime::MemberTable& ControlMembers();
  virtual void OnDeleted() {}

 private:
  friend class CommandBarControls;
  friend class CommandBar;
  friend class CommandBarPopup;
  friend struct ClickDelivery;
  std::weak_ptr<CommandBar> parent_;
  int id_;
  bool live_ = true;
  std::string caption_, tag_, tooltip_, parameter_;
  bool enabled_ = true, visible_ = true, beginGroup_ = false;
  int width_ = 0;
};

class CommandBarButton : public CommandBarControl {
 public:
  // Handlers get the clicked control and one CancelDefault shared by the whole delivery.
  using ClickHandler = std::function<void(const CommandBarButtonPtr& ctrl, bool& cancelDefault)>;

  CommandBarButton(std::weak_ptr<CommandBar> parent, int id);
  std::string TypeName() const override { return "CommandBarButton"; }
  int Type() const override { return msoControlButton; }

  int Style() const;
  void SetStyle(int v);  // 0..3, else 5
  int State() const;
  void SetState(int v);  // 0, -1 or 2, else 5
  int FaceId() const;    // 0 after a picture or pasted face
  void SetFaceId(int v);  // built-in face, mask dropped; outside 0..32767 raises 5
  gdi::PicturePtr Picture() const;
  void SetPicture(const gdi::PicturePtr& pic);  // opaque face; 438 below host version 10
  gdi::PicturePtr Mask() const;
  void SetMask(const gdi::PicturePtr& pic);     // white transparent; size not the face's: 5
  // From the clipboard: "Toolbar Button Face" else CF_DIB; "Toolbar Button Mask" when there.
  // No picture there raises kMethodFailed.
  void PasteFace();
  // Puts the face on the clipboard as CF_DIB and "Toolbar Button Face" (+ mask with one).
  void CopyFace();
  const Face& GetFace() const { return face_; }  // never raises

  // The Click event. The sink stays attached while the Connection is held.
  [[nodiscard]] runtime::Connection OnClick(ClickHandler h);
  bool HasSinks() const;

 private:
  static const runtime::MemberTable& Members();
  friend struct ClickDelivery;
  void OnDeleted() override;
  struct Sink {
    std::uint64_t seq;
    std::weak_ptr<ClickHandler> handler;
  };
  int style_ = msoButtonAutomatic;
  int state_ = msoButtonUp;
  Face face_;
  gdi::PicturePtr picture_, mask_;
  std::vector<Sink> sinks_;
};

class CommandBarPopup : public CommandBarControl {
 public:
  CommandBarPopup(std::weak_ptr<CommandBar> parent, int id);
  std::string TypeName() const override { return "CommandBarPopup"; }
  int Type() const override { return msoControlPopup; }
  // Called once right after creation: makes the popup's own bar.
  void Init();
  CommandBarControlsPtr Controls() const;
  CommandBarPtr Bar() const;  // the popup's own bar (by name: CommandBar)

 private:
  static const runtime::MemberTable& Members();
  void OnDeleted() override;
  CommandBarPtr bar_;
};

// ---------------------------------------------------------------------------------------------
class CommandBarControls : public runtime::DispatchObject {
 public:
  explicit CommandBarControls(std::weak_ptr<CommandBar> bar);
  std::string TypeName() const override { return "CommandBarControls"; }
  long Count() const;
  CommandBarControlPtr Item(long index) const;  // 1-based; outside raises kMethodFailed
  CommandBarControlPtr Item(const std::string& caption) const;  // by caption; absent: kMethodFailed
  // Type 1 or 10; Id 1 for a custom control or a built-in id; Before 1..Count+1 (else 5),
  // the end when Empty. Raises on failure, never gives nothing.
  CommandBarControlPtr Add(const Variant& type = Variant(), const Variant& id = Variant(),
                           const Variant& parameter = Variant(), const Variant& before = Variant(),
                           const Variant& temporary = Variant());
  std::vector<CommandBarControlPtr> All() const;

 private:
  static const runtime::MemberTable& Members();
  std::weak_ptr<CommandBar> bar_;
};

class CommandBar : public runtime::DispatchObject {
 public:
  // Bars are made by CommandBars::Add, by host content and by popups.
  CommandBar(std::weak_ptr<CommandBars> owner, std::string name, int position, bool menuBar,
             bool builtIn);
  std::string TypeName() const override { return "CommandBar"; }

  // Every member raises kMethodFailed once the bar was deleted.
  std::string Name() const;
  void SetName(const std::string& v);
  CommandBarControlsPtr Controls() const;
  bool Visible() const;
  void SetVisible(bool v);  // stored; a popup bar shows only when opened
  bool Enabled() const;
  void SetEnabled(bool v);
  int Position() const;
  void SetPosition(int v);  // 0..4 (5 stays for popup bars); others raise 5
  int RowIndex() const;
  void SetRowIndex(int v);
  int Left() const;
  void SetLeft(int v);
  int Top() const;
  void SetTop(int v);
  int Protection() const;
  void SetProtection(int v);  // a combination of MsoBarProtection; others raise 5
  int Type() const;           // MsoBarType
  bool BuiltIn() const;
  bool IsMenuBar() const;
  long Index() const;  // position in its CommandBars (0 for a popup's bar)
  // Top-level controls only unless recursive. Empty criteria match anything.
  CommandBarControlPtr FindControl(const Variant& type = Variant(), const Variant& id = Variant(),
                                   const Variant& tag = Variant(), const Variant& visible = Variant(),
                                   const Variant& recursive = Variant()) const;
  // Deletes the bar and every control on it. A built-in bar raises kMethodFailed.
  void Delete();

  bool IsLive() const { return live_; }
  // The popup that owns this bar, or null for a bar of a window.
  CommandBarPopupPtr OwnerPopup() const { return ownerPopup_.lock(); }
  std::shared_ptr<CommandBars> Owner() const { return owner_.lock(); }
  // Makes Controls.Add on this bar fail (injection).
  void SetAddFails(bool v);
  bool AddFails() const { return addFails_; }
  // A popup bar ("Context Menu") that a person opened; its controls can then be clicked.
  bool Shown() const { return shown_; }
  void SetShown(bool v);

 private:
  friend class CommandBarControls;
  friend class CommandBarControl;
  friend class CommandBarPopup;
  friend class CommandBars;
  friend struct ClickDelivery;
  void CheckLive() const;
  static const runtime::MemberTable& Members();
  void Kill();  // deletes every control and marks the bar dead
  std::vector<CommandBarControlPtr> controls_;
  std::weak_ptr<CommandBars> owner_;
  std::weak_ptr<CommandBarPopup> ownerPopup_;
  CommandBarControlsPtr controlsObj_;
  std::string name_;
  int position_;
  bool menuBar_;
  bool builtIn_;
  bool live_ = true;
  bool visible_ = false;
  bool enabled_ = true;
  int rowIndex_ = 0, left_ = 0, top_ = 0, protection_ = 0;
  bool addFails_ = false;
  bool shown_ = false;
};

// ---------------------------------------------------------------------------------------------
class CommandBars : public runtime::DispatchObject {
 public:
  CommandBars();
  static CommandBarsPtr Create() { return std::make_shared<CommandBars>(); }
  std::string TypeName() const override { return "CommandBars"; }

  long Count() const;  // raises kMethodFailed while made unreadable
  CommandBarPtr Item(long index) const;            // 1-based; outside raises 5
  CommandBarPtr Item(const std::string& name) const;  // without case; absent raises 5
  // A new bar without controls, Protection 0, not visible. A name already taken (without
  // case) raises 5.
  CommandBarPtr Add(const Variant& name = Variant(), const Variant& position = Variant(),
                    const Variant& menuBar = Variant(), const Variant& temporary = Variant());
  // Every bar, its controls and all popups, depth-first in bar and control order.
  CommandBarControlPtr FindControl(const Variant& type = Variant(), const Variant& id = Variant(),
                                   const Variant& tag = Variant(),
                                   const Variant& visible = Variant()) const;
  CommandBarPtr ActiveMenuBar() const;  // the bar with MenuBar True, or Nothing
  std::vector<CommandBarPtr> All() const;  // live bars in order

  // The OnUpdate event; Post it from the loop with PostUpdate (at most one pending).
  runtime::Signal<> OnUpdate;
  void PostUpdate();

  // A bar of the host itself (BuiltIn True, cannot be deleted), visible unless a popup bar.
  CommandBarPtr AddBuiltIn(const std::string& name, int position, bool menuBar);

  // The stand-in's hooks and injections.
  void SetUnreadable(bool v);
  bool Unreadable() const { return unreadable_; }
  void SetActivator(std::function<void()> activate) { activate_ = std::move(activate); }
  void Activate() const { if (activate_) activate_(); }

 private:
  friend class CommandBar;
  void CheckReadable() const;
  void DefineMembers();
  std::vector<CommandBarPtr> bars_;
  bool unreadable_ = false;
  bool updatePending_ = false;
  std::function<void()> activate_;
};

// ---------------------------------------------------------------------------------------------
// What every window of the process shares: the host's version, click delivery, injections.
struct Host {
  int version = 11;  // major version of the host
  // Runs a built-in control's own action when no handler cancelled it.
  std::function<void(const CommandBarControlPtr&)> builtInAction;
  // Errors raised by click handlers, swallowed by the bars (number, description).
  std::vector<std::pair<long, std::string>> swallowed;
  // Controls.Add raises on this call number (1 = the next call), 0 = never.
  int failAddOnCall = 0;
  int addCalls = 0;
  // True while user input is refused (a modal form is open): clicks do nothing.
  std::function<bool()> inputBlocked;
};
Host& GetHost();

// How many changes the bars of the process have seen: a control or bar added or deleted, a
// face put on, any other value set to something new (protection aside, which shows nothing).
// It never goes back, so a caller can tell that nothing changed since it last looked.
std::uint64_t ChangeCount();
namespace detail {
void NoteChange();  // the layer's own setters count their changes with it
}
// Forgets swallowed errors and injections; sets version 11.
void ResetHostForTests();

// Delivers a click on the button as the host does: nothing unless it is live, enabled, visible
// and reachable (its bar open); then its own sinks and, for a non-empty Tag, every other live
// button's sinks with the same Tag, in the order they were attached. Returns whether the click
// was delivered. Activates the button's window first.
bool Click(const CommandBarButtonPtr& button);

}  // namespace office
