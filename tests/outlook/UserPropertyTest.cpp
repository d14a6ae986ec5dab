/*
 * Checks the typed properties that users can add to an item: their empty values, the conversion of
 * a set value into the property's type, and when values reach the store. Each test takes a new
 * item from Settings() and works on its property collection. Only the last test saves the item and
 * reopens the profile, to separate values held in memory from stored ones.
 */
#include "Fixture.h"

namespace outlook::test {
namespace {

using runtime::Date;
using runtime::Variant;

class UserPropertyTest : public ProfileTest {
 protected:
  // Returns the item unsaved; a test that wants it in the store calls Save() itself.
  ItemPtr Settings() {
    auto item = top_->GetItems()->Add();
    item->SetSubject("Zindo for Outlook Settings");
    return item;
  }
};

TEST_F(UserPropertyTest, FindAddAndTheEmptyValueOfEachType) {
  auto item = Settings();
  EXPECT_EQ(item->MessageClass(), "IPM.Note");  // a store's top folder holds mail
  auto props = item->GetUserProperties();
  EXPECT_EQ(props->Find("Language"), nullptr);
  struct Case {
    const char* name;
    int type;
    Variant empty;
  } cases[] = {{"T", olText, Variant("")},
               {"N", olNumber, Variant(0.0)},
               {"D", olDateTime, Variant(Date{kNoDate})},
               {"Y", olYesNo, Variant(false)}};
  for (const auto& c : cases) {
    auto p = props->Add(c.name, c.type);
    EXPECT_EQ(p->Type(), c.type) << c.name;
    EXPECT_EQ(p->Value(), c.empty) << c.name;
  }
  // Adding a name again gives the property there is, with its type.
  auto again = props->Add("t", olNumber);
  EXPECT_EQ(again->Name(), "T");
  EXPECT_EQ(again->Type(), olText);
  EXPECT_EQ(props->Count(), 4);
  // Type 2 is none of the types accepted above. It raises 5 and adds nothing.
  EXPECT_EQ(ErrorOf([&] { props->Add("Bad", 2); }), 5);
  EXPECT_EQ(ErrorOf([&] { props->Item(Variant("Missing")); }), kErrNotFound);
  // Positions start at 1 and follow the order of adding, so 2 is "N".
  EXPECT_EQ(props->Item(Variant(std::int32_t{2}))->Name(), "N");
}

TEST_F(UserPropertyTest, ValuesConvertIntoThePropertyType) {
  auto props = Settings()->GetUserProperties();
  // Each row sets in on a new property of the type and expects out. Times are fractions of a day:
  // 10:30 is 10.5 / 24 = 0.4375 on top of the date.
  struct Case {
    int type;
    Variant in;
    Variant out;  // Empty: raises 13
  } cases[] = {
      {olText, Variant(true), Variant("True")},
      {olText, Variant(std::int32_t{42}), Variant("42")},
      {olText, Variant(2.5), Variant("2.5")},
      {olText, Variant(Date{DateSerial(2004, 12, 5)}), Variant("2004-12-05")},
      {olNumber, Variant("1500"), Variant(1500.0)},
      {olNumber, Variant(" 1,234.5 "), Variant(1234.5)},
      {olNumber, Variant(true), Variant(-1.0)},
      {olNumber, Variant("word"), Variant()},
      {olYesNo, Variant("True"), Variant(true)},
      {olYesNo, Variant("false"), Variant(false)},
      {olYesNo, Variant(std::int32_t{0}), Variant(false)},
      {olYesNo, Variant("maybe"), Variant()},
      {olDateTime, Variant("2004-12-05 10:30"), Variant(Date{DateSerial(2004, 12, 5) + 10.5 / 24})},
      {olDateTime, Variant("555-1234"), Variant()},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Names run P0, P1 and so on. They must differ, since adding an existing name would return the
    // earlier property with its earlier type. n is raised here, so a failure message shows the row
    // counted from 1.
    auto p = props->Add(std::string(1, 'P').append(std::to_string(n++)), c.type);
    long err = ErrorOf([&] { p->SetValue(c.in); });
    if (c.out.IsEmpty()) {
      EXPECT_EQ(err, 13) << n;
    } else {
      EXPECT_EQ(err, 0) << n;
      EXPECT_EQ(p->Value(), c.out) << n;
    }
  }
}

TEST_F(UserPropertyTest, ValuesPersistOnlyWithSave) {
  auto item = Settings();
  auto props = item->GetUserProperties();
  props->Add("Language", olText)->SetValue(Variant("English"));
  props->Add("Interval", olNumber)->SetValue(Variant(3.0));
  item->Save();
  // Changes only the loaded item, so the reopened profile must still give "English".
  props->Find("Language")->SetValue(Variant("Deutsch"));  // not saved

  Reopen();
  auto back = Ns()->GetItemFromID(item->EntryID())->GetUserProperties();
  EXPECT_EQ(back->Find("language")->Value(), Variant("English"));
  EXPECT_EQ(back->Find("Interval")->Value(), Variant(3.0));
  EXPECT_EQ(back->Find("Interval")->Type(), olNumber);
  // By name as the add-in calls them.
  auto p = runtime::CallMethod(back, "Find", {Variant("Language")});
  EXPECT_EQ(runtime::GetProperty(p.Obj(), "Value"), Variant("English"));
}

}  // namespace
}  // namespace outlook::test
