#include "runtime/Collection.h"

#include <gtest/gtest.h>

#include "runtime/Error.h"
#include "support/ErrorOf.h"

using namespace runtime;


TEST(Collection, KeysFoldCaseAndKeepOrder) {
  Collection c;
  c.Add(Variant("a"), "Ann");
  c.Add(Variant("s"), "Åsa");
  c.Add(Variant("e"), "");
  EXPECT_EQ(c["ANN"].Str(), "a");
  EXPECT_EQ(c["åsa"].Str(), "s");
  EXPECT_EQ(c[""].Str(), "e");
  EXPECT_EQ(c[1].Str(), "a");
  EXPECT_EQ(c[3].Str(), "e");
  EXPECT_EQ(ErrorOf([&] { c.Item(Variant("Asa")); }), 5);
  EXPECT_EQ(ErrorOf([&] { c.Add(Variant("x"), "ann"); }), 457);
  EXPECT_EQ(ErrorOf([&] { c.Add(Variant("x"), Variant(std::int32_t{3})); }), 13);
  EXPECT_EQ(ErrorOf([&] { c.Item(Variant(std::int32_t{4})); }), 9);
  EXPECT_EQ(ErrorOf([&] { c.Item(Variant(std::int32_t{0})); }), 9);
  // "1" is a key, not a position.
  EXPECT_EQ(ErrorOf([&] { c.Item(Variant("1")); }), 5);
}

TEST(Collection, RemoveShiftsPositionsAndKeys) {
  Collection c;
  for (const char* k : {"one", "two", "three"}) c.Add(Variant(k), k);
  c.Remove(Variant("ONE"));
  EXPECT_EQ(c.Count(), 2);
  EXPECT_EQ(c[1].Str(), "two");
  EXPECT_EQ(c["three"].Str(), "three");
  c.Remove(Variant(std::int32_t{2}));
  EXPECT_FALSE(c.Exists("three"));
  EXPECT_EQ(ErrorOf([&] { c.Remove(Variant("three")); }), 5);
  auto snap = c.Snapshot();
  c.Clear();
  EXPECT_EQ(snap.size(), 1u);
}
