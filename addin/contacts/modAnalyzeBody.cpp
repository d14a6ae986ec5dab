#include "addin/contacts/modAnalyzeBody.h"

#include <string_view>
#include <vector>

#include "addin/contacts/modAnalyzeCommon.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/cSettings.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modLangs.h"
#include "addin/windows/cToolBarItem.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace addin::modAnalyzeBody {

namespace L = modLangs;
using modErroHandling::subLog;
using runtime::Variant;

runtime::CollectionPtr gcolFoundNumbers;

namespace {

constexpr std::size_t kMaxLinkTarget = 200;
constexpr long kNumberWindow = 30;

template <class P>
P Must(P p) {
  if (!p) runtime::Raise(91);
  return p;
}

bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || std::string_view("+()-./\\ ").find(c) != std::string_view::npos;
}

// Cuts the text after its last character that is not one of strSkip; "" when all are.
std::string TrimTrailing(const std::string& strText, std::string_view strSkip) {
  std::size_t n = strText.size();
  while (n > 0 && strSkip.find(strText[n - 1]) != std::string_view::npos) --n;
  return strText.substr(0, n);
}

// The parts after each marker: the part before the first one counts only when the text
// begins with the marker (it is then empty).
std::vector<std::string> PartsAfter(const std::string& strText, const std::string& strMarker) {
  std::vector<std::string> parts;
  std::size_t at = strText.find(strMarker);
  if (at == std::string::npos) return parts;
  if (at == 0) parts.emplace_back();
  while (at != std::string::npos) {
    const std::size_t from = at + strMarker.size();
    at = strText.find(strMarker, from);
    parts.push_back(strText.substr(from, at == std::string::npos ? std::string::npos : at - from));
  }
  return parts;
}

std::string CutBefore(const std::string& strText, std::string_view strMark) {
  const std::size_t at = strText.find(strMark);
  return at == std::string::npos ? strText : strText.substr(0, at);
}

std::string RemoveChars(const std::string& strText, std::string_view strChars) {
  std::string out;
  for (char c : strText)
    if (strChars.find(c) == std::string_view::npos) out += c;
  return out;
}

}  // namespace

void subAnalyzeBody(const std::string& strText) {
  cToolBarItemPtr toolbar = gcToolBarItem;
  cSettingsPtr settings = gcSettings;
  runtime::Trap("subAnalyzeBody", [&](runtime::Steps& Step) {
    Step(1);
    const std::string strLower = runtime::LCase(strText);
    if (runtime::Len(strLower) <= 8) return;
    Must(toolbar);
    Must(settings);
    subLog("Analyzing a message body");
    Step(2);
    const bool blnAssumeCountry = settings->AssumeCountry;
    std::vector<std::string> pieces;
    if (blnAssumeCountry) {
      std::size_t from = 0;
      for (;;) {
        const std::size_t at = strLower.find("\r\n", from);
        pieces.push_back(strLower.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 2;
      }
    } else {
      pieces = PartsAfter(strLower, "+");
    }
    Step(3);
    gcolFoundNumbers = runtime::NewCollection();
    runtime::CollectionPtr found = gcolFoundNumbers;
    Step(4);
    for (const std::string& piece : pieces) {
      if (blnAssumeCountry)
        fncFindNumerics(piece, false);
      else
        fncFindNumerics("+" + runtime::Left(piece, kNumberWindow), true);
    }
    Step(5);
    const std::string strCall = L::fncLNGCALL();
    for (const Variant& v : found->Snapshot()) {
      const std::string strNumber = runtime::CStr(v);
      const bool blnInternational = runtime::Left(strNumber, 1) == "+";
      std::string strValue;
      const char* strIcon = "ZINDOOUT.BMP";
      if (blnAssumeCountry) {
        strValue = blnInternational ? strNumber : settings->DefaultPrefix + strNumber;
        if (blnInternational) strIcon = "ZINDOCALLNOW.BMP";
      } else if (blnInternational) {
        strValue = strNumber;
      } else {
        continue;
      }
      toolbar->subAddPhoneNumber(strCall, strValue, strIcon, "", "");
    }
    Step(6);
    subFindURI(strLower);
  });
}

void fncFindNumerics(const std::string& strText, bool blnFirstOnly) {
  runtime::Trap("fncFindNumerics", [&](runtime::Steps& Step) {
    Step(1);
    std::string strCandidate;
    Step(2);
    // Number characters are ASCII, so every byte of another character ends a run alike.
    for (char c : strText) {
      if (IsNumberChar(c)) {
        strCandidate += c;
        continue;
      }
      if (strCandidate.size() > 6) subAddFoundNumber(strCandidate);
      strCandidate.clear();
      if (blnFirstOnly) return;
    }
    Step(3);
    if (strCandidate.size() > 6) subAddFoundNumber(strCandidate);
  });
}

void subAddFoundNumber(const std::string& strCandidate) {
  runtime::Ignore([&] {
    std::string strNumber = runtime::Trim(strCandidate);
    const long lngLen = runtime::Len(strNumber);
    if (lngLen == 0 || lngLen >= 30 || lngLen <= 6) return;
    strNumber = TrimTrailing(strNumber, "-./\\+(");
    if (strNumber.empty()) return;
    strNumber = TrimTrailing(strNumber, "-./\\)");
    strNumber = runtime::Trim(strNumber);
    if (runtime::Len(strNumber) < 6) return;
    if (runtime::IsDate(Variant(strNumber)) || fncLooksLikeDate(strNumber)) return;
    runtime::CollectionPtr found = Must(gcolFoundNumbers);
    if (found->Exists(strNumber)) return;
    found->Add(Variant(strNumber), strNumber);
  });
  runtime::Err().Clear();
}

bool fncLooksLikeDate(const std::string& strText) {
  const std::string strTrimmed = runtime::Trim(strText);
  if (runtime::Len(strTrimmed) != 10) return false;
  return runtime::Len(runtime::Replace(strTrimmed, ".", "")) == 8 ||
         runtime::Len(runtime::Replace(strTrimmed, "/", "")) == 8;
}

void subFindURI(const std::string& strText) {
  runtime::Trap("subFindURI", [&](runtime::Steps& Step) {
    Step(1);
    for (const std::string& part : PartsAfter(strText, "zindo:")) {
      const std::string strName = fncGetCommand(runtime::Left(part, kMaxLinkTarget));
      if (runtime::Len(strName) > 5) subAnalyzeCommand(strName);
    }
    Step(2);
    // The marker in any case: the callers hand lower-cased text, but a direct caller may not.
    const std::string strLower = runtime::LCase(strText);
    for (const std::string& part : PartsAfter(strLower, "callto://")) {
      const std::string strName = fncGetCommand(runtime::Left(part, kMaxLinkTarget));
      if (runtime::Len(strName) > 5) subAnalyzeCommand(strName);
    }
  });
}

std::string fncGetCommand(const std::string& strText) {
  cSettingsPtr settings = gcSettings;
  std::string strCommand;
  runtime::Trap("fncGetCommand", [&](runtime::Steps& Step) {
    Step(1);
    strCommand = runtime::Trim(CutBefore(CutBefore(strText, " "), "\r\n"));
    Step(2);
    strCommand = CutBefore(runtime::Trim(CutBefore(strCommand, ">")), "<");
    Step(3);
    strCommand = runtime::Trim(RemoveChars(strCommand, ",;@/\\\""));
    Step(4);
    if (settings && strCommand == settings->ZindoHandle()) strCommand.clear();
  });
  return strCommand;
}

void subAnalyzeCommand(const std::string& strName) {
  cToolBarItemPtr toolbar = gcToolBarItem;
  runtime::Trap("subAnalyzeCommand", [&](runtime::Steps& Step) {
    Step(1);
    if (runtime::InStr(strName, "&") > 0 || runtime::Len(strName) < 6) return;
    Must(toolbar);
    subLog("Adding the rows of the link to " + strName);
    Step(2);
    toolbar->subAddZindoNumber(strName, "");
    Step(3);
    std::string strValue = strName;
    toolbar->subAddPhoneNumber(L::fncLNGSENDMESSAGE(), strValue, "ZINDOSTARTCHAT.BMP", "", "");
    Step(4);
    modAnalyzeCommon::subAddFoundZindoUser(strName);
  });
}

}  // namespace addin::modAnalyzeBody
