/*
 * Turns property reads and method calls on dispatch objects into numbered question lines for a
 * running client, and turns the lines that come back into results or events. Attach opens a
 * channel, wraps it in a Session and asks ATTACH; the other questions need the attached flag that
 * an OK answer sets. Ask blocks until Receive matches the answer's number, while unnumbered lines
 * pass to OnLine, which posts them to the loop before a signal is raised. Users, calls and chats
 * share the Session of the API object that made them, so after it is closed or lost their
 * questions raise 440.
 */
#include "zindoapi/ZindoApi.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>

#include "loop/Loop.h"
#include "runtime/Classes.h"
#include "runtime/Dates.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"
#include "win32/Folders.h"
#include "zindoapi/Wire.h"

namespace zindoapi {

namespace {

// Built on first use, so a connector can be installed whatever the order in which static objects
// are initialised. An empty one selects the client's socket.
Connector& TheConnector() {
  static Connector c;
  return c;
}
int gAnswerTimeout = 2000;
bool gLibraryAvailable = true;

[[noreturn]] void NoClient(std::string_view why) { runtime::Raise(kErrNoClient, "ZindoAPI", why); }

// Changes ASCII letters only, independent of the locale; bytes of multi-byte UTF-8 characters pass
// through untouched.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Strict decimal: no blanks, no plus sign, no lone minus, and out keeps its value on failure. The
// limit of 18 characters keeps the sum below the range of a 64-bit long, so v cannot overflow.
// "-12" gives -12; "12a" and "" are rejected.
bool ParseLong(std::string_view text, long& out) {
  if (text.empty() || text.size() > 18) return false;
  std::size_t i = 0;
  bool neg = false;
  if (text[0] == '-') {
    neg = true;
    i = 1;
  }
  if (i == text.size()) return false;
  long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    v = v * 10 + (text[i] - '0');
  }
  out = neg ? -v : v;
  return true;
}

std::string OwnProgramName() {
  char buf[4096];
  // readlink writes no terminating zero, so the string is built from the returned length.
  // "/usr/bin/app" yields "app".
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "program";
  std::string path(buf, static_cast<std::size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Not reversible: codes 2 and 5 both give RINGING, so the direction of a ringing call cannot be
// told from the word.
std::string CallStatusWord(long code) {
  switch (code) {
    case clsUnplaced: return "UNPLACED";
    case clsDialling: return "DIALLING";
    case clsRinging: return "RINGING";
    case clsInProgress: return "ACTIVE";
    case clsOnHold: return "HELD";
    case clsIncomingRinging: return "RINGING";
    case clsFinished: return "FINISHED";
    case clsMissed: return "MISSED";
    case clsRefused: return "REFUSED";
    case clsFailed: return "FAILED";
    case clsCancelled: return "CANCELLED";
    default: return "";
  }
}

// Relies on the numbering of the codes: the final states are 6 and above, with 0 as the exception
// below them. So 0 and 6 to 10 are ended, 1 to 5 are live; a new live state numbered above 5 would
// be taken for an ended one.
bool IsCallEnded(long code) { return code == clsUnplaced || code >= clsFinished; }

// The keyword is matched without regard to case but is not trimmed: "away" gives 2, "AWAY " gives
// -1.
long OnlineStatusFromKeyword(std::string_view keyword) {
  static const std::map<std::string, long, std::less<>> table = {
      {"ONLINE", olsOnline}, {"OFFLINE", olsOffline}, {"AWAY", olsAway},
      {"NA", olsNotAvailable}, {"DND", olsDoNotDisturb}, {"ZINDOME", olsZindoMe},
      {"LOGGEDOUT", olsLoggedOut}};
  auto it = table.find(Upper(keyword));
  return it == table.end() ? olsUnknown : it->second;
}

void SetConnector(Connector connector) { TheConnector() = std::move(connector); }
// A negative time is taken as 0. Ask reads the value when it starts to wait, so a change also
// applies to sessions that already exist.
void SetAnswerTimeout(int ms) { gAnswerTimeout = ms < 0 ? 0 : ms; }

std::string ClientSocketPath() { return win32::SocketPath(kClientSocketName); }

std::unique_ptr<Channel> ConnectToClient() {
  // An installed connector replaces the whole socket path, including the user id check below.
  if (TheConnector()) return TheConnector()();
  std::string path;
  try {
    path = ClientSocketPath();
  } catch (const runtime::Error&) {
    return nullptr;  // no safe runtime folder: no client can be there either
  }
  int fd = wire::ConnectUnix(path);
  if (fd < 0) return nullptr;
  if (!wire::PeerIsSameUser(fd)) {  // someone else's listener is no client of ours
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<wire::SocketChannel>(fd);
}

// ---- Session: one connection, its questions and its state.

class Session : public std::enable_shared_from_this<Session> {
 public:
  // One of three outcomes: ok, refused, or neither, which is a FAIL or another verb. A number of 0
  // then means that the client's number could not be read.
  struct Answer {
    bool ok = false;
    std::string value;  // OK: the value; FAIL: the text
    long number = 0;    // FAIL: the client's number
    bool refused = false;
  };

  explicit Session(std::unique_ptr<Channel> channel) : channel_(std::move(channel)) {}
  ~Session() {
    if (channel_) channel_->Close();
  }

  // The session must already be owned by a shared_ptr, or weak_from_this gives nothing and the
  // callbacks do nothing. They hold a weak pointer because the session owns the channel that keeps
  // them; a strong one would form a cycle and the session would not be freed.
  void Start(std::function<void(const std::string&)> onLine, std::function<void()> onClosed) {
    onLine_ = std::move(onLine);
    onClosed_ = std::move(onClosed);
    std::weak_ptr<Session> weak = weak_from_this();
    channel_->Start(
        [weak](std::string line) {
          if (auto self = weak.lock()) self->Receive(line);
        },
        [weak] {
          if (auto self = weak.lock()) self->Gone();
        });
  }

  // Set by the handler of the ATTACH answer in ZindoAPI::Attach, cleared by Close and Gone.
  bool attached = false;
  // Final once set: nothing resets it, so a new connection needs a new Session.
  bool gone = false;
  // The own name as the client last told it. The client changes its user only through a
  // logged-out state, so the name holds until the own status goes to or leaves LOGGEDOUT
  // (and for this connection only: a new attach is a new session).
  std::optional<std::string> ownName;
  bool loggedOut = false;

  // Sends a question and waits for its answer. No answer or a lost connection raises 440.
  // onAnswer runs as the answer arrives, before any line behind it is handled.
  Answer Ask(std::string_view verb, std::string_view args,
             std::function<void(const Answer&)> onAnswer = {}) {
    if (gone || !channel_) NoClient("The Zindo client is not running");
    // Numbers are not reused within a session, so a late answer to one question cannot be taken
    // for the answer to another.
    long n = next_++;
    std::string line = "@";
    line.append(std::to_string(n)).append(1, ' ').append(verb);
    if (!args.empty()) line.append(1, ' ').append(args);
    // Done on the finished line, so a line end inside args cannot split one question into two:
    // args "ABOUT a", LF, "b" go out as "@7 USER ABOUT a b".
    line = wire::OneLine(line);
    // Reported as an ordinary failed answer with number 9. Nothing is sent, nothing is left in
    // pending_, and onAnswer does not run.
    if (line.size() > wire::kMaxLine) {
      Answer a;
      a.number = wire::kErrLineTooLong;
      a.value = wire::ErrorText(a.number);
      return a;
    }
    // Shared between this frame and the pending entry, so Receive can fill it while the wait below
    // looks at it.
    auto slot = std::make_shared<std::optional<Answer>>();
    // Must be registered before Send, because a channel may deliver the answer from inside Send,
    // and Receive drops answers that have no entry.
    pending_[n] = Pending{slot, std::move(onAnswer)};
    auto self = shared_from_this();  // a handler may release the API object meanwhile
    bool sent = channel_ && channel_->Send(line);
    // Skipped when the answer already came during Send. The wait also ends on a lost connection,
    // so the caller need not sit out the full time.
    if (sent && !slot->has_value() && channel_)
      channel_->WaitFor([&] { return slot->has_value() || gone; }, gAnswerTimeout);
    // After a timeout this makes a late answer find no entry, and Receive drops it.
    pending_.erase(n);
    // The slot is looked at before gone: an answer that arrived just ahead of the disconnect is
    // still returned.
    if (!slot->has_value()) {
      if (gone || !sent) NoClient("The connection to the Zindo client was lost");
      NoClient("The Zindo client did not answer");
    }
    return **slot;
  }

  // Ask itself does not test attached, since the ATTACH question has to go out before the flag is
  // set.
  Answer AskAttached(std::string_view verb, std::string_view args) {
    if (!attached) NoClient("Not attached to the Zindo client");
    return Ask(verb, args);
  }

  // A public command line; false when it could not be sent.
  bool SendLine(const std::string& line) { return channel_ && !gone && channel_->Send(line); }

  // The flags change before the channel is closed, so a closed callback caused by it finds gone
  // set and raises no event. A question still waiting also sees gone and ends with 440.
  void Close() {
    attached = false;
    gone = true;
    if (channel_) channel_->Close();
  }

 private:
  struct Pending {
    std::shared_ptr<std::optional<Answer>> slot;
    std::function<void(const Answer&)> onAnswer;
  };

  // Sorts incoming lines: numbered ones end here as answers, while "@E" events and public lines go
  // on to onLine_.
  void Receive(const std::string& line) {
    wire::PrivateLine p;
    if (wire::ParsePrivate(line, p) && !p.event) {
      auto it = pending_.find(p.number);
      // A second answer with the same number is dropped too, so the first one stands.
      if (it == pending_.end() || it->second.slot->has_value()) return;  // nobody asked
      Answer a;
      std::string verb = Upper(p.verb);
      if (verb == "OK") {
        a.ok = true;
        a.value = p.rest;
      } else if (verb == "REFUSED") {
        a.refused = true;
        a.value = p.rest;
      } else {
        // FAIL and unknown verbs alike: "@4 FAIL 3 Unknown user" gives number 3 and value "Unknown
        // user".
        std::string text;
        std::string no = wire::TakeWord(p.rest, text);
        if (!ParseLong(no, a.number)) a.number = 0;
        a.value = text;
      }
      *it->second.slot = a;
      // Runs inside Receive, ahead of the next line. Attach needs this to queue its status event
      // before events from lines that follow the answer.
      if (it->second.onAnswer) it->second.onAnswer(a);
      return;
    }
    if (!line.empty() && line[0] == '@' && !p.event) return;  // a malformed private line
    NoteOwnStatus(line);
    if (onLine_) onLine_(line);
  }

  // Seen as the line arrives, so a question asked after it never gets the name kept before it.
  void NoteOwnStatus(std::string_view line) {
    constexpr std::string_view kStatus = "USERSTATUS ";
    if (line.size() < kStatus.size() || Upper(line.substr(0, kStatus.size())) != kStatus) return;
    std::string_view keyword = line.substr(kStatus.size());
    while (!keyword.empty() && keyword.back() == ' ') keyword.remove_suffix(1);
    bool out = Upper(keyword) == "LOGGEDOUT";
    // Clears on entering and on leaving the logged-out state. LOGGEDOUT clears the name, the
    // ONLINE after it clears it again because loggedOut was set, and a later AWAY keeps the name
    // asked in between.
    if (out || loggedOut) ownName.reset();
    loggedOut = out;
  }

  // Takes effect once. The attached flag is copied before it is cleared, because the event is due
  // only for a connection that had attached; a loss during the ATTACH question shows as the error
  // raised by Ask instead.
  void Gone() {
    if (gone) return;
    bool was = attached;
    gone = true;
    attached = false;
    if (was && onClosed_) onClosed_();
  }

  std::unique_ptr<Channel> channel_;
  long next_ = 1;
  std::map<long, Pending> pending_;
  std::function<void(const std::string&)> onLine_;
  std::function<void()> onClosed_;
};

// ---- ZindoUser

namespace {
// The common path for reads by users, calls and chats: a missing session, a detached one and a
// failed answer all become error 440, with the client's text where there is one. An OK with an
// empty value is a valid empty result, not an error.
std::string Required(Session* s, std::string_view verb, std::string args) {
  if (!s) NoClient("Not attached to the Zindo client");
  auto a = s->AskAttached(verb, args);
  if (!a.ok) NoClient(a.value.empty() ? wire::ErrorText(a.number) : a.value);
  return a.value;
}
}  // namespace

// The property handlers hold a bare this, so the object has to stay where it was built; a copy's
// handlers would still read the original.
ZindoUser::ZindoUser(std::shared_ptr<Session> session, std::string handle)
    : session_(std::move(session)), handle_(std::move(handle)) {
  DefineProperty("Handle", [this](auto&) { return runtime::Variant(handle_); });
  struct Text {
    const char* name;
    std::string (ZindoUser::*get)();
  };
  // Late-bound names mapped to the typed getters, so both ways of reading share one path. A new
  // text property needs its getter and a row here.
  static const Text texts[] = {
      {"FullName", &ZindoUser::FullName},         {"About", &ZindoUser::About},
      {"DisplayName", &ZindoUser::DisplayName},   {"Country", &ZindoUser::Country},
      {"Province", &ZindoUser::Province},         {"City", &ZindoUser::City},
      {"Phone_Home", &ZindoUser::Phone_Home},     {"Phone_Office", &ZindoUser::Phone_Office},
      {"Phone_Mobile", &ZindoUser::Phone_Mobile}, {"HomePage", &ZindoUser::HomePage}};
  for (const auto& t : texts) {
    auto get = t.get;
    DefineProperty(t.name, [this, get](auto&) { return runtime::Variant((this->*get)()); });
  }
  DefineProperty("BirthDate", [this](auto&) { return BirthDate(); });
  DefineProperty("BuddyStatus",
                 [this](auto&) { return runtime::Variant(static_cast<std::int32_t>(BuddyStatus())); });
  DefineProperty("IsAuthorized", [this](auto&) { return runtime::Variant(IsAuthorized()); });
  DefineProperty("OnlineStatus",
                 [this](auto&) { return runtime::Variant(static_cast<std::int32_t>(OnlineStatus())); });
}

// Property first, then handle: "USER FULLNAME anna". Nothing is cached, so two reads are two
// questions.
std::string ZindoUser::Ask(std::string_view property) {
  return Required(session_.get(), "USER", std::string(property) + " " + handle_);
}

std::string ZindoUser::FullName() { return Ask("FULLNAME"); }
std::string ZindoUser::About() { return Ask("ABOUT"); }
std::string ZindoUser::DisplayName() { return Ask("DISPLAYNAME"); }
std::string ZindoUser::Country() { return Ask("COUNTRY"); }
std::string ZindoUser::Province() { return Ask("PROVINCE"); }
std::string ZindoUser::City() { return Ask("CITY"); }
std::string ZindoUser::Phone_Home() { return Ask("PHONE_HOME"); }
std::string ZindoUser::Phone_Office() { return Ask("PHONE_OFFICE"); }
std::string ZindoUser::Phone_Mobile() { return Ask("PHONE_MOBILE"); }
std::string ZindoUser::HomePage() { return Ask("HOMEPAGE"); }

runtime::Variant ZindoUser::BirthDate() {
  std::string v = Ask("BIRTHDAY");
  runtime::Date d;
  // An empty or unreadable date gives Empty rather than an error; a failed question has already
  // raised 440 inside Ask.
  if (v.empty() || !runtime::ParseDate(v, d)) return runtime::Variant();
  return runtime::Variant(d);
}

long ZindoUser::BuddyStatus() {
  long v = 0;
  // Text that is not a number, the empty text included, raises 13, type mismatch. That keeps a bad
  // answer apart from 440, where no usable answer came.
  if (!ParseLong(Ask("BUDDYSTATUS"), v)) runtime::Raise(13, "ZindoAPI");
  return v;
}

bool ZindoUser::IsAuthorized() {
  // Case does not matter, but a word other than TRUE or FALSE raises 13 instead of passing for
  // false.
  std::string v = Upper(Ask("ISAUTHORIZED"));
  if (v == "TRUE") return true;
  if (v == "FALSE") return false;
  runtime::Raise(13, "ZindoAPI");
}

// Unlike BuddyStatus, an unknown word does not raise; it becomes -1.
long ZindoUser::OnlineStatus() { return OnlineStatusFromKeyword(Ask("ONLINESTATUS")); }

// ---- ZindoCall

ZindoCall::ZindoCall(std::shared_ptr<Session> session, long id)
    : session_(std::move(session)), id_(id) {
  DefineProperty("Id", [this](auto&) { return runtime::Variant(static_cast<std::int32_t>(id_)); });
  DefineProperty("Type", [this](auto&) { return runtime::Variant(static_cast<std::int32_t>(Type())); });
  DefineProperty("Caller", [this](auto&) { return runtime::Variant(Caller()); });
  DefineProperty("CallerNumber", [this](auto&) { return runtime::Variant(CallerNumber()); });
}

std::string ZindoCall::Ask(std::string_view property) {
  // Here the id comes before the property, the reverse of the USER question: "CALLINFO 12 TYPE".
  return Required(session_.get(), "CALLINFO", std::to_string(id_) + " " + std::string(property));
}

long ZindoCall::Type() {
  long v = 0;
  if (!ParseLong(Ask("TYPE"), v)) runtime::Raise(13, "ZindoAPI");
  return v;
}
std::string ZindoCall::Caller() { return Ask("CALLER"); }
std::string ZindoCall::CallerNumber() { return Ask("NUMBER"); }

// ---- chats

ZindoUserCollection::ZindoUserCollection(std::vector<ZindoUserPtr> users) : users_(std::move(users)) {
  DefineProperty("Count", [this](auto&) { return runtime::Variant(static_cast<std::int32_t>(Count())); });
  // Late-bound access takes exactly one number. A double is cut toward zero, so 1.9 reads position
  // 1; a string raises 13. The range check is left to the typed Item.
  DefineMethod("Item", [this](std::vector<runtime::Variant>& args) {
    if (args.size() != 1) runtime::Raise(450);
    const auto& v = args[0].storage();
    long pos = -1;
    if (auto* i = std::get_if<std::int32_t>(&v)) pos = *i;
    else if (auto* s = std::get_if<std::int16_t>(&v)) pos = *s;
    else if (auto* d = std::get_if<double>(&v)) pos = static_cast<long>(*d);
    else runtime::Raise(13);
    return runtime::Variant(Item(pos));
  });
}

ZindoUserPtr ZindoUserCollection::Item(long position) const {
  if (position < 0 || position >= Count()) runtime::Raise(9, "ZindoAPI");
  return users_[static_cast<std::size_t>(position)];
}

ZindoChat::ZindoChat(std::shared_ptr<Session> session, std::string name)
    : session_(std::move(session)), name_(std::move(name)) {
  DefineProperty("Name", [this](auto&) { return runtime::Variant(name_); });
  DefineProperty("Topic", [this](auto&) { return runtime::Variant(Topic()); });
  DefineProperty("Members", [this](auto&) { return runtime::Variant(Members()); });
}

std::string ZindoChat::Topic() { return Required(session_.get(), "CHAT", name_ + " TOPIC"); }

// A snapshot: the handles are fetched once, and later changes in the chat do not reach a
// collection already returned.
ZindoUserCollectionPtr ZindoChat::Members() {
  std::string list = Required(session_.get(), "CHAT", name_ + " MEMBERS");
  std::vector<ZindoUserPtr> users;
  std::size_t pos = 0;
  // For "anna bob" the first pass takes "anna" and moves pos to 5, the second takes "bob" and
  // finds no further blank. Doubled or trailing blanks give empty words, which are skipped, and an
  // empty list gives an empty collection. pos may equal the size after a trailing blank, which
  // substr allows.
  while (pos <= list.size()) {
    std::size_t sp = list.find(' ', pos);
    std::string h = list.substr(pos, sp == std::string::npos ? std::string::npos : sp - pos);
    if (!h.empty()) users.push_back(std::make_shared<ZindoUser>(session_, h));
    if (sp == std::string::npos) break;
    pos = sp + 1;
  }
  return std::make_shared<ZindoUserCollection>(std::move(users));
}

// ---- status converter

ZindoStatusConverter::ZindoStatusConverter() {
  DefineMethod("StatusText", [](std::vector<runtime::Variant>& args) {
    if (args.size() != 1) runtime::Raise(450);
    const auto& v = args[0].storage();
    // Stays -1 for a value of another type, so a string yields "Unknown" where the Item method of
    // the collection raises 13.
    long code = -1;
    if (auto* i = std::get_if<std::int32_t>(&v)) code = *i;
    else if (auto* s = std::get_if<std::int16_t>(&v)) code = *s;
    else if (auto* d = std::get_if<double>(&v)) code = static_cast<long>(*d);
    return runtime::Variant(StatusText(code));
  });
}

std::string ZindoStatusConverter::StatusText(long code) {
  switch (code) {
    case 0: return "Offline";
    case 1: return "Online";
    case 2: return "Away";
    case 3: return "Not Available";
    case 4: return "Do Not Disturb";
    case 5: return "Invisible";
    case 6: return "Zindo Me";
    case 7: return "Logged Out";
    default: return "Unknown";
  }
}

// ---- ZindoAPI

ZindoAPI::ZindoAPI() : alive_(std::make_shared<bool>(true)), program_(OwnProgramName()) {
  DefineMembers();
}

// Posted functions test whether alive_ has expired, not its value, so no strong copy of it may be
// kept elsewhere. The session is closed explicitly because users, calls and chats may still share
// it; their later questions then raise 440.
ZindoAPI::~ZindoAPI() {
  *alive_ = false;
  if (session_) session_->Close();
}

void ZindoAPI::DefineMembers() {
  using runtime::Variant;
  using Args = std::vector<Variant>;
  // A missing argument raises 450, while one that is not a string is passed on as empty text.
  auto text = [](Args& a, std::size_t i) -> std::string {
    if (a.size() <= i) runtime::Raise(450);
    return a[i].IsString() ? a[i].Str() : std::string();
  };
  DefineMethod("Attach", [this](Args&) {
    Attach();
    return Variant();
  });
  DefineMethod("SendCommand", [this, text](Args& a) {
    SendCommand(text(a, 0));
    return Variant();
  });
  DefineMethod("PlaceCall", [this, text](Args& a) { return Variant(PlaceCall(text(a, 0))); });
  DefineProperty("CurrentUserHandle", [this](Args&) { return Variant(CurrentUserHandle()); });
  DefineMethod("GetUser", [this, text](Args& a) { return Variant(GetUser(text(a, 0))); });
  DefineMethod("GetChat", [this, text](Args& a) { return Variant(GetChat(text(a, 0))); });
}

void ZindoAPI::SetProgramName(std::string name) { program_ = std::move(name); }

bool ZindoAPI::IsAttached() const { return session_ && session_->attached && !session_->gone; }

// Blocks until ATTACH is answered, yet reports the outcome through a posted event, so handlers run
// after this call has returned to the loop.
void ZindoAPI::Attach() {
  loop::Loop* lp = &loop::Current();
  std::weak_ptr<bool> alive = alive_;
  // Wraps an event for the loop. The alive test must come before this is touched, as the object
  // may be gone by then; keep then holds it until the handler has returned.
  auto post = [this, lp, alive](std::function<void()> fn) {
    lp->Post([this, alive, fn = std::move(fn)] {
      if (alive.expired()) return;
      auto keep = weak_from_this().lock();  // the handler may release us
      fn();
    });
  };
  if (IsAttached()) {
    post([this] { APIStatusChanged(apiAttachSuccess); });
    return;
  }
  // Closing the old session first keeps it from reporting anything more. Objects made from it stay
  // bound to it and do not move to the new connection.
  if (session_) session_->Close();
  session_.reset();
  auto channel = ConnectToClient();
  if (!channel) NoClient("The Zindo client is not running");
  auto session = std::make_shared<Session>(std::move(channel));
  // Stored before Start, because OnLine takes its session from session_ and lines can arrive while
  // ATTACH is still waiting. The local copy keeps the session alive if session_ is reset
  // meanwhile.
  session_ = session;
  session->Start([this, alive](const std::string& line) {
    if (!alive.expired()) OnLine(line);
  }, [this, post] {
    post([this] { APIStatusChanged(apiAttachNotAvailable); });
  });
  Session::Answer answer;
  try {
    // The handler holds session while session holds the handler in pending_; the cycle ends when
    // Ask erases the entry.
    answer = session->Ask("ATTACH", wire::OneLine(program_), [session, post, this](const Session::Answer& a) {
    // The status goes out before anything the client sends behind its answer.
    if (a.ok) {
      // Set as the answer arrives, not after Ask returns, so a disconnect right behind the answer
      // is still reported as apiAttachNotAvailable.
      session->attached = true;
      post([this] { APIStatusChanged(apiAttachSuccess); });
    } else {
      post([this] { APIStatusChanged(apiAttachRefused); });
    }
  });
  } catch (const runtime::Error&) {
    session->Close();
    // Reset only if session_ is still this one; a newer session put there during the wait must
    // survive.
    if (session_ == session) session_.reset();
    throw;
  }
  // A refusal does not raise: its event is already queued, and what remains is to drop the
  // connection.
  if (!answer.ok) {
    session->Close();
    if (session_ == session) session_.reset();
  }
}

// Events posted before this call are still raised, because they depend on the API object being
// alive and not on the session.
void ZindoAPI::Detach() {
  if (session_) session_->Close();
  session_.reset();
}

void ZindoAPI::OnLine(const std::string& line) {
  loop::Loop* lp = &loop::Current();
  std::weak_ptr<bool> alive = alive_;
  // Weak, so a queued line does not keep a dropped session alive. If it has gone by then, the user
  // or call in the event gets a null session, and its reads raise 440 through Required.
  std::weak_ptr<Session> weakSession = session_;
  lp->Post([this, alive, weakSession, line] {
    if (alive.expired()) return;
    auto keep = weak_from_this().lock();
    wire::PrivateLine p;
    // A line that is not private is passed on whole as Result, including the USERSTATUS lines the
    // session has already looked at.
    if (!wire::ParsePrivate(line, p)) {
      Result(line);
      return;
    }
    std::string verb = Upper(p.verb);
    auto session = weakSession.lock();
    if (verb == "CONN") {
      long code = 0;
      if (ParseLong(p.rest, code)) ConnectionStatusChanged(code);
    } else if (verb == "ERROR") {
      std::string text;
      std::string no = wire::TakeWord(p.rest, text);
      long number = 0;
      if (ParseLong(no, number)) Error(number, text);
    } else if (verb == "CALL") {
      std::string codeText;
      std::string id = wire::TakeWord(p.rest, codeText);
      long callId = 0, code = 0;
      // "@E CALL 12 5" raises CallStatusChanged for call 12 with code 5. If either number cannot
      // be read, the event is dropped.
      if (ParseLong(id, callId) && ParseLong(codeText, code))
        CallStatusChanged(std::make_shared<ZindoCall>(session, callId), code);
    } else if (verb == "ONLINE") {
      // Splits at the last blank, so the code is the final word and the handle may itself contain
      // blanks: "anna 2" gives anna and 2. A line without a handle is ignored.
      auto sp = p.rest.rfind(' ');
      long code = 0;
      if (sp != std::string::npos && sp > 0 && ParseLong(p.rest.substr(sp + 1), code))
        OnlineStatusChanged(std::make_shared<ZindoUser>(session, p.rest.substr(0, sp)), code);
    }
  });
}

void ZindoAPI::SendCommand(std::string_view command) {
  std::string line = wire::OneLine(command);
  long refusal = 0;
  // A leading "@" marks private lines, so letting it through could imitate a numbered question.
  // Both refusals are decided before the attached test and post Error even while detached.
  if (!line.empty() && line[0] == '@') refusal = wire::kErrUnknownCommand;
  else if (line.size() > wire::kMaxLine) refusal = wire::kErrLineTooLong;
  if (refusal) {
    std::weak_ptr<bool> alive = alive_;
    loop::Current().Post([this, alive, refusal] {
      if (alive.expired()) return;
      auto keep = weak_from_this().lock();
      Error(refusal, wire::ErrorText(refusal));
    });
    return;
  }
  if (!IsAttached()) return;  // commands while detached are dropped
  session_->SendLine(line);
}

ZindoCallPtr ZindoAPI::PlaceCall(std::string_view target) {
  if (!IsAttached()) NoClient("Not attached to the Zindo client");
  // A local owner, so the session outlives the wait even if a Detach resets session_ meanwhile.
  auto session = session_;
  auto a = session->AskAttached("PLACECALL", target);
  long id = 0;
  // An OK whose value is not a number has no call id to hand out and is treated like a refusal.
  if (!a.ok || !ParseLong(a.value, id))
    NoClient(a.value.empty() ? "The Zindo client refused the call" : a.value);
  return std::make_shared<ZindoCall>(session, id);
}

std::string ZindoAPI::CurrentUserHandle() {
  if (!IsAttached()) NoClient("Not attached to the Zindo client");
  auto session = session_;
  // Filled on the first successful read and cleared by NoteOwnStatus as a status line arrives, so
  // the next read asks again.
  if (!session->ownName) {
    auto a = session->AskAttached("WHOAMI", "");
    if (!a.ok) NoClient(a.value);
    // While logged out the next user may sign in at any moment: ask again each time.
    if (session->loggedOut) return "CURRENTUSERHANDLE " + a.value;
    session->ownName = a.value;
  }
  return "CURRENTUSERHANDLE " + *session->ownName;
}

ZindoUserPtr ZindoAPI::GetUser(std::string_view handle) {
  if (!IsAttached()) NoClient("Not attached to the Zindo client");
  auto session = session_;
  std::string h = wire::OneLine(handle);
  // The full name is thrown away; the question just finds out whether the client knows the handle.
  // The cleaned text is what the new object keeps, so its later questions name the same user.
  auto a = session->AskAttached("USER", "FULLNAME " + h);
  // A failed answer gives a null pointer, while a lost connection or a timeout still raises 440
  // from within Ask.
  if (!a.ok) return nullptr;
  return std::make_shared<ZindoUser>(session, h);
}

ZindoChatPtr ZindoAPI::GetChat(std::string_view name) {
  if (!IsAttached()) NoClient("Not attached to the Zindo client");
  auto session = session_;
  std::string n = wire::OneLine(name);
  // TOPIC serves as the test that the chat exists. Unlike GetUser, a failure raises 440 rather
  // than returning nothing.
  auto a = session->AskAttached("CHAT", n + " TOPIC");
  if (!a.ok) NoClient(a.value.empty() ? "Unknown chat" : a.value);
  return std::make_shared<ZindoChat>(session, n);
}

// ---- creation

void SetLibraryAvailable(bool available) { gLibraryAvailable = available; }

ZindoAPIPtr CreateZindoAPI() {
  if (!gLibraryAvailable) runtime::Raise(429, "ZindoAPI");
  // Must be made as a shared_ptr: the posted events use weak_from_this to hold the object while a
  // handler runs.
  return std::make_shared<ZindoAPI>();
}

ZindoStatusConverterPtr CreateStatusConverter() {
  if (!gLibraryAvailable) runtime::Raise(429, "ZindoAPI");
  return std::make_shared<ZindoStatusConverter>();
}

// The factories call the Create functions, so availability is tested at each creation, and
// SetLibraryAvailable works before or after registration.
void RegisterClasses() {
  runtime::RegisterClass("ZindoAPI.Zindo", [] { return runtime::ObjectPtr(CreateZindoAPI()); });
  runtime::RegisterClass("ZindoAPI.ZindoStatusConverter",
                         [] { return runtime::ObjectPtr(CreateStatusConverter()); });
}

}  // namespace zindoapi
