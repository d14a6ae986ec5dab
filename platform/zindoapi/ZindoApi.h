#pragma once
// The client automation library: one ZindoAPI object per connection to the user's running
// client, over the client's per-user socket (see docs/client-wire.md). Replies and
// notifications are never delivered inside the call that caused them: every event is posted
// to the current loop and raised from there, in the order the lines arrived.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Object.h"
#include "runtime/Signal.h"
#include "runtime/Variant.h"

namespace zindoapi {

// API status (APIStatusChanged).
inline constexpr long apiAttachSuccess = 0;
inline constexpr long apiAttachPendingAuthorization = 1;
inline constexpr long apiAttachRefused = 2;
inline constexpr long apiAttachNotAvailable = 3;  // the client went away

// Connection status (ConnectionStatusChanged): 0 and 3 are connected.
inline constexpr long conOnline = 0;
inline constexpr long conOffline = 1;
inline constexpr long conConnecting = 2;
inline constexpr long conOnlineIdle = 3;

// Call types.
inline constexpr long cltIncomingPSTN = 0;
inline constexpr long cltOutgoingPSTN = 1;
inline constexpr long cltIncomingP2P = 2;
inline constexpr long cltOutgoingP2P = 3;

// Call status codes; CallStatusWord gives the word the client writes in "CALL <id> STATUS".
inline constexpr long clsUnplaced = 0;
inline constexpr long clsDialling = 1;
inline constexpr long clsRinging = 2;         // outgoing, ringing at the far end
inline constexpr long clsInProgress = 3;
inline constexpr long clsOnHold = 4;
inline constexpr long clsIncomingRinging = 5;  // a new incoming call
inline constexpr long clsFinished = 6;
inline constexpr long clsMissed = 7;
inline constexpr long clsRefused = 8;
inline constexpr long clsFailed = 9;
inline constexpr long clsCancelled = 10;
std::string CallStatusWord(long code);  // "" for an unknown code
bool IsCallEnded(long code);

// Online status codes of users and events (5, the own invisible state, only in the converter).
inline constexpr long olsUnknown = -1;
inline constexpr long olsOffline = 0;
inline constexpr long olsOnline = 1;
inline constexpr long olsAway = 2;
inline constexpr long olsNotAvailable = 3;
inline constexpr long olsDoNotDisturb = 4;
inline constexpr long olsInvisible = 5;
inline constexpr long olsZindoMe = 6;
inline constexpr long olsLoggedOut = 7;
// ONLINE 1, OFFLINE 0, AWAY 2, NA 3, DND 4, ZINDOME 6, LOGGEDOUT 7, anything else -1.
long OnlineStatusFromKeyword(std::string_view keyword);

// The error number the library raises for a missing or refused client, a lost connection and
// a question without answer.
inline constexpr long kErrNoClient = 440;

class Session;  // one connection; shared by the API object and the objects it hands out

// A user of the client. Handle is local; every other read asks the client and raises 440 when
// it cannot answer (detached, no such user, no answer).
class ZindoUser : public runtime::DispatchObject {
 public:
  ZindoUser(std::shared_ptr<Session> session, std::string handle);
  std::string TypeName() const override { return "IUser"; }

  const std::string& Handle() const { return handle_; }
  std::string FullName();
  std::string About();
  std::string DisplayName();
  std::string Country();
  std::string Province();
  std::string City();
  std::string Phone_Home();
  std::string Phone_Office();
  std::string Phone_Mobile();
  std::string HomePage();
  runtime::Variant BirthDate();  // a Date, or Empty when the client does not know it
  long BuddyStatus();
  bool IsAuthorized();
  long OnlineStatus();  // an online status code

 private:
  std::string Ask(std::string_view property);
  std::shared_ptr<Session> session_;
  std::string handle_;
};
using ZindoUserPtr = std::shared_ptr<ZindoUser>;

// A call. Id is local; Type, Caller and CallerNumber ask the client (also for ended calls).
class ZindoCall : public runtime::DispatchObject {
 public:
  ZindoCall(std::shared_ptr<Session> session, long id);
  std::string TypeName() const override { return "ICall"; }

  long Id() const { return id_; }
  long Type();
  std::string Caller();        // the Zindo name of the partner, or the number
  std::string CallerNumber();  // "+" and digits for a call from a number, else ""

 private:
  std::string Ask(std::string_view property);
  std::shared_ptr<Session> session_;
  long id_;
};
using ZindoCallPtr = std::shared_ptr<ZindoCall>;

// The members of a chat: 0-based, the chat's creator at position 0.
class ZindoUserCollection : public runtime::DispatchObject {
 public:
  explicit ZindoUserCollection(std::vector<ZindoUserPtr> users);
  std::string TypeName() const override { return "IUserCollection"; }
  long Count() const { return static_cast<long>(users_.size()); }
  ZindoUserPtr Item(long position) const;  // outside the range raises 9

 private:
  std::vector<ZindoUserPtr> users_;
};
using ZindoUserCollectionPtr = std::shared_ptr<ZindoUserCollection>;

class ZindoChat : public runtime::DispatchObject {
 public:
  ZindoChat(std::shared_ptr<Session> session, std::string name);
  std::string TypeName() const override { return "IChat"; }

  const std::string& Name() const { return name_; }
  std::string Topic();
  ZindoUserCollectionPtr Members();

 private:
  std::shared_ptr<Session> session_;
  std::string name_;
};
using ZindoChatPtr = std::shared_ptr<ZindoChat>;

// The display text of an online status code.
class ZindoStatusConverter : public runtime::DispatchObject {
 public:
  ZindoStatusConverter();
  std::string TypeName() const override { return "IConvert"; }
  // -1 "Unknown", 0 "Offline", 1 "Online", 2 "Away", 3 "Not Available", 4 "Do Not Disturb",
  // 5 "Invisible", 6 "Zindo Me", 7 "Logged Out", any other "Unknown".
  static std::string StatusText(long code);
};
using ZindoStatusConverterPtr = std::shared_ptr<ZindoStatusConverter>;

// One line connection to a client, as the library sees it. The real one is the client's socket;
// tests install an in-process one (SetConnector).
class Channel {
 public:
  virtual ~Channel() = default;
  // Lines that arrive are handed to onLine (without their end), in order; onClosed once when
  // the peer is gone. Either may be called from the loop or from inside Send and WaitFor.
  virtual void Start(std::function<void(std::string line)> onLine,
                     std::function<void()> onClosed) = 0;
  // Sends one line (the LF is added here). False when the connection is gone.
  virtual bool Send(const std::string& line) = 0;
  // Handles arriving lines until done() is true, the peer is gone, or timeoutMs passed (real
  // time). An in-process channel returns at once when nothing more can arrive.
  virtual void WaitFor(const std::function<bool()>& done, int timeoutMs) = 0;
  virtual void Close() = 0;
};
// Opens a channel to the running client; nullptr when no client runs.
using Connector = std::function<std::unique_ptr<Channel>()>;
void SetConnector(Connector connector);  // empty: the client's socket
std::unique_ptr<Channel> ConnectToClient();
// How long a private question waits for its answer (real time); 2000 ms unless changed.
void SetAnswerTimeout(int ms);

// The library object.
class ZindoAPI : public runtime::DispatchObject {
 public:
  ZindoAPI();
  ~ZindoAPI() override;
  std::string TypeName() const override { return "Zindo"; }

  // Connects and binds. Success shows later as APIStatusChanged(0), a refusal as
  // APIStatusChanged(2). No client: raises 440. Attaching an attached object reports 0 again.
  void Attach();
  bool IsAttached() const;
  // Sends one command line; CR and LF inside it become blanks. Dropped silently while not
  // attached. A text beginning with "@" (or too long for a line) sends nothing and posts Error.
  void SendCommand(std::string_view command);
  // A number, a Zindo name, or several joined by ", " (one conference call). Raises 440 when
  // not attached or refused by the client.
  ZindoCallPtr PlaceCall(std::string_view target);
  // "CURRENTUSERHANDLE " and the own Zindo name; 440 when not attached. The name is asked once
  // per connection and kept until the own status goes to or leaves LOGGEDOUT, the only way the
  // client changes its user; while logged out every read asks.
  std::string CurrentUserHandle();
  // Nothing for a text the client knows no user by; 440 when not attached.
  ZindoUserPtr GetUser(std::string_view handle);
  // 440 for an unknown chat or when not attached.
  ZindoChatPtr GetChat(std::string_view name);
  // The program name sent with ATTACH (the running program's own name unless set).
  void SetProgramName(std::string name);
  // Ends the connection (no event).
  void Detach();

  // Events, in the library's order.
  runtime::Signal<long> APIStatusChanged;
  runtime::Signal<ZindoCallPtr, long> CallStatusChanged;
  runtime::Signal<long> ConnectionStatusChanged;
  runtime::Signal<long, std::string> Error;
  runtime::Signal<ZindoUserPtr, long> OnlineStatusChanged;
  runtime::Signal<std::string> Result;

 private:
  void DefineMembers();
  void OnLine(const std::string& line);
  void OnClosed();
  std::shared_ptr<Session> session_;
  std::shared_ptr<bool> alive_;
  std::string program_;
};
using ZindoAPIPtr = std::shared_ptr<ZindoAPI>;

// Creation as the back-end does it; raise 429 while the library is made absent.
ZindoAPIPtr CreateZindoAPI();
ZindoStatusConverterPtr CreateStatusConverter();
void SetLibraryAvailable(bool available);
// Registers "ZindoAPI.Zindo" and "ZindoAPI.ZindoStatusConverter" with runtime::CreateObject.
void RegisterClasses();

// The client's socket name in the runtime folder.
inline constexpr const char* kClientSocketName = "zindo-client.sock";
std::string ClientSocketPath();

}  // namespace zindoapi
