// Resources found by name: any case, letters beyond ASCII included, and the bytes registered last.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "runtime/Resources.h"

namespace {

const std::uint8_t kFace[] = {1, 2, 3};
const std::uint8_t kOther[] = {9, 8};

// The tests compare the pointer itself, so a hit has to hand back the registered array and not a
// copy of its bytes.
struct Lookup {
  const char* name;
  const std::uint8_t* expected;  // null: not found
};

TEST(ResourcesTest, NamesMatchWithoutCaseAndOnlyWhole) {
  runtime::RegisterResource("Test/Face", kFace, sizeof kFace);
  // The name is UTF-8: É is C3 89 and é is C3 A9, so folding ASCII letters alone would not make
  // the two spellings meet.
  runtime::RegisterResource("Test/\xC3\x89t\xC3\xA9", kOther, sizeof kOther);  // "Été"
  const Lookup cases[] = {
      {"Test/Face", kFace},
      {"TEST/FACE", kFace},
      {"test/face", kFace},
      {"tEST/fACE", kFace},
      {"Test/Fac", nullptr},
      {"Test/Faces", nullptr},
      {"Test/Face ", nullptr},
      {"Test/F\xC3\xA1" "ce", nullptr},           // "Fáce"
      {"test/\xC3\xA9t\xC3\xA9", kOther},         // "été"
      {"TEST/\xC3\x89T\xC3\x89", kOther},         // "ÉTÉ"
      {"Test/Ete", nullptr},
      {"Test/\xC3\x89t", nullptr},
  };
  for (const Lookup& c : cases) {
    auto found = runtime::FindResource(c.name);
    ASSERT_EQ(found.has_value(), c.expected != nullptr) << c.name;
    if (found) {
      EXPECT_EQ(found->data(), c.expected) << c.name;
    }
  }
  // Removal ignores case as well, and its result tells whether the name was there: the same name
  // gives false below once it is gone. It also keeps these names from reaching later tests.
  EXPECT_TRUE(runtime::UnregisterResource("TEST/face"));
  EXPECT_TRUE(runtime::UnregisterResource("test/\xC3\xA9T\xC3\x89"));
  EXPECT_FALSE(runtime::FindResource("Test/Face"));
  EXPECT_FALSE(runtime::FindResource("Test/\xC3\x89t\xC3\xA9"));
  EXPECT_FALSE(runtime::UnregisterResource("Test/Face"));
}

TEST(ResourcesTest, ANameRegisteredAgainInAnotherCaseGivesTheNewBytes) {
  runtime::RegisterResource("Test/Again", kFace, sizeof kFace);
  // The arrays differ in length, 3 bytes against 2, so the checks below show that both pointer and
  // size were replaced.
  runtime::RegisterResource("TEST/AGAIN", kOther, sizeof kOther);
  auto found = runtime::FindResource("test/again");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->data(), kOther);
  EXPECT_EQ(found->size(), sizeof kOther);
  // One removal is enough: the bytes registered first do not come back.
  runtime::UnregisterResource("Test/Again");
  EXPECT_FALSE(runtime::FindResource("TEST/AGAIN"));
}

TEST(ResourcesTest, ALongNameIsFoundInAnyCase) {
  // 5 + 150 + 4 characters, 159 in all.
  const std::string name = "Test/" + std::string(150, 'L') + ".bmp";
  runtime::RegisterResource(name, kFace, sizeof kFace);
  const std::string lower = "test/" + std::string(150, 'l') + ".BMP";
  ASSERT_TRUE(runtime::FindResource(lower));
  EXPECT_EQ(runtime::FindResource(lower)->data(), kFace);
  // Without its first letter the rest still matches the tail of a registered name, which must not
  // count.
  EXPECT_FALSE(runtime::FindResource(lower.substr(1)));
  EXPECT_TRUE(runtime::UnregisterResource(lower));
}

}  // namespace
