/*
 * Checks the values, raised events and error numbers of the toolkit's controls, and also its
 * resource loading and clipboard. The control tests share a form that logs the events it receives,
 * and they compare that log with what code or the driver's simulated user has just done. Error
 * cases sit in tables of a description, an action and the expected number, which ErrorOf runs one
 * by one. The resource and clipboard tests build no form; they work on state that outlives a
 * single test, so the order of their steps matters.
 */
#include <string>
#include <vector>

#include "FormsFixture.h"
#include "forms/Resources.h"
#include "gdi/Dib.h"
#include "runtime/Convert.h"
#include "runtime/Resources.h"

using namespace forms;

namespace {
// Holds the controls under test and turns their events into strings, so that one comparison checks
// which events came, how often and in what order. Controls are public because the tests and the
// driver act on them directly.
class frmControls : public Form {
 public:
  frmControls() : Form("frmControls") {}
  std::shared_ptr<ImageList> imgs;
  std::shared_ptr<ImageCombo> cmbFriends;
  std::shared_ptr<TextBox> txtUserName;
  std::shared_ptr<ComboBox> cmbLanguage;
  std::shared_ptr<ListView> lstContacts;
  std::shared_ptr<ProgressBar> uscProgress;
  std::shared_ptr<CheckBox> chkShow;
  std::shared_ptr<VScrollBar> vsc;
  std::shared_ptr<ButtonPlus> btnCalling;
  // Grows through the whole test and is not emptied between steps, so an expected list has to
  // include the events of earlier steps too.
  std::vector<std::string> events;

 protected:
  void Design() override {
    imgs = Add<ImageList>("ImageList1");
    cmbFriends = Add<ImageCombo>("cmbFriends");
    txtUserName = Add<TextBox>("txtUserName");
    cmbLanguage = Add<ComboBox>("cmbLanguage");
    // With this style the text must be one of the list's entries; that is why setting "english"
    // later raises 383 when the list holds "English".
    cmbLanguage->Style(vbComboDropdownList);
    lstContacts = Add<ListView>("lstContacts");
    // The two columns fix the range of SubItems: index 1 reaches the second column, and index 2 is
    // already past the end.
    lstContacts->AddColumn("LNGCONTACT", 2000);
    lstContacts->AddColumn("LNGRESULT", 1440);
    uscProgress = Add<ProgressBar>("uscProgress");
    chkShow = Add<CheckBox>("chkShow");
    vsc = Add<VScrollBar>("VScroll1");
    btnCalling = Add<ButtonPlus>("btnCalling");
    // Reads the key through SelectedItem, so the combo must have stored the new selection before
    // it raises Click; otherwise txtUserName would get the old key or the handler would meet a
    // null item.
    On(cmbFriends->Click, [this] {
      events.push_back("Click");
      txtUserName->Text(cmbFriends->SelectedItem()->Key());
    });
    On(cmbFriends->Change, [this] { events.push_back("Change"); });
    On(chkShow->Click, [this] { events.push_back("chk " + std::to_string(chkShow->Value())); });
    On(vsc->Change, [this] { events.push_back("scroll " + std::to_string(vsc->Value())); });
    // Logs the number that the button passes along; a plain click arrives as 9.
    On(btnCalling->Event, [this](int n, std::vector<runtime::Variant>&) {
      events.push_back("event " + std::to_string(n));
    });
  }
};

// The content is irrelevant here: the image list just needs entries, so that image numbers 1 and 2
// exist and 3 does not.
gdi::PicturePtr SomePicture() { return std::make_shared<gdi::Picture>(gdi::Dib(16, 16, 8), "x"); }
}  // namespace

// Follows an image combo from its errors to its selection. The order counts: the first error case
// has to run before the image list is assigned, and the later ones after two items are in place.
TEST_F(FormsTest, ImageComboKeysAndSelection) {
  auto f = std::make_shared<frmControls>();
  f->Show();
  auto& c = *f->cmbFriends;
  f->imgs->Add(SomePicture());
  f->imgs->Add(SomePicture());
  struct Case {
    const char* what;
    std::function<void()> act;
    long error;
  } cases[] = {
      {"image without an image list", [&] { c.Add("k0", "t", 1); }, 35600},
  };
  // Image 1 is refused here because there is no list to look it up in; the same number is accepted
  // a few lines down, once imgs is attached.
  for (auto& cs : cases) EXPECT_EQ(ErrorOf(cs.act), cs.error) << cs.what;
  c.ImageList(f->imgs);
  c.Add("echo123", "Echo (echo123)", 1);
  c.Add("bob", "Bob (bob)", 2);
  struct Case2 {
    const char* what;
    std::function<void()> act;
    long error;
  } errors[] = {
      {"duplicate key, other case", [&] { c.Add("ECHO123", "again"); }, 35602},
      {"image beyond the list", [&] { c.Add("k3", "t", 3); }, 35600},
      {"negative image", [&] { c.Add("k4", "t", -1); }, 35600},
      {"item index 0", [&] { c.Item(0); }, 35600},
      {"item index past the end", [&] { c.Item(3); }, 35600},
      {"missing key", [&] { c.Item("nobody"); }, 35601},
  };
  // Keys compare without case, so "ECHO123" collides with "echo123". Item indexes run from 1 to
  // Count, here 1 and 2, which puts both 0 and 3 out of range.
  for (auto& cs : errors) EXPECT_EQ(ErrorOf(cs.act), cs.error) << cs.what;
  // Still two: none of the failed Adds, neither the duplicate key nor those with a bad image, left
  // an item behind.
  EXPECT_EQ(c.Count(), 2);
  EXPECT_EQ(c.Item("BOB")->Index(), 2);
  // Adding items selects nothing, so a reader of SelectedItem must expect null until something is
  // picked.
  EXPECT_EQ(c.SelectedItem(), nullptr);

  // Selecting by code raises Click then Change, as a user's pick does.
  c.Item(2)->Selected(true);
  EXPECT_EQ(f->events, (std::vector<std::string>{"Click", "Change"}));
  EXPECT_EQ(f->txtUserName->Text(), "bob");
  EXPECT_EQ(c.Text(), "Bob (bob)");
  c.SelectedItem(c.Item(2));  // same item: nothing
  EXPECT_EQ(f->events.size(), 2u);
  // The driver picks by the visible text, while the handler copies the key, so txtUserName shows
  // "echo123" and not the caption.
  driver::Pick(f->cmbFriends, "Echo (echo123)");
  EXPECT_EQ(f->txtUserName->Text(), "echo123");
  EXPECT_TRUE(c.Item(1)->Selected());

  // Late bound, as ComboItems.Add(, Key, Text, Image).
  auto items = runtime::GetProperty(f->cmbFriends, "ComboItems").Obj();
  // The empty first argument stands in the index position, left out by the caller. Image 0 raises
  // no error, unlike -1 and 3 above, so the item count goes from 2 to 3.
  runtime::CallMethod(items, "Add", {runtime::Variant(), "_123", "123", std::int32_t{0}});
  EXPECT_EQ(runtime::CLng(runtime::GetProperty(items, "Count")), 3);
  c.Clear();
  // Clear must drop the selection with the items; "echo123" was still selected just before.
  EXPECT_EQ(c.SelectedItem(), nullptr);
}

TEST_F(FormsTest, ListBoxesComboBoxesListViewsAndBarsRaiseTheirErrors) {
  auto f = std::make_shared<frmControls>();
  f->Show();
  auto& lang = *f->cmbLanguage;
  lang.Sorted(true);
  for (const char* n : {"English", "deutsch", "Chinese"}) lang.AddItem(n);
  // Sorting ignores case: a plain byte comparison would put the lower-case "deutsch" behind
  // "English".
  EXPECT_EQ(lang.Items(), (std::vector<std::string>{"Chinese", "deutsch", "English"}));
  lang.Text("English");
  // List indexes start at 0, so the third of the three entries is 2. The failing cases below must
  // leave this choice alone.
  EXPECT_EQ(lang.ListIndex(), 2);
  auto& lv = *f->lstContacts;
  auto item = lv.Add("a@b.c", "Ann", 0);
  item->SubItems(1, "found");
  struct Case {
    const char* what;
    std::function<void()> act;
    long error;
  } cases[] = {
      {"style 2 text not in the list", [&] { lang.Text("english"); }, 383},
      {"list index past the end", [&] { lang.ListIndex(3); }, 380},
      {"list index below -1", [&] { lang.ListIndex(-2); }, 380},
      {"list view duplicate key", [&] { lv.Add("A@B.C", "again"); }, 35602},
      {"list view missing key", [&] { lv.Item("x@y"); }, 35601},
      {"sub item past the columns", [&] { item->SubItems(2, "x"); }, 380},
      {"progress above max", [&] { f->uscProgress->Value(101); }, 380},
      {"progress below min", [&] { f->uscProgress->Value(-1); }, 380},
      {"check box value 3", [&] { f->chkShow->Value(3); }, 380},
      {"scroll value past max", [&] { f->vsc->Max(10), f->vsc->Value(11); }, 380},
  };
  // The numbers mark the edges: with three entries 3 is past the end, and -2 lies below -1, which
  // stands for no choice. Text in the drop-down list is compared with case, list view keys
  // without. The scroll bar case sets Max to 10 inside its action, so that 11 is one too many.
  for (auto& c : cases) EXPECT_EQ(ErrorOf(c.act), c.error) << c.what;
  // A refused assignment keeps the old value, here the "English" set before the cases ran.
  EXPECT_EQ(lang.Text(), "English");
  EXPECT_EQ(lv.Item("a@b.c")->SubItems(1), "found");
  // The upper bound itself is allowed; the table above showed that 101 is not.
  f->uscProgress->Value(100);
  EXPECT_EQ(f->uscProgress->Value(), 100);
}

// Mixes changes from code and from the user in one log. Every line that should stay silent is
// covered by the exact comparison at the end, since an extra event would lengthen the list.
TEST_F(FormsTest, CodeChangesRaiseClickAndChangeOnlyWhenTheValueChanges) {
  auto f = std::make_shared<frmControls>();
  f->Show();
  f->chkShow->Value(1);
  // The box is already 1, so this adds nothing to the log; the next entry is "chk 0" from the
  // click.
  f->chkShow->Value(1);
  driver::Click(f->chkShow);  // the user's click toggles
  // Raising Max leaves the value at 0, so no "scroll 0" appears. The bar then goes to 4, and the
  // user's 99 is held at 10.
  f->vsc->Max(10);
  f->vsc->Value(4);
  driver::Scroll(f->vsc, 99);  // a user cannot scroll past the end
  driver::Click(f->btnCalling);
  EXPECT_EQ(f->events, (std::vector<std::string>{"chk 1", "chk 0", "scroll 4", "scroll 10",
                                                  "event 9"}));
  f->btnCalling->Enabled(false);
  // The driver refuses what a person could not do, by throwing instead of quietly skipping the
  // click.
  EXPECT_THROW(driver::Click(f->btnCalling), DriverError);
}

TEST_F(FormsTest, DriverTypesIntoTextBoxesWithKeyPress) {
  auto f = std::make_shared<frmControls>();
  f->Show();
  int changes = 0;
  // The key code comes by reference, so a handler can replace it; 0 swallows the key.
  auto c1 = f->txtUserName->KeyPress.Connect([](int& k) {
    if (k == ' ') k = 0;  // the handler drops blanks
  });
  auto c2 = f->txtUserName->Change.Connect([&] { ++changes; });
  f->txtUserName->Text("old");
  // Setting the text from code raises Change as well, so the counter starts again before the
  // typing that is to be measured.
  changes = 0;
  driver::Type(f->txtUserName, "a b");
  EXPECT_EQ(f->txtUserName->Text(), "ab");
  // The swallowed blank raises no Change, otherwise this would be 4.
  EXPECT_EQ(changes, 3);  // cleared, "a", "ab"
  f->txtUserName->Locked(true);
  EXPECT_THROW(driver::Type(f->txtUserName, "x"), DriverError);
}

TEST_F(FormsTest, EventHandlerErrorsFromUserInputAreRecordedNotThrown) {
  auto f = std::make_shared<frmControls>();
  f->Show();
  // The same failing handler is used for both routes below: a user's click has no caller to take
  // the error, so it is recorded, whereas a click made by code has one.
  auto c = f->btnCalling->Event.Connect([](int, auto&) { runtime::Raise(13); });
  driver::Click(f->btnCalling);
  ASSERT_EQ(driver::UnhandledErrors().size(), 1u);
  EXPECT_EQ(driver::UnhandledErrors()[0].Number, 13);
  driver::ClearUnhandledErrors();
  // From code, the error goes to the caller.
  EXPECT_EQ(ErrorOf([&] { f->btnCalling->Click(); }), 13);
}

TEST_F(FormsTest, ResourcesByNumberOrNameAndTheMissingOnes) {
  // The tables are static because they are registered under names that this test never removes;
  // their bytes stay valid after the test returns.
  static const std::uint8_t table[] = {0xFF, 0xFE, 'A', 0, 0, 0};
  runtime::RegisterResource("CUSTOM/101", table, sizeof table);
  gdi::Dib dib(16, 16, 8);
  static const std::vector<std::uint8_t> bmp = dib.ToBmp();
  runtime::RegisterResource("BITMAP/ZINDOONLINE.BMP", bmp.data(), bmp.size());
  static const std::uint8_t junk[] = {1, 2, 3};
  runtime::RegisterResource("BITMAP/JUNK.BMP", junk, sizeof junk);

  // Type and number together form the registered name, "CUSTOM/101", and the bytes come back
  // unchanged, including the leading 0xFF 0xFE.
  auto data = LoadResData(std::int32_t{101}, "CUSTOM");
  EXPECT_EQ(data, runtime::Bytes(table, table + sizeof table));
  auto pic = LoadResPicture("ZindoOnline.bmp", vbResBitmap);  // names compare without case
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->Type(), gdi::vbPicTypeBitmap);
  EXPECT_NE(pic->Handle(), 0);
  // Each load is a picture of its own, and the bytes under the name decide what it shows.
  auto again = LoadResPicture("ZINDOONLINE.BMP");
  EXPECT_NE(again, pic);
  EXPECT_NE(again->Handle(), pic->Handle());
  EXPECT_EQ(*again->Bitmap(), dib);
  gdi::Dib other(16, 16, 8);
  other.SetColor(3, 4, gdi::RGB(255, 255, 255));
  static const std::vector<std::uint8_t> otherBmp = other.ToBmp();
  // Registering a name again replaces its bytes, and the next load must show them; a picture
  // cached by name would fail here.
  runtime::RegisterResource("BITMAP/ZINDOONLINE.BMP", otherBmp.data(), otherBmp.size());
  EXPECT_EQ(*LoadResPicture("ZINDOONLINE.BMP")->Bitmap(), other);
  // Puts the first bitmap back, which also shows that the replacement works in both directions.
  runtime::RegisterResource("BITMAP/ZINDOONLINE.BMP", bmp.data(), bmp.size());
  EXPECT_EQ(*LoadResPicture("ZINDOONLINE.BMP")->Bitmap(), dib);

  try {
    LoadResPicture("MZINDOGONE.BMP");
    // Reached when no error is thrown; without it a missing error would let the test pass in
    // silence.
    ADD_FAILURE() << "no error";
  } catch (const runtime::Error& e) {
    EXPECT_EQ(e.Number, 326);
    EXPECT_EQ(e.Description, "Resource with identifier 'MZINDOGONE.BMP' not found");
  }
  EXPECT_EQ(ErrorOf([] { LoadResData(std::int32_t{102}, "CUSTOM"); }), 326);
  // The name exists, but three bytes make no bitmap, so the error is 481 for a bad picture and not
  // 326 for a missing resource.
  EXPECT_EQ(ErrorOf([] { LoadResPicture("JUNK.BMP"); }), 481);
}

TEST_F(FormsTest, ClipboardTakesBitmapPicturesAsDib) {
  // Clipboard and faults belong to the whole process, so the test starts from a reset and ends
  // with one.
  gdi::ResetForTests();
  gdi::Dib dib(16, 16, 32);
  dib.SetColor(1, 2, gdi::RGB(10, 20, 30));
  auto pic = std::make_shared<gdi::Picture>(dib, "ZINDOLOGO.BMP");
  Clipboard().SetData(pic, vbCFDIB);
  // The clipboard's DIB format has no BMP file header, so the comparison is with the packed form
  // and not with ToBmp.
  EXPECT_EQ(gdi::ClipboardBytes(gdi::CF_DIB), dib.ToPacked());
  struct Case {
    const char* what;
    std::function<void()> act;
    long error;
  } cases[] = {
      {"Nothing", [] { Clipboard().SetData(nullptr, vbCFDIB); }, 481},
      {"an icon", [] { Clipboard().SetData(std::make_shared<gdi::Picture>(gdi::vbPicTypeIcon, 0), vbCFDIB); }, 481},
      {"a text format", [&] { Clipboard().SetData(pic, vbCFText); }, 5},
      {"a busy clipboard", [&] {
         // This case comes last so that the fault cannot spill into the others; the reset after
         // the loop follows it.
         gdi::GetFaults().clipboardBusy = true;
         Clipboard().SetData(pic, vbCFDIB);
       }, 521},
  };
  for (auto& c : cases) EXPECT_EQ(ErrorOf(c.act), c.error) << c.what;
  gdi::ResetForTests();
}
