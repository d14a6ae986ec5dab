#pragma once
// The intrinsic controls, the common controls (ImageList, ImageCombo, ListView, ProgressBar)
// and ButtonPlus. Properties are C++ getters and setters of the toolkit's names, and the same
// names by late binding. Events are signals; the form connects its handlers with On().
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/Forms.h"
#include "loop/Loop.h"
#include "runtime/Collection.h"

namespace forms {

// ---- Timer ------------------------------------------------------------------------------------
// Ticks every Interval ms of the loop clock while Enabled, Interval > 0 and the form loaded.
// Setting Interval or Enabled True restarts the count; a tick never re-enters its handler.
class Timer : public ControlOf<Timer> {
 public:
  Timer();
  ~Timer() override;
  long Interval() const;
  void Interval(long ms);  // 0..65535 as the toolkit allows; outside raises 380
  bool Enabled() const;
  void Enabled(bool on);
  bool Running() const { return timer_ != 0; }
  runtime::Signal<> Tick;  // the Timer event (a member cannot share the class's name)
  std::string Describe() const override;
  void CopyStateTo(Timer& o) const { o.interval_ = interval_, o.on_ = on_; }

 private:
  void OnAttached() override { Rearm(); }
  void OnDestroyed() override;
  void Rearm();
  long interval_ = 0;
  bool on_ = true;
  loop::TimerId timer_ = 0;
  loop::Loop* loop_ = nullptr;
};

// ---- CheckBox ---------------------------------------------------------------------------------
enum : int { vbUnchecked = 0, vbChecked = 1, vbGrayed = 2 };
class CheckBox : public ControlOf<CheckBox> {
 public:
  CheckBox();
  int Value() const;
  void Value(int v);  // 0, 1, 2, else 380; a change raises Click
  runtime::Signal<> Click;
  std::string Describe() const override;
  void CopyStateTo(CheckBox& o) const { o.value_ = value_; }

 private:
  int value_ = vbUnchecked;
};

// ---- TextBox ----------------------------------------------------------------------------------
class TextBox : public ControlOf<TextBox> {
 public:
  TextBox();
  const std::string& Text() const;
  void Text(std::string v);  // a change raises Change
  bool Locked() const;
  void Locked(bool v);
  bool MultiLine() const;
  void MultiLine(bool v);
  long MaxLength() const;  // limits what a user types (0: no limit); code may set any text
  void MaxLength(long v);
  long SelStart() const;
  void SelStart(long v);
  runtime::Signal<> Change;
  runtime::Signal<int&> KeyPress;  // KeyAscii; set to 0 to drop the key
  std::string Describe() const override;
  void CopyStateTo(TextBox& o) const {
    o.text_ = text_, o.locked_ = locked_, o.multiLine_ = multiLine_, o.maxLength_ = maxLength_;
  }

 private:
  std::string text_;
  bool locked_ = false, multiLine_ = false;
  long maxLength_ = 0, selStart_ = 0;
};

// ---- Label ------------------------------------------------------------------------------------
class Label : public ControlOf<Label> {
 public:
  Label();
  int Alignment() const;  // 0 left, 1 right, 2 centre
  void Alignment(int v);
  bool AutoSize() const;
  void AutoSize(bool v);
  int BackStyle() const;  // 0 transparent, 1 opaque
  void BackStyle(int v);
  runtime::Signal<> Click;
  std::string Describe() const override;
  void CopyStateTo(Label& o) const {
    o.alignment_ = alignment_, o.autoSize_ = autoSize_, o.backStyle_ = backStyle_;
  }

 private:
  int alignment_ = 0, backStyle_ = 1;
  bool autoSize_ = false;
};

// ---- CommandButton ----------------------------------------------------------------------------
class CommandButton : public ControlOf<CommandButton> {
 public:
  CommandButton();
  bool Default() const;
  void Default(bool v);
  bool Cancel() const;
  void Cancel(bool v);
  // Value True by code clicks the button.
  void Value(bool v);
  runtime::Signal<> Click;
  std::string Describe() const override;
  void CopyStateTo(CommandButton& o) const { o.default_ = default_, o.cancel_ = cancel_; }

 private:
  bool default_ = false, cancel_ = false;
};

// ---- List boxes -------------------------------------------------------------------------------
// The list of ComboBox and ListBox: AddItem (sorted when Sorted), RemoveItem, Clear, List(i),
// ListIndex (-1 none; outside raises 380), ItemData.
class ListControl : public Control {
 public:
  void AddItem(std::string item, int index = -1);  // index outside 0..ListCount raises 5
  void RemoveItem(int index);                      // outside raises 5
  void Clear();
  int ListCount() const;
  std::string List(int index) const;  // outside: ""
  void List(int index, std::string v);  // outside raises 381
  int ListIndex() const;
  void ListIndex(int v);  // -1..ListCount-1, else 380; a change raises Click
  long ItemData(int index) const;
  void ItemData(int index, long v);
  bool Sorted() const;
  void Sorted(bool v);  // design property: sorts the present items too
  int NewIndex() const;
  runtime::Signal<> Click;
  const std::vector<std::string>& Items() const { return items_; }

 protected:
  using Control::Control;
  void CopyListStateTo(ListControl& o) const { o.sorted_ = sorted_; }
  virtual void OnSelectionChanged() {}
  std::vector<std::string> items_;
  std::vector<long> data_;
  int listIndex_ = -1;
  int newIndex_ = -1;
  bool sorted_ = false;

 private:
  void DefineListMembers();
  friend class ComboBox;
  friend class ListBox;
};

enum : int { vbComboDropdown = 0, vbComboSimple = 1, vbComboDropdownList = 2 };
class ComboBox : public ListControl {
 public:
  ComboBox();
  int Style() const;
  void Style(int v);
  // Style 2: the selected entry; setting selects the first entry equal exactly, none raises
  // 383. Other styles: the edit text (a change raises Change).
  std::string Text() const;
  void Text(std::string v);
  runtime::Signal<> Change;
  std::string Describe() const override;
  void CopyStateTo(ComboBox& o) const { CopyListStateTo(o), o.style_ = style_; }

 private:
  ControlPtr NewCopy() const override;
  void OnSelectionChanged() override;
  int style_ = vbComboDropdown;
  std::string text_;
};

class ListBox : public ListControl {
 public:
  ListBox();
  bool Selected(int index) const;
  void Selected(int index, bool v);
  std::string Text() const;  // the selected entry
  std::string Describe() const override;
  void CopyStateTo(ListBox& o) const { CopyListStateTo(o); }

 private:
  ControlPtr NewCopy() const override;
};

// ---- PictureBox, Frame, Image, Line, Shape ----------------------------------------------------
class PictureBox : public ControlOf<PictureBox> {
 public:
  PictureBox();
  int BorderStyle() const;  // 0 none, 1 fixed single
  void BorderStyle(int v);
  PicturePtr Picture() const;
  void Picture(PicturePtr p);
  bool AutoRedraw() const;
  void AutoRedraw(bool v);
  runtime::Signal<> Click;
  std::string Describe() const override;
  void CopyStateTo(PictureBox& o) const {
    o.borderStyle_ = borderStyle_, o.picture_ = picture_, o.autoRedraw_ = autoRedraw_;
  }

 private:
  int borderStyle_ = 1;
  PicturePtr picture_;
  bool autoRedraw_ = false;
};

class Frame : public ControlOf<Frame> {
 public:
  Frame();
  int BorderStyle() const;
  void BorderStyle(int v);
  std::string Describe() const override;
  void CopyStateTo(Frame& o) const { o.borderStyle_ = borderStyle_; }

 private:
  int borderStyle_ = 1;
};

class Image : public ControlOf<Image> {
 public:
  Image();
  PicturePtr Picture() const;
  void Picture(PicturePtr p);
  bool Stretch() const;
  void Stretch(bool v);
  runtime::Signal<> Click;
  std::string Describe() const override;
  void CopyStateTo(Image& o) const { o.picture_ = picture_, o.stretch_ = stretch_; }

 private:
  PicturePtr picture_;
  bool stretch_ = false;
};

class Line : public ControlOf<Line> {
 public:
  Line();
  int X1() const;
  void X1(int v);
  int Y1() const;
  void Y1(int v);
  int X2() const;
  void X2(int v);
  int Y2() const;
  void Y2(int v);
  std::uint32_t BorderColor() const;
  void BorderColor(std::uint32_t v);
  std::string Describe() const override;
  void CopyStateTo(Line& o) const {
    o.x1_ = x1_, o.y1_ = y1_, o.x2_ = x2_, o.y2_ = y2_, o.borderColor_ = borderColor_;
  }

 private:
  int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
  std::uint32_t borderColor_ = vbWindowText;
};

enum : int { vbShapeRectangle = 0, vbShapeSquare = 1, vbShapeOval = 2, vbShapeCircle = 3 };
enum : int { vbFSSolid = 0, vbFSTransparent = 1 };
class Shape : public ControlOf<Shape> {
 public:
  Shape();
  int ShapeKind() const;  // the Shape property
  void ShapeKind(int v);
  int FillStyle() const;
  void FillStyle(int v);
  std::uint32_t FillColor() const;
  void FillColor(std::uint32_t v);
  std::uint32_t BorderColor() const;
  void BorderColor(std::uint32_t v);
  int BackStyle() const;
  void BackStyle(int v);
  std::string Describe() const override;
  void CopyStateTo(Shape& o) const {
    o.shape_ = shape_, o.fillStyle_ = fillStyle_, o.fillColor_ = fillColor_,
    o.borderColor_ = borderColor_, o.backStyle_ = backStyle_;
  }

 private:
  int shape_ = vbShapeRectangle, fillStyle_ = vbFSTransparent, backStyle_ = 0;
  std::uint32_t fillColor_ = vbBlack, borderColor_ = vbWindowText;
};

// ---- Scroll bars ------------------------------------------------------------------------------
class ScrollBar : public Control {
 public:
  int Min() const;
  void Min(int v);
  int Max() const;
  void Max(int v);
  int Value() const;
  void Value(int v);  // between Min and Max (either order), else 380; a change raises Change
  int SmallChange() const;
  void SmallChange(int v);
  int LargeChange() const;
  void LargeChange(int v);
  runtime::Signal<> Change;
  runtime::Signal<> Scroll;
  std::string Describe() const override;

 protected:
  explicit ScrollBar(std::string kind);
  void CopyScrollTo(ScrollBar& o) const {
    o.min_ = min_, o.max_ = max_, o.value_ = value_, o.small_ = small_, o.large_ = large_;
  }

 private:
  int min_ = 0, max_ = 32767, value_ = 0, small_ = 1, large_ = 1;
};
class VScrollBar : public ScrollBar {
 public:
  VScrollBar() : ScrollBar("VScrollBar") {}

 private:
  ControlPtr NewCopy() const override;
};
class HScrollBar : public ScrollBar {
 public:
  HScrollBar() : ScrollBar("HScrollBar") {}

 private:
  ControlPtr NewCopy() const override;
};

// ---- ImageList --------------------------------------------------------------------------------
// ListImages: 1-based, optional keys compared without case.
class ListImage : public runtime::DispatchObject {
 public:
  ListImage(int index, std::string key, PicturePtr picture);
  std::string TypeName() const override { return "ListImage"; }
  int Index() const { return index_; }
  const std::string& Key() const { return key_; }
  PicturePtr Picture() const { return picture_; }
  std::string Tag;

 private:
  friend class ImageList;
  int index_;
  std::string key_;
  PicturePtr picture_;
};
using ListImagePtr = std::shared_ptr<ListImage>;

class ImageList : public ControlOf<ImageList> {
 public:
  ImageList();
  // ListImages.Add([Index], [Key], Picture): index 0 or omitted appends; a duplicate key raises
  // 35602; an index outside 1..Count+1 raises 35600.
  ListImagePtr Add(PicturePtr picture, std::string key = {}, int index = 0);
  int Count() const { return static_cast<int>(images_.size()); }
  ListImagePtr Item(int index) const;            // 1..Count, else 35600
  ListImagePtr Item(std::string_view key) const;  // missing 35601
  void Remove(int index);
  void Clear();
  int ImageWidth() const { return imageWidth_; }
  void ImageWidth(int px) { imageWidth_ = px; }
  int ImageHeight() const { return imageHeight_; }
  void ImageHeight(int px) { imageHeight_ = px; }
  // ListImages by late binding (Count, Item, Add, Remove, Clear).
  runtime::ObjectPtr ListImages();
  std::string Describe() const override;
  void CopyStateTo(ImageList& o) const {
    o.images_ = images_, o.imageWidth_ = imageWidth_, o.imageHeight_ = imageHeight_;
  }

 private:
  void Renumber();
  std::vector<ListImagePtr> images_;
  int imageWidth_ = 16, imageHeight_ = 16;
  runtime::ObjectPtr listImages_;
};
using ImageListPtr = std::shared_ptr<ImageList>;

// ---- ImageCombo -------------------------------------------------------------------------------
class ImageCombo;
class ComboItem : public runtime::DispatchObject {
 public:
  std::string TypeName() const override { return "ComboItem"; }
  int Index() const { return index_; }
  const std::string& Key() const { return key_; }
  const std::string& Text() const { return text_; }
  void Text(std::string v) { text_ = std::move(v); }
  int Image() const { return image_; }
  int Indentation() const { return indentation_; }
  void Indentation(int v) { indentation_ = v; }
  bool Selected() const;
  // True selects the item: Click, then Change, as a user's pick.
  void Selected(bool v);
  std::string Tag;
  bool Removed() const { return owner_.expired(); }

 private:
  friend class ImageCombo;
  ComboItem();
  std::weak_ptr<ImageCombo> owner_;
  int index_ = 0;
  std::string key_, text_;
  int image_ = 0, indentation_ = 0;
};
using ComboItemPtr = std::shared_ptr<ComboItem>;

class ImageCombo : public ControlOf<ImageCombo> {
 public:
  ImageCombo();
  ImageListPtr ImageList() const;
  void ImageList(ImageListPtr list);
  // ComboItems.Add([Index], [Key], [Text], [Image], [SelImage], [Indentation]). A duplicate
  // key raises 35602 (keys compare without case); an index outside 1..Count+1, or an image
  // outside 0..ListImages.Count (or any but 0 without an image list), raises 35600.
  ComboItemPtr Add(std::string key = {}, std::string text = {}, int image = 0, int index = 0,
                   int indentation = 0);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  ComboItemPtr Item(int index) const;            // 1..Count, else 35600
  ComboItemPtr Item(std::string_view key) const;  // missing 35601
  void Remove(int index);
  ComboItemPtr SelectedItem() const;  // null when none
  // Selects an item (null: none); a change raises Click, then Change.
  void SelectedItem(const ComboItemPtr& item);
  // The edit text; setting it by code raises Change when it differs.
  const std::string& Text() const;
  void Text(std::string v);
  bool Locked() const;
  void Locked(bool v);
  const std::vector<ComboItemPtr>& Items() const { return items_; }
  // ComboItems by late binding (Count, Item, Add, Remove, Clear).
  runtime::ObjectPtr ComboItems();
  runtime::Signal<> Click;
  runtime::Signal<> Change;
  std::string Describe() const override;
  void CopyStateTo(ImageCombo& o) const { o.imageList_ = imageList_, o.locked_ = locked_; }

 private:
  friend class ComboItem;
  void Renumber();
  void Select(const ComboItemPtr& item);
  std::weak_ptr<forms::ImageList> imageList_;
  std::vector<ComboItemPtr> items_;
  std::weak_ptr<ComboItem> selected_;
  std::string text_;
  bool locked_ = false;
  runtime::ObjectPtr comboItems_;
};

// ---- ListView ---------------------------------------------------------------------------------
class ListView;
class ColumnHeader : public runtime::DispatchObject {
 public:
  ColumnHeader(int index, std::string key, std::string text, int width);
  std::string TypeName() const override { return "ColumnHeader"; }
  int Index() const { return index_; }
  const std::string& Key() const { return key_; }
  const std::string& Text() const { return text_; }
  void Text(std::string v) { text_ = std::move(v); }
  int Width() const { return width_; }
  void Width(int v) { width_ = v; }

 private:
  friend class ListView;
  int index_;
  std::string key_, text_;
  int width_;
};
using ColumnHeaderPtr = std::shared_ptr<ColumnHeader>;

class ListItem : public runtime::DispatchObject {
 public:
  std::string TypeName() const override { return "ListItem"; }
  int Index() const { return index_; }
  const std::string& Key() const { return key_; }
  const std::string& Text() const { return text_; }
  void Text(std::string v) { text_ = std::move(v); }
  bool Bold() const { return bold_; }
  void Bold(bool v) { bold_ = v; }
  bool Checked() const { return checked_; }
  void Checked(bool v) { checked_ = v; }
  bool Selected() const { return selected_; }
  void Selected(bool v);
  int SmallIcon() const { return smallIcon_; }
  void SmallIcon(int v) { smallIcon_ = v; }
  // SubItems(1..columns - 1); outside raises 380.
  std::string SubItems(int index) const;
  void SubItems(int index, std::string v);
  std::string Tag;

 private:
  friend class ListView;
  ListItem();
  std::weak_ptr<ListView> owner_;
  int index_ = 0;
  std::string key_, text_;
  bool bold_ = false, checked_ = false, selected_ = false;
  int smallIcon_ = 0;
  std::vector<std::string> subItems_;
};
using ListItemPtr = std::shared_ptr<ListItem>;

enum : int { lvwIcon = 0, lvwSmallIcon = 1, lvwList = 2, lvwReport = 3 };
class ListView : public ControlOf<ListView> {
 public:
  ListView();
  ImageListPtr SmallIcons() const;
  void SmallIcons(ImageListPtr list);
  int View() const;
  void View(int v);
  bool Checkboxes() const;
  void Checkboxes(bool v);
  // ColumnHeaders.Add([Index], [Key], [Text], [Width]).
  ColumnHeaderPtr AddColumn(std::string text, int width, std::string key = {});
  const std::vector<ColumnHeaderPtr>& ColumnHeaders() const { return columns_; }
  // ListItems.Add([Index], [Key], [Text], [Icon], [SmallIcon]); duplicate key 35602, index
  // outside 1..Count+1 35600.
  ListItemPtr Add(std::string key = {}, std::string text = {}, int smallIcon = 0, int index = 0);
  void Clear();
  int Count() const { return static_cast<int>(items_.size()); }
  ListItemPtr Item(int index) const;            // 1..Count, else 35600
  ListItemPtr Item(std::string_view key) const;  // missing 35601
  void Remove(int index);
  ListItemPtr SelectedItem() const;
  void SelectedItem(const ListItemPtr& item);
  const std::vector<ListItemPtr>& Items() const { return items_; }
  // ListItems and ColumnHeaders by late binding.
  runtime::ObjectPtr ListItems();
  runtime::ObjectPtr ColumnHeadersObject();
  runtime::Signal<const ListItemPtr&> ItemClick;
  runtime::Signal<const ListItemPtr&> ItemCheck;
  std::string Describe() const override;
  void CopyStateTo(ListView& o) const;

 private:
  friend class ListItem;
  void Renumber();
  std::weak_ptr<ImageList> smallIcons_;
  int view_ = lvwReport;
  bool checkboxes_ = false;
  std::vector<ColumnHeaderPtr> columns_;
  std::vector<ListItemPtr> items_;
  runtime::ObjectPtr listItems_, columnHeaders_;
};

// ---- ProgressBar ------------------------------------------------------------------------------
class ProgressBar : public ControlOf<ProgressBar> {
 public:
  ProgressBar();
  double Min() const;
  void Min(double v);
  double Max() const;
  void Max(double v);
  double Value() const;
  void Value(double v);  // outside Min..Max raises 380
  std::string Describe() const override;
  void CopyStateTo(ProgressBar& o) const { o.min_ = min_, o.max_ = max_, o.value_ = value_; }

 private:
  double min_ = 0, max_ = 100, value_ = 0;
};

// ---- ButtonPlus -------------------------------------------------------------------------------
// A button or frameless label ("ButtonPlusCtl.ButtonPlus"). Its events are numbered; the only
// one raised is 9, Click, on a user click (or Click() from code).
class ButtonPlus : public ControlOf<ButtonPlus> {
 public:
  static constexpr int kClickEvent = 9;
  ButtonPlus();
  PicturePtr Picture() const;
  void Picture(PicturePtr p);
  // Design data: frame, flat look, caption alignment (0 left, 1 right, 2 centre).
  bool Frameless() const;
  void Frameless(bool v);
  bool Flat() const;
  void Flat(bool v);
  int CaptionAlign() const;
  void CaptionAlign(int v);
  // Raises event 9 (Click): what a user click does.
  void Click();
  // Every numbered event: (number, arguments).
  runtime::Signal<int, std::vector<runtime::Variant>&> Event;
  std::string Describe() const override;
  void CopyStateTo(ButtonPlus& o) const {
    o.picture_ = picture_, o.frameless_ = frameless_, o.flat_ = flat_, o.align_ = align_;
  }

 private:
  PicturePtr picture_;
  bool frameless_ = false, flat_ = false;
  int align_ = 2;
};

}  // namespace forms
