/*
 * Scores how well two names fit by normalizing both, testing them for equality and, failing that,
 * counting which characters of the shorter one occur in the longer. The work runs in a trapped
 * block around a score that starts at 0, and each comparison is logged with the normalized names.
 */
#include "addin/contacts/modFindMatches.h"

#include <algorithm>
#include <utility>

#include "addin/core/modErroHandling.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "runtime/Utf8.h"

namespace addin::modFindMatches {

std::string fncNormalizeName(const std::string& strName) {
  std::string strResult = strName;
  for (const auto& [from, to] : {std::pair{"\u00e5", "a"}, {"\u00e4", "a"}, {"\u00f6", "o"}, {"\u00fc", "u"}})
    strResult = runtime::Replace(strResult, from, to);
  if (const auto bar = strResult.find('|'); bar != std::string::npos) strResult.resize(bar);
  return strResult;
}

std::int16_t fncGetScore(const std::string& strFirst, const std::string& strSecond) {
  std::int16_t intScore = 0;
  runtime::Trap("fncGetScore", [&](runtime::Steps& Step) {
    Step(1);
    const std::string strA = fncNormalizeName(strFirst);
    const std::string strB = fncNormalizeName(strSecond);
    modErroHandling::subLog("Finding match score between " + strA + " " + strB);
    Step(2);
    // Two names that normalize to the same text stop here, two empty ones included.
    if (strA == strB) {
      intScore = 100;
      return;
    }
    Step(3);
    std::u32string strShort = runtime::ToU32(strA);
    std::u32string strLong = runtime::ToU32(strB);
    if (strLong.size() < strShort.size()) std::swap(strShort, strLong);
    Step(4);
    for (char32_t& c : strLong) c = runtime::FoldChar(c);
    std::size_t lngFound = 0;
    for (char32_t c : strShort)
      if (strLong.find(runtime::FoldChar(c)) != std::u32string::npos) ++lngFound;
    // Found characters are not used up and their order is ignored: "Dan" against "Anna" finds a
    // and n but not d, so it scores 2.
    Step(5);
    // A short name counted in full is a perfect fit; a partial count stays below its length,
    // which a 16-bit score holds for any name a person types.
    if (lngFound == strShort.size()) intScore = 100;
    else intScore = static_cast<std::int16_t>(std::min<std::size_t>(lngFound, 32767));
  });
  return intScore;
}

}  // namespace addin::modFindMatches
