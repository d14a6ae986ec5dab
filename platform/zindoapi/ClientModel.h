#pragma once
// The client's side of the wire: the own user, friends and directory users, calls, chats,
// the balance, and the text command language with the library's private questions. One model
// serves the client stand-in (over sockets) and the in-process fake of unit tests.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zindoapi {

// The fourteen details a client keeps of a user, in the order the back-end fetches them.
extern const char* const kUserProperties[14];

struct UserRecord {
  std::string handle;
  // FULLNAME … ABOUT; BUDDYSTATUS a number, ISAUTHORIZED TRUE/FALSE, BIRTHDAY yyyy-mm-dd or "",
  // ONLINESTATUS the user's own keyword (INVISIBLE shows as OFFLINE).
  std::map<std::string, std::string> details;
  std::vector<std::string> emails;  // directory search
  bool IsFriend() const;            // BUDDYSTATUS 3
};

struct Profile {
  std::string name = "me";  // own Zindo name
  std::string fullName;
  std::string status = "ONLINE";  // own status keyword
  long connection = 0;            // connection status code
  long balance = 0;               // paid-call balance, whole number
  int answerAfterMs = 0;          // the far side answers placed calls after this; 0: by hand
  std::vector<std::string> friends;  // the friends list in order: Zindo names and "+<digits>"
  std::vector<UserRecord> users;     // friends and directory users
};

// The profile file: "[profile]", "[friend <name>]", "[user <name>]" and "[phone +<digits>]"
// sections of "key = value" lines; "#" starts a comment line. Bad lines raise 5 naming the line.
Profile ParseProfile(std::string_view text);
Profile LoadProfile(const std::string& path);  // missing [53]

struct ImportedContact {
  std::string name;
  std::vector<std::string> emails;
  std::vector<std::pair<std::string, std::string>> phones;  // kind (HOME, WORK, CELL, …), number
  // "name <email>… KIND:number…" on one line, for a person watching.
  std::string OneLine() const;
};
// The cards of a vCard 2.1 text, values as written: escapes undone, quoted-printable decoded
// by the card's CHARSET (else UTF-8 or Windows-1252, as the bytes tell), folded lines joined.
std::vector<ImportedContact> ParseVCards(std::string_view text);

class ClientModel {
 public:
  using ConnId = long;
  static constexpr ConnId kEveryone = 0;  // every attached connection
  using Sink = std::function<void(ConnId, const std::string& line)>;

  explicit ClientModel(Profile profile = {});

  void SetSink(Sink sink) { sink_ = std::move(sink); }
  // A note for a person watching (a window shown, a dialog opened, contacts imported).
  void SetNotes(std::function<void(const std::string&)> notes) { notes_ = std::move(notes); }
  // Runs fn after ms on the loop; the default uses the current loop's timers.
  void SetScheduler(std::function<void(long long ms, std::function<void()> fn)> s) {
    schedule_ = std::move(s);
  }

  void Closed(ConnId conn);
  void Receive(ConnId conn, std::string_view line);

  // Knobs for tests.
  void SetRefuseAttach(bool refuse) { refuseAttach_ = refuse; }
  void SetSilent(bool silent) { silent_ = silent; }  // private questions go unanswered
  // A command beginning with prefix (without case) is answered "@E ERROR <no> <text>".
  void ScriptError(std::string prefix, long number, std::string text);
  void ClearScriptedErrors() { scripted_.clear(); }

  // The far side and the person at the client.
  long IncomingCall(const std::string& from);       // "+<digits>": type 0, else type 2
  long PlaceCall(const std::string& targets, std::string& error);  // 0 on failure
  bool AnswerCall(long id);
  bool EndCall(long id, const std::string& word = "");  // default by the call's state
  bool SetFriendStatus(const std::string& handle, const std::string& keyword);
  bool SetUserDetail(const std::string& handle, const std::string& property,
                     const std::string& value);
  void Authorize(const std::string& handle);  // the user became a friend
  void SetBalance(long amount);
  bool SetOwnStatus(const std::string& keyword);
  // The person signs out and in again as another user: LOGGEDOUT, then the own status as before
  // (ONLINE when it was LOGGEDOUT) under the new name.
  void SwitchUser(const std::string& name);
  void SetConnectionStatus(long code);
  // Reads a vCard file and lists its people; false with a reason when it cannot.
  bool Import(const std::string& path, std::string& error);

  // State.
  struct LogEntry {
    long long ms;  // the loop's clock when it arrived
    ConnId conn;
    std::string line;
  };
  const std::vector<LogEntry>& Log() const { return log_; }
  std::vector<std::string> Received() const;  // the lines alone
  struct Call {
    long id = 0;
    long type = 0;
    std::string caller;
    std::string number;
    long status = 0;
  };
  struct Chat {
    std::string name;
    std::vector<std::string> members;  // own name first
    std::string topic;
    bool shown = false;
  };
  const Profile& profile() const { return profile_; }
  const std::map<long, Call>& calls() const { return calls_; }
  const Call* FindCall(long id) const;
  const Chat* FindChat(const std::string& name) const;
  std::vector<std::string> ChatsNewestFirst() const;
  const std::vector<ImportedContact>& imported() const { return imported_; }
  bool IsAttached(ConnId conn) const { return attached_.count(conn) != 0; }
  std::set<std::string> pendingAddFriend;  // add-friend dialogs open

 private:
  void Send(ConnId conn, const std::string& line);
  void Error(ConnId conn, long number, const std::string& text = "");
  void Private(ConnId conn, long n, const std::string& verb, const std::string& rest);
  void Public(ConnId conn, const std::string& line);
  UserRecord* FindUser(std::string_view handle);
  Chat* FindChatMutable(std::string_view name);
  void CallChanged(Call& call, long status);
  std::string Detail(const UserRecord& u, const std::string& property) const;
  void Note(const std::string& text) {
    if (notes_) notes_(text);
  }

  Profile profile_;
  Sink sink_;
  std::function<void(const std::string&)> notes_;
  std::function<void(long long, std::function<void()>)> schedule_;
  std::set<ConnId> attached_;
  bool refuseAttach_ = false;
  bool silent_ = false;
  std::vector<std::tuple<std::string, long, std::string>> scripted_;
  std::vector<LogEntry> log_;
  std::map<long, Call> calls_;
  long nextCall_ = 1001;
  std::vector<Chat> chats_;  // newest last
  long nextChat_ = 1001;
  std::vector<ImportedContact> imported_;
};

}  // namespace zindoapi
