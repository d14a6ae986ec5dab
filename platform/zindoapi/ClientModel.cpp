/*
 * Plays the client end of a text-line protocol: connections hand lines to Receive, which logs them
 * and routes "@" requests to Private and plain commands to Public. Both work on one shared state
 * of profile, chats, calls and imported contacts, and answer through Send and its sink. The
 * methods that imitate outside events, such as an incoming call or a changed friend status, alter
 * the same state and push news to every attached connection. A connection has to send ATTACH
 * before anything but IMPORT is served. The parsers for profile text and vCards fill that state.
 */
#include "zindoapi/ClientModel.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <tuple>

#include "loop/Loop.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"
#include "runtime/Encoding.h"
#include "zindoapi/Wire.h"
#include "zindoapi/ZindoApi.h"

namespace zindoapi {

// Names must be upper case, because IsProperty compares exactly and its callers pass upper-cased
// input. The declared size has to match the list: a larger one would leave null entries that the
// loops would read as strings.
const char* const kUserProperties[14] = {
    "FULLNAME", "BUDDYSTATUS", "ISAUTHORIZED", "DISPLAYNAME", "ONLINESTATUS",
    "BIRTHDAY", "COUNTRY", "PROVINCE", "CITY", "PHONE_HOME",
    "PHONE_OFFICE", "PHONE_MOBILE", "HOMEPAGE", "ABOUT"};

namespace {

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through untouched
// whatever the locale.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Handles, chat names and email addresses are compared this way; protocol keywords go through
// Upper instead.
bool SameText(std::string_view a, std::string_view b) {
  return runtime::FoldCase(a) == runtime::FoldCase(b);
}

// Removes blanks and tabs only. A CR stays, which is why the line readers strip it before they
// trim.
std::string Trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return "";
  std::size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

// Values the client sends never hold CR, LF or TAB.
std::string CleanValue(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return out;
}

// The limit of 18 counts characters, so an allowed sign uses one of them. Empty text and a lone
// "-" fail. Callers test with this before std::stol, which would throw on text without digits.
bool IsNumber(std::string_view s, bool allowSign = false) {
  std::size_t i = 0;
  if (allowSign && !s.empty() && s[0] == '-') i = 1;
  if (i >= s.size() || s.size() > 18) return false;
  for (; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// A lone "+" is no phone number. Since IsZindoName rejects a leading "+", no text passes both
// tests, and a call target is clearly one or the other.
bool IsPhone(std::string_view s) { return s.size() > 1 && s[0] == '+' && IsNumber(s.substr(1)); }

// A Zindo name: a token without blank or comma that does not begin with "+".
bool IsZindoName(std::string_view s) {
  if (s.empty() || s[0] == '+') return false;
  for (char c : s)
    if (c == ' ' || c == ',' || c == '\t') return false;
  return true;
}

// Empty parts are kept: "a,,b" gives "a", "" and "b", and empty text gives one empty part. The
// result therefore has at least one element, and the callers' name checks reject the empty ones.
std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  for (;;) {
    std::size_t comma = text.find(',', pos);
    out.push_back(Trim(text.substr(pos, comma == std::string_view::npos ? text.npos : comma - pos)));
    if (comma == std::string_view::npos) break;
    pos = comma + 1;
  }
  return out;
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

// The words accepted as the client's own status, both from a profile and from SetOwnStatus.
// Lookups are exact, so the word must be upper-cased first.
const std::set<std::string>& OwnStatusWords() {
  static const std::set<std::string> words = {"ONLINE", "OFFLINE", "AWAY",    "NA",
                                              "DND",    "INVISIBLE", "ZINDOME", "LOGGEDOUT"};
  return words;
}

bool IsProperty(std::string_view p) {
  for (const char* k : kUserProperties)
    if (p == k) return true;
  return false;
}

// Gives -1 for an unknown word, which EndCall takes as a refusal to end the call.
long EndCode(std::string_view word) {
  static const std::map<std::string, long, std::less<>> ends = {
      {"UNPLACED", clsUnplaced}, {"FINISHED", clsFinished}, {"MISSED", clsMissed},
      {"REFUSED", clsRefused},   {"FAILED", clsFailed},     {"CANCELLED", clsCancelled}};
  auto it = ends.find(Upper(word));
  return it == ends.end() ? -1 : it->second;
}

}  // namespace

// Friendship is the text "3" in BUDDYSTATUS, the same value ParseProfile and Authorize write. The
// comparison is textual, so "03" would not count.
bool UserRecord::IsFriend() const {
  auto it = details.find("BUDDYSTATUS");
  return it != details.end() && Trim(it->second) == "3";
}

// ---- profile

Profile ParseProfile(std::string_view text) {
  Profile p;
  // The friends list is built only from the sections of the text, whatever a default Profile
  // starts with.
  p.friends.clear();
  enum { None, Own, User } section = None;
  // Points into p.users, whose elements may move when one is added. It is therefore set again
  // after each push_back and cleared when a section without a user record begins.
  UserRecord* user = nullptr;
  std::size_t lineNo = 0;
  std::istringstream in{std::string(text)};
  std::string raw;
  // Raises error 5 with the line number, counted from 1 with blank and comment lines included. The
  // checks below have no else branch, so they rely on Raise leaving the function.
  auto bad = [&](const std::string& why) {
    runtime::Raise(5, "profile", "Profile line " + std::to_string(lineNo) + ": " + why);
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']') bad("a section ends with \"]\"");
      std::string rest;
      // The text between the brackets splits into a kind and an argument: "[friend bob]" gives
      // kind "FRIEND" and rest "bob". The kind ignores case, while the name keeps its spelling.
      std::string kind = Upper(wire::TakeWord(Trim(line.substr(1, line.size() - 2)), rest));
      rest = Trim(rest);
      if (kind == "PROFILE") {
        section = Own;
        user = nullptr;
      } else if (kind == "FRIEND" || kind == "USER") {
        if (!IsZindoName(rest)) bad("not a Zindo name: " + rest);
        section = User;
        p.users.push_back(UserRecord{rest, {}, {}});
        user = &p.users.back();
        // Every property starts out present, so a user with few keys still has the full set. The
        // three defaults that follow depend on the section kind, and later keys of the section can
        // overwrite them.
        for (const char* k : kUserProperties) user->details[k] = "";
        user->details["BUDDYSTATUS"] = kind == "FRIEND" ? "3" : "0";
        user->details["ISAUTHORIZED"] = kind == "FRIEND" ? "TRUE" : "FALSE";
        user->details["ONLINESTATUS"] = "OFFLINE";
        if (kind == "FRIEND") p.friends.push_back(rest);
      } else if (kind == "PHONE") {
        if (!IsPhone(rest)) bad("not a phone number: " + rest);
        // A phone friend is only an entry in the list and has no user record. A key after this
        // section and before the next one is therefore an error.
        p.friends.push_back(rest);
        section = None;
        user = nullptr;
      } else {
        bad("unknown section " + kind);
      }
      continue;
    }
    // The first "=" separates key and value, so a value may itself contain "=": "homepage = a?b=c"
    // keeps "a?b=c".
    auto eq = line.find('=');
    if (eq == std::string::npos) bad("expected key = value");
    std::string key = Upper(Trim(line.substr(0, eq)));
    std::string value = CleanValue(Trim(line.substr(eq + 1)));
    if (section == Own) {
      if (key == "NAME") {
        if (!IsZindoName(value)) bad("not a Zindo name: " + value);
        p.name = value;
      } else if (key == "FULLNAME") {
        p.fullName = value;
      } else if (key == "STATUS") {
        if (!OwnStatusWords().count(Upper(value))) bad("unknown status " + value);
        p.status = Upper(value);
      } else if (key == "BALANCE") {
        if (!IsNumber(value)) bad("the balance is a whole number");
        p.balance = std::stol(value);
      } else if (key == "CONNECTION") {
        if (!IsNumber(value)) bad("the connection status is a number");
        p.connection = std::stol(value);
      } else if (key == "ANSWER_AFTER") {
        // Up to 18 digits fit a long long; the milliseconds must still fit an int.
        if (!IsNumber(value) || std::stoll(value) > std::numeric_limits<int>::max() / 1000)
          bad("answer_after is a number of seconds");
        p.answerAfterMs = static_cast<int>(std::stoll(value)) * 1000;
      } else {
        bad("unknown key " + key);
      }
    } else if (section == User && user) {
      // EMAIL may be repeated and each non-empty one is added, while a repeated property replaces
      // the earlier value.
      if (key == "EMAIL") {
        if (!value.empty()) user->emails.push_back(value);
      } else if (key == "STATUS" || key == "ONLINESTATUS") {
        user->details["ONLINESTATUS"] = Upper(value);
      } else if (IsProperty(key)) {
        if (key == "BUDDYSTATUS" && !IsNumber(value)) bad("BUDDYSTATUS is a number");
        if (key == "ISAUTHORIZED") {
          value = Upper(value);
          if (value != "TRUE" && value != "FALSE") bad("ISAUTHORIZED is TRUE or FALSE");
        }
        user->details[key] = value;
      } else {
        bad("unknown key " + key);
      }
    } else {
      bad("a key outside a section");
    }
  }
  return p;
}

// Raises 53 when the file cannot be opened, which keeps that case apart from the 5 for bad
// content. Reading is binary, so CR characters reach ParseProfile, which drops them at line ends.
Profile LoadProfile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) runtime::Raise(53, "profile", "File not found: " + path);
  std::ostringstream s;
  s << f.rdbuf();
  return ParseProfile(s.str());
}

// ---- vCards

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Yields raw bytes, not yet text: "=C3=A9" becomes the two bytes C3 A9, and DecodeCharset has to
// turn them into characters afterwards. An "=" without two hex digits behind it is kept as
// written.
std::string DecodeQuotedPrintable(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '=' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else if (s[i] == '=' && i + 1 == s.size()) {
      break;  // a soft line break at the very end
    } else {
      out += s[i];
    }
  }
  return out;
}

// The text escapes of a value: "\\", "\;", "\," and "\n"; any other backslash stays as written.
std::string UnescapeText(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // After the last character next is NUL, which matches no escape, so a trailing backslash is
    // copied like any other character.
    const char next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (s[i] == '\\' && (next == '\\' || next == ';' || next == ',')) {
      out += next;
      ++i;
    } else if (s[i] == '\\' && (next == 'n' || next == 'N')) {
      out += '\n';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Looks only at the part before the colon, so the words "quoted-printable" inside a value do not
// count.
bool IsQuotedPrintable(std::string_view line) {
  return Upper(line.substr(0, line.find(':'))).find("QUOTED-PRINTABLE") != std::string::npos;
}

// The logical lines of a vCard text: a line that begins with a blank continues the one before
// (its first blank dropped), and so does every line after a quoted-printable soft break ("=").
std::vector<std::string> LogicalLines(std::string_view text) {
  std::vector<std::string> lines;
  bool softBreak = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t lf = text.find('\n', pos);
    std::string_view raw = text.substr(pos, lf == std::string_view::npos ? text.npos : lf - pos);
    pos = lf == std::string_view::npos ? text.size() : lf + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    // The soft break is tested before the leading blank, because a blank at the start of such a
    // continuation belongs to the value. "ab=" followed by " cd" gives "ab cd", where an ordinary
    // continuation would lose that blank.
    if (softBreak) {
      lines.back().pop_back();
      lines.back() += raw;
    } else if (!lines.empty() && !raw.empty() && (raw[0] == ' ' || raw[0] == '\t')) {
      lines.back() += raw.substr(1);
    } else {
      lines.emplace_back(raw);
    }
    // Tests the joined line, since only its first physical line carries the header with the
    // encoding. The encoding check keeps a value that merely ends in "=", such as base64 padding,
    // from swallowing the next line.
    softBreak = !lines.back().empty() && lines.back().back() == '=' && IsQuotedPrintable(lines.back());
  }
  return lines;
}

// A value's bytes as UTF-8 text by the card's CHARSET; without one, UTF-8 or Windows-1252 as
// the bytes tell.
std::string DecodeCharset(std::string_view bytes, const std::string& charset) {
  // The names are compared in upper case, as ParseVCards delivers them. Windows-1252 agrees with
  // ISO-8859-1 except in the bytes 80 to 9F, where it mostly has printable characters instead of
  // controls.
  if (charset == "WINDOWS-1252" || charset == "ISO-8859-1" || charset == "LATIN1")
    return runtime::Cp1252ToUtf8(bytes);
  return runtime::DecodeLine(bytes);
}

}  // namespace

std::string ImportedContact::OneLine() const {
  std::string text = name;
  for (const auto& e : emails) text += " <" + e + ">";
  for (const auto& [kind, number] : phones) text += " " + kind + ":" + number;
  // Unescaped values can contain line feeds, so the finished text passes through wire::OneLine as
  // the last step.
  return wire::OneLine(text);
}

// Fields count only between BEGIN and END. A second BEGIN discards the card in progress, and a
// card without END is never added to the result.
std::vector<ImportedContact> ParseVCards(std::string_view text) {
  std::vector<ImportedContact> out;
  ImportedContact card;
  bool inCard = false;
  for (const std::string& line : LogicalLines(text)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    // NAME[;PARAM...] with an optional "group." in front; parameters are bare types
    // (HOME, CELL), TYPE=a,b, ENCODING= and CHARSET=.
    std::vector<std::string> head;
    // Cuts the header at each ";" and upper-cases the pieces. "item1.TEL;TYPE=CELL,VOICE" gives
    // "ITEM1.TEL" and "TYPE=CELL,VOICE", from which the name TEL and the kind CELL follow.
    for (std::string_view rest(line.data(), colon);;) {
      auto semi = rest.find(';');
      head.push_back(Upper(Trim(rest.substr(0, semi))));
      if (semi == std::string_view::npos) break;
      rest.remove_prefix(semi + 1);
    }
    std::string name = head[0].substr(head[0].rfind('.') == std::string::npos ? 0 : head[0].rfind('.') + 1);
    bool qp = false;
    std::string charset, kind;
    for (std::size_t i = 1; i < head.size(); ++i) {
      const std::string& p = head[i];
      const auto eq = p.find('=');
      const std::string key = eq == std::string::npos ? "" : p.substr(0, eq);
      const std::string value = eq == std::string::npos ? p : p.substr(eq + 1);
      // The encoding is tested first, so a bare QUOTED-PRINTABLE is not mistaken for a kind. The
      // first type found wins and later ones are ignored.
      if (p == "QUOTED-PRINTABLE" || (key == "ENCODING" && value == "QUOTED-PRINTABLE")) qp = true;
      else if (key == "CHARSET") charset = value;
      else if (kind.empty() && (key.empty() || key == "TYPE")) kind = value.substr(0, value.find(','));
    }
    // Blanks around the value are the line's; encoded ones are the value's.
    const std::string raw = Trim(std::string_view(line).substr(colon + 1));
    // The order matters: quoted-printable gives bytes, the charset turns the bytes into UTF-8, and
    // only then are the text escapes resolved. An encoded "=5C=2C" thus becomes "\," and finally a
    // comma.
    const std::string value = UnescapeText(DecodeCharset(qp ? DecodeQuotedPrintable(raw) : raw, charset));
    if (name == "BEGIN" && Upper(value) == "VCARD") {
      card = ImportedContact{};
      inCard = true;
    } else if (!inCard) {
      continue;
    } else if (name == "END" && Upper(value) == "VCARD") {
      out.push_back(card);
      inCard = false;
    } else if (name == "FN") {
      card.name = value;
    } else if (name == "EMAIL" && !value.empty()) {
      card.emails.push_back(value);
    } else if (name == "TEL" && !value.empty()) {
      card.phones.emplace_back(kind.empty() ? "VOICE" : kind, value);
    }
  }
  return out;
}

// ---- the model

ClientModel::ClientModel(Profile profile) : profile_(std::move(profile)) {
  // The default scheduler builds a one-shot call from a loop timer by killing the timer when it
  // first fires. The id sits in shared storage because the callback is created before SetTimer
  // returns it. Delays below 1 ms are raised to 1.
  schedule_ = [](long long ms, std::function<void()> fn) {
    auto& lp = loop::Current();
    auto id = std::make_shared<loop::TimerId>(0);
    *id = lp.SetTimer(ms < 1 ? 1 : ms, [&lp, id, fn] {
      lp.KillTimer(*id);
      fn();
    });
  };
}

// The prefix is upper-cased because Public compares it with the upper-cased line. Entries are
// tried in the order they were added, and the first match wins. With an empty text the standard
// wording for the number is sent.
void ClientModel::ScriptError(std::string prefix, long number, std::string text) {
  scripted_.emplace_back(Upper(prefix), number, std::move(text));
}

// Lists lines in order of arrival, including those that Receive logged and then ignored.
std::vector<std::string> ClientModel::Received() const {
  std::vector<std::string> out;
  for (const auto& e : log_) out.push_back(e.line);
  return out;
}

// Null for an unknown id. Ended calls remain in the table, so they are still found here and
// CALLINFO can report them.
const ClientModel::Call* ClientModel::FindCall(long id) const {
  auto it = calls_.find(id);
  return it == calls_.end() ? nullptr : &it->second;
}

// FindChatMutable only searches, so dropping const here modifies nothing.
const ClientModel::Chat* ClientModel::FindChat(const std::string& name) const {
  return const_cast<ClientModel*>(this)->FindChatMutable(name);
}

// The result points into chats_ and must be used before the list changes, since CHAT CREATE may
// move its elements.
ClientModel::Chat* ClientModel::FindChatMutable(std::string_view name) {
  for (auto& c : chats_)
    if (SameText(c.name, name)) return &c;
  return nullptr;
}

// The list is kept oldest first and read backwards. A chat reused by CHAT CREATE moves to the end,
// so it counts as the newest.
std::vector<std::string> ClientModel::ChatsNewestFirst() const {
  std::vector<std::string> out;
  for (auto it = chats_.rbegin(); it != chats_.rend(); ++it) out.push_back(it->name);
  return out;
}

// Returns the first match or null. The pointer must not be kept across the addition of a user,
// which Authorize may do.
UserRecord* ClientModel::FindUser(std::string_view handle) {
  for (auto& u : profile_.users)
    if (SameText(u.handle, handle)) return &u;
  return nullptr;
}

// Gives the value as others see it, which can differ from the stored one for ONLINESTATUS. Replies
// and status news should use this instead of reading details directly.
std::string ClientModel::Detail(const UserRecord& u, const std::string& property) const {
  auto it = u.details.find(property);
  std::string v = it == u.details.end() ? "" : it->second;
  if (property == "ONLINESTATUS") {
    if (v == "INVISIBLE") return "OFFLINE";  // others never see an invisible user
    if (v.empty()) return "UNKNOWN";
  }
  return v;
}

void ClientModel::Send(ConnId conn, const std::string& line) {
  // Without a sink every outgoing line is dropped, but the state changes around it still take
  // place.
  if (!sink_) return;
  if (conn == kEveryone) {
    // Iterates over a copy, because a sink call may lead back to Closed, which erases from
    // attached_ and would disturb the loop.
    auto targets = attached_;
    for (ConnId c : targets) sink_(c, line);
  } else {
    sink_(conn, line);
  }
}

// Failures of public commands travel as an "@E" event, as those commands have no request number to
// answer to. Private requests report theirs with FAIL instead.
void ClientModel::Error(ConnId conn, long number, const std::string& text) {
  Send(conn, "@E ERROR " + std::to_string(number) + " " +
                 (text.empty() ? wire::ErrorText(number) : text));
}

void ClientModel::Closed(ConnId conn) { attached_.erase(conn); }

void ClientModel::Receive(ConnId conn, std::string_view lineView) {
  std::string line(lineView);
  // Logging comes before any filtering, so silent mode, unattached senders and ignored lines still
  // leave a trace.
  log_.push_back({loop::Current().Monotonic(), conn, line});
  wire::PrivateLine p;
  if (wire::ParsePrivate(line, p)) {
    if (p.event) return;  // events only travel to the library
    // Silent mode withholds answers to private requests only; public commands are still handled.
    if (!silent_) Private(conn, p.number, Upper(p.verb), p.rest);
    return;
  }
  // A line that starts with "@" but does not parse is dropped, so that it is not answered as an
  // unknown public command.
  if (!line.empty() && line[0] == '@') return;
  Public(conn, line);
}

void ClientModel::Private(ConnId conn, long n, const std::string& verb, const std::string& rest) {
  // The request number is repeated in the answer so the sender can match the two: request 7 is
  // answered with "@7 OK" or "@7 FAIL".
  std::string tag = "@" + std::to_string(n) + " ";
  auto ok = [&](const std::string& value) {
    Send(conn, tag + "OK" + (value.empty() ? "" : " " + value));
  };
  auto fail = [&](long no, const std::string& text = "") {
    Send(conn, tag + "FAIL " + std::to_string(no) + " " + (text.empty() ? wire::ErrorText(no) : text));
  };
  if (verb == "ATTACH") {
    if (refuseAttach_) {
      Send(conn, tag + "REFUSED");
      return;
    }
    // The connection is registered first and gets its OK before the current connection and user
    // status. These two lines go to the new connection alone, as the others already know them.
    attached_.insert(conn);
    ok("");
    Send(conn, "@E CONN " + std::to_string(profile_.connection));
    Send(conn, "USERSTATUS " + profile_.status);
    return;
  }
  // Handled before the attachment check, so a connection can import without attaching. The answer
  // is the total number of contacts held, not the number read from this file.
  if (verb == "IMPORT") {
    std::string error;
    if (Import(Trim(rest), error)) ok(std::to_string(imported_.size()));
    else fail(wire::kErrImport, error);
    return;
  }
  if (!attached_.count(conn)) return fail(wire::kErrNotAttached);
  if (verb == "WHOAMI") return ok(profile_.name);
  if (verb == "USER") {
    std::string handle;
    // Here the property comes first and the handle is the remainder, the reverse of the public GET
    // USER.
    std::string property = Upper(wire::TakeWord(rest, handle));
    UserRecord* u = IsZindoName(handle) ? FindUser(handle) : nullptr;
    if (!u) return fail(wire::kErrUnknownUser);
    if (!IsProperty(property)) return fail(wire::kErrBadArgument);
    return ok(Detail(*u, property));
  }
  if (verb == "CHAT") {
    std::string what;
    std::string name = wire::TakeWord(rest, what);
    Chat* c = FindChatMutable(name);
    if (!c) return fail(wire::kErrUnknownChat);
    what = Upper(Trim(what));
    if (what == "TOPIC") return ok(c->topic);
    if (what == "MEMBERS") return ok(Join(c->members, " "));
    return fail(wire::kErrBadArgument);
  }
  if (verb == "CALLINFO") {
    std::string what;
    std::string id = wire::TakeWord(rest, what);
    const Call* c = IsNumber(id) ? FindCall(std::stol(id)) : nullptr;
    if (!c) return fail(wire::kErrUnknownCall);
    what = Upper(Trim(what));
    if (what == "TYPE") return ok(std::to_string(c->type));
    if (what == "CALLER") return ok(c->caller);
    if (what == "NUMBER") return ok(c->number);
    if (what == "STATUS") return ok(std::to_string(c->status));
    return fail(wire::kErrBadArgument);
  }
  if (verb == "PLACECALL") {
    std::string error;
    long id = PlaceCall(rest, error);
    // The error text also selects the error number, so the wording "Not online" must stay
    // identical to the one PlaceCall sets.
    if (!id) return fail(error == "Not online" ? wire::kErrNotOnline : wire::kErrBadArgument, error);
    // The id is answered before the ringing news goes out, so the caller knows the id when the
    // first status arrives.
    ok(std::to_string(id));
    Call& call = calls_[id];
    CallChanged(call, clsRinging);
    // The timer keeps the id and not a reference. AnswerCall looks the call up again when it fires
    // and does nothing if the call has ended meanwhile.
    if (profile_.answerAfterMs > 0)
      schedule_(profile_.answerAfterMs, [this, id] { AnswerCall(id); });
    return;
  }
  fail(wire::kErrUnknownCommand);
}

void ClientModel::Public(ConnId conn, const std::string& line) {
  if (!attached_.count(conn)) return Error(conn, wire::kErrNotAttached);
  std::string upper = Upper(line);
  // Scripted errors come before the command is parsed, so a matching command has no effect. The
  // prefix "OPEN CHAT" also catches "open chat CH1".
  for (const auto& [prefix, number, text] : scripted_)
    if (upper.rfind(prefix, 0) == 0) return Error(conn, number, text);

  std::string rest;
  // Only the two leading words are upper-cased for the dispatch; rest and rest2 keep their case
  // for names and topics.
  std::string w1 = Upper(wire::TakeWord(line, rest));
  std::string rest2;
  std::string w2 = Upper(wire::TakeWord(rest, rest2));

  if (w1 == "SEARCH") {
    if (w2 == "FRIENDS" && Trim(rest2).empty()) return Send(conn, "USERS " + Join(profile_.friends, ", "));
    if (w2 == "USERS" && !Trim(rest2).empty()) {
      std::string email = Trim(rest2);
      for (const auto& u : profile_.users)
        for (const auto& e : u.emails)
          if (SameText(e, email)) return Send(conn, "USERS " + u.handle);  // the first match only
      // No match is answered with an empty list, not with an error.
      return Send(conn, "USERS ");
    }
    if (w2 == "ACTIVECALLS" && Trim(rest2).empty()) {
      std::vector<std::string> ids;
      for (const auto& [id, c] : calls_)
        if (!IsCallEnded(c.status)) ids.push_back(std::to_string(id));
      return Send(conn, "CALLS " + Join(ids, ","));
    }
    if (w2 == "ACTIVECHATS" && Trim(rest2).empty())
      return Send(conn, "ACTIVECHATS " + Join(ChatsNewestFirst(), ", "));
    return Error(conn, w2.empty() ? wire::kErrBadArgument : wire::kErrUnknownCommand);
  }
  if (w1 == "GET") {
    if (w2 == "USER") {
      // Splits at the last blank. A trailing blank gives an empty property, and a handle with a
      // blank inside fails the name check, so both end in an error.
      auto sp = rest2.rfind(' ');
      if (sp == std::string::npos) return Error(conn, wire::kErrBadArgument);
      std::string handle = rest2.substr(0, sp);
      std::string property = Upper(rest2.substr(sp + 1));
      UserRecord* u = IsZindoName(handle) ? FindUser(handle) : nullptr;
      if (!u) return Error(conn, wire::kErrUnknownUser);
      if (!IsProperty(property)) return Error(conn, wire::kErrBadArgument);
      // The answer repeats the handle as the sender spelled it, not as the profile stores it.
      return Send(conn, "USER " + handle + " " + property + " " + Detail(*u, property));
    }
    if (w2 == "PROFILE" && Upper(Trim(rest2)) == "PSTN_BALANCE")
      return Send(conn, "PROFILE PSTN_BALANCE " + std::to_string(profile_.balance));
    return Error(conn, wire::kErrBadArgument);
  }
  if (w1 == "SET") {
    if (w2 == "USERSTATUS") {
      if (!SetOwnStatus(Trim(rest2))) return Error(conn, wire::kErrBadArgument);
      // No direct answer is needed, because SetOwnStatus has already sent the new status to every
      // attached connection, this one included.
      return;
    }
    if (w2 == "CALL") {
      std::string tail;
      std::string id = wire::TakeWord(rest2, tail);
      std::string status;
      std::string word = Upper(wire::TakeWord(tail, status));
      auto it = IsNumber(id) ? calls_.find(std::stol(id)) : calls_.end();
      // An ended call is reported like an unknown one, so a call can be finished only once.
      if (it == calls_.end() || IsCallEnded(it->second.status)) return Error(conn, wire::kErrUnknownCall);
      if (word != "STATUS" || Upper(Trim(status)) != "FINISHED") return Error(conn, wire::kErrBadArgument);
      CallChanged(it->second, clsFinished);
      return;
    }
    return Error(conn, wire::kErrBadArgument);
  }
  if (w1 == "CHAT") {
    if (w2 == "CREATE") {
      // A missing name list arrives as one empty name, which the check below rejects, so a chat
      // has at least one other member.
      std::vector<std::string> names = SplitList(rest2);
      for (const auto& n : names)
        if (!IsZindoName(n)) return Error(conn, wire::kErrBadArgument);
      Chat* reuse = nullptr;
      // A request for one person reuses the two-member chat with that person. Member 0 is the own
      // name, so member 1 is compared, and with several matches the latest is taken.
      if (names.size() == 1) {
        for (auto& c : chats_)
          if (c.members.size() == 2 && SameText(c.members[1], names[0])) reuse = &c;
      }
      Chat chat;
      if (reuse) {
        // The chat is copied before the erase, because reuse points into the vector. With CH1 for
        // bob and CH2 for eve, creating a chat with bob gives the order CH2, CH1 and the answer
        // "CHAT CH1 CREATED".
        chat = *reuse;
        chats_.erase(chats_.begin() + (reuse - chats_.data()));
      } else {
        chat.name = "CH" + std::to_string(nextChat_++);
        chat.members.push_back(profile_.name);
        for (const auto& n : names) chat.members.push_back(n);
      }
      chats_.push_back(chat);  // the newest
      return Send(conn, "CHAT " + chat.name + " CREATED");
    }
    // CHAT <chat> SETTOPIC <topic>: set without an answer.
    std::string tail;
    std::string verb = Upper(wire::TakeWord(rest2, tail));
    Chat* c = FindChatMutable(w2);
    if (verb != "SETTOPIC") return Error(conn, wire::kErrBadArgument);
    if (!c) return Error(conn, wire::kErrUnknownChat);
    c->topic = CleanValue(tail);
    return;
  }
  if (w1 == "ALTER" && w2 == "CHAT") {
    std::string tail;
    std::string name = wire::TakeWord(rest2, tail);
    std::string topic;
    std::string verb = Upper(wire::TakeWord(tail, topic));
    Chat* c = FindChatMutable(name);
    if (verb != "SETTOPIC") return Error(conn, wire::kErrBadArgument);
    if (!c) return Error(conn, wire::kErrUnknownChat);
    c->topic = CleanValue(topic);
    // The command is sent back unchanged as confirmation, whereas the CHAT form above sets the
    // topic silently.
    return Send(conn, line);
  }
  if (w1 == "PROTOCOL") {
    // A whole number is acknowledged by repeating the line; the number itself is not stored.
    if (!IsNumber(Trim(rest))) return Error(conn, wire::kErrBadArgument);
    return Send(conn, line);
  }
  if (w1 == "OPEN") {
    std::string arg = Trim(rest2);
    if (w2 == "CHAT") {
      Chat* c = FindChatMutable(arg);
      if (!c) return Error(conn, wire::kErrUnknownChat);
      c->shown = true;
      Send(conn, line);
      return Note("chat window " + c->name + " shown (" + Join(c->members, ", ") + ")" +
                  (c->topic.empty() ? "" : ", topic: " + c->topic));
    }
    if (w2 == "ADDAFRIEND") {
      if (!IsZindoName(arg)) return Error(conn, wire::kErrBadArgument);
      // The handle waits here until Authorize removes it. The line is confirmed at once, without
      // waiting for that.
      pendingAddFriend.insert(arg);
      Send(conn, line);
      return Note("add-friend dialog for " + arg + " (confirm: authorize " + arg + ")");
    }
    return Error(conn, wire::kErrBadArgument);
  }
  if (w1 == "FOCUS" && Trim(rest).empty()) {
    Send(conn, line);
    return Note("client window brought to the front");
  }
  Error(conn, wire::kErrUnknownCommand);
}

// Status changes after a call's creation go through here, so state and news stay together. For
// call 3 the public "CALL 3 STATUS" line with the word goes out first, then "@E CALL 3" with the
// number.
void ClientModel::CallChanged(Call& call, long status) {
  call.status = status;
  std::string id = std::to_string(call.id);
  Send(kEveryone, "CALL " + id + " STATUS " + CallStatusWord(status));
  Send(kEveryone, "@E CALL " + id + " " + std::to_string(status));
  Note("call " + id + " (" + (call.caller.empty() ? call.number : call.caller) + "): " +
       CallStatusWord(status));
}

// Returns 0 when the origin is neither a phone number nor a Zindo name. Only a phone caller fills
// the number field.
long ClientModel::IncomingCall(const std::string& from) {
  std::string who = Trim(from);
  if (!IsPhone(who) && !IsZindoName(who)) return 0;
  Call call;
  call.id = nextCall_++;
  if (IsPhone(who)) {
    call.type = cltIncomingPSTN;
    call.caller = who;
    call.number = who;
  } else {
    call.type = cltIncomingP2P;
    call.caller = who;
  }
  // The call is stored first and the stored copy is passed on; a status set on the local one would
  // be lost.
  Call& stored = calls_[call.id] = call;
  CallChanged(stored, clsIncomingRinging);
  return call.id;
}

// Only creates the call as unplaced; the caller of this method reports the ringing. A return of 0
// means failure, so valid ids must not be 0.
long ClientModel::PlaceCall(const std::string& targets, std::string& error) {
  std::vector<std::string> parts = SplitList(targets);
  // All targets are checked before an id is taken, so a rejected request uses up no number.
  for (const auto& t : parts) {
    if (!IsPhone(t) && !IsZindoName(t)) {
      error = "Invalid target: " + t;
      return 0;
    }
  }
  if (profile_.status == "OFFLINE" || profile_.status == "LOGGEDOUT") {
    error = "Not online";
    return 0;
  }
  Call call;
  call.id = nextCall_++;
  // The first target alone decides the type, while the number is kept only for a single phone
  // target. "+123, bob" is thus a PSTN call with an empty number.
  call.type = IsPhone(parts[0]) ? cltOutgoingPSTN : cltOutgoingP2P;
  call.caller = Join(parts, ", ");
  call.number = IsPhone(parts[0]) && parts.size() == 1 ? parts[0] : "";
  call.status = clsUnplaced;
  calls_[call.id] = call;
  return call.id;
}

bool ClientModel::AnswerCall(long id) {
  auto it = calls_.find(id);
  if (it == calls_.end()) return false;
  long s = it->second.status;
  // Only a ringing, dialling or held call can go to in progress. Any other state returns false,
  // which makes a late answer timer harmless to an ended call.
  if (s != clsRinging && s != clsIncomingRinging && s != clsDialling && s != clsOnHold) return false;
  CallChanged(it->second, clsInProgress);
  return true;
}

bool ClientModel::EndCall(long id, const std::string& word) {
  auto it = calls_.find(id);
  if (it == calls_.end() || IsCallEnded(it->second.status)) return false;
  long code;
  // An explicit word decides the outcome, and an unknown one leaves the call running. Without a
  // word the state decides: an unanswered incoming call is missed, an unanswered outgoing one
  // refused, any other finished.
  if (!word.empty()) {
    code = EndCode(word);
    if (code < 0) return false;
  } else if (it->second.status == clsIncomingRinging) {
    code = clsMissed;
  } else if (it->second.status == clsRinging || it->second.status == clsDialling) {
    code = clsRefused;
  } else {
    code = clsFinished;
  }
  CallChanged(it->second, code);
  return true;
}

bool ClientModel::SetFriendStatus(const std::string& handle, const std::string& keyword) {
  UserRecord* u = FindUser(handle);
  std::string kw = Upper(Trim(keyword));
  if (!u || kw.empty()) return false;
  // The keyword is stored as given, without a check against a list. The news below uses Detail, so
  // a friend set to INVISIBLE is announced as OFFLINE.
  u->details["ONLINESTATUS"] = kw;
  if (!u->IsFriend()) return true;  // news of non-friends is not sent
  std::string shown = Detail(*u, "ONLINESTATUS");
  Send(kEveryone, "USER " + u->handle + " ONLINESTATUS " + shown);
  Send(kEveryone, "@E ONLINE " + u->handle + " " + std::to_string(OnlineStatusFromKeyword(shown)));
  return true;
}

bool ClientModel::SetUserDetail(const std::string& handle, const std::string& property,
                                const std::string& value) {
  UserRecord* u = FindUser(handle);
  std::string p = Upper(property);
  if (!u || !IsProperty(p)) return false;
  // Passed on because an online status needs two news lines and the masking of invisible users.
  if (p == "ONLINESTATUS") return SetFriendStatus(handle, value);
  std::string v = CleanValue(value);
  if (p == "BUDDYSTATUS" && !IsNumber(v)) return false;
  if (p == "ISAUTHORIZED") {
    v = Upper(v);
    if (v != "TRUE" && v != "FALSE") return false;
  }
  u->details[p] = v;
  if (u->IsFriend()) Send(kEveryone, "USER " + u->handle + " " + p + " " + v);
  return true;
}

void ClientModel::Authorize(const std::string& handle) {
  std::string h = Trim(handle);
  if (!IsZindoName(h)) return;
  // Works for unknown handles too: a missing user is created with the full set of properties and
  // then made a friend.
  UserRecord* u = FindUser(h);
  if (!u) {
    profile_.users.push_back(UserRecord{h, {}, {}});
    // The pointer is taken after the push_back, which may have moved the existing records.
    u = &profile_.users.back();
    for (const char* k : kUserProperties) u->details[k] = "";
    u->details["ONLINESTATUS"] = "OFFLINE";
  }
  u->details["BUDDYSTATUS"] = "3";
  u->details["ISAUTHORIZED"] = "TRUE";
  // The friends list is searched without regard to case, so authorizing someone twice adds no
  // second entry. The AUTHORIZE line is still sent each time.
  bool listed = false;
  for (const auto& f : profile_.friends)
    if (SameText(f, u->handle)) listed = true;
  if (!listed) profile_.friends.push_back(u->handle);
  // Erasing gives the iterator to continue with. The walk covers the whole set, because it can
  // hold the same handle in different spellings.
  for (auto it = pendingAddFriend.begin(); it != pendingAddFriend.end();)
    it = SameText(*it, h) ? pendingAddFriend.erase(it) : std::next(it);
  Send(kEveryone, "AUTHORIZE " + u->handle);
}

void ClientModel::SetBalance(long amount) {
  profile_.balance = amount;
  Send(kEveryone, "PROFILE PSTN_BALANCE " + std::to_string(amount));
}

// Returns false for an unknown word and changes nothing. A valid word is announced even if it
// equals the current status.
bool ClientModel::SetOwnStatus(const std::string& keyword) {
  std::string kw = Upper(Trim(keyword));
  if (!OwnStatusWords().count(kw)) return false;
  profile_.status = kw;
  Send(kEveryone, "USERSTATUS " + kw);
  Note("own status: " + kw);
  return true;
}

void ClientModel::SwitchUser(const std::string& name) {
  // The old status is saved first, since the logout overwrites it. The name changes only between
  // the two announcements, so the new user appears after LOGGEDOUT. A client that was already
  // logged out comes back as ONLINE.
  std::string status = profile_.status == "LOGGEDOUT" ? "ONLINE" : profile_.status;
  SetOwnStatus("LOGGEDOUT");
  profile_.name = name;
  SetOwnStatus(status);
}

// Sent only as an event line, in the same form a connection receives right after ATTACH.
void ClientModel::SetConnectionStatus(long code) {
  profile_.connection = code;
  Send(kEveryone, "@E CONN " + std::to_string(code));
}

bool ClientModel::Import(const std::string& path, std::string& error) {
  // The limit is 16 MiB, or 16777216 bytes, which bounds what is read into memory at once.
  constexpr off_t kMaxFile = 16 * 1024 * 1024;
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) {
    error = "File not found: " + path;
    return false;
  }
  // Only a normal file is read: a device or pipe could block the client.
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxFile) {
    error = "Not a vCard file: " + path;
    return false;
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "Cannot read " + path;
    return false;
  }
  std::ostringstream s;
  s << f.rdbuf();
  auto cards = ParseVCards(s.str());
  for (auto& c : cards) {
    // A contact with the same name, ignoring case, and an identical email list is replaced, so
    // importing a file twice does not raise the total. A different email list makes a separate
    // entry. Cards within one file are compared with each other too.
    auto same = std::find_if(imported_.begin(), imported_.end(),
                             [&](const ImportedContact& o) { return SameText(o.name, c.name) && o.emails == c.emails; });
    if (same != imported_.end()) *same = c;
    else imported_.push_back(c);
  }
  // Counts the cards read, including those that replaced an existing contact. A file without any
  // card still succeeds, with a count of 0.
  Note("imported " + std::to_string(cards.size()) + " contact(s) from " + path);
  for (const auto& c : cards) Note("  " + c.OneLine());
  return true;
}

}  // namespace zindoapi
