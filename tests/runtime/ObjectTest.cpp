/*
 * Checks how an object's members are found by name: in a table shared by a whole class, in a
 * derived table chained to its base's, and in members one object defines for itself. Counter and
 * Doubler each build one static table and hand it to the DispatchObject constructor. The tests
 * then call through an ObjectPtr, as outside callers would, and read the C++ field directly to see
 * which member ran.
 */
#include "runtime/Object.h"

#include <gtest/gtest.h>

#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "support/ErrorOf.h"

using namespace runtime;

namespace {

// A base class and a derived one, each with its table built once, as the layers' classes do.
class Counter : public DispatchObject {
 public:
  Counter() : DispatchObject(Table()) {}
  // Lets a derived class pass its own table down, so its objects are not bound to Counter's.
  explicit Counter(const MemberTable& table) : DispatchObject(table) {}
  std::string TypeName() const override { return "Counter"; }
  long value = 0;
  static const MemberTable& Table() {
    // Built on the first call and kept until the program ends, so the reference given to each
    // object stays valid.
    static const MemberTable table = [] {
      MemberTable t;
      Members<Counter> m(t);
      m.Property("Value", [](Counter& self, auto&) { return Variant(static_cast<std::int32_t>(self.value)); },
                 [](Counter& self, auto&, const Variant& v) { self.value = CLng(v); });
      m.Method("Add", [](Counter& self, std::vector<Variant>& a) {
        // Guards a[0], which must not be read in an empty vector.
        if (a.empty()) Raise(450);
        self.value += CLng(a[0]);
        return Variant();
      });
      // No setter is given, so a put to Name raises 450.
      m.Property("Name", [](Counter&, auto&) { return Variant("counter"); });
      return t;
    }();
    return table;
  }
  void DefineOwn(std::string_view name, Getter get) { DefineProperty(name, std::move(get)); }
};

class Doubler : public Counter {
 public:
  Doubler() : Counter(Table()) {}
  static const MemberTable& Table() {
    static const MemberTable table = [] {
      // Chained by address to the base table: Value and Name are not set here and are still found
      // in Counter's.
      MemberTable t(&Counter::Table());
      Members<Doubler> m(t);
      m.Method("Add", [](Doubler& self, std::vector<Variant>& a) {
        self.value += 2 * CLng(a.at(0));
        return Variant();
      });
      return t;
    }();
    return table;
  }
};

}  // namespace

TEST(DispatchObject, SharedTableReachesEachObjectByNameWithoutCase) {
  auto a = std::make_shared<Counter>();
  auto b = std::make_shared<Counter>();
  ObjectPtr oa = a, ob = b;
  PutProperty(oa, "VALUE", Variant(std::int32_t{5}));
  CallMethod(ob, "add", {Variant(std::int32_t{2})});
  CallMethod(oa, "Add", {Variant(std::int32_t{1})});
  EXPECT_EQ(a->value, 6);
  EXPECT_EQ(b->value, 2);
  EXPECT_EQ(CLng(GetProperty(ob, "value")), 2);
  EXPECT_EQ(CLng(CallMethod(oa, "Value")), 6);  // a property read with call syntax
  EXPECT_TRUE(a->HasMember("NAME"));
  EXPECT_FALSE(a->HasMember("Nam"));
  EXPECT_FALSE(a->HasMember("Names"));
  EXPECT_EQ(ErrorOf([&] { GetProperty(oa, "Missing"); }), 438);
  EXPECT_EQ(ErrorOf([&] { PutProperty(oa, "Name", Variant("x")); }), 450);  // read-only
  EXPECT_EQ(ErrorOf([&] { CallMethod(oa, "Add"); }), 450);
}

TEST(DispatchObject, DerivedTableOverridesItsBaseAndOwnMembersComeFirst) {
  auto d = std::make_shared<Doubler>();
  ObjectPtr od = d;
  // 2 * 3 gives 6, where the base's Add would have left 3.
  CallMethod(od, "ADD", {Variant(std::int32_t{3})});
  EXPECT_EQ(d->value, 6);                                   // the derived Add
  EXPECT_EQ(CLng(GetProperty(od, "Value")), 6);             // the base's property
  EXPECT_EQ(GetProperty(od, "name").Str(), "counter");
  d->DefineOwn("Name", [](std::vector<Variant>&) { return Variant("own"); });
  EXPECT_EQ(GetProperty(od, "NAME").Str(), "own");
  EXPECT_EQ(GetProperty(std::make_shared<Doubler>(), "Name").Str(), "counter");  // others keep theirs
}
