/*
 * Ties two line sockets, a log file and desktop notes to one client model. Lines from attached
 * programs reach the model through Received, and its answers leave by the sink set in the
 * constructor. Control commands change or query that same model and return their output as lines,
 * so the control socket and the console in main can share them. After each line, closed connection
 * or command, TellConnected works out the connected state afresh and passes it on only when it
 * changed. Start has to succeed before anything is served; Stop takes it down again.
 */
#include "SimHost.h"

#include <iostream>
#include <sstream>

#include "loop/Loop.h"
#include "win32/Folders.h"
#include "zindoapi/ZindoApi.h"

namespace zindosim {

using zindoapi::ClientModel;
using zindoapi::wire::LineServer;

namespace {

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

// The text after the first n words.
std::string After(const std::string& line, std::size_t n) {
  // Each round skips the blanks before a word and then the word. For "detail ann CITY New York"
  // with n = 3, pos ends at 15 and the result is "New York", inner blanks kept. Too few words, or
  // nothing after them, give "".
  std::size_t pos = 0;
  for (std::size_t i = 0; i < n; ++i) {
    pos = line.find_first_not_of(' ', pos);
    if (pos == std::string::npos) return "";
    pos = line.find(' ', pos);
    if (pos == std::string::npos) return "";
  }
  auto b = line.find_first_not_of(' ', pos);
  return b == std::string::npos ? "" : line.substr(b);
}

// Accepts decimal digits with an optional leading minus. The limit of 18 characters keeps the
// value inside a 64-bit long, so stol cannot overflow there. A lone "-" is refused, and out stays
// untouched on failure.
bool ToLong(const std::string& s, long& out) {
  if (s.empty() || s.size() > 18) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!(s[i] >= '0' && s[i] <= '9') && !(i == 0 && s[i] == '-' && s.size() > 1)) return false;
  out = std::stol(s);
  return true;
}

// Text for the help command only: Control matches the commands itself, so a new one has to be
// added in both places.
const char* const kHelp[] = {
    "call <+number|name>          an incoming call",
    "answer <id>                  the far side (or you) answers a call",
    "end <id> [WORD]              ends a call (FINISHED, MISSED, REFUSED, FAILED, CANCELLED)",
    "status <name> <KEYWORD>      a friend's status changes",
    "detail <name> <PROPERTY> <value>  a friend's detail changes",
    "authorize <name>             the user becomes a friend",
    "balance <amount>             a new paid-call balance",
    "me <KEYWORD>                 the own status changes",
    "conn <code>                  the connection status changes",
    "import <file>                imports a vCard file",
    "refuse on|off                refuse attaching programs",
    "error <prefix> <no> <text>   answer commands beginning with prefix with an error",
    "calls | chats | friends | imported | log | quit"};

}  // namespace

SimHost::SimHost(zindoapi::Profile profile, std::string logPath, bool console)
    : model_(std::move(profile)), logPath_(std::move(logPath)), console_(console) {
  // Both callbacks hold this, so the host must stay at one address for as long as the model may
  // call them.
  model_.SetSink([this](ClientModel::ConnId conn, const std::string& line) { client_.Send(conn, line); });
  model_.SetNotes([this](const std::string& text) { Print(text); });
}

SimHost::~SimHost() { Stop(); }

bool SimHost::Start(std::string& error) {
  std::string clientPath, controlPath;
  try {
    clientPath = zindoapi::ClientSocketPath();
    controlPath = win32::SocketPath(kControlSocketName);
  } catch (const std::exception& e) {
    error = std::string("no safe runtime folder: ") + e.what();
    return false;
  }
  LineServer::Handlers h;
  h.line = [this](LineServer::Id id, const std::string& line) { Received(id, line); };
  h.closed = [this](LineServer::Id id) { Closed(id); };
  // The client socket comes first because failing here is how main learns that another client may
  // be running and can take its import.
  if (!client_.Listen(clientPath, h)) {
    error = "cannot listen on " + clientPath + " (is a client already running?)";
    return false;
  }
  LineServer::Handlers c;
  c.line = [this](LineServer::Id id, const std::string& line) {
    for (const auto& out : Control(line)) control_.Send(id, out);
    control_.Drop(id);  // one command per connection
  };
  if (!control_.Listen(controlPath, c)) {
    // Gives up the client socket again, so that a failed start does not keep it.
    client_.Stop();
    error = "cannot listen on " + controlPath;
    return false;
  }
  if (!logPath_.empty()) log_.open(logPath_, std::ios::app | std::ios::binary);
  // Made only after both sockets listen, so a failed start never reaches the desktop.
  // TellConnected needs it: the call below sends the first state.
  desktop_ = std::make_unique<forms::DesktopNotes>("zindo");
  TellConnected();
  return true;
}

// A normal exit comes through here twice, from main and then from the destructor. With desktop_
// gone first, a connection closing during the rest finds TellConnected returning early.
void SimHost::Stop() {
  desktop_.reset();
  client_.Stop();
  control_.Stop();
  if (log_.is_open()) log_.close();
}

void SimHost::Received(LineServer::Id id, const std::string& line) {
  if (log_.is_open()) {
    // Logged and flushed before the model acts on the line, so the file already holds it if
    // handling goes wrong. The fields are time, connection and text, separated by tabs.
    log_ << loop::Current().Monotonic() << '\t' << id << '\t' << line << '\n';
    log_.flush();
  }
  model_.Receive(id, line);
  zindoapi::wire::PrivateLine p;
  // Tested after model_.Receive, so IsAttached reflects this line too. Only a WHOAMI command
  // counts, not an event of that name, and a repeated one changes nothing in the set.
  if (zindoapi::wire::ParsePrivate(line, p) && !p.event && p.verb == "WHOAMI" && model_.IsAttached(id))
    connected_.insert(id);
  TellConnected();
}

void SimHost::Closed(LineServer::Id id) {
  model_.Closed(id);
  connected_.erase(id);
  TellConnected();
}

void SimHost::TellConnected() {
  const std::string& status = model_.profile().status;
  // One program in connected_ and a status other than the two named give 1. Losing the last
  // program, or going OFFLINE, gives 0.
  int now = !connected_.empty() && status != "OFFLINE" && status != "LOGGEDOUT" ? 1 : 0;
  // Leaving without a desktop keeps toldConnected_ as it was, so the -1 from construction survives
  // until Start can send the first state.
  if (now == toldConnected_ || !desktop_) return;
  // The first state goes to the desktop without a printed line, as nothing has changed yet.
  bool first = toldConnected_ < 0;
  toldConnected_ = now;
  desktop_->State("connected", std::to_string(now));
  if (!first) Print(now ? "connected" : "not connected");
}

void SimHost::Print(const std::string& text) {
  if (console_) std::cout << "[zindo] " << text << std::endl;
  if (desktop_) desktop_->Note(text);
}

std::vector<std::string> SimHost::LogLines() const {
  std::vector<std::string> out;
  // Reads the model's own record, not the log file, so it works without one.
  for (const auto& e : model_.Log())
    out.push_back(std::to_string(e.ms) + "\t" + std::to_string(e.conn) + "\t" + e.line);
  return out;
}

std::vector<std::string> SimHost::Control(const std::string& line) {
  // The destructor runs on every return below, so a command such as "me OFFLINE" updates the
  // connected state without each branch having to call TellConnected.
  struct Tell {
    SimHost* host;
    ~Tell() { host->TellConnected(); }
  } tell{this};
  auto w = Words(line);
  if (w.empty()) return {};
  const std::string& cmd = w[0];
  auto bad = [&](const std::string& why) { return std::vector<std::string>{"error: " + why}; };
  // Filled by ToLong inside the conditions. When a number does not parse, the branch is passed
  // over and the command ends at the malformed reply on the last line: "answer x" does so.
  long n = 0;
  if (cmd == "help") return std::vector<std::string>(std::begin(kHelp), std::end(kHelp));
  if (cmd == "call" && w.size() == 2) {
    // An id of 0 means the model refused the caller, so real calls have other ids.
    long id = model_.IncomingCall(w[1]);
    if (!id) return bad("not a number or Zindo name: " + w[1]);
    return {std::to_string(id)};
  }
  if (cmd == "answer" && w.size() == 2 && ToLong(w[1], n))
    return model_.AnswerCall(n) ? std::vector<std::string>{"ok"} : bad("no ringing call " + w[1]);
  // Without a third word the model gets an empty end word.
  if (cmd == "end" && (w.size() == 2 || w.size() == 3) && ToLong(w[1], n))
    return model_.EndCall(n, w.size() == 3 ? w[2] : "") ? std::vector<std::string>{"ok"}
                                                         : bad("no such active call or end word");
  if (cmd == "status" && w.size() == 3)
    return model_.SetFriendStatus(w[1], w[2]) ? std::vector<std::string>{"ok"} : bad("unknown user " + w[1]);
  // The value is taken from the raw line to keep its blanks; with only three words it is empty.
  if (cmd == "detail" && w.size() >= 3)
    return model_.SetUserDetail(w[1], w[2], After(line, 3)) ? std::vector<std::string>{"ok"}
                                                            : bad("unknown user or property");
  if (cmd == "authorize" && w.size() == 2) {
    model_.Authorize(w[1]);
    return {"ok"};
  }
  // A negative amount such as -5 fails the condition and is reported as malformed.
  if (cmd == "balance" && w.size() == 2 && ToLong(w[1], n) && n >= 0) {
    model_.SetBalance(n);
    return {"ok"};
  }
  if (cmd == "me" && w.size() == 2)
    return model_.SetOwnStatus(w[1]) ? std::vector<std::string>{"ok"} : bad("unknown status " + w[1]);
  if (cmd == "conn" && w.size() == 2 && ToLong(w[1], n)) {
    model_.SetConnectionStatus(n);
    return {"ok"};
  }
  if (cmd == "import" && w.size() >= 2) {
    std::string error;
    if (!model_.Import(After(line, 1), error)) return bad(error);
    // The number is the size of the whole imported list after this import.
    return {"ok " + std::to_string(model_.imported().size())};
  }
  if (cmd == "refuse" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
    model_.SetRefuseAttach(w[1] == "on");
    return {"ok"};
  }
  // The prefix is a single word, as the number must be the third word; the text may hold blanks or
  // be empty.
  if (cmd == "error" && w.size() >= 3 && ToLong(w[2], n)) {
    model_.ScriptError(w[1], n, After(line, 3));
    return {"ok"};
  }
  if (cmd == "calls" && w.size() == 1) {
    std::vector<std::string> out;
    for (const auto& [id, c] : model_.calls())
      out.push_back(std::to_string(id) + " type " + std::to_string(c.type) + " " +
                    zindoapi::CallStatusWord(c.status) + " " + (c.caller.empty() ? c.number : c.caller));
    return out;
  }
  if (cmd == "chats" && w.size() == 1) {
    std::vector<std::string> out;
    for (const auto& name : model_.ChatsNewestFirst()) {
      const auto* c = model_.FindChat(name);
      std::string members;
      for (const auto& m : c->members) members += (members.empty() ? "" : ", ") + m;
      out.push_back(name + " [" + members + "] " + c->topic);
    }
    return out;
  }
  if (cmd == "friends" && w.size() == 1) return model_.profile().friends;
  if (cmd == "imported" && w.size() == 1) {
    std::vector<std::string> out;
    for (const auto& c : model_.imported()) out.push_back(c.OneLine());
    return out;
  }
  if (cmd == "log" && w.size() == 1) return LogLines();
  if (cmd == "quit" && w.size() == 1) {
    // Posted instead of called directly, so that this command can still return its "ok" to the
    // caller.
    loop::Current().Post([] { loop::Current().Quit(); });
    return {"ok"};
  }
  return bad("unknown or malformed command (try help): " + line);
}

}  // namespace zindosim
