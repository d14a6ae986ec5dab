#pragma once
// How well two person names fit each other: the matching dialogs preselect the best candidate.
#include <cstdint>
#include <string>

namespace addin::modFindMatches {

// Folds the lower-case Nordic and German vowels to plain letters and cuts the name before the
// first "|" (a Zindo display name may carry extra text there).
std::string fncNormalizeName(const std::string& strName);

// 100 for equal names, or when every character of the shorter name occurs anywhere in the
// longer one (without regard to case); otherwise how many characters of the shorter one do.
std::int16_t fncGetScore(const std::string& strFirst, const std::string& strSecond);

}  // namespace addin::modFindMatches
