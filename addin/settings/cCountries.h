#pragma once
// The fixed list of countries and their dialling prefixes the calling page offers.
#include <memory>
#include <string>

#include "runtime/Collection.h"
#include "runtime/Object.h"

namespace addin {

class cCountry : public runtime::Object {
 public:
  std::string TypeName() const override { return "cCountry"; }
  std::string Name;    // as listed, trailing blanks included
  std::string Prefix;  // "+" and the dialling code
};
using cCountryPtr = std::shared_ptr<cCountry>;

class cCountries : public runtime::Object {
 public:
  // Builds the whole table.
  cCountries();
  ~cCountries() override;
  std::string TypeName() const override { return "cCountries"; }

  // In table order, keyed by name; positions 1 to 234.
  runtime::CollectionPtr colCountries;

  void subAddCountry(const std::string& strName, const std::string& strCode);
  // The country at a 1-based position; outside raises 9.
  cCountryPtr Item(long position) const;
  long Count() const { return colCountries ? colCountries->Count() : 0; }
};
using cCountriesPtr = std::shared_ptr<cCountries>;

}  // namespace addin
