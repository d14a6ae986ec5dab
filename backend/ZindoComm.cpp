// ZindoComm: members, life cycle, the command queue and the tick.
#include "backend/ZindoComm.h"

#include <algorithm>

#include "backend/Members.h"
#include "backend/ZindoCommTraps.h"
#include "backend/cZindoCommand.h"
#include "backend/modErroHandling.h"
#include "common/modScriptingReplacements.h"
#include "loop/Loop.h"
#include "runtime/App.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "runtime/Utf8.h"
#include "win32/Process.h"
#include "zindoapi/Wire.h"

namespace backend {

using modErroHandling::subLog;
using runtime::Variant;

namespace {
// Switches a timer off for good and unloads its form; a failing step is skipped.
void StopTimer(const frmTimerPtr& timer) {
  runtime::Ignore([&] {
    if (timer) {
      timer->TimerEnabled(false);
      timer->Unload();
    }
  });
}

std::string TextArg(std::vector<Variant>& args, std::size_t i, bool required = true) {
  if (i >= args.size()) {
    // A missing required argument raises 450, the run time's wrong number of arguments; a missing
    // optional one reads as empty text.
    if (required) runtime::Raise(450);
    return {};
  }
  return runtime::CatText(args[i]);
}
}  // namespace

// ---- Life cycle ------------------------------------------------------------------------------

std::shared_ptr<ZindoComm> ZindoComm::Create() {
  // Two reference counts exist for one object: that of inner, which Self() and the weak handlers
  // use, and the separate one returned below, which counts the client's references. A handler that
  // holds Self() therefore never hides that the client has let go.
  auto inner = std::make_shared<ZindoComm>();
  auto& live = G().gcolLiveComms;
  std::erase_if(live, [](const auto& w) { return w.expired(); });
  live.push_back(inner);
  // This cannot move into the constructor: it calls Self(), and shared_from_this works only once a
  // shared_ptr owns the object.
  inner->Class_Initialize();
  // The caller's references count as the client's: when the last is gone, the object is
  // terminated from the loop (never inside the release itself).
  return std::shared_ptr<ZindoComm>(inner.get(), [inner](ZindoComm*) mutable {
    // Moving inner out leaves the posted job as the holder, so the object lives until
    // Class_Terminate has run, and a weak reference to the client's pointer cannot keep it alive
    // afterwards.
    auto keep = std::move(inner);
    loop::Current().Post([keep] { keep->Class_Terminate(); });
  });
}

ZindoComm::ZindoComm() { DefineMembers(); }

ZindoComm::~ZindoComm() {
  zindoEvents_.clear();
  timerEvent_.reset();
}

std::shared_ptr<ZindoComm> ZindoComm::Self() {
  return std::static_pointer_cast<ZindoComm>(shared_from_this());
}

void ZindoComm::Class_Initialize() {
  runtime::Trap("Class_Initialize", [&](runtime::Steps& step) {
    step(1);
    subLog("Initializing ZindoComm");
    step(2);
    // When another instance already runs, neither queue nor timer is made here; subAddCommand
    // makes both on demand.
    if (!runtime::App::PrevInstance()) {
      G().gcolCommands = runtime::NewCollection();
      objTimer_ = NewTimer();
      objTimer_->TimerInterval(100);
      objTimer_->TimerEnabled(true);
    }
    step(3);
    // All objects of the process start with the same API client; only the first one creates it.
    if (!G().gobjZindoAPI) G().gobjZindoAPI = zindoapi::CreateZindoAPI();
    step(4);
    SetObjZindo(G().gobjZindoAPI);
  });
}

void ZindoComm::Class_Terminate() {
  // A second call does nothing, so the shared state is not torn down twice for one object.
  if (blnTerminated_) return;
  blnTerminated_ = true;
  auto self = Self();
  subReleaseTimerAndClient();
  objSearchMessage_.reset();
  runtime::Err().Clear();
  // The process lives as long as a client holds one of its objects.
  if (LiveObjects() > 0) return;
  subEndProcessState();
}

// Ends the process whatever other objects are still live, unlike Class_Terminate, which stops
// short while LiveObjects counts any.
void ZindoComm::subEndBackEnd() {
  auto self = Self();
  subReleaseTimerAndClient();
  subEndProcessState();
}

void ZindoComm::subEndProcess() {
  // The timers stop first, so that no object ticks while the shared state is taken down.
  for (auto& weak : G().gcolLiveComms)
    if (auto comm = weak.lock()) StopTimer(comm->objTimer_);
  subEndProcessState();
}

void ZindoComm::subReleaseTimerAndClient() {
  // The timer stops before the client goes, because a tick without objZindo_ would raise 91 in
  // SendNow.
  StopTimer(objTimer_);
  SetObjZindo(nullptr);
  timerEvent_.reset();
  objTimer_.reset();
}

void ZindoComm::subEndProcessState() {
  G().gcolCommands.reset();
  G().gobjStatusConverter.reset();
  runtime::Err().Clear();
  runtime::End();
}

long ZindoComm::LiveObjects() {
  return static_cast<long>(std::count_if(G().gcolLiveComms.begin(), G().gcolLiveComms.end(), [](const auto& weak) {
    auto comm = weak.lock();
    return comm && comm->Listening();
  }));
}

frmTimerPtr ZindoComm::NewTimer() {
  auto timer = std::make_shared<frmTimer>();
  timer->Load();
  // The object owns the timer and its connection, so a strong reference in the handler would form
  // a cycle and the object would never be freed.
  std::weak_ptr<ZindoComm> weak = Self();
  timerEvent_ = timer->Timer.Connect([weak] {
    if (auto me = weak.lock()) me->objTimer_Timer();
  });
  return timer;
}

void ZindoComm::SubSetTimer() {
  runtime::Trap("SubSetTimer", [&](runtime::Steps& step) {
    step(1);
    subLog("");
    step(2);
    if (!objTimer_) objTimer_ = NewTimer();
    step(3);
    objTimer_->TimerInterval(100);
    objTimer_->TimerEnabled(true);
  });
}

void ZindoComm::SetObjZindo(zindoapi::ZindoAPIPtr api) {
  // The old connections go before the client is exchanged, so events of the previous client no
  // longer reach this object. Passing null only disconnects.
  zindoEvents_.clear();
  objZindo_ = std::move(api);
  if (!objZindo_) return;
  std::weak_ptr<ZindoComm> weak = Self();
  auto& api_ = *objZindo_;
  zindoEvents_.push_back(api_.APIStatusChanged.Connect([weak](long status) {
    if (auto me = weak.lock()) me->objZindo_APIStatusChanged(status);
  }));
  zindoEvents_.push_back(api_.CallStatusChanged.Connect([weak](zindoapi::ZindoCallPtr call, long status) {
    if (auto me = weak.lock()) me->objZindo_CallStatusChanged(call, status);
  }));
  zindoEvents_.push_back(api_.ConnectionStatusChanged.Connect([weak](long status) {
    if (auto me = weak.lock()) me->objZindo_ConnectionStatusChanged(status);
  }));
  zindoEvents_.push_back(api_.Error.Connect([weak](long number, std::string description) {
    if (auto me = weak.lock()) me->objZindo_Error(number, description);
  }));
  zindoEvents_.push_back(api_.OnlineStatusChanged.Connect([weak](zindoapi::ZindoUserPtr user, long code) {
    if (auto me = weak.lock()) me->objZindo_OnlineStatusChanged(user, code);
  }));
  // Lines come through the connection's link, which knows what each one answers.
  zindoEvents_.push_back(cClientLink::For(objZindo_)->Listen(Self()));
}

// ---- Members of _ZindoComm -------------------------------------------------------------------

bool ZindoComm::Connected() const { return G().Connected; }
void ZindoComm::Connected(bool value) { G().Connected = value; }

void ZindoComm::SendFile(const std::string& FileDirectory) {
  (void)FileDirectory;
  auto self = Self();
  subLog("");
  if (G().Connected) subAddCommand(cmdText, "SEARCH ACTIVECALLS");
}

void ZindoComm::HangUpActiveCall() {
  auto self = Self();
  subLog("");
  // No hang-up is sent here: the flag is set and a query for the active calls is queued, to go out
  // at a later tick.
  blnHangUp_ = true;
  subAddCommand(cmdText, "SEARCH ACTIVECALLS");
}

// The text "Connect" serves only as the queue key, since RunCommand passes no value on for this
// type; repeated requests thus collapse into one.
void ZindoComm::Connect() { subQueueAndTick(cmdConnect, "Connect"); }

void ZindoComm::ChangeOnlineStatus(const std::string& NewStatus) {
  auto self = Self();
  subLog("");
  // Without a connection this object gets a client of its own and connects at once, ahead of the
  // queued status line. The shared gobjZindoAPI is not replaced here.
  if (!G().Connected) {
    SetObjZindo(zindoapi::CreateZindoAPI());
    subConnectAPI();
  }
  subAddCommand(cmdText, "SET USERSTATUS " + fncCommandValue(NewStatus));
}

void ZindoComm::StartChat(const std::string& UserHandle) { subQueueAndTick(cmdChat, UserHandle); }

void ZindoComm::StartCall(const std::string& PhoneNumber) { subQueueAndTick(cmdCall, PhoneNumber); }

void ZindoComm::SearchForUser(const std::string& Email) { subQueueAndTick(cmdSearch, Email); }

void ZindoComm::AddFriend(const std::string& Handle) { subQueueAndTick(cmdAddFriend, Handle); }

void ZindoComm::ActivateApp() {
  auto self = Self();
  runtime::Trap("ActivateApp", [&](runtime::Steps& step) {
    step(1);
    subLog("");
    step(2);
    if (G().Connected) SendNow("FOCUS");
  });
}

void ZindoComm::DoSearch(const std::string& LanguageCol) {
  auto self = Self();
  bool started = runtime::Trap("ZindoComm.DoSearch", [&](runtime::Steps& step) {
    step(1);
    subLog("Starting search app");
    // The finished message of an earlier search would end this one's polling at once, and its
    // last address would keep the same first address from being asked for.
    common::cSearchingMessage::DeleteFile();
    strLastSearchValue_.clear();
    strAwaitedAddress_.clear();
    step(2);
    std::vector<std::string> argv{runtime::App::Path() + "/ZindoSearching"};
    if (!LanguageCol.empty()) argv.push_back(LanguageCol);
    win32::Spawn(argv, 1);
  });
  // If the program could not be started, no message object is made, so the tick has nothing to
  // poll.
  if (!started) return;
  SubSetTimer();
  objSearchMessage_ = std::make_shared<common::cSearchingMessage>(true);
}

// ---- Queue and tick --------------------------------------------------------------------------

void ZindoComm::subAddCommand(std::int32_t intCommandType, const std::string& strValue) {
  // The value text is also the key in the queue, so duplicates are dropped until a tick takes the
  // queue away. For example, after a chat with "anna" is queued, a call to "anna" before the next
  // tick is ignored, although its type differs.
  runtime::Trap("cZindoComm.subAddCommand", [&](runtime::Steps& step) {
    step(1);
    subLog("Adding the command " + std::to_string(intCommandType) + " with value " + strValue);
    step(2);
    auto command = std::make_shared<cZindoCommand>();
    command->intCommandType = intCommandType;
    command->strValue = strValue;
    step(3);
    // One command per value text, whatever its type.
    if (modScriptingReplacements::fncExistsInCollection(G().gcolCommands, strValue)) return;
    step(4);
    if (!G().gcolCommands) G().gcolCommands = runtime::NewCollection();
    G().gcolCommands->Add(Variant(command), strValue);
    step(5);
    if (!objTimer_) objTimer_ = NewTimer();
    // A timer that is already running is left as it is; SubSetTimer sets it again in either case.
    if (!objTimer_->TimerEnabled()) {
      objTimer_->TimerInterval(100);
      objTimer_->TimerEnabled(true);
    }
  });
}

// Nothing is sent during the client's call: the command waits for the timer, which is set to 100
// ms.
void ZindoComm::subQueueAndTick(std::int32_t intCommandType, const std::string& strValue) {
  auto self = Self();
  subLog("");
  subAddCommand(intCommandType, strValue);
  SubSetTimer();
}

void ZindoComm::SendNow(const std::string& strCommand, const std::string& strSearchEmail) {
  if (!objZindo_) runtime::Raise(91);
  // strSearchEmail does not change the line that is sent; it only goes into the link's record of
  // the command.
  objZindo_->SendCommand(strCommand);
  // What went out waits for its answer; the library refuses a line too long without sending it.
  if (objZindo_->IsAttached() && zindoapi::wire::OneLine(strCommand).size() <= zindoapi::wire::kMaxLine)
    cClientLink::For(objZindo_)->Sent(strCommand, Self(), strSearchEmail);
}

void ZindoComm::RaiseZindoCommError(const std::string& text) { RaiseEvent("ZindoCommError", {Variant(text)}); }

void ZindoComm::RaiseInCallChange(bool value) {
  // The field is set before the event, so a client that reads InCall in its handler sees the new
  // value.
  InCall = value;
  RaiseEvent("InCallStatusChange");
}

void ZindoComm::RunCommand(const cZindoCommand& command) {
  switch (command.intCommandType) {
    case cmdConnect: subConnectAPI(); break;
    case cmdChat: subSendIM(command.strValue); break;
    case cmdCall: subPlaceCall(command.strValue); break;
    case cmdFriends: subGetUsers(); break;
    case cmdSearch: subFindUserByEmail(command.strValue); break;
    case cmdAddFriend: subAddFriend(command.strValue); break;
    case cmdText: SendNow(command.strValue); break;
    default: break;
  }
}

// One tick polls the search program, raises a held update, then runs the queued commands or, with
// an empty queue, goes on with the user details. Errors become a ZindoCommError event with the
// step number instead of leaving the handler, and the timer is switched on again at the end.
void ZindoComm::objTimer_Timer() {
  auto self = Self();
  frmTimerPtr timer = objTimer_;
  int step = 0;
  try {
    step = 1;
    subLog("");
    step = 2;
    // This return also passes over the restart at the end, so the timer stays off.
    if (G().gblnStopTimer) {
      if (timer) timer->TimerEnabled(false);
      return;
    }
    step = 3;
    if (!G().gobjStatusConverter) G().gobjStatusConverter = zindoapi::CreateStatusConverter();
    step = 4;
    // The local copy keeps the message alive when subSearchFinished resets the member during this
    // block.
    if (auto message = objSearchMessage_) {
      message->ReadFromFile();
      if (message->CurrMessage == common::cSearchingMessage::kFinished) {
        subSearchFinished();
      } else if (message->CurrMessage == common::cSearchingMessage::kSearchRequest &&
                 message->MessageValueValue != strLastSearchValue_) {
        subAddCommand(cmdSearch, message->MessageValueValue);
        // The same request is read again at each tick until the file changes; remembering its
        // address keeps it from being queued every time.
        strLastSearchValue_ = message->MessageValueValue;
        strAwaitedAddress_ = message->MessageValueValue;
      }
    }
    subRaiseHeldUpdate();
    step = 5;
    runtime::CollectionPtr pass = G().gcolCommands;
    if (!pass || pass->Count() == 0) {
      if (!blnAllDetailsFetched_) subDoNextUser();
    } else {
      // What the pass itself queues (a hang-up, details of a new friend) waits for the next tick.
      G().gcolCommands = runtime::NewCollection();
      // The timer is off during the pass, so a slow command cannot be overtaken by the next tick.
      if (timer) timer->TimerEnabled(false);
      bool ignoring = false;
      for (const Variant& v : pass->Snapshot()) {
        auto command = v.As<cZindoCommand>();
        if (!command) continue;
        // A failed call is reported with its number and the pass goes on. From then on the
        // failures of other commands are dropped. In a pass of chat, call, text, a failing chat
        // jumps to the catch block and ends the pass, while a failing text after the call goes
        // unreported.
        if (command->intCommandType == cmdCall) {
          runtime::Err().Clear();
          runtime::Ignore([&] { subPlaceCall(command->strValue); });
          if (runtime::Err().Pending()) {
            RaiseZindoCommError("Unable to call the number: \r\n" + command->strValue);
            runtime::Err().Clear();
          }
          ignoring = true;
        } else if (ignoring) {
          runtime::Ignore([&] { RunCommand(*command); });
          runtime::Err().Clear();
        } else {
          RunCommand(*command);
        }
      }
    }
    step = 6;
    // Every 50th tick that gets this far asks for the balance, so at 100 ms about every five
    // seconds; a tick that raised earlier is not counted.
    if (++intTickCount_ >= 50) {
      intTickCount_ = 0;
      SendNow("GET PROFILE PSTN_BALANCE");
    }
  } catch (const runtime::Error& e) {
    RaiseZindoCommError(fncStandardText(e.Description, e.Number, step, "objTimer_Timer"));
  }
  // Runs after success and failure alike and undoes the switch-off during the pass. The member is
  // tested because a command may have released the timer.
  runtime::Ignore([&] {
    if (objTimer_) {
      objTimer_->TimerInterval(100);
      objTimer_->TimerEnabled(true);
    }
  });
  runtime::Err().Clear();
}

// ---- Answers to the search program -----------------------------------------------------------

void ZindoComm::AnswerSearchProgram(const std::string& strEmail, const std::string& strHandle) {
  if (!objSearchMessage_ || strAwaitedAddress_.empty()) return;
  // Letter case is ignored, and an answer for an address other than the awaited one is not passed
  // to the program.
  if (runtime::FoldCase(strEmail) != runtime::FoldCase(strAwaitedAddress_)) return;
  // The program may have finished (Cancel) while the answer was on its way: an answer written
  // over its finished message would keep this object polling for ever.
  objSearchMessage_->ReadFromFile();
  if (objSearchMessage_->CurrMessage == common::cSearchingMessage::kFinished) {
    subSearchFinished();
    return;
  }
  // With nothing awaited, a second answer for the same address is ignored until the program asks
  // again.
  strAwaitedAddress_.clear();
  // The next request may name the same address again (a list can hold it twice).
  strLastSearchValue_.clear();
  objSearchMessage_->WriteToFile(common::cSearchingMessage::kAnswer, strHandle);
}

void ZindoComm::subSearchFinished() {
  RaiseEvent("ZindoSearchComplete");
  objSearchMessage_.reset();
  strAwaitedAddress_.clear();
}

void ZindoComm::AnswerSearchPrograms(const std::string& strEmail, const std::string& strHandle) {
  // The loop runs over a copy, because an answer can raise an event whose handler creates objects
  // and so changes the shared list.
  auto live = G().gcolLiveComms;
  for (auto& weak : live)
    if (auto comm = weak.lock()) comm->AnswerSearchProgram(strEmail, strHandle);
}

// ---- Calls by name ---------------------------------------------------------------------------

void ZindoComm::DefineMembers() {
  auto field = [this](std::string_view name, auto member) {
    // The setter converts what the client passes to the field's own type, so a value that cannot
    // be converted raises there.
    auto [get, set] = FieldProperty(this, member);
    DefineProperty(name, std::move(get), std::move(set));
  };
  auto method = [this](std::string_view name, void (ZindoComm::*fn)(const std::string&), bool required = true) {
    // The argument is read when the call is made. Only SendFile and DoSearch are registered below
    // with an optional one.
    DefineMethod(name, [this, fn, required](std::vector<Variant>& args) {
      (this->*fn)(TextArg(args, 0, required));
      return Variant();
    });
  };
  auto plain = [this](std::string_view name, void (ZindoComm::*fn)()) {
    DefineMethod(name, [this, fn](std::vector<Variant>&) {
      (this->*fn)();
      return Variant();
    });
  };
  field("CurrentUserHandle", &ZindoComm::CurrentUserHandle);
  field("ZindoOutBalance", &ZindoComm::ZindoOutBalance);
  field("OnlineStatus", &ZindoComm::OnlineStatus);
  field("InCall", &ZindoComm::InCall);
  method("SendFile", &ZindoComm::SendFile, false);
  plain("HangUpActiveCall", &ZindoComm::HangUpActiveCall);
  plain("Connect", &ZindoComm::Connect);
  method("ChangeOnlineStatus", &ZindoComm::ChangeOnlineStatus);
  method("StartChat", &ZindoComm::StartChat);
  method("StartCall", &ZindoComm::StartCall);
  method("SearchForUser", &ZindoComm::SearchForUser);
  method("AddFriend", &ZindoComm::AddFriend);
  plain("ActivateApp", &ZindoComm::ActivateApp);
  method("DoSearch", &ZindoComm::DoSearch, false);
  // This property is kept in the shared state and not in a field, so setting it through one object
  // changes it for all objects of the process.
  DefineProperty(
      "Connected", [](std::vector<Variant>&) { return Variant(G().Connected); },
      [](std::vector<Variant>&, const Variant& v) { G().Connected = runtime::CBool(v); });
  method("subUpdateUser", &ZindoComm::subUpdateUser);
  method("subParseUsers", &ZindoComm::subParseUsers);
}

}  // namespace backend
