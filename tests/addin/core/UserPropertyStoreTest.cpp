// Typed values and long texts kept as user properties of an item.
#include <map>

#include "AddinFixture.h"
#include "runtime/Dates.h"
#include "runtime/Strings.h"

namespace addintest {
namespace {

using namespace addin::modOutlookCode;

// A text of n characters, not all of them one byte long.
std::string TextOf(long n) {
  // Five of the seven characters take one byte, one takes two and one three, so 7 characters fill
  // 10 bytes. Code that counted or cut by bytes would miss the chunk boundaries or split a
  // character.
  static const std::string pattern[] = {"a", "b", "\xC3\xA9", "d", "\xE2\x82\xAC", "f", "g"};
  std::string out;
  for (long i = 0; i < n; ++i) out += pattern[i % 7];
  return out;
}

// The tests write through the store's functions, then look at the same item in two ways: Stored
// reads a single raw property, while fncGetLongProperty and fncGetOutlookValue read as the add-in
// does.
class UserPropertyStoreTest : public AddinTest {
 protected:
  outlook::ItemPtr NewItem() {
    auto item = top->GetItems()->Add();
    item->SetSubject("store");
    return item;
  }
  // The saved item as read back from the store.
  outlook::ItemPtr Reread(const outlook::ItemPtr& item) {
    // The item has to be saved before it can be fetched by its entry id. Reading the fetched item
    // shows what reached the store and not just what the open item holds.
    item->Save();
    return profile->App()->GetNamespace("MAPI")->GetItemFromID(item->EntryID());
  }
  static Variant Stored(const outlook::ItemPtr& item, const std::string& name) {
    auto p = item->GetUserProperties()->Find(name);
    // A missing property gives Null, which differs from a stored empty text, so the tests can tell
    // a chunk that was never written from an empty one.
    return p ? p->Value() : Variant(runtime::NullT{});
  }
};

TEST_F(UserPropertyStoreTest, LongTextsAreChunkedAroundTheThousandCharacterBoundaries) {
  struct Case {
    long length;
    long count;
  };
  // The count is the length divided by 1000 and rounded to the nearest whole number, with halves
  // going to the even one: 500 gives 0, 1500 gives 2, 2500 also gives 2 and 3500 gives 4. These
  // lengths sit on both sides of the steps.
  const Case cases[] = {{0, 0},    {500, 0},  {501, 1},  {1000, 1}, {1499, 1},
                        {1500, 2}, {2500, 2}, {2501, 3}, {3500, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length));
    auto item = NewItem();
    const std::string text = TextOf(c.length);
    EXPECT_TRUE(subFixLongProperty(item, text, "ZindoUsers"));
    auto saved = Reread(item);
    EXPECT_EQ(runtime::CLng(Stored(saved, "ZindoUsersCount")), c.count);
    // The count is the number of the last chunk, not how many there are, so the loop includes it.
    // For 2500 characters, chunks 0 to 2 hold 1000, 1000 and 500. For 1500, chunk 2 exists but is
    // empty.
    for (long i = 0; i <= c.count; ++i)
      EXPECT_EQ(runtime::CStr(Stored(saved, "ZindoUsers" + std::to_string(i))),
                runtime::Mid(text, i * 1000 + 1, 1000));
    EXPECT_TRUE(Stored(saved, "ZindoUsers" + std::to_string(c.count + 1)).IsNull());
    EXPECT_EQ(fncGetLongProperty(saved, "ZindoUsers"), text);
  }
}

TEST_F(UserPropertyStoreTest, StaleChunksOfALongerTextAreNeverRead) {
  auto item = NewItem();
  // 5000 characters leave chunks up to number 5. The ten characters saved next overwrite chunk 0
  // and set the count to 0, and this count alone keeps the reader away from the old chunks.
  const std::string longer = TextOf(5000);
  subFixLongProperty(item, longer, "NewItemTemplate");
  subFixLongProperty(item, "ten chars!", "NewItemTemplate");
  auto saved = Reread(item);
  EXPECT_EQ(runtime::CStr(Stored(saved, "NewItemTemplate3")), runtime::Mid(longer, 3001, 1000));
  EXPECT_EQ(runtime::CLng(Stored(saved, "NewItemTemplateCount")), 0);
  EXPECT_EQ(fncGetLongProperty(saved, "NewItemTemplate"), "ten chars!");
  // A text that was never saved and a missing item both read as empty, without an error.
  EXPECT_EQ(fncGetLongProperty(saved, "Missing"), "");
  EXPECT_EQ(fncGetLongProperty(nullptr, "ZindoUsers"), "");
}

TEST_F(UserPropertyStoreTest, TypedValuesReadWithTheirDefaults) {
  using runtime::Date;
  const Date day = runtime::DateSerial(2026, 3, 10);
  struct Case {
    const char* name;
    int type;
    std::optional<Variant> written;  // through subSetOutlookValue with the same type code
    Variant def;
    Variant expected;
  };
  // The rows show where the types differ. Text falls back to its default when missing or empty. A
  // missing Boolean with an empty default stays Empty and does not become False. A missing number
  // turns a text default into 0. A missing date ignores its default and gives the zero date.
  const Case cases[] = {
      {"missing text takes the default", kTypeText, {}, Variant("+1"), Variant("+1")},
      {"empty text takes a non-empty default", kTypeText, Variant(""), Variant("+1"), Variant("+1")},
      {"stored text", kTypeText, Variant("+46"), Variant("+1"), Variant("+46")},
      {"Boolean as text", kTypeText, Variant(true), Variant(""), Variant("True")},
      {"missing Boolean with empty default", kTypeBoolean, {}, Variant(""), Variant()},
      {"missing Boolean with default True", kTypeBoolean, {}, Variant(true), Variant(true)},
      {"stored Boolean", kTypeBoolean, Variant(false), Variant(true), Variant(false)},
      {"missing number", kTypeInteger, {}, Variant(std::int16_t(1)), Variant(std::int16_t(1))},
      {"missing number with text default", kTypeInteger, {}, Variant(""), Variant(std::int16_t(0))},
      {"stored number", kTypeInteger, Variant(std::int16_t(3)), Variant(std::int16_t(1)), Variant(std::int16_t(3))},
      {"non-numeric number writes 0", kTypeInteger, Variant("x"), Variant(std::int16_t(1)), Variant(std::int16_t(0))},
      {"missing date is the zero date", kTypeDate, {}, Variant(day), Variant(Date{0.0})},
      {"stored date", kTypeDate, Variant(day), Variant(), Variant(day)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = NewItem();
    // Rows without a written value leave the property out altogether, which is a different case
    // from writing an empty text.
    if (c.written) subSetOutlookValue(item, "value", *c.written, c.type);
    Variant got = fncGetOutlookValue(Reread(item), "value", c.type, c.def);
    // Empty needs its own check, because under Visual Basic's rules it compares equal to both 0
    // and an empty text.
    if (c.expected.IsEmpty()) {
      EXPECT_TRUE(got.IsEmpty()) << runtime::TypeName(got);
    } else {
      // The kind of value must match as well, though a number may come back in another numeric
      // type.
      EXPECT_TRUE(got.VarType() == c.expected.VarType() || (got.IsNumber() && c.expected.IsNumber()))
          << runtime::TypeName(got);
      EXPECT_TRUE(runtime::Equals(got, c.expected)) << runtime::CatText(got);
    }
  }
}

TEST_F(UserPropertyStoreTest, ATextWrittenBooleanReadsBackAsBoolean) {
  auto item = NewItem();
  // Written with the text code and read with the Boolean code, the way the settings item stores
  // its switches.
  subSetOutlookValue(item, "blnClearCityZero", Variant(true), kTypeText);
  subSetOutlookValue(item, "unknown", Variant(1), 3);  // no such type code: nothing added
  auto saved = Reread(item);
  EXPECT_EQ(Stored(saved, "blnClearCityZero"), Variant("True"));
  EXPECT_EQ(fncGetOutlookValue(saved, "blnClearCityZero", kTypeBoolean, Variant("")), Variant(true));
  EXPECT_TRUE(Stored(saved, "unknown").IsNull());
  subSetOutlookValue(nullptr, "x", Variant(1), kTypeInteger);  // an empty item: nothing
}

// An item whose property writes fail on purpose; only the store's by-name use is served.
class FailingProps : public runtime::DispatchObject {
 public:
  struct Prop : runtime::DispatchObject {
    // The owner is held as a plain pointer, because it owns its properties through shared pointers
    // and one pointing back would keep both alive for good.
    explicit Prop(FailingProps* owner) {
      DefineProperty("Value", [this](auto&) { return value; },
                     [this, owner](auto&, const Variant& v) {
                       // Writes are counted even when no failure is set. With failWritesFrom at 2
                       // the first write passes and each later one is refused. The error is raised
                       // before the assignment, so a refused write leaves the old value.
                       if (++owner->writes >= owner->failWritesFrom && owner->failWritesFrom > 0)
                         runtime::Raise(-2147467259, "Outlook", "write refused");
                       value = v;
                     });
    }
    Variant value{""};
  };
  FailingProps() {
    DefineMethod("Find", [this](std::vector<Variant>& a) {
      auto it = props.find(runtime::CStr(a.at(0)));
      return it == props.end() ? Variant(nullptr) : Variant(it->second);
    });
    DefineMethod("Add", [this](std::vector<Variant>& a) {
      // Only the call with exactly this number fails and later ones succeed again, which gives the
      // code under test a chance to put things back. Calls for existing names count too, and they
      // return the existing property with its value.
      if (++adds == failAddOn) runtime::Raise(-2147467259, "Outlook", "add refused");
      auto& p = props[runtime::CStr(a.at(0))];
      if (!p) p = std::make_shared<Prop>(this);
      return Variant(p);
    });
  }
  std::string Text(const std::string& name) { return props.count(name) ? runtime::CStr(props[name]->value) : "<none>"; }
  std::map<std::string, std::shared_ptr<Prop>> props;
  int adds = 0, failAddOn = 0, writes = 0, failWritesFrom = 0;
};
struct FailingItem : runtime::DispatchObject {
  FailingItem() : props(std::make_shared<FailingProps>()) {
    DefineProperty("UserProperties", [this](auto&) { return Variant(props); });
  }
  std::shared_ptr<FailingProps> props;
};

TEST_F(UserPropertyStoreTest, AFailedChunkWriteLeavesTheOldTextWhole) {
  LoadedSettings();
  auto item = std::make_shared<FailingItem>();
  // 2600 characters round to a count of 3, so the old text fills chunks 0 to 2 and leaves chunk 3
  // empty.
  const std::string old = TextOf(2600);
  ASSERT_TRUE(subFixLongProperty(item, old, "ZindoUsers"));

  // The third chunk cannot be added: the first two are put back, the count stays.
  item->props->adds = 0;
  item->props->failAddOn = 3;
  responder->Expect(forms::vbOK, "Failed to save ZindoUsers Check that you have");
  // True does not mean that the new text was saved. It means that the item holds one whole text,
  // here the old one.
  EXPECT_TRUE(subFixLongProperty(item, TextOf(3400) + "new", "ZindoUsers"));
  EXPECT_EQ(fncGetLongProperty(item, "ZindoUsers"), old);

  // When even the putting back fails, the caller learns that the item holds a mix.
  item->props->failAddOn = 0;
  item->props->writes = 0;
  // The first write of the short text goes through and overwrites part of the old text. The second
  // is refused, and so is the attempt to put the old part back, which is why the result is false.
  item->props->failWritesFrom = 2;
  responder->Expect(forms::vbOK, "Failed to save ZindoUsers");
  EXPECT_FALSE(subFixLongProperty(item, TextOf(100), "ZindoUsers"));
  EXPECT_NE(addin::gcSettings, nullptr);  // a message, not an error report
}

}  // namespace
}  // namespace addintest
