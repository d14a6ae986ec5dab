#pragma once
// ZindoComm: the add-in's whole view of the Zindo client. Most methods queue a command that
// the 100 ms tick sends; results come back as events.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/ZindoCommTraps.h"
#include "backend/cClientLink.h"
#include "backend/cZindoCommand.h"
#include "backend/cZindoFriends.h"
#include "backend/cZindoUser.h"
#include "backend/frmTimer.h"
#include "backend/modGlobals.h"
#include "com/Com.h"
#include "common/cSearchingMessage.h"
#include "runtime/Dates.h"
#include "runtime/Object.h"
#include "zindoapi/ZindoApi.h"

namespace backend {

inline constexpr const char* kProgId = "ZindoOBE.ZindoComm";
inline constexpr const char* kFriendsProgId = "ZindoOBE.cZindoFriends";

namespace testing {
class Inside;
}

class ZindoComm : public runtime::DispatchObject, public com::EventSource {
 public:
  // A new object as a client receives it: constructed (Class_Initialize), and terminated
  // (Class_Terminate, posted to the loop) once the last reference the caller holds is gone.
  static std::shared_ptr<ZindoComm> Create();

  ZindoComm();
  ~ZindoComm() override;
  std::string TypeName() const override { return "ZindoComm"; }

  // _ZindoComm, in interface order.
  std::string CurrentUserHandle;
  std::string ZindoOutBalance;
  std::string OnlineStatus;
  bool InCall = false;
  void SendFile(const std::string& FileDirectory);
  void HangUpActiveCall();
  void Connect();
  void ChangeOnlineStatus(const std::string& NewStatus);
  void StartChat(const std::string& UserHandle);
  void StartCall(const std::string& PhoneNumber);
  void SearchForUser(const std::string& Email);
  void AddFriend(const std::string& Handle);
  void ActivateApp();
  void DoSearch(const std::string& LanguageCol);
  bool Connected() const;
  void Connected(bool value);
  void subUpdateUser(const std::string& strUserData);
  void subParseUsers(const std::string& strUsersList);

  // A line of the client, as the connection's link hands it over; answer tells what a "USERS "
  // line answers (none when it is handed here directly).
  void objZindo_Result(const std::string& text, const cUsersAnswer* answer = nullptr);
  // Still hears its connection: not terminated.
  bool Listening() const { return !blnTerminated_; }

  // Every search program waiting for strEmail gets its answer (strHandle, "" for none).
  static void AnswerSearchPrograms(const std::string& strEmail, const std::string& strHandle);

  // The process ends: every object's timer off, the state released, then End.
  static void subEndProcess();

 private:
  friend class testing::Inside;

  void Class_Initialize();
  // The ends of an object: Class_Terminate (its last reference released; the process ends with
  // the last object) and, for the whole process, subEndBackEnd.
  void Class_Terminate();
  void subEndBackEnd();
  void subReleaseTimerAndClient();
  static void subEndProcessState();
  // Objects not terminated yet.
  static long LiveObjects();
  void DefineMembers();
  std::shared_ptr<ZindoComm> Self();
  void SetObjZindo(zindoapi::ZindoAPIPtr api);
  frmTimerPtr NewTimer();
  void SubSetTimer();
  void subAddCommand(std::int32_t intCommandType, const std::string& strValue);
  void RunCommand(const cZindoCommand& command);
  // Sends at once; a search names the address its answer is for.
  void SendNow(const std::string& strCommand, const std::string& strSearchEmail = {});
  void RaiseZindoCommError(const std::string& text);
  // Runs body(steps); a run-time error is told to the add-in as a ZindoCommError with the
  // standard text of procedure, instead of going to the reporter.
  template <class F>
  void TrapToClient(std::string_view procedure, F&& body) {
    TrapWith(std::forward<F>(body), [&](const runtime::Error& e, int line) {
      RaiseZindoCommError(fncStandardText(e.Description, e.Number, line, procedure));
    });
  }
  // The queuing methods: the command goes into the queue and the tick is (re)started.
  void subQueueAndTick(std::int32_t intCommandType, const std::string& strValue);
  void RaiseInCallChange(bool value);

  // The tick, the connection and the client library's events.
  void objTimer_Timer();
  void objZindo_APIStatusChanged(long status);
  void objZindo_CallStatusChanged(const zindoapi::ZindoCallPtr& call, long status);
  void objZindo_ConnectionStatusChanged(long status);
  void objZindo_Error(long number, const std::string& description);
  void objZindo_OnlineStatusChanged(const zindoapi::ZindoUserPtr& user, long code);
  // A library status: attached or connected (blnConnected), or any other state.
  void subStatusChanged(const char* strProcedure, bool blnConnected);
  void subConnectAPI();
  void subHandleConnected();

  // Replies.
  void subHandleUserStatus(const std::string& strStatus);
  void subHandleProfile(const std::string& strProfile);
  void subHandleCall(const std::string& strLine);

  // Friends cache.
  void subGetUsers();
  void subDoNextUser();
  void subRaiseUserUpdate(bool SearchCompleted, bool Force);
  // An update held back by the 8-second limit, raised once the limit has passed.
  void subRaiseHeldUpdate();
  void subParseUsers(const std::string& strUsersList, const cUsersAnswer* answer);
  void SettleSearch(const std::string& strEmail, const std::string& strUsersList);

  // Chats, calls, searches and friends.
  void subSendIM(const std::string& strValue);
  void subActivateChat(const std::string& strLine);
  void subFixSingleUserSubject(const std::string& strChats);
  void subPlaceCall(const std::string& strNumber);
  void subHandleActiveCalls(const std::string& strCalls);
  void subFindUserByEmail(const std::string& strEmail);
  void subAddFriend(const std::string& strHandle);
  void subHandleAuthorize(const std::string& strHandle);

  // The search program waits for one answer at a time; this writes it when the address is the
  // one it asked for.
  void AnswerSearchProgram(const std::string& strEmail, const std::string& strHandle);
  // The search program has written its finished message: the search is complete, polling ends.
  void subSearchFinished();

  zindoapi::ZindoAPIPtr objZindo_;
  std::vector<runtime::Connection> zindoEvents_;
  frmTimerPtr objTimer_;
  runtime::Connection timerEvent_;
  std::shared_ptr<common::cSearchingMessage> objSearchMessage_;
  std::string strLastSearchValue_;
  std::string strAwaitedAddress_;  // the request the search program waits on; "" when none
  std::string strChatTopic_;
  std::string strChatPartner_;
  bool blnActivateChat_ = false;
  bool blnAllDetailsFetched_ = false;
  bool blnHangUp_ = false;
  std::int16_t intTickCount_ = 0;
  std::int16_t intUserIndex_ = 0;
  std::int16_t intPropertyIndex_ = 0;
  runtime::Date dtmLastRaise_;
  bool blnUpdateHeld_ = false;   // an update waits for the 8-second limit
  bool blnCyclePaused_ = false;  // the detail cycle waits for the connection
  bool blnTerminated_ = false;
};
using ZindoCommPtr = std::shared_ptr<ZindoComm>;

}  // namespace backend
