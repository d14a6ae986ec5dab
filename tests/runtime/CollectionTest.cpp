/*
 * Exercises an ordered container whose entries can be reached by 1-based position or by a key that
 * ignores case. Each test builds its own Collection, so the tests share no state. Refusals are
 * checked by number through ErrorOf: 5 for an unknown key, 9 for a bad position, 457 for a
 * duplicate key, 13 for a key of the wrong type.
 */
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
  // Folding changes case but does not strip accents, so "Asa" must not find "Åsa".
  EXPECT_EQ(ErrorOf([&] { c.Item(Variant("Asa")); }), 5);
  EXPECT_EQ(ErrorOf([&] { c.Add(Variant("x"), "ann"); }), 457);
  EXPECT_EQ(ErrorOf([&] { c.Add(Variant("x"), Variant(std::int32_t{3})); }), 13);
  // Position 4 being out of range also shows that the two refused Adds above left the count at 3.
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
  // With "one" gone, position 2 now means "three".
  c.Remove(Variant(std::int32_t{2}));
  EXPECT_FALSE(c.Exists("three"));
  EXPECT_EQ(ErrorOf([&] { c.Remove(Variant("three")); }), 5);
  // The snapshot holds its own entry list, so the Clear that follows must not empty it.
  auto snap = c.Snapshot();
  c.Clear();
  EXPECT_EQ(snap.size(), 1u);
}

TEST(Collection, KeysThatOnlyUnicodeFoldingMatches) {
  Collection c;
  c.Add(Variant("school"), "ÉCOLE");
  c.Add(Variant("kelvin"), "\u212A");  // the Kelvin sign folds to k
  c.Add(Variant("plain"), "ann");
  EXPECT_EQ(c["école"].Str(), "school");
  EXPECT_EQ(c["k"].Str(), "kelvin");
  EXPECT_EQ(c["K"].Str(), "kelvin");
  EXPECT_TRUE(c.Exists("ÉcOlE"));
  EXPECT_EQ(c.Find("ANN")->Str(), "plain");
  // Find answers an absent key with null, where Item raises 5.
  EXPECT_EQ(c.Find("anne"), nullptr);
  EXPECT_EQ(ErrorOf([&] { c.Add(Variant("x"), "k"); }), 457);
  EXPECT_EQ(c.KeyAt(1), "ÉCOLE");  // the key as given
  c.Remove(Variant("école"));
  EXPECT_FALSE(c.Exists("ÉCOLE"));
  EXPECT_EQ(c[1].Str(), "kelvin");
}

TEST(Collection, FindOrAddFindsTheEntryOrAppendsOne) {
  Collection c;
  c.Add(Variant("first"), "one");
  int made = 0;
  // The counter shows that the item is made only when the key is missing.
  auto make = [&] {
    ++made;
    return Variant("new");
  };
  EXPECT_EQ(c.FindOrAdd("ONE", make).Str(), "first");
  EXPECT_EQ(made, 0);
  EXPECT_EQ(c.FindOrAdd("Two", make).Str(), "new");
  EXPECT_EQ(made, 1);
  EXPECT_EQ(c.Count(), 2);
  EXPECT_EQ(c.KeyAt(2), "Two");
  EXPECT_EQ(c["two"].Str(), "new");
  // An item whose making adds the key itself: the key is there twice, refused.
  EXPECT_EQ(ErrorOf([&] { c.FindOrAdd("three", [&] {
                            c.Add(Variant("inner"), "THREE");
                            return Variant("outer");
                          }); }),
            457);
  // The refused outer item leaves the inner one in place, so the count goes from 2 to 3, not 4.
  EXPECT_EQ(c["three"].Str(), "inner");
  EXPECT_EQ(c.Count(), 3);
}

TEST(Collection, RemoveThenAddAgainGoesLast) {
  Collection c;
  for (const char* k : {"a", "b", "c"}) c.Add(Variant(k), k);
  c.Add(Variant("no key"));
  c.Remove(Variant("B"));
  c.Add(Variant("b again"), "b");
  EXPECT_EQ(c.Count(), 4);
  EXPECT_EQ(c[2].Str(), "c");
  EXPECT_EQ(c[3].Str(), "no key");
  EXPECT_EQ(c[4].Str(), "b again");
  EXPECT_EQ(c["b"].Str(), "b again");
  c.Remove(Variant(std::int32_t{3}));  // the entry without a key
  // The removal moved this entry from position 4 to 3, and its key has to follow.
  EXPECT_EQ(c["b"].Str(), "b again");
  EXPECT_EQ(c[3].Str(), "b again");
}

// Many keys, removed and added again in a fixed order, against a plain list of the same
// entries: every key still finds its own entry at its position, removed keys find none.
TEST(Collection, ManyKeysStayFoundThroughRemovesAndAdds) {
  Collection c;
  std::vector<std::string> model;  // the keys in order
  auto check = [&] {
    ASSERT_EQ(c.Count(), static_cast<long>(model.size()));
    for (std::size_t i = 0; i < model.size(); ++i) {
      ASSERT_EQ(c.KeyAt(static_cast<long>(i + 1)), model[i]);
      ASSERT_EQ(c[model[i]].Str(), model[i]) << model[i];
      // Comparing addresses proves that key and position reach the same stored entry, not two
      // equal ones.
      ASSERT_EQ(&c[model[i]], &c[static_cast<long>(i + 1)]) << model[i];
    }
  };
  for (int i = 0; i < 700; ++i) {
    // 7919 shares no factor with 1000, so the 700 numbers are scattered without repeats: i = 1
    // gives "key919", i = 5 gives "Key595".
    const std::string k = (i % 5 == 0 ? "Key" : "key") + std::to_string(i * 7919 % 1000);
    if (c.Exists(k)) continue;
    c.Add(Variant(k), k);
    model.push_back(k);
  }
  check();
  for (std::size_t step = 0; step < 3; ++step) {
    // Removal goes by key, since positions in c shift at each step while model stays unchanged
    // until the loop ends.
    for (std::size_t i = step; i < model.size(); i += 3) c.Remove(Variant(model[i]));
    std::vector<std::string> kept, gone;
    for (std::size_t i = 0; i < model.size(); ++i) ((i % 3 == step % 3) ? gone : kept).push_back(model[i]);
    model = kept;
    check();
    for (const auto& k : gone) ASSERT_FALSE(c.Exists(k)) << k;
    // Every other removed key returns at the end of both lists. The first round takes 234 of 700
    // and puts 117 back, leaving 583.
    for (std::size_t i = 0; i < gone.size(); i += 2) {
      c.Add(Variant(gone[i]), gone[i]);
      model.push_back(gone[i]);
    }
    check();
  }
}
