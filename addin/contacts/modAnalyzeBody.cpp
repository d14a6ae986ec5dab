#include "addin/contacts/modAnalyzeBody.h"

#include <string_view>
#include <utility>
#include <vector>

#include "addin/contacts/modAnalyzeCommon.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/cSettings.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modLangs.h"
#include "addin/core/modObjects.h"
#include "addin/windows/cToolBarItem.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace addin::modAnalyzeBody {

namespace L = modLangs;
using modErroHandling::subLog;
using modObjects::Must;
using runtime::Variant;

// Each number is stored under itself as key, which is how subAddFoundNumber recognises a repeat.
// AnalyzeBody puts a new collection here before each scan.
runtime::CollectionPtr gcolFoundNumbers;

namespace {

// The part after a link marker runs to the next marker or the end of the body, so only this much
// of it is examined.
constexpr std::size_t kMaxLinkTarget = 200;
constexpr long kNumberWindow = 30;

// Blanks count, so a number written in groups stays one run; tabs and line breaks do not, so they
// end it.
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
  // With "+" as marker, "a+1+2" gives "1" and "2", "+1" gives "" and "1", and a text without the
  // marker gives nothing.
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

// Returns the whole text when the mark does not occur, so calls can be nested without checking
// each result.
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

bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool EndsURL(char c) { return IsBlank(c) || std::string_view("<>\"'").find(c) != std::string_view::npos; }

// The text with every URL ("scheme://…", "www.…") blanked out: digits in a link's path or query
// are no phone number.
std::string WithoutURLs(const std::string& strText) {
  // Characters are overwritten one for one, so the length stays the same and the offsets used by
  // both loops remain valid.
  std::string out = strText;
  auto blank = [&](std::size_t from) {
    std::size_t to = from;
    while (to < out.size() && !EndsURL(out[to])) out[to++] = ' ';
    return to;
  };
  for (std::size_t at = out.find("://"); at != std::string::npos; at = out.find("://", at)) {
    std::size_t start = at;
    while (start > 0 && (IsAsciiAlnum(out[start - 1]) || std::string_view("+-.").find(out[start - 1]) != std::string_view::npos))
      --start;
    at = start < at ? blank(start) : at + 3;  // "://" without a scheme before it is no URL
  }
  for (std::size_t at = 0; (at = out.find("www.", at)) != std::string::npos;)
    at = at == 0 || EndsURL(out[at - 1]) ? blank(at) : at + 4;
  return out;
}

// Tags that stand inside a line of text; every other tag breaks the line.
bool IsInlineTag(std::string_view name) {
  static constexpr std::string_view kInline[] = {"a",    "abbr", "b",      "big",   "code", "em",  "font", "i",
                                                 "kbd",  "mark", "nobr",   "q",     "s",    "samp", "small", "span",
                                                 "strike", "strong", "sub", "sup", "tt",   "u",   "var",  "wbr"};
  for (std::string_view tag : kInline)
    if (name == tag) return true;
  return false;
}

// One character reference ("&amp;", "&#160;", "&#xa0;", lower case) at the start of the text, decoded; ""
// when it is none. A no-break space reads as a blank, as it looks.
std::string DecodeEntity(std::string_view text, std::size_t& length) {
  const std::size_t semi = text.find(';');
  // The text starts at the "&", so this admits names of 1 to 9 characters. A stray "&" with its
  // next semicolon far away is thus not taken for a reference.
  if (semi == std::string_view::npos || semi < 2 || semi > 10) return {};
  const std::string_view name = text.substr(1, semi - 1);
  // Set before the name is checked, so the caller may use it only when the result is not empty.
  length = semi + 1;
  long code = -1;
  if (name[0] == '#') {
    const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
    const std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return {};
    code = 0;
    for (char c : digits) {
      int d = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      // Testing the value before each multiplication keeps it from overflowing, however many
      // digits follow. "&#x2b;" passes as 2, then 2 * 16 + 11 = 43, which is "+", so a plus sign
      // written as a reference still starts a number.
      if (d < 0 || code > 0x10FFFF) return {};
      code = code * (hex ? 16 : 10) + d;
    }
    // Zero, values beyond the Unicode range and lone surrogates are not characters; such a
    // reference stays in the text as written.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  } else {
    static constexpr std::pair<std::string_view, long> kNamed[] = {
        {"nbsp", 0xA0}, {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity, value] : kNamed)
      if (name == entity) code = value;
    if (code < 0) return {};
  }
  return code == 0xA0 ? std::string(" ") : runtime::ChrW(code);
}

// The text a reader sees in a lower-case HTML fragment: tags removed (a line break for those that
// break the line), comments, scripts and styles dropped, white space collapsed, character
// references decoded.
std::string HTMLText(const std::string& strHTML) {
  std::string out;
  std::size_t i = 0;
  const std::size_t n = strHTML.size();
  // An end mark that never comes moves i to the end of the text, which drops the rest and ends the
  // main loop.
  auto skipPast = [&](std::string_view end) {
    const std::size_t at = strHTML.find(end, i);
    i = at == std::string::npos ? n : at + end.size();
  };
  while (i < n) {
    const char c = strHTML[i];
    if (c == '<') {
      if (strHTML.compare(i, 4, "<!--") == 0) {
        i += 4;
        skipPast("-->");
        continue;
      }
      std::size_t j = i + 1;
      if (j < n && strHTML[j] == '/') ++j;
      const std::size_t nameStart = j;
      while (j < n && IsAsciiAlnum(strHTML[j])) ++j;
      // "<!" and "<?" have no name but are markup too, so they go on and are removed; in "< 5" the
      // "<" is kept.
      if (j == nameStart && !(j < n && (strHTML[j] == '!' || strHTML[j] == '?'))) {
        out += c;  // a "<" that opens no tag is text
        ++i;
        continue;
      }
      const std::string name = strHTML.substr(nameStart, j - nameStart);
      const std::size_t close = strHTML.find('>', j);
      i = close == std::string::npos ? n : close + 1;
      const bool opening = strHTML[nameStart - 1] != '/';
      // The content is skipped without being parsed: its digits are not visible text, and a "<" in
      // it opens no tag.
      if (opening && (name == "script" || name == "style")) skipPast("</" + name);
      // The break ends a run of number characters, so digits in neighbouring table cells or
      // paragraphs do not grow into one number.
      if (!IsInlineTag(name)) out += "\r\n";
      continue;
    }
    if (c == '&') {
      std::size_t length = 0;
      const std::string decoded = DecodeEntity(std::string_view(strHTML).substr(i), length);
      if (!decoded.empty()) {
        out += decoded;
        i += length;
        continue;
      }
    }
    if (IsBlank(c)) {
      // A run of white space becomes one blank, and none is written at the start or directly after
      // a line break.
      if (!out.empty() && out.back() != ' ' && out.back() != '\n') out += ' ';
      ++i;
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace

namespace {
// Numbers from the text (the text a reader sees of an HTML fragment, URLs blanked out), links
// from the text as handed. strLower is lower case.
void AnalyzeBody(const std::string& strLower, bool blnHTML) {
  cToolBarItemPtr toolbar = gcToolBarItem;
  cSettingsPtr settings = gcSettings;
  runtime::Trap("subAnalyzeBody", [&](runtime::Steps& Step) {
    Step(1);
    // Checked before the globals are required, so a very short body returns quietly even without a
    // toolbar or settings.
    if (runtime::Len(strLower) <= 8) return;
    Must(toolbar);
    Must(settings);
    subLog("Analyzing a message body");
    Step(2);
    const std::string strText = WithoutURLs(blnHTML ? HTMLText(strLower) : strLower);
    const bool blnAssumeCountry = settings->AssumeCountry;
    std::vector<std::string> pieces;
    // With an assumed country, whole lines are scanned, since a number may lack its "+". Otherwise
    // only the text following a "+" is of interest. HTMLText writes its breaks as "\r\n", so both
    // kinds of body split alike.
    if (blnAssumeCountry) {
      std::size_t from = 0;
      for (;;) {
        const std::size_t at = strText.find("\r\n", from);
        pieces.push_back(strText.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 2;
      }
    } else {
      pieces = PartsAfter(strText, "+");
    }
    Step(3);
    gcolFoundNumbers = runtime::NewCollection();
    runtime::CollectionPtr found = gcolFoundNumbers;
    Step(4);
    for (const std::string& piece : pieces) {
      if (blnAssumeCountry)
        fncFindNumerics(piece, false);
      else
        fncFindNumerics(std::string(1, '+').append(runtime::Left(piece, kNumberWindow)), true);
    }
    Step(5);
    const std::string strCall = L::fncLNGCALL();
    for (const Variant& v : found->Snapshot()) {
      const std::string strNumber = runtime::CStr(v);
      const bool blnInternational = runtime::Left(strNumber, 1) == "+";
      std::string strValue;
      const char* strIcon = "ZINDOOUT.BMP";
      if (blnAssumeCountry) {
        // A number with "+" is complete and is used as it stands; others get the default prefix.
        // Without an assumed country, numbers lacking "+" are dropped.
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
}  // namespace

void subAnalyzeBody(const std::string& strText) { AnalyzeBody(runtime::LCase(strText), false); }

// Lower case lets tag names, named references and link markers be compared directly.
void subAnalyzeHTMLBody(const std::string& strHTML) { AnalyzeBody(runtime::LCase(strHTML), true); }

// Collects runs of number characters and passes on those longer than 6. With blnFirstOnly the scan
// stops at the first other character, even when the run before it was too short.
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
    // A run that reaches the end of the text has no character after it to close it, so it is
    // handled here.
    if (strCandidate.size() > 6) subAddFoundNumber(strCandidate);
  });
}

void subAddFoundNumber(const std::string& strCandidate) {
  runtime::Ignore([&] {
    std::string strNumber = runtime::Trim(strCandidate);
    const long lngLen = runtime::Len(strNumber);
    if (lngLen == 0 || lngLen >= 30 || lngLen <= 6) return;
    // Two passes because an opening bracket or plus may hang on at the end as well as a closing
    // one: "555-1234 (" loses the "(" here, and the last Trim takes the blank, leaving "555-1234".
    strNumber = TrimTrailing(strNumber, "-./\\+(");
    if (strNumber.empty()) return;
    strNumber = TrimTrailing(strNumber, "-./\\)");
    strNumber = runtime::Trim(strNumber);
    // One less than the limit above, so "123456." with its 7 characters is still kept as "123456".
    if (runtime::Len(strNumber) < 6) return;
    if (runtime::IsDate(Variant(strNumber)) || fncLooksLikeDate(strNumber)) return;
    runtime::CollectionPtr found = Must(gcolFoundNumbers);
    if (found->Exists(strNumber)) return;
    found->Add(Variant(strNumber), strNumber);
  });
  runtime::Err().Clear();
}

// Catches dates that IsDate may refuse under the current regional settings. "12.05.2024" has 10
// characters and 8 without its two dots; the same count is made for slashes. Whether the rest are
// digits is not checked.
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
      // Drops the empty part that PartsAfter gives for a text starting with the marker, and names
      // that fncGetCommand has cleared.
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
    // Takes the name out of what follows a marker. From ann.lee1">call ann the blank leaves
    // ann.lee1">call, the ">" leaves ann.lee1", and removing the quote leaves ann.lee1. The cut at
    // "<" serves links in visible text that are followed by a closing tag.
    strCommand = runtime::Trim(CutBefore(CutBefore(CutBefore(strText, " "), "\r"), "\n"));
    Step(2);
    strCommand = CutBefore(runtime::Trim(CutBefore(strCommand, ">")), "<");
    Step(3);
    strCommand = runtime::Trim(RemoveChars(strCommand, ",;@/\\\""));
    Step(4);
    // A link to the user's own handle comes back empty, so the callers add no rows for it.
    if (settings && strCommand == settings->ZindoHandle()) strCommand.clear();
  });
  return strCommand;
}

void subAnalyzeCommand(const std::string& strName) {
  cToolBarItemPtr toolbar = gcToolBarItem;
  runtime::Trap("subAnalyzeCommand", [&](runtime::Steps& Step) {
    Step(1);
    // Checked before the toolbar is required, so a name that is too short or contains "&" is
    // ignored without an error.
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
