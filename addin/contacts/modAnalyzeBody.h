#pragma once
// Phone numbers and Zindo links in a message text, offered as call and chat rows in the
// toolbar's open submenu.
#include <string>

#include "runtime/Collection.h"

namespace addin::modAnalyzeBody {

// The numbers found in the current text, keyed by themselves.
extern runtime::CollectionPtr gcolFoundNumbers;

// A plain text. Digits inside a URL are never a number.
void subAnalyzeBody(const std::string& strText);
// An HTML fragment: numbers from the text a reader sees (tags removed, character references
// decoded), links from the markup as well.
void subAnalyzeHTMLBody(const std::string& strHTML);
// Collects the runs of number characters longer than 6; with blnFirstOnly only the first run.
void fncFindNumerics(const std::string& strText, bool blnFirstOnly);
// Trims one run and keeps it when it is a plausible number that is not a date.
void subAddFoundNumber(const std::string& strCandidate);
bool fncLooksLikeDate(const std::string& strText);
// Finds the "zindo:" and "callto://" link targets of a lower-cased text.
void subFindURI(const std::string& strText);
// The Zindo name of one link target; "" for the user's own name.
std::string fncGetCommand(const std::string& strText);
// Call and chat rows for one linked Zindo name.
void subAnalyzeCommand(const std::string& strName);

}  // namespace addin::modAnalyzeBody
