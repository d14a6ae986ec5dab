/*
 * Pins down how Variant values turn into numbers, booleans, text and dates, and how they compare
 * and join. Most tests walk a table of inputs and expected results, with SCOPED_TRACE naming the
 * failing row. The numeric conversions share one text grammar, so a change there shows up in
 * several tests. Failures are told apart by number: 6 for a value out of range, 13 for a value of
 * the wrong kind, 94 for Null.
 */
#include "runtime/Convert.h"

#include <gtest/gtest.h>

#include <functional>

#include "runtime/Collection.h"
#include "runtime/Error.h"
#include "support/ErrorOf.h"

using namespace runtime;


TEST(Convert, CIntRoundsHalfToEvenAndChecksRange) {
  struct Case {
    Variant in;
    int out;  // expected value when err == 0
    long err;
  };
  // Rounding comes before the range check: -32768.5 goes to the even -32768 and fits, while
  // 32767.5 goes to 32768 and overflows. Hex text of four digits is a signed 16-bit pattern, so
  // "&HFFFF" is -1. An empty Variant counts as 0, but an empty string is a type mismatch.
  const Case cases[] = {
      {2.5, 2, 0},          {3.5, 4, 0},          {-2.5, -2, 0},       {0.5, 0, 0},
      {1.5, 2, 0},          {"2.5", 2, 0},        {" 7 ", 7, 0},       {"1,000", 1000, 0},
      {true, -1, 0},        {false, 0, 0},        {Variant(), 0, 0},   {"&HFFFF", -1, 0},
      {"&O17", 15, 0},      {"1E3", 1000, 0},     {"1D2", 100, 0},     {32767.4, 32767, 0},
      {-32768.5, -32768, 0}, {32767.5, 0, 6},     {"40000", 0, 6},     {-32769.0, 0, 6},
      {"abc", 0, 13},       {"", 0, 13},          {"12abc", 0, 13},    {Variant(Null), 0, 94},
      {Variant(ErrorValue{5}), 0, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(TypeName(c.in) + " " + (c.in.IsString() ? c.in.Str() : ""));
    // A nonzero err selects the failure check, and out is then ignored.
    if (c.err) {
      EXPECT_EQ(ErrorOf([&] { CInt(c.in); }), c.err);
    } else {
      EXPECT_EQ(CInt(c.in), c.out);
    }
  }
  // The k counts of a thousand: 500 -> 0, 1500 -> 2, 2500 -> 2, 3500 -> 4.
  EXPECT_EQ(CInt(500 / 1000.0), 0);
  EXPECT_EQ(CInt(1500 / 1000.0), 2);
  EXPECT_EQ(CInt(2500 / 1000.0), 2);
  EXPECT_EQ(CInt(3500 / 1000.0), 4);
}

TEST(Convert, CLngAndCDblShareTheNumericRules) {
  EXPECT_EQ(CLng("40000"), 40000);
  EXPECT_EQ(CLng(2147483647.0), 2147483647);
  // The half rounds to the even 2147483648, one past the largest Long.
  EXPECT_EQ(ErrorOf([] { CLng(2147483647.5); }), 6);
  EXPECT_EQ(ErrorOf([] { CLng("x"); }), 13);
  EXPECT_EQ(ErrorOf([] { CLng(Variant(Null)); }), 94);
  // Eight hex digits fill 32 bits and read as signed, giving -1. Five digits, as on the next line,
  // stay positive, and nine no longer fit.
  EXPECT_EQ(CLng("&HFFFFFFFF"), -1);
  EXPECT_EQ(CLng("&H10000"), 65536);
  EXPECT_EQ(ErrorOf([] { CLng("&H100000000"); }), 6);
  // Outer spaces and the comma drop out, leaving -1234.5 times 10.
  EXPECT_DOUBLE_EQ(CDbl(" -1,234.5e1 "), -12345.0);
  EXPECT_DOUBLE_EQ(CDbl(true), -1.0);
  EXPECT_EQ(ErrorOf([] { CDbl("1E400"); }), 6);
  EXPECT_EQ(ErrorOf([] { CDbl(Variant(std::make_shared<Collection>())); }), 13);
}

TEST(Convert, IsNumericFollowsTheGrammar) {
  // A comma has to stand between digits, so "1,,0", ",1" and "1," all fail. "1E400" is well formed
  // but too large for a Double, so it is not numeric either, in line with CDbl raising 6. A Date
  // is refused although it holds a number inside.
  const std::pair<Variant, bool> cases[] = {
      {"1993", true},       {"ZINDOOUT.BMP", false}, {" 12 ", true},      {"-3", true},
      {"+3.", true},        {".5", true},            {"1,000,000", true}, {"1,,0", false},
      {",1", false},        {"1,", false},           {"1.2.3", false},    {"1e5", true},
      {"1E+05", true},      {"2d-3", true},          {"1e", false},       {"&HFF", true},
      {"&hff", true},       {"&O78", false},         {"&H", false},       {"--1", false},
      {"", false},          {"   ", false},          {".", false},        {"1 2", false},
      {"1E400", false},     {"1.5 ", true},          {"5-", false},       {"$5", false},
      {Variant(), true},    {true, true},            {std::int16_t{3}, true},
      {Variant(Null), false}, {Date{1.0}, false},
      {Variant(std::make_shared<Collection>()), false},
  };
  for (const auto& [in, expected] : cases) {
    SCOPED_TRACE(TypeName(in) + " " + (in.IsString() ? in.Str() : ""));
    EXPECT_EQ(IsNumeric(in), expected);
  }
}

TEST(Convert, CBool) {
  EXPECT_TRUE(CBool("TRUE"));
  EXPECT_FALSE(CBool(" false "));
  EXPECT_TRUE(CBool("True"));
  EXPECT_TRUE(CBool("-1"));
  // Any nonzero value is true; rounding to a whole number first would turn 0.1 into false.
  EXPECT_TRUE(CBool(0.1));
  EXPECT_FALSE(CBool("0"));
  EXPECT_FALSE(CBool(Variant()));
  EXPECT_EQ(ErrorOf([] { CBool("yes"); }), 13);
  EXPECT_EQ(ErrorOf([] { CBool(""); }), 13);
  EXPECT_EQ(ErrorOf([] { CBool(Variant(Null)); }), 94);
}

TEST(Convert, CStrTexts) {
  // A Double shows at most 15 significant digits, so 1234567890123456 becomes
  // 1.23456789012346E+15. Whole numbers switch to an exponent at 1E+15, negative zero loses its
  // sign, and a date at midnight leaves out its time unless it is day zero.
  const std::pair<Variant, const char*> cases[] = {
      {true, "True"},
      {false, "False"},
      {std::int16_t{-5}, "-5"},
      {std::int32_t{123456}, "123456"},
      {std::uint8_t{200}, "200"},
      {0.1, "0.1"},
      {-0.0, "0"},
      {2.5, "2.5"},
      {1.0 / 3.0, "0.333333333333333"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E+15"},
      {1e16, "1E+16"},
      {1234567890123456.0, "1.23456789012346E+15"},
      {0.0001, "0.0001"},
      {0.000015, "1.5E-05"},
      {-1e-20, "-1E-20"},
      {Variant(), ""},
      {Variant(ErrorValue{5}), "Error 5"},
      {Date{0.0}, "00:00:00"},
      {Date{38326.0}, "2004-12-05"},
      {Date{38326.5}, "2004-12-05 12:00:00"},
  };
  for (const auto& [in, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(CStr(in), expected);
  }
  EXPECT_EQ(ErrorOf([] { CStr(Variant(Null)); }), 94);
  EXPECT_EQ(ErrorOf([] { CStr(Variant(MakeArray({}))); }), 13);
}

TEST(Convert, CDateAndIsDate) {
  EXPECT_EQ(CDate("2004-12-05"), Date{38326.0});
  // A number is taken as the day count itself, with .25 meaning 06:00.
  EXPECT_EQ(CDate(38326.25), Date{38326.25});
  EXPECT_EQ(CDate(Variant()), Date{0.0});
  EXPECT_EQ(ErrorOf([] { CDate("555-1234"); }), 13);
  // A number beyond the date range is an overflow, unlike text that is no date, which is a type
  // mismatch.
  EXPECT_EQ(ErrorOf([] { CDate(1e10); }), 6);
  EXPECT_EQ(ErrorOf([] { CDate(Variant(Null)); }), 94);
  EXPECT_TRUE(IsDate(Date{5.0}));
  EXPECT_TRUE(IsDate("2004.12.05"));
  EXPECT_FALSE(IsDate(38326.0));  // no bare numbers
  EXPECT_FALSE(IsDate(Variant()));
}

TEST(Convert, TypeNameAndVarType) {
  // The override is private, yet still reached, because access is checked on the base class
  // through which the call is made.
  class Thing : public Object {
    std::string TypeName() const override { return "cCalendarReactions"; }
  };
  // The three kinds of nothing stay distinct: a default Variant is "Empty", Null is "Null" and a
  // null object is "Nothing".
  const std::pair<Variant, const char*> cases[] = {
      {Variant(), "Empty"},       {Variant(Null), "Null"},     {std::int16_t{1}, "Integer"},
      {std::int32_t{1}, "Long"},  {1.0, "Double"},             {Date{}, "Date"},
      {"x", "String"},            {true, "Boolean"},           {std::uint8_t{1}, "Byte"},
      {nullptr, "Nothing"},       {Variant(std::make_shared<Thing>()), "cCalendarReactions"},
      {Variant(MakeArray({})), "Variant()"}, {Variant(ErrorValue{1}), "Error"},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(TypeName(in), expected);
  EXPECT_EQ(VarType("x"), vbString);
  EXPECT_EQ(VarType(true), vbBoolean);
}

TEST(Convert, CatJoinsAsText) {
  // Null and Empty both add no text, so "True" is followed directly by "2.5".
  EXPECT_EQ(Cat("a", 1, true, Variant(Null), Variant(), 2.5, Date{38326.0}),
            "a1True2.52004-12-05");
  EXPECT_EQ(Cat(std::string("n="), std::int16_t{-3}, " ", 5000000000LL, " ", std::size_t{7}),
            "n=-3 5000000000 7");
  EXPECT_EQ(Cat(std::uint8_t{65}, 'x'), "65x");  // a Byte is a number, a char a character
  EXPECT_EQ(ErrorOf([] { Cat("x", Variant(std::make_shared<Collection>())); }), 13);
}

TEST(Convert, CompareVariants) {
  EXPECT_TRUE(Equals(std::int16_t{1}, 1.0));
  EXPECT_TRUE(Equals(true, -1));
  // Empty equals both the empty string and zero, taking on the kind of the other side.
  EXPECT_TRUE(Equals(Variant(), ""));
  EXPECT_TRUE(Equals(Variant(), 0));
  EXPECT_FALSE(Equals("a", "A"));  // binary: case counts
  EXPECT_TRUE(Less(5, "1"));       // a number is less than a text
  // Binary order puts capitals first: "B" is 0x42 and "a" is 0x61.
  EXPECT_TRUE(Less("B", "a"));
  EXPECT_TRUE(Less(Date{1.0}, Date{2.0}));
  // A comparison with Null is false both ways, so NotEquals cannot be replaced by negating Equals.
  EXPECT_FALSE(Equals(Variant(Null), Variant(Null)));
  EXPECT_FALSE(NotEquals(Variant(Null), 1));
  EXPECT_TRUE(NotEquals("x", "y"));
  EXPECT_EQ(ErrorOf([] { Equals(Variant(std::make_shared<Collection>()), 1); }), 13);
}
