// The country table: its size, order, names and prefixes.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "AddinFixture.h"
#include "addin/settings/cCountries.h"
#include "runtime/Utf8.h"

namespace settingstest {
namespace {

using CountriesTest = addintest::AddinTest;

// Checks the country table both as a whole and by sampled rows, then its duplicate handling and
// its presence in a new settings object. Positions count from 1 and are part of what is pinned, so
// inserting or reordering a country breaks the sampled rows even when the names and prefixes stay
// right. The fixture base supplies the settings object and the logging that two of the tests look
// at.
TEST_F(CountriesTest, TheTableHoldsEveryCountryOnceWithItsPrefix) {
  addin::cCountries table;
  ASSERT_EQ(table.Count(), 234);
  std::set<std::string> folded, codes;
  int trailingBlanks = 0;
  for (long i = 1; i <= table.Count(); ++i) {
    auto c = table.Item(i);
    SCOPED_TRACE(c->Name);
    // Names are compared with case folded because the collection treats keys that way: adding
    // "sweden" beside "Sweden" is a duplicate.
    EXPECT_TRUE(folded.insert(runtime::FoldCase(c->Name)).second) << "duplicate name";
    ASSERT_GE(c->Prefix.size(), 2u);
    EXPECT_EQ(c->Prefix[0], '+');
    // The cast keeps isdigit defined for characters that would be negative as plain char.
    for (char d : c->Prefix.substr(1)) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(d)));
    codes.insert(c->Prefix);
    trailingBlanks += c->Name.back() == ' ';
    // The collection's key is the name.
    EXPECT_EQ((*table.colCountries)[c->Name].Obj(), c);
  }
  // There are fewer codes than countries because some share one: Nevis and St. Kitts/Nevis both
  // have +1869, and the two British Virgin Islands entries both have +1284.
  EXPECT_EQ(codes.size(), 217u);
  // Four names end in a blank, "Armenia " among them. The blank is part of the name that lookups
  // compare, so trimming the table would change which stored names match.
  EXPECT_EQ(trailingBlanks, 4);

  struct Row {
    long position;
    const char* name;
    const char* prefix;
  };
  for (const Row& r : {Row{1, "Afghanistan", "+93"}, Row{10, "Armenia ", "+374"}, Row{154, "Nevis", "+1869"},
                       Row{172, "Puerto Rico", "+1787"}, Row{200, "Sweden", "+46"},
                       Row{220, "USA", "+1"}, Row{222, "Wallis and Futuna", "+681"},
                       Row{228, "Virgin Islands", "+1340"}, Row{234, "Zimbabwe", "+263"}}) {
    auto c = table.Item(r.position);
    EXPECT_EQ(c->Name, r.name) << r.position;
    EXPECT_EQ(c->Prefix, r.prefix) << r.position;
  }
}

// With one of them as the default country, a local number must stay inside the +1 zone; the
// countries whose own codes look like those area codes keep them.
TEST_F(CountriesTest, MembersOfThePlusOneZoneDialOneAndTheirAreaCode) {
  addin::cCountries table;
  struct Row {
    long position;
    const char* name;
    const char* prefix;
  };
  // The last five rows are the counterpart: Congo stays +242 while the Bahamas are +1242, and
  // Swaziland stays +268 while Antigua is +1268.
  for (const Row& r : {Row{4, "American Samoa", "+1684"}, Row{7, "Anguilla", "+1264"}, Row{8, "Antigua", "+1268"},
                       Row{17, "Bahamas", "+1242"}, Row{20, "Barbados", "+1246"}, Row{25, "Bermuda", "+1441"},
                       Row{31, "British V.I.", "+1284"}, Row{32, "British Virgin Islands", "+1284"},
                       Row{43, "Cayman Islands", "+1345"}, Row{61, "Dominca", "+1767"},
                       Row{62, "Dominican Republic", "+1809"}, Row{86, "Grenada/Carricou", "+1473"},
                       Row{87, "Guam", "+1671"}, Row{105, "Jamaica", "+1876"}, Row{143, "Montserrat", "+1664"},
                       Row{154, "Nevis", "+1869"}, Row{178, "Saipan", "+1670"}, Row{195, "St. Kitts/Nevis", "+1869"},
                       Row{51, "Congo", "+242"}, Row{59, "Diego Garcia", "+246"}, Row{199, "Swaziland", "+268"},
                       Row{229, "Yemen (People's Democratic Republic of)", "+967"},
                       Row{231, "Yugoslavia", "+381"}}) {
    auto c = table.Item(r.position);
    EXPECT_EQ(c->Name, r.name) << r.position;
    EXPECT_EQ(c->Prefix, r.prefix) << r.position;
  }
}

TEST_F(CountriesTest, EveryAddIsTracedAndADuplicateIsReported) {
  addin::cCountries table;
  // Constructing the table is enough to leave this trace, so it has to be read before another call
  // logs something.
  EXPECT_EQ(addin::modErroHandling::fncLastLogMessage(), "Adding all countries to country collection");
  std::vector<std::string> reports;
  runtime::SetReporter([&](const std::string&, long number, int, const std::string& procedure) {
    reports.push_back(procedure + " " + std::to_string(number));
  });
  // The key differs from the existing one only in case. Error 457, a key already in use, goes to
  // the reporter under the method's name instead of reaching the caller, and the count stays at
  // 234.
  table.subAddCountry("sweden", "46");
  // The lambda refers to the local vector, so the add-in's own reporter is put back before the
  // vector goes out of scope.
  addin::modErroHandling::subInstallReporter();
  EXPECT_EQ(reports, (std::vector<std::string>{"cCountries.subAddCountry 457"}));
  EXPECT_EQ(table.Count(), 234);
}

TEST_F(CountriesTest, EverySettingsObjectHasTheTable) {
  auto s = NewSettings();
  addin::cCountriesPtr table = s->objCountries;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Count(), 234);
}

}  // namespace
}  // namespace settingstest
