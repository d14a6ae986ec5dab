/*
 * Holds the state, range checks and events of the toolkit's controls. Each control's constructor
 * defines late-bound members whose lambdas convert Variants and then call the same typed accessors
 * that C++ code uses, so both routes meet the same checks. A typical setter calls Live(),
 * validates, stores the value and only then raises its event, holding a reference to itself
 * meanwhile. List-like controls own their entries in vectors, renumber them after changes, and
 * show them to late-bound callers through a CollectionView built on first use.
 * RegisterBuiltinControls ties the classes to their program identifiers.
 */
#include "forms/Controls.h"

#include <algorithm>
#include <sstream>

#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"

namespace forms {

using runtime::CallKind;
using runtime::Raise;
using runtime::Variant;

namespace {
// The cast picks the 32-bit integer form of Variant, since long can be wider than that.
Variant Long(long v) { return Variant(static_cast<std::int32_t>(v)); }
std::string Quote(const std::string& s) { return "\"" + s + "\""; }
std::string InBrackets(const std::string& s) { return "[" + s + "]"; }
// Both sides are folded, so "Open" and "OPEN" count as the same key, for lookups and for the
// uniqueness check alike.
bool SameKey(std::string_view a, std::string_view b) {
  return runtime::FoldCase(a) == runtime::FoldCase(b);
}
[[noreturn]] void BadIndex() { Raise(35600, "", "Index out of bounds"); }
// Being noreturn matters here: ItemByKey ends with this call and has no return statement after it.
[[noreturn]] void NoElement() { Raise(35601, "", "Element not found"); }
[[noreturn]] void DupKey() { Raise(35602, "", "Key is not unique in collection"); }

// The keyed, 1-based lists of the common controls (ListImages, ComboItems, ListItems).
template <class Ptr>
void CheckNewKey(const std::vector<Ptr>& items, std::string_view key) {
  // An empty key means the entry has none, and many entries may be like that; only a non-empty key
  // has to be unique.
  if (key.empty()) return;
  for (auto& i : items)
    if (SameKey(i->Key(), key)) DupKey();
}
// Where an Add puts its entry: 0 means the end; anything else must be 1 to Count + 1.
inline int InsertPosition(int index, int count) {
  // With 3 entries, 0 becomes 4 and appends, 1 inserts in front, 4 is the last accepted value, and
  // 5 or -1 raises the index error. The result is 1-based, so callers subtract 1 to get an
  // iterator offset.
  if (index == 0) index = count + 1;
  if (index < 1 || index > count + 1) BadIndex();
  return index;
}
template <class Ptr>
Ptr ItemAt(const std::vector<Ptr>& items, int index) {
  // The check is done on the signed value, before the cast to size_t, so that zero and negative
  // indexes are caught here and don't wrap to huge offsets.
  if (index < 1 || index > static_cast<int>(items.size())) BadIndex();
  return items[static_cast<std::size_t>(index - 1)];
}
template <class Ptr>
Ptr ItemByKey(const std::vector<Ptr>& items, std::string_view key) {
  // Entries without a key are passed over, so searching for an empty key ends in "Element not
  // found" and doesn't return the first unkeyed entry.
  for (auto& i : items)
    if (!i->Key().empty() && SameKey(i->Key(), key)) return i;
  NoElement();
}

// A late-bound collection over a typed one (ComboItems, ListItems, ListImages, ColumnHeaders).
class CollectionView : public runtime::DispatchObject {
 public:
  // The typed collection behind a view, as a set of callbacks. count and item must be set, because
  // Count and Item call them without a test; add, remove and clear may be left empty, and the view
  // then doesn't define that method.
  struct Ops {
    std::function<long()> count;
    std::function<runtime::ObjectPtr(const Variant&)> item;
    std::function<runtime::ObjectPtr(std::vector<Variant>&)> add;
    std::function<void(const Variant&)> remove;
    std::function<void()> clear;
  };
  explicit CollectionView(Ops ops) : ops_(std::move(ops)) {
    DefineProperty("Count", [this](auto&) { return Long(ops_.count()); });
    DefineMethod("Item", [this](std::vector<Variant>& a) {
      if (a.empty()) Raise(450);
      return Variant(ops_.item(a[0]));
    });
    // The tests run once, at construction, so the set of methods a view offers is fixed from then
    // on.
    if (ops_.add)
      DefineMethod("Add", [this](std::vector<Variant>& a) { return Variant(ops_.add(a)); });
    if (ops_.remove)
      DefineMethod("Remove", [this](std::vector<Variant>& a) {
        if (a.empty()) Raise(450);
        ops_.remove(a[0]);
        return Variant();
      });
    if (ops_.clear)
      DefineMethod("Clear", [this](auto&) {
        ops_.clear();
        return Variant();
      });
  }
  std::string TypeName() const override { return "Object"; }
  // Collection(i) as a default member.
  Variant Invoke(std::string_view member, CallKind kind, std::vector<Variant>& args) override {
    // An empty member name stands for the default member and is sent on as Item with its arguments
    // unchanged.
    if (member.empty()) return DispatchObject::Invoke("Item", kind, args);
    return DispatchObject::Invoke(member, kind, args);
  }

 private:
  Ops ops_;
};

// Optional arguments by position: missing or Empty counts as omitted.
const Variant* Arg(const std::vector<Variant>& a, std::size_t i) {
  // The pointer returned refers into the caller's vector, so it is good only while that vector is
  // not changed.
  if (i >= a.size() || a[i].IsEmpty()) return nullptr;
  return &a[i];
}
// An omitted string becomes "", which the Add methods read as "no key" or "no text".
std::string ArgStr(const std::vector<Variant>& a, std::size_t i) {
  auto* v = Arg(a, i);
  return v ? runtime::CStr(*v) : std::string();
}
// An omitted number becomes 0. The Add methods rely on this: position 0 means the end, and image 0
// means no image. Where 0 is a real choice that differs from the default, the caller must test Arg
// itself.
int ArgInt(const std::vector<Variant>& a, std::size_t i) {
  auto* v = Arg(a, i);
  return v ? runtime::CLng(*v) : 0;
}
}  // namespace

// ---- Timer --------------------------------------------------------------------------------------

Timer::Timer() : ControlOf<Timer>("Timer", Traits{}) {
  IntProp("Interval", [this] { return Interval(); }, [this](long v) { Interval(v); });
  BoolProp("Enabled", [this] { return Enabled(); }, [this](bool v) { Enabled(v); });
}

// Cancels a timer that is still set. After OnDestroyed timer_ is 0, so the same timer isn't killed
// twice.
Timer::~Timer() {
  if (timer_ && loop_) loop_->KillTimer(timer_);
}

long Timer::Interval() const {
  Live();
  return interval_;
}
void Timer::Interval(long ms) {
  Live();
  // Zero is accepted and stored, but Rearm sets no timer for it, so an interval of 0 keeps the
  // control silent even when it is enabled.
  if (ms < 0 || ms > 65535) Raise(380);
  interval_ = ms;
  Rearm();
}
bool Timer::Enabled() const {
  Live();
  return on_;
}
void Timer::Enabled(bool on) {
  Live();
  on_ = on;
  Rearm();
}

// Drops the running timer and sets a new one only if the control is alive, enabled, has a positive
// interval and sits on a loaded form. Interval and Enabled call this without comparing old and new
// values, so writing the same interval again restarts the wait from the beginning.
void Timer::Rearm() {
  if (timer_ && loop_) loop_->KillTimer(timer_);
  // Cleared before the early return below, so that timer_ is nonzero only while a timer is set.
  timer_ = 0;
  auto f = Parent();
  if (!Alive() || !on_ || interval_ <= 0 || !f || !f->Loaded()) return;
  // The loop is remembered because a later KillTimer has to go to the loop that issued this timer
  // id.
  loop_ = &loop::Current();
  // The loop's callback holds only a weak reference, so a pending timer doesn't keep the control
  // alive.
  std::weak_ptr<Control> weak = std::static_pointer_cast<Control>(shared_from_this());
  timer_ = loop_->SetTimer(interval_, [weak] {
    auto self = std::static_pointer_cast<Timer>(weak.lock());
    // lock() succeeds as long as anyone still holds the object, so Alive() must be asked as well
    // before the tick is raised.
    if (!self || !self->Alive()) return;
    auto form = self->Parent();  // the form stays alive for the tick
    try {
      self->Tick();
    } catch (const runtime::Error& e) {
      RecordUnhandled(e);  // an untrapped error ends the tick's handler only
    }
  });
}

// Stops the timer when the control is destroyed, without waiting for the last reference to go
// away. Zeroing timer_ leaves the destructor nothing to kill.
void Timer::OnDestroyed() {
  if (timer_ && loop_) loop_->KillTimer(timer_);
  timer_ = 0;
}

std::string Timer::Describe() const {
  return std::to_string(interval_) + " ms " + (on_ ? "on" : "off");
}

// ---- CheckBox -----------------------------------------------------------------------------------

CheckBox::CheckBox() : ControlOf<CheckBox>("CheckBox", Traits{true, true, true, false, true}) {
  IntProp("Value", [this] { return Value(); }, [this](long v) { Value(static_cast<int>(v)); });
}
int CheckBox::Value() const {
  Live();
  return value_;
}
void CheckBox::Value(int v) {
  Live();
  // The three states are consecutive, from vbUnchecked to vbGrayed, so one range test covers them.
  if (v < vbUnchecked || v > vbGrayed) Raise(380);
  // Writing the current value raises no Click. This also ends the recursion when a Click handler
  // sets the value that is already there.
  if (v == value_) return;
  value_ = v;
  // value_ is stored first, so the handler reads the new state. The reference keeps this object in
  // memory if the handler lets go of the last other one; shared_from_this needs the control to be
  // owned by a shared_ptr, so controls can't live on the stack.
  auto hold = shared_from_this();
  Click();
}
std::string CheckBox::Describe() const {
  std::string box = value_ == vbChecked ? "[x]" : value_ == vbGrayed ? "[-]" : "[ ]";
  return box + " " + Quote(Caption());
}

// ---- TextBox ------------------------------------------------------------------------------------

TextBox::TextBox() : ControlOf<TextBox>("TextBox", Traits{false, true, true, false, true}) {
  BackColor(vbWindowBackground);
  ForeColor(vbWindowText);
  StrProp("Text", [this] { return Text(); }, [this](const std::string& v) { Text(v); });
  BoolProp("Locked", [this] { return Locked(); }, [this](bool v) { Locked(v); });
  BoolProp("MultiLine", [this] { return MultiLine(); }, [this](bool v) { MultiLine(v); });
  IntProp("MaxLength", [this] { return MaxLength(); }, [this](long v) { MaxLength(v); });
  IntProp("SelStart", [this] { return SelStart(); }, [this](long v) { SelStart(v); });
  // Colors are unsigned 32-bit values but travel as long on the late-bound side. The cast in the
  // setter wraps negative numbers: -2147483640 is stored as 0x80000008.
  IntProp("ForeColor", [this] { return static_cast<long>(ForeColor()); },
          [this](long v) { ForeColor(static_cast<std::uint32_t>(v)); });
  IntProp("BackColor", [this] { return static_cast<long>(BackColor()); },
          [this](long v) { BackColor(static_cast<std::uint32_t>(v)); });
}
const std::string& TextBox::Text() const {
  Live();
  return text_;
}
void TextBox::Text(std::string v) {
  Live();
  // Assigning the same text raises no Change, so a handler that writes back an unchanged text
  // doesn't call itself forever.
  if (v == text_) return;
  text_ = std::move(v);
  // The caret is pulled back into the new text before Change runs, so the handler sees a valid
  // position: a caret at 5 in "hello" becomes 2 when the text turns into "hi". The length is that
  // of the ToU32 form, not the byte count of text_.
  selStart_ = std::min<long>(selStart_, static_cast<long>(runtime::ToU32(text_).size()));
  auto hold = shared_from_this();
  Change();
}
bool TextBox::Locked() const { Live(); return locked_; }
void TextBox::Locked(bool v) { Live(); locked_ = v; }
bool TextBox::MultiLine() const { Live(); return multiLine_; }
void TextBox::MultiLine(bool v) { Live(); multiLine_ = v; }
long TextBox::MaxLength() const { Live(); return maxLength_; }
void TextBox::MaxLength(long v) {
  Live();
  if (v < 0) Raise(380);
  maxLength_ = v;
}
long TextBox::SelStart() const { Live(); return selStart_; }
void TextBox::SelStart(long v) {
  Live();
  if (v < 0) Raise(380);
  // A position past the end is not an error, unlike a negative one; it lands at the end of the
  // text, measured in the same units as in Text.
  selStart_ = std::min<long>(v, static_cast<long>(runtime::ToU32(text_).size()));
}
// Keeps the description on one line: carriage returns are dropped and each line feed is written as
// a backslash and an n, so a CR LF pair shows up once.
std::string TextBox::Describe() const {
  std::string t = text_;
  std::string out;
  for (char c : t) {
    if (c == '\r') continue;
    if (c == '\n') out += "\\n";
    else out += c;
  }
  return Quote(out) + (locked_ ? " locked" : "");
}

// ---- Label, CommandButton -----------------------------------------------------------------------

Label::Label() : ControlOf<Label>("Label", Traits{true, true, false, false, true}) {
  IntProp("Alignment", [this] { return Alignment(); }, [this](long v) { Alignment(static_cast<int>(v)); });
  BoolProp("AutoSize", [this] { return AutoSize(); }, [this](bool v) { AutoSize(v); });
  IntProp("BackStyle", [this] { return BackStyle(); }, [this](long v) { BackStyle(static_cast<int>(v)); });
}
int Label::Alignment() const { Live(); return alignment_; }
void Label::Alignment(int v) {
  Live();
  // Three alignments, 0 to 2, are accepted; anything else raises 380 and leaves the old value in
  // place.
  if (v < 0 || v > 2) Raise(380);
  alignment_ = v;
}
bool Label::AutoSize() const { Live(); return autoSize_; }
void Label::AutoSize(bool v) { Live(); autoSize_ = v; }
int Label::BackStyle() const { Live(); return backStyle_; }
void Label::BackStyle(int v) {
  Live();
  if (v < 0 || v > 1) Raise(380);
  backStyle_ = v;
}
std::string Label::Describe() const { return Quote(Caption()); }

CommandButton::CommandButton()
    : ControlOf<CommandButton>("CommandButton", Traits{true, true, true, false, true}) {
  BoolProp("Default", [this] { return Default(); }, [this](bool v) { Default(v); });
  BoolProp("Cancel", [this] { return Cancel(); }, [this](bool v) { Cancel(v); });
  // Reading Value gives false whatever has happened, while writing it acts as a press. The
  // property has no field behind it.
  BoolProp("Value", [] { return false; }, [this](bool v) { Value(v); });
}
bool CommandButton::Default() const { Live(); return default_; }
void CommandButton::Default(bool v) { Live(); default_ = v; }
bool CommandButton::Cancel() const { Live(); return cancel_; }
void CommandButton::Cancel(bool v) { Live(); cancel_ = v; }
void CommandButton::Value(bool v) {
  Live();
  // Only true presses the button. Writing false is accepted and does nothing, so it raises no
  // Click.
  if (!v) return;
  auto hold = shared_from_this();
  Click();
}
// Shows the caption in brackets followed by its roles, for example [OK] default.
std::string CommandButton::Describe() const {
  std::string s = InBrackets(Caption());
  if (default_) s += " default";
  if (cancel_) s += " cancel";
  return s;
}

// ---- ListControl, ComboBox, ListBox -------------------------------------------------------------

void ListControl::DefineListMembers() {
  // Late-bound members shared by ComboBox and ListBox, which call this from their constructors.
  // Required arguments are checked here, with error 450 when one is missing; range checks are left
  // to the typed methods.
  Method("AddItem", [this](std::vector<Variant>& a) {
    if (a.empty()) Raise(450);
    // An omitted or Empty position becomes -1, which tells AddItem to choose the place. 0 could
    // not serve for that, since these lists are 0-based and 0 is the first row.
    AddItem(runtime::CStr(a[0]), Arg(a, 1) ? runtime::CLng(a[1]) : -1);
    return Variant();
  });
  Method("RemoveItem", [this](std::vector<Variant>& a) {
    if (a.empty()) Raise(450);
    RemoveItem(runtime::CLng(a[0]));
    return Variant();
  });
  Method("Clear", [this](auto&) {
    Clear();
    return Variant();
  });
  IntProp("ListCount", [this] { return ListCount(); });
  IntProp("ListIndex", [this] { return ListIndex(); }, [this](long v) { ListIndex(static_cast<int>(v)); });
  IntProp("NewIndex", [this] { return NewIndex(); });
  BoolProp("Sorted", [this] { return Sorted(); }, [this](bool v) { Sorted(v); });
  // An indexed property: the row arrives in the argument vector, and on assignment the new value
  // comes separately as v.
  DefineProperty(
      "List",
      [this](std::vector<Variant>& a) {
        if (a.empty()) Raise(450);
        return Variant(List(runtime::CLng(a[0])));
      },
      [this](std::vector<Variant>& a, const Variant& v) {
        if (a.empty()) Raise(450);
        List(runtime::CLng(a[0]), runtime::CStr(v));
      });
  DefineProperty(
      "ItemData",
      [this](std::vector<Variant>& a) {
        if (a.empty()) Raise(450);
        return Long(ItemData(runtime::CLng(a[0])));
      },
      [this](std::vector<Variant>& a, const Variant& v) {
        if (a.empty()) Raise(450);
        ItemData(runtime::CLng(a[0]), runtime::CLng(v));
      });
}

// Inserts a row and keeps the three things that depend on positions in step: the item data, the
// selected index and NewIndex. No event is raised, even if the selected row moves.
void ListControl::AddItem(std::string item, int index) {
  Live();
  int n = ListCount();
  // Valid positions run from 0 to the row count, where the count itself appends; -1 leaves the
  // choice to the list.
  if (index > n || index < -1) Raise(5);
  if (index < 0) {
    index = n;
    // Sorting applies only when no position was given. An explicit index is obeyed even in a
    // sorted list, so the order can then be broken by the caller.
    if (sorted_) {
      // Sorted lists compare without case, as the toolkit does.
      auto key = runtime::FoldCase(item);
      // Walks past all rows that are less than or equal to the new one, so an equal text goes
      // after those already there. With "Apple" and "cherry" in the list, "Banana" passes the
      // first, stops at the second and gets index 1.
      index = 0;
      while (index < n && runtime::FoldCase(items_[static_cast<std::size_t>(index)]) <= key) ++index;
    }
  }
  // items_ and data_ are parallel vectors: row i uses element i of both, so each insert or erase
  // has to be made in the two of them. A new row starts with item data 0.
  items_.insert(items_.begin() + index, std::move(item));
  data_.insert(data_.begin() + index, 0);
  // The selection stays on the same row, not on the same number: with row 1 selected, an insert at
  // 1 or 0 makes it 2, and an insert at 2 leaves it.
  if (listIndex_ >= index) ++listIndex_;
  newIndex_ = index;
}

// Removing the selected row clears the selection; removing one above it moves the index down by
// one so that it still names the same row. Neither case raises Click.
void ListControl::RemoveItem(int index) {
  Live();
  if (index < 0 || index >= ListCount()) Raise(5);
  items_.erase(items_.begin() + index);
  data_.erase(data_.begin() + index);
  if (listIndex_ == index) listIndex_ = -1;
  else if (listIndex_ > index) --listIndex_;
}

void ListControl::Clear() {
  Live();
  items_.clear();
  data_.clear();
  listIndex_ = -1;
  newIndex_ = -1;
}

int ListControl::ListCount() const {
  Live();
  return static_cast<int>(items_.size());
}
// Reading outside the list gives an empty string, so a caller may ask for List(ListIndex) with
// nothing selected. The setter below is stricter and raises 381.
std::string ListControl::List(int index) const {
  Live();
  if (index < 0 || index >= ListCount()) return {};
  return items_[static_cast<std::size_t>(index)];
}
void ListControl::List(int index, std::string v) {
  Live();
  if (index < 0 || index >= ListCount()) Raise(381);
  items_[static_cast<std::size_t>(index)] = std::move(v);
}
int ListControl::ListIndex() const {
  Live();
  return listIndex_;
}
// Changes the selection, with -1 meaning none. Click is raised for changes made from code too, but
// not when the index stays the same.
void ListControl::ListIndex(int v) {
  Live();
  if (v < -1 || v >= ListCount()) Raise(380);
  if (v == listIndex_) return;
  listIndex_ = v;
  auto hold = shared_from_this();
  // Must come before Click: ComboBox copies the chosen row into its text here, so the handler
  // already reads the new Text.
  OnSelectionChanged();
  Click();
}
long ListControl::ItemData(int index) const {
  Live();
  if (index < 0 || index >= ListCount()) Raise(381);
  return data_[static_cast<std::size_t>(index)];
}
void ListControl::ItemData(int index, long v) {
  Live();
  if (index < 0 || index >= ListCount()) Raise(381);
  data_[static_cast<std::size_t>(index)] = v;
}
bool ListControl::Sorted() const {
  Live();
  return sorted_;
}
// Turning sorting on reorders the existing rows at once. Turning it off leaves them in their
// present order and affects only later AddItem calls.
void ListControl::Sorted(bool v) {
  Live();
  sorted_ = v;
  if (!v || items_.empty()) return;
  std::string selected = listIndex_ >= 0 ? items_[static_cast<std::size_t>(listIndex_)] : "";
  // Each text is paired with its item data before sorting, since sorting items_ alone would attach
  // the data to the wrong rows.
  std::vector<std::pair<std::string, long>> rows;
  for (std::size_t i = 0; i < items_.size(); ++i) rows.emplace_back(items_[i], data_[i]);
  // A stable sort keeps rows that differ only in case in their former order, which agrees with
  // AddItem placing an equal row after the earlier ones.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return runtime::FoldCase(a.first) < runtime::FoldCase(b.first);
  });
  int oldIndex = listIndex_;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    items_[i] = rows[i].first;
    data_[i] = rows[i].second;
    if (oldIndex >= 0 && rows[i].first == selected) listIndex_ = static_cast<int>(i);
  }
}
int ListControl::NewIndex() const {
  Live();
  return newIndex_;
}

ComboBox::ComboBox() : ListControl("ComboBox", Traits{false, true, true, false, true}) {
  BackColor(vbWindowBackground);
  ForeColor(vbWindowText);
  // Has to be called by each concrete list, because the base class only offers the function. The
  // members bind to this object.
  DefineListMembers();
  IntProp("Style", [this] { return Style(); }, [this](long v) { Style(static_cast<int>(v)); });
  StrProp("Text", [this] { return Text(); }, [this](const std::string& v) { Text(v); });
  IntProp("ForeColor", [this] { return static_cast<long>(ForeColor()); },
          [this](long v) { ForeColor(static_cast<std::uint32_t>(v)); });
  IntProp("BackColor", [this] { return static_cast<long>(BackColor()); },
          [this](long v) { BackColor(static_cast<std::uint32_t>(v)); });
}
int ComboBox::Style() const {
  Live();
  return style_;
}
void ComboBox::Style(int v) {
  Live();
  if (v < 0 || v > 2) Raise(380);
  style_ = v;
}
// In the dropdown-list style the text is whatever row is selected, or empty with none. In the
// other styles it is text_, which may be something that is not in the list.
std::string ComboBox::Text() const {
  Live();
  if (style_ == vbComboDropdownList)
    return listIndex_ >= 0 ? items_[static_cast<std::size_t>(listIndex_)] : std::string();
  return text_;
}
void ComboBox::Text(std::string v) {
  Live();
  if (style_ == vbComboDropdownList) {
    // In this style text can't be typed, so assigning it means selecting the first row that
    // matches exactly, with case. It goes through ListIndex and therefore raises Click, not
    // Change. With no match the call fails with 383.
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (items_[i] == v) {
        ListIndex(static_cast<int>(i));
        return;
      }
    Raise(383, "", "'Text' property is read-only");
  }
  if (v == text_) return;
  // Free text is stored without looking at the list, so listIndex_ stays as it was and Change is
  // the only event.
  text_ = std::move(v);
  auto hold = shared_from_this();
  Change();
}
void ComboBox::OnSelectionChanged() {
  // With the selection cleared the text is left alone, so something typed earlier is not lost.
  // text_ is written directly, so picking a row raises Click without a Change.
  if (listIndex_ >= 0) text_ = items_[static_cast<std::size_t>(listIndex_)];
}
// The copy is built by its own constructor and then given this control's state. The late-bound
// lambdas capture this, so they must be defined anew for the copy and can't be taken over from the
// original.
ControlPtr ComboBox::NewCopy() const {
  auto c = std::make_shared<ComboBox>();
  CopyCommonTo(*c);
  CopyStateTo(*c);
  return c;
}
// Gives the text and then the rows, with a star before the selected one: "b" {"a", *"b"}.
std::string ComboBox::Describe() const {
  std::string s = Quote(Text()) + " {";
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i) s += ", ";
    if (static_cast<int>(i) == listIndex_) s += '*';
    s += Quote(items_[i]);
  }
  return s + "}";
}

ListBox::ListBox() : ListControl("ListBox", Traits{false, true, true, false, true}) {
  BackColor(vbWindowBackground);
  ForeColor(vbWindowText);
  DefineListMembers();
  // Defined without a setter: for late-bound callers the text of a ListBox can only be read.
  StrProp("Text", [this] { return Text(); });
  DefineProperty(
      "Selected",
      [this](std::vector<Variant>& a) {
        if (a.empty()) Raise(450);
        return Variant(Selected(runtime::CLng(a[0])));
      },
      [this](std::vector<Variant>& a, const Variant& v) {
        if (a.empty()) Raise(450);
        Selected(runtime::CLng(a[0]), runtime::CBool(v));
      });
}
// This list has one selection at most, so Selected is derived from listIndex_ and has no flags of
// its own.
bool ListBox::Selected(int index) const {
  Live();
  if (index < 0 || index >= ListCount()) Raise(381);
  return index == listIndex_;
}
void ListBox::Selected(int index, bool v) {
  Live();
  if (index < 0 || index >= ListCount()) Raise(381);
  // Both branches go through ListIndex, so a real change raises Click. Deselecting a row that
  // isn't selected does nothing and leaves the selection on the other row.
  if (v) ListIndex(index);
  else if (index == listIndex_) ListIndex(-1);
}
std::string ListBox::Text() const {
  Live();
  return listIndex_ >= 0 ? items_[static_cast<std::size_t>(listIndex_)] : std::string();
}
ControlPtr ListBox::NewCopy() const {
  auto c = std::make_shared<ListBox>();
  CopyCommonTo(*c);
  CopyStateTo(*c);
  return c;
}
std::string ListBox::Describe() const {
  std::string s = "{";
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i) s += ", ";
    if (static_cast<int>(i) == listIndex_) s += '*';
    s += Quote(items_[i]);
  }
  return s + "}";
}

// ---- PictureBox, Frame, Image, Line, Shape ------------------------------------------------------

namespace {
// The result begins with a space so that it can be appended directly to another description. No
// picture gives an empty string, while a picture without a name is still reported.
std::string PictureName(const PicturePtr& p) {
  if (!p) return "";
  return " picture " + (p->Name().empty() ? std::string("(unnamed)") : p->Name());
}
}  // namespace

PictureBox::PictureBox()
    : ControlOf<PictureBox>("PictureBox", Traits{false, true, true, true, true}) {
  IntProp("BorderStyle", [this] { return BorderStyle(); }, [this](long v) { BorderStyle(static_cast<int>(v)); });
  ObjProp("Picture", [this] { return runtime::ObjectPtr(Picture()); },
          [this](const Variant& v) { Picture(v.As<gdi::Picture>()); });
  BoolProp("AutoRedraw", [this] { return AutoRedraw(); }, [this](bool v) { AutoRedraw(v); });
  Method("Cls", [](auto&) { return Variant(); });
}
int PictureBox::BorderStyle() const { Live(); return borderStyle_; }
void PictureBox::BorderStyle(int v) {
  Live();
  // 0 is no border and 1 is a border, as Describe reads it.
  if (v < 0 || v > 1) Raise(380);
  borderStyle_ = v;
}
PicturePtr PictureBox::Picture() const { Live(); return picture_; }
void PictureBox::Picture(PicturePtr p) { Live(); picture_ = std::move(p); }
bool PictureBox::AutoRedraw() const { Live(); return autoRedraw_; }
void PictureBox::AutoRedraw(bool v) { Live(); autoRedraw_ = v; }
std::string PictureBox::Describe() const {
  return std::string(borderStyle_ ? "border" : "no border") + PictureName(picture_);
}

Frame::Frame() : ControlOf<Frame>("Frame", Traits{true, true, false, true, true}) {
  IntProp("BorderStyle", [this] { return BorderStyle(); }, [this](long v) { BorderStyle(static_cast<int>(v)); });
}
int Frame::BorderStyle() const { Live(); return borderStyle_; }
void Frame::BorderStyle(int v) {
  Live();
  if (v < 0 || v > 1) Raise(380);
  borderStyle_ = v;
}
std::string Frame::Describe() const { return Quote(Caption()); }

Image::Image() : ControlOf<Image>("Image", Traits{}) {
  ObjProp("Picture", [this] { return runtime::ObjectPtr(Picture()); },
          [this](const Variant& v) { Picture(v.As<gdi::Picture>()); });
  BoolProp("Stretch", [this] { return Stretch(); }, [this](bool v) { Stretch(v); });
}
PicturePtr Image::Picture() const { Live(); return picture_; }
void Image::Picture(PicturePtr p) { Live(); picture_ = std::move(p); }
bool Image::Stretch() const { Live(); return stretch_; }
void Image::Stretch(bool v) { Live(); stretch_ = v; }
std::string Image::Describe() const {
  auto s = PictureName(picture_);
  // Cuts off the leading space that PictureName puts in front, because here the text stands alone:
  // " picture logo" becomes "picture logo".
  return s.empty() ? "no picture" : s.substr(1);
}

Line::Line() : ControlOf<Line>("Line", Traits{}) {
  // The end points are kept as given, with no order or limits imposed, so X1 may be greater than
  // X2 and a line can run in either direction.
  IntProp("X1", [this] { return X1(); }, [this](long v) { X1(static_cast<int>(v)); });
  IntProp("Y1", [this] { return Y1(); }, [this](long v) { Y1(static_cast<int>(v)); });
  IntProp("X2", [this] { return X2(); }, [this](long v) { X2(static_cast<int>(v)); });
  IntProp("Y2", [this] { return Y2(); }, [this](long v) { Y2(static_cast<int>(v)); });
  IntProp("BorderColor", [this] { return static_cast<long>(BorderColor()); },
          [this](long v) { BorderColor(static_cast<std::uint32_t>(v)); });
}
int Line::X1() const { Live(); return x1_; }
void Line::X1(int v) { Live(); x1_ = v; }
int Line::Y1() const { Live(); return y1_; }
void Line::Y1(int v) { Live(); y1_ = v; }
int Line::X2() const { Live(); return x2_; }
void Line::X2(int v) { Live(); x2_ = v; }
int Line::Y2() const { Live(); return y2_; }
void Line::Y2(int v) { Live(); y2_ = v; }
std::uint32_t Line::BorderColor() const { Live(); return borderColor_; }
void Line::BorderColor(std::uint32_t v) { Live(); borderColor_ = v; }
std::string Line::Describe() const {
  std::ostringstream o;
  o << x1_ << "," << y1_ << " -> " << x2_ << "," << y2_;
  return o.str();
}

Shape::Shape() : ControlOf<Shape>("Shape", Traits{}) {
  // The late-bound name is Shape, but the C++ accessor is ShapeKind, since a member function can't
  // bear the name of its class.
  IntProp("Shape", [this] { return ShapeKind(); }, [this](long v) { ShapeKind(static_cast<int>(v)); });
  IntProp("FillStyle", [this] { return FillStyle(); }, [this](long v) { FillStyle(static_cast<int>(v)); });
  IntProp("FillColor", [this] { return static_cast<long>(FillColor()); },
          [this](long v) { FillColor(static_cast<std::uint32_t>(v)); });
  IntProp("BorderColor", [this] { return static_cast<long>(BorderColor()); },
          [this](long v) { BorderColor(static_cast<std::uint32_t>(v)); });
  IntProp("BackStyle", [this] { return BackStyle(); }, [this](long v) { BackStyle(static_cast<int>(v)); });
}
int Shape::ShapeKind() const { Live(); return shape_; }
void Shape::ShapeKind(int v) {
  Live();
  if (v < 0 || v > 5) Raise(380);
  shape_ = v;
}
int Shape::FillStyle() const { Live(); return fillStyle_; }
void Shape::FillStyle(int v) {
  Live();
  // Eight fill styles, 0 to 7, are accepted. Only vbFSSolid makes Describe report the shape as
  // filled; the others all read as outline.
  if (v < 0 || v > 7) Raise(380);
  fillStyle_ = v;
}
std::uint32_t Shape::FillColor() const { Live(); return fillColor_; }
void Shape::FillColor(std::uint32_t v) { Live(); fillColor_ = v; }
std::uint32_t Shape::BorderColor() const { Live(); return borderColor_; }
void Shape::BorderColor(std::uint32_t v) { Live(); borderColor_ = v; }
int Shape::BackStyle() const { Live(); return backStyle_; }
void Shape::BackStyle(int v) {
  Live();
  if (v < 0 || v > 1) Raise(380);
  backStyle_ = v;
}
std::string Shape::Describe() const {
  std::ostringstream o;
  o << (fillStyle_ == vbFSSolid ? "filled" : "outline");
  return o.str();
}

// ---- Scroll bars --------------------------------------------------------------------------------

ScrollBar::ScrollBar(std::string kind) : Control(std::move(kind), Traits{false, false, true, false, false}) {
  // Everything but the copying is shared by the vertical and horizontal bars, which differ here
  // only in the kind passed in.
  IntProp("Min", [this] { return Min(); }, [this](long v) { Min(static_cast<int>(v)); });
  IntProp("Max", [this] { return Max(); }, [this](long v) { Max(static_cast<int>(v)); });
  IntProp("Value", [this] { return Value(); }, [this](long v) { Value(static_cast<int>(v)); });
  IntProp("SmallChange", [this] { return SmallChange(); }, [this](long v) { SmallChange(static_cast<int>(v)); });
  IntProp("LargeChange", [this] { return LargeChange(); }, [this](long v) { LargeChange(static_cast<int>(v)); });
}
namespace {
// Limits Min and Max to the signed 16-bit range. Value needs no such test, because it has to lie
// between the two.
void CheckScrollRange(int v) {
  if (v < -32768 || v > 32767) Raise(380);
}
}  // namespace
int ScrollBar::Min() const { Live(); return min_; }
void ScrollBar::Min(int v) {
  Live();
  CheckScrollRange(v);
  // The new limit is stored before Value is called, as Value checks against the limits in force.
  // With 0..100 and value 80, setting Max to 50 clamps to 50 and raises Change once; a value
  // already inside the range raises nothing.
  min_ = v;
  // The value follows into the new range, as the toolkit moves the thumb.
  int lo = std::min(min_, max_), hi = std::max(min_, max_);
  if (value_ < lo || value_ > hi) Value(std::clamp(value_, lo, hi));
}
int ScrollBar::Max() const { Live(); return max_; }
void ScrollBar::Max(int v) {
  Live();
  CheckScrollRange(v);
  max_ = v;
  int lo = std::min(min_, max_), hi = std::max(min_, max_);
  if (value_ < lo || value_ > hi) Value(std::clamp(value_, lo, hi));
}
int ScrollBar::Value() const { Live(); return value_; }
void ScrollBar::Value(int v) {
  Live();
  // Unlike a change of limits, a direct assignment outside the range is refused and not clamped.
  // The bounds are taken in either order, so 30 is valid for Min 100 and Max 0.
  if (v < std::min(min_, max_) || v > std::max(min_, max_)) Raise(380);
  if (v == value_) return;
  value_ = v;
  auto hold = shared_from_this();
  Change();
}
int ScrollBar::SmallChange() const { Live(); return small_; }
void ScrollBar::SmallChange(int v) {
  Live();
  // A step must be at least 1, since a step of 0 would never move the bar.
  if (v < 1 || v > 32767) Raise(380);
  small_ = v;
}
int ScrollBar::LargeChange() const { Live(); return large_; }
void ScrollBar::LargeChange(int v) {
  Live();
  if (v < 1 || v > 32767) Raise(380);
  large_ = v;
}
std::string ScrollBar::Describe() const {
  std::ostringstream o;
  o << value_ << " of " << min_ << ".." << max_;
  return o.str();
}
// Each direction makes its own class here, so that a copied vertical bar is again a vertical one.
// CopyScrollTo adds what the two have in common.
ControlPtr VScrollBar::NewCopy() const {
  auto c = std::make_shared<VScrollBar>();
  CopyCommonTo(*c);
  CopyScrollTo(*c);
  return c;
}
ControlPtr HScrollBar::NewCopy() const {
  auto c = std::make_shared<HScrollBar>();
  CopyCommonTo(*c);
  CopyScrollTo(*c);
  return c;
}

// ---- ImageList ----------------------------------------------------------------------------------

ListImage::ListImage(int index, std::string key, PicturePtr picture)
    : index_(index), key_(std::move(key)), picture_(std::move(picture)) {
  // Index and Key have no setters: the list assigns the index through Renumber, and the key was
  // checked for uniqueness when the image was added.
  DefineProperty("Index", [this](auto&) { return Long(index_); });
  DefineProperty("Key", [this](auto&) { return Variant(key_); });
  DefineProperty("Picture", [this](auto&) { return Variant(picture_); });
  DefineProperty("Tag", [this](auto&) { return Variant(Tag); },
                 [this](auto&, const Variant& v) { Tag = runtime::CStr(v); });
}

ImageList::ImageList() : ControlOf<ImageList>("ImageList", Traits{}) {
  ObjProp("ListImages", [this] { return ListImages(); });
  IntProp("ImageWidth", [this] { return ImageWidth(); }, [this](long v) { ImageWidth(static_cast<int>(v)); });
  IntProp("ImageHeight", [this] { return ImageHeight(); }, [this](long v) { ImageHeight(static_cast<int>(v)); });
}

ListImagePtr ImageList::Add(PicturePtr picture, std::string key, int index) {
  Live();
  // All checks come before the insertion, so a refused picture, key or position leaves the list as
  // it was.
  if (!picture) Raise(35607, "", "Invalid picture");
  CheckNewKey(images_, key);
  index = InsertPosition(index, Count());
  auto img = std::make_shared<ListImage>(index, std::move(key), std::move(picture));
  // InsertPosition has turned 0 into a real 1-based position by now, so subtracting 1 always gives
  // a valid offset from 0 to the count.
  images_.insert(images_.begin() + (index - 1), img);
  Renumber();
  return img;
}
ListImagePtr ImageList::Item(int index) const {
  Live();
  return ItemAt(images_, index);
}
ListImagePtr ImageList::Item(std::string_view key) const {
  Live();
  return ItemByKey(images_, key);
}
void ImageList::Remove(int index) {
  Live();
  if (index < 1 || index > Count()) BadIndex();
  images_.erase(images_.begin() + (index - 1));
  Renumber();
}
void ImageList::Clear() {
  Live();
  images_.clear();
}
// Restores the rule that the entry at offset i has index i + 1. It must follow each insert or
// erase that can shift entries, or Index would point at a neighbour.
void ImageList::Renumber() {
  for (std::size_t i = 0; i < images_.size(); ++i) images_[i]->index_ = static_cast<int>(i + 1);
}
// The view holds no images itself; its callbacks work on this list. It is made on the first
// request and kept, so repeated reads return the same object.
runtime::ObjectPtr ImageList::ListImages() {
  Live();
  if (!listImages_) {
    CollectionView::Ops ops;
    ops.count = [this] { return static_cast<long>(Count()); };
    ops.item = [this](const Variant& k) -> runtime::ObjectPtr {
      // The type of the argument decides: the string "2" is looked up as a key, and only a
      // non-string value is taken as a position.
      if (k.IsString()) return Item(std::string_view(k.Str()));
      return Item(runtime::CLng(k));
    };
    ops.add = [this](std::vector<Variant>& a) -> runtime::ObjectPtr {
      // Late-bound callers pass index, key, picture, while the typed Add takes them in reverse. An
      // omitted picture becomes null, which Add rejects with 35607.
      auto* pic = Arg(a, 2);
      return Add(pic ? pic->As<gdi::Picture>() : nullptr, ArgStr(a, 1), ArgInt(a, 0));
    };
    ops.remove = [this](const Variant& k) {
      // A key is first turned into the entry's index, so an unknown key fails with "Element not
      // found" before anything is removed.
      Remove(k.IsString() ? Item(std::string_view(k.Str()))->Index() : runtime::CLng(k));
    };
    ops.clear = [this] { Clear(); };
    listImages_ = std::make_shared<CollectionView>(std::move(ops));
  }
  return listImages_;
}
std::string ImageList::Describe() const { return std::to_string(images_.size()) + " images"; }

// ---- ImageCombo ---------------------------------------------------------------------------------

ComboItem::ComboItem() {
  DefineProperty("Index", [this](auto&) { return Long(index_); });
  DefineProperty("Key", [this](auto&) { return Variant(key_); });
  DefineProperty("Text", [this](auto&) { return Variant(text_); },
                 [this](auto&, const Variant& v) { text_ = runtime::CStr(v); });
  DefineProperty("Image", [this](auto&) { return Long(image_); });
  DefineProperty("Indentation", [this](auto&) { return Long(indentation_); },
                 [this](auto&, const Variant& v) { indentation_ = runtime::CLng(v); });
  // Goes through the combo rather than a local field, so setting it may raise the combo's events.
  DefineProperty("Selected", [this](auto&) { return Variant(Selected()); },
                 [this](auto&, const Variant& v) { Selected(runtime::CBool(v)); });
  DefineProperty("Tag", [this](auto&) { return Variant(Tag); },
                 [this](auto&, const Variant& v) { Tag = runtime::CStr(v); });
}
// Selection is not stored in the item. The combo remembers a single selected item and this
// compares against it, so two items can't both be selected, and an item that was removed reports
// false.
bool ComboItem::Selected() const {
  auto o = owner_.lock();
  return o && o->selected_.lock().get() == this;
}
void ComboItem::Selected(bool v) {
  auto o = owner_.lock();
  // Remove and Clear cut the link to the owner, so an item still held by a caller fails here with
  // a clear error.
  if (!o) Raise(35605, "", "This item has been removed");
  auto self = std::static_pointer_cast<ComboItem>(shared_from_this());
  if (v) o->SelectedItem(self);
  else if (Selected()) o->SelectedItem(nullptr);
}

ImageCombo::ImageCombo() : ControlOf<ImageCombo>("ImageCombo", Traits{false, true, true, false, true}) {
  BackColor(vbWindowBackground);
  ForeColor(vbWindowText);
  // The class is written forms::ImageList because inside ImageCombo the plain name finds the
  // accessor of the same name.
  ObjProp("ImageList", [this] { return runtime::ObjectPtr(ImageList()); },
          [this](const Variant& v) { ImageList(v.As<forms::ImageList>()); });
  ObjProp("ComboItems", [this] { return ComboItems(); });
  ObjProp("SelectedItem", [this] { return runtime::ObjectPtr(SelectedItem()); },
          [this](const Variant& v) { SelectedItem(v.As<ComboItem>()); });
  StrProp("Text", [this] { return Text(); }, [this](const std::string& v) { Text(v); });
  BoolProp("Locked", [this] { return Locked(); }, [this](bool v) { Locked(v); });
  IntProp("ForeColor", [this] { return static_cast<long>(ForeColor()); },
          [this](long v) { ForeColor(static_cast<std::uint32_t>(v)); });
  IntProp("BackColor", [this] { return static_cast<long>(BackColor()); },
          [this](long v) { BackColor(static_cast<std::uint32_t>(v)); });
}
// The combo only refers to the image list and doesn't own it, so this returns null once the list
// is gone.
ImageListPtr ImageCombo::ImageList() const {
  Live();
  return imageList_.lock();
}
void ImageCombo::ImageList(ImageListPtr list) {
  Live();
  imageList_ = list;
}
ComboItemPtr ImageCombo::Add(std::string key, std::string text, int image, int index,
                             int indentation) {
  Live();
  CheckNewKey(items_, key);
  // Image numbers are 1-based and 0 means none. Any other number needs an attached image list that
  // contains it: with 4 images, 5 is refused. The check is made only here, when the item is added.
  if (image != 0) {
    auto list = imageList_.lock();
    if (!list || image < 0 || image > list->Count()) BadIndex();
  }
  index = InsertPosition(index, Count());
  auto item = ComboItemPtr(new ComboItem());
  // Everything that can be refused has been tested above, so the item is linked to its owner only
  // when it is sure to enter the list.
  item->owner_ = std::static_pointer_cast<ImageCombo>(shared_from_this());
  item->key_ = std::move(key);
  item->text_ = std::move(text);
  item->image_ = image;
  item->indentation_ = indentation;
  items_.insert(items_.begin() + (index - 1), item);
  Renumber();
  return item;
}
void ImageCombo::Clear() {
  Live();
  // Callers may still hold these items, so each one is detached first; afterwards it can no longer
  // be selected in this combo.
  for (auto& i : items_) i->owner_.reset();
  items_.clear();
  selected_.reset();
}
ComboItemPtr ImageCombo::Item(int index) const {
  Live();
  return ItemAt(items_, index);
}
ComboItemPtr ImageCombo::Item(std::string_view key) const {
  Live();
  return ItemByKey(items_, key);
}
void ImageCombo::Remove(int index) {
  // Item makes the bounds check, before any change. The local reference also keeps the entry alive
  // while the steps below detach and erase it.
  auto item = Item(index);
  if (selected_.lock() == item) selected_.reset();
  item->owner_.reset();
  items_.erase(items_.begin() + (index - 1));
  Renumber();
}
void ImageCombo::Renumber() {
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->index_ = static_cast<int>(i + 1);
}
ComboItemPtr ImageCombo::SelectedItem() const {
  Live();
  return selected_.lock();
}
void ImageCombo::SelectedItem(const ComboItemPtr& item) {
  Live();
  // An item that belongs to another combo, or has been removed, is refused. Null is allowed and
  // clears the selection.
  if (item && item->owner_.lock().get() != this) Raise(35600, "", "Index out of bounds");
  Select(item);
}
// Does the work for SelectedItem, which has checked the owner. The text follows the selection, or
// becomes empty for null, before any event, so handlers see both changed. Selecting the current
// item again raises nothing.
void ImageCombo::Select(const ComboItemPtr& item) {
  if (selected_.lock() == item) return;
  selected_ = item;
  text_ = item ? item->text_ : std::string();
  auto hold = shared_from_this();
  Click();
  // The Click handler may destroy the control, for example by unloading its form, so Change is
  // raised only if it is still alive. hold keeps the memory valid for this test.
  if (Alive()) Change();
}
const std::string& ImageCombo::Text() const {
  Live();
  return text_;
}
void ImageCombo::Text(std::string v) {
  Live();
  if (v == text_) return;
  // Typed text isn't matched against the items: the selected item stays as it was, and Change is
  // raised without Click.
  text_ = std::move(v);
  auto hold = shared_from_this();
  Change();
}
bool ImageCombo::Locked() const { Live(); return locked_; }
void ImageCombo::Locked(bool v) { Live(); locked_ = v; }
runtime::ObjectPtr ImageCombo::ComboItems() {
  Live();
  if (!comboItems_) {
    CollectionView::Ops ops;
    ops.count = [this] { return static_cast<long>(Count()); };
    ops.item = [this](const Variant& k) -> runtime::ObjectPtr {
      if (k.IsString()) return Item(std::string_view(k.Str()));
      return Item(runtime::CLng(k));
    };
    // Add([Index], [Key], [Text], [Image], [SelImage], [Indentation])
    ops.add = [this](std::vector<Variant>& a) -> runtime::ObjectPtr {
      // The positions follow the late-bound order, with Index first, and are handed over in the
      // order of the typed Add. An omitted Index gives 0 and appends, and an omitted Image gives 0
      // and shows none.
      return Add(ArgStr(a, 1), ArgStr(a, 2), ArgInt(a, 3), ArgInt(a, 0), ArgInt(a, 5));
    };
    ops.remove = [this](const Variant& k) {
      Remove(k.IsString() ? Item(std::string_view(k.Str()))->Index() : runtime::CLng(k));
    };
    ops.clear = [this] { Clear(); };
    comboItems_ = std::make_shared<CollectionView>(std::move(ops));
  }
  return comboItems_;
}
// An item is written as key="text"#image, with a star in front if selected, such as *k1="One"#2.
// The key is left out when empty, and the image when 0.
std::string ImageCombo::Describe() const {
  std::string s = Quote(text_) + " {";
  auto sel = selected_.lock();
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i) s += ", ";
    auto& it = items_[i];
    std::string one = it->key_.empty() ? Quote(it->text_) : it->key_ + "=" + Quote(it->text_);
    if (it->image_) one.append(1, '#').append(std::to_string(it->image_));
    s += it == sel ? "*" + one : one;
  }
  return s + "}";
}

// ---- ListView -----------------------------------------------------------------------------------

ColumnHeader::ColumnHeader(int index, std::string key, std::string text, int width)
    : index_(index), key_(std::move(key)), text_(std::move(text)), width_(width) {
  DefineProperty("Index", [this](auto&) { return Long(index_); });
  DefineProperty("Key", [this](auto&) { return Variant(key_); });
  DefineProperty("Text", [this](auto&) { return Variant(text_); },
                 [this](auto&, const Variant& v) { text_ = runtime::CStr(v); });
  DefineProperty("Width", [this](auto&) { return Long(width_); },
                 [this](auto&, const Variant& v) { width_ = runtime::CLng(v); });
}

ListItem::ListItem() {
  // Index and Key are read-only here, as the ListView keeps them numbered and unique. The
  // remaining properties mostly write the item's fields directly; Selected uses its setter because
  // it affects other rows.
  DefineProperty("Index", [this](auto&) { return Long(index_); });
  DefineProperty("Key", [this](auto&) { return Variant(key_); });
  DefineProperty("Text", [this](auto&) { return Variant(text_); },
                 [this](auto&, const Variant& v) { text_ = runtime::CStr(v); });
  DefineProperty("Bold", [this](auto&) { return Variant(bold_); },
                 [this](auto&, const Variant& v) { bold_ = runtime::CBool(v); });
  DefineProperty("Checked", [this](auto&) { return Variant(checked_); },
                 [this](auto&, const Variant& v) { checked_ = runtime::CBool(v); });
  DefineProperty("Selected", [this](auto&) { return Variant(selected_); },
                 [this](auto&, const Variant& v) { Selected(runtime::CBool(v)); });
  DefineProperty("SmallIcon", [this](auto&) { return Long(smallIcon_); },
                 [this](auto&, const Variant& v) { smallIcon_ = runtime::CLng(v); });
  DefineProperty("Tag", [this](auto&) { return Variant(Tag); },
                 [this](auto&, const Variant& v) { Tag = runtime::CStr(v); });
  DefineProperty(
      "SubItems",
      [this](std::vector<Variant>& a) {
        if (a.empty()) Raise(450);
        return Variant(SubItems(runtime::CLng(a[0])));
      },
      [this](std::vector<Variant>& a, const Variant& v) {
        if (a.empty()) Raise(450);
        SubItems(runtime::CLng(a[0]), runtime::CStr(v));
      });
}
// Here each row carries its own flag, so selecting one must first clear the flag on all rows of
// the owner. Deselecting touches this row alone. A row without an owner just stores the flag.
void ListItem::Selected(bool v) {
  auto o = owner_.lock();
  if (!o) {
    selected_ = v;
    return;
  }
  if (v)
    for (auto& i : o->items_) i->selected_ = false;
  selected_ = v;
}
std::string ListItem::SubItems(int index) const {
  auto o = owner_.lock();
  int columns = o ? static_cast<int>(o->columns_.size()) : 0;
  // Column 1 shows the item's Text, so sub-items belong to columns 2 and up: with 3 columns, 1 and
  // 2 are valid. With one column, none, or no owner, every index is refused.
  if (index < 1 || index >= std::max(columns, 1)) Raise(380);
  auto i = static_cast<std::size_t>(index - 1);
  // A sub-item that was never set reads as empty, since the vector grows only on assignment.
  return i < subItems_.size() ? subItems_[i] : std::string();
}
void ListItem::SubItems(int index, std::string v) {
  auto o = owner_.lock();
  int columns = o ? static_cast<int>(o->columns_.size()) : 0;
  if (index < 1 || index >= std::max(columns, 1)) Raise(380);
  auto i = static_cast<std::size_t>(index - 1);
  // Sub-items may be set in any order. Setting number 2 first grows the vector to two elements and
  // leaves number 1 as an empty string.
  if (subItems_.size() <= i) subItems_.resize(i + 1);
  subItems_[i] = std::move(v);
}

ListView::ListView() : ControlOf<ListView>("ListView", Traits{false, true, true, false, true}) {
  BackColor(vbWindowBackground);
  ForeColor(vbWindowText);
  ObjProp("SmallIcons", [this] { return runtime::ObjectPtr(SmallIcons()); },
          [this](const Variant& v) { SmallIcons(v.As<forms::ImageList>()); });
  IntProp("View", [this] { return View(); }, [this](long v) { View(static_cast<int>(v)); });
  BoolProp("Checkboxes", [this] { return Checkboxes(); }, [this](bool v) { Checkboxes(v); });
  ObjProp("ListItems", [this] { return ListItems(); });
  ObjProp("ColumnHeaders", [this] { return ColumnHeadersObject(); });
  ObjProp("SelectedItem", [this] { return runtime::ObjectPtr(SelectedItem()); },
          [this](const Variant& v) { SelectedItem(v.As<ListItem>()); });
}
ImageListPtr ListView::SmallIcons() const { Live(); return smallIcons_.lock(); }
void ListView::SmallIcons(ImageListPtr list) { Live(); smallIcons_ = list; }
int ListView::View() const { Live(); return view_; }
void ListView::View(int v) {
  Live();
  // Four views, 0 to 3, are accepted.
  if (v < 0 || v > 3) Raise(380);
  view_ = v;
}
bool ListView::Checkboxes() const { Live(); return checkboxes_; }
void ListView::Checkboxes(bool v) { Live(); checkboxes_ = v; }
ColumnHeaderPtr ListView::AddColumn(std::string text, int width, std::string key) {
  Live();
  // Follows the rule of CheckNewKey: an empty key may repeat, another may not.
  if (!key.empty())
    for (auto& c : columns_)
      if (SameKey(c->key_, key)) DupKey();
  // New columns go to the end, so the index is the present count plus one: the third column gets
  // 3, and no renumbering is needed.
  auto c = std::make_shared<ColumnHeader>(static_cast<int>(columns_.size()) + 1, std::move(key),
                                          std::move(text), width);
  columns_.push_back(c);
  return c;
}
ListItemPtr ListView::Add(std::string key, std::string text, int smallIcon, int index) {
  Live();
  CheckNewKey(items_, key);
  // 0 means no icon. Any other number requires an attached SmallIcons list and must lie within it,
  // counted from 1.
  if (smallIcon != 0) {
    auto list = smallIcons_.lock();
    if (!list || smallIcon < 0 || smallIcon > list->Count()) BadIndex();
  }
  index = InsertPosition(index, Count());
  auto item = ListItemPtr(new ListItem());
  item->owner_ = std::static_pointer_cast<ListView>(shared_from_this());
  item->key_ = std::move(key);
  item->text_ = std::move(text);
  item->smallIcon_ = smallIcon;
  items_.insert(items_.begin() + (index - 1), item);
  Renumber();
  return item;
}
void ListView::Clear() {
  Live();
  // Rows that callers still hold lose their owner, so they can't be passed to SelectedItem any
  // more.
  for (auto& i : items_) i->owner_.reset();
  items_.clear();
}
ListItemPtr ListView::Item(int index) const {
  Live();
  return ItemAt(items_, index);
}
ListItemPtr ListView::Item(std::string_view key) const {
  Live();
  return ItemByKey(items_, key);
}
void ListView::Remove(int index) {
  // The typed lookup checks the index before anything is touched, and the local reference keeps
  // the row alive until the end. The selection needs no care, because its flag goes away with the
  // row.
  auto item = Item(index);
  item->owner_.reset();
  items_.erase(items_.begin() + (index - 1));
  Renumber();
}
// The selection is found by scanning the flags, so the cost grows with the number of rows. Null
// means that nothing is selected.
ListItemPtr ListView::SelectedItem() const {
  Live();
  for (auto& i : items_)
    if (i->selected_) return i;
  return nullptr;
}
void ListView::SelectedItem(const ListItemPtr& item) {
  Live();
  if (item && item->owner_.lock().get() != this) BadIndex();
  // All flags are cleared before the one is set, which keeps at most one row selected; null simply
  // clears them. No event is raised here.
  for (auto& i : items_) i->selected_ = false;
  if (item) item->selected_ = true;
}
void ListView::Renumber() {
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->index_ = static_cast<int>(i + 1);
}
runtime::ObjectPtr ListView::ListItems() {
  Live();
  if (!listItems_) {
    CollectionView::Ops ops;
    ops.count = [this] { return static_cast<long>(Count()); };
    ops.item = [this](const Variant& k) -> runtime::ObjectPtr {
      if (k.IsString()) return Item(std::string_view(k.Str()));
      return Item(runtime::CLng(k));
    };
    // Add([Index], [Key], [Text], [Icon], [SmallIcon])
    ops.add = [this](std::vector<Variant>& a) -> runtime::ObjectPtr {
      // The late-bound order has Index first, while the typed Add wants the key, text and small
      // icon before it. An omitted Index arrives as 0 and appends the row.
      return Add(ArgStr(a, 1), ArgStr(a, 2), ArgInt(a, 4), ArgInt(a, 0));
    };
    ops.remove = [this](const Variant& k) {
      Remove(k.IsString() ? Item(std::string_view(k.Str()))->Index() : runtime::CLng(k));
    };
    ops.clear = [this] { Clear(); };
    listItems_ = std::make_shared<CollectionView>(std::move(ops));
  }
  return listItems_;
}
runtime::ObjectPtr ListView::ColumnHeadersObject() {
  Live();
  // This view gets no remove or clear callback, so late-bound callers find neither Remove nor
  // Clear on the column headers.
  if (!columnHeaders_) {
    CollectionView::Ops ops;
    ops.count = [this] { return static_cast<long>(columns_.size()); };
    ops.item = [this](const Variant& k) -> runtime::ObjectPtr {
      if (k.IsString()) {
        for (auto& c : columns_)
          if (SameKey(c->Key(), k.Str())) return c;
        // Raises, so a string that matches no key is never tried as a column number below.
        NoElement();
      }
      int i = runtime::CLng(k);
      if (i < 1 || i > static_cast<int>(columns_.size())) BadIndex();
      return columns_[static_cast<std::size_t>(i - 1)];
    };
    // Add([Index], [Key], [Text], [Width])
    ops.add = [this](std::vector<Variant>& a) -> runtime::ObjectPtr {
      // Width is tested with Arg because its default is 1440 and not 0; ArgInt alone could not
      // tell an omitted width from a given 0.
      return AddColumn(ArgStr(a, 2), Arg(a, 3) ? ArgInt(a, 3) : 1440, ArgStr(a, 1));
    };
    columnHeaders_ = std::make_shared<CollectionView>(std::move(ops));
  }
  return columnHeaders_;
}
// Copies the settings and columns but no rows. The columns are made as new objects, so changing a
// width in the copy leaves the original alone, while the image list is shared by reference.
void ListView::CopyStateTo(ListView& o) const {
  o.smallIcons_ = smallIcons_, o.view_ = view_, o.checkboxes_ = checkboxes_;
  for (auto& c : columns_) o.columns_.push_back(std::make_shared<ColumnHeader>(c->index_, c->key_, c->text_, c->width_));
}
// Writes the columns with their widths, then one indented line for each row, for example *k1="One"
// | "sub" bold #2 for a selected row.
std::string ListView::Describe() const {
  std::string s = "columns {";
  for (std::size_t i = 0; i < columns_.size(); ++i)
    s += (i ? ", " : "") + Quote(columns_[i]->text_) + " " + std::to_string(columns_[i]->width_);
  s += "}";
  for (auto& it : items_) {
    s += "\n    ";
    // The check mark appears only while Checkboxes is on, though the rows keep their checked state
    // either way.
    if (checkboxes_) s += it->checked_ ? "[x] " : "[ ] ";
    if (it->selected_) s += "*";
    s += it->key_.empty() ? Quote(it->text_) : it->key_ + "=" + Quote(it->text_);
    for (auto& sub : it->subItems_) s += " | " + Quote(sub);
    if (it->bold_) s += " bold";
    if (it->smallIcon_) s += " #" + std::to_string(it->smallIcon_);
  }
  return s;
}

// ---- ProgressBar --------------------------------------------------------------------------------

ProgressBar::ProgressBar() : ControlOf<ProgressBar>("ProgressBar", Traits{}) {
  DblProp("Min", [this] { return Min(); }, [this](double v) { Min(v); });
  DblProp("Max", [this] { return Max(); }, [this](double v) { Max(v); });
  DblProp("Value", [this] { return Value(); }, [this](double v) { Value(v); });
}
double ProgressBar::Min() const { Live(); return min_; }
void ProgressBar::Min(double v) {
  Live();
  // Min must stay below Max at every step, so the order of two assignments matters: going from
  // 0..100 to 200..300, Max has to be set first. The value is then lifted to 200 by the line that
  // follows the store.
  if (v >= max_) Raise(380);
  min_ = v;
  value_ = std::max(value_, min_);
}
double ProgressBar::Max() const { Live(); return max_; }
void ProgressBar::Max(double v) {
  Live();
  // The mirror of Min: when the range moves down, say from 200..300 to 0..100, Min has to be
  // lowered before Max. The value is cut to the new maximum.
  if (v <= min_) Raise(380);
  max_ = v;
  value_ = std::min(value_, max_);
}
double ProgressBar::Value() const { Live(); return value_; }
void ProgressBar::Value(double v) {
  Live();
  // A value outside the limits is refused, while moving a limit adjusts the value. Neither raises
  // an event.
  if (v < min_ || v > max_) Raise(380);
  value_ = v;
}
std::string ProgressBar::Describe() const {
  std::ostringstream o;
  o << value_ << " of " << min_ << ".." << max_;
  return o.str();
}

// ---- ButtonPlus ---------------------------------------------------------------------------------

ButtonPlus::ButtonPlus() : ControlOf<ButtonPlus>("ButtonPlus", Traits{true, true, true, false, true}) {
  ObjProp("Picture", [this] { return runtime::ObjectPtr(Picture()); },
          [this](const Variant& v) { Picture(v.As<gdi::Picture>()); });
}
PicturePtr ButtonPlus::Picture() const { Live(); return picture_; }
void ButtonPlus::Picture(PicturePtr p) { Live(); picture_ = std::move(p); }
bool ButtonPlus::Frameless() const { Live(); return frameless_; }
void ButtonPlus::Frameless(bool v) { Live(); frameless_ = v; }
bool ButtonPlus::Flat() const { Live(); return flat_; }
void ButtonPlus::Flat(bool v) { Live(); flat_ = v; }
int ButtonPlus::CaptionAlign() const { Live(); return align_; }
void ButtonPlus::CaptionAlign(int v) {
  Live();
  if (v < 0 || v > 2) Raise(380);
  align_ = v;
}
void ButtonPlus::Click() {
  Live();
  // Keeps the button in memory until the event call returns, in case a handler releases it.
  auto hold = shared_from_this();
  std::vector<Variant> args;
  Event(kClickEvent, args);
}
std::string ButtonPlus::Describe() const {
  // Brackets stand for the visible frame, so a frameless button shows its caption in quotes
  // instead.
  std::string s = frameless_ ? Quote(Caption()) : InBrackets(Caption());
  s += PictureName(picture_);
  return s;
}

// ---- Toolkit classes by program identifier ------------------------------------------------------

void RegisterBuiltinControls() {
  // Later calls return at once, so callers may ask for registration as often as they like.
  static bool done = false;
  if (done) return;
  done = true;
  auto reg = [](std::string_view id, ControlFactory f) { RegisterControlClass(id, std::move(f)); };
  // Each entry stores a function that makes a new control, so registering builds none. A new
  // control class needs its line here to be found by program identifier.
  reg("VB.Timer", [] { return std::make_shared<Timer>(); });
  reg("VB.CheckBox", [] { return std::make_shared<CheckBox>(); });
  reg("VB.TextBox", [] { return std::make_shared<TextBox>(); });
  reg("VB.Label", [] { return std::make_shared<Label>(); });
  reg("VB.CommandButton", [] { return std::make_shared<CommandButton>(); });
  reg("VB.ComboBox", [] { return std::make_shared<ComboBox>(); });
  reg("VB.ListBox", [] { return std::make_shared<ListBox>(); });
  reg("VB.PictureBox", [] { return std::make_shared<PictureBox>(); });
  reg("VB.Frame", [] { return std::make_shared<Frame>(); });
  reg("VB.Image", [] { return std::make_shared<Image>(); });
  reg("VB.Line", [] { return std::make_shared<Line>(); });
  reg("VB.Shape", [] { return std::make_shared<Shape>(); });
  reg("VB.VScrollBar", [] { return std::make_shared<VScrollBar>(); });
  reg("VB.HScrollBar", [] { return std::make_shared<HScrollBar>(); });
  reg("MSComctlLib.ImageListCtrl", [] { return std::make_shared<ImageList>(); });
  reg("MSComctlLib.ImageComboCtl", [] { return std::make_shared<ImageCombo>(); });
  reg("MSComctlLib.ListViewCtrl", [] { return std::make_shared<ListView>(); });
  reg("MSComctlLib.ProgCtrl", [] { return std::make_shared<ProgressBar>(); });
  reg("ButtonPlusCtl.ButtonPlus", [] { return std::make_shared<ButtonPlus>(); });
}

}  // namespace forms
