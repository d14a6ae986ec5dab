// ZindoComm: attaching to the client and the client library's status, call, error and
// friend-status events.
#include "backend/ZindoComm.h"
#include "backend/ZindoCommTraps.h"
#include "backend/cZindoCommand.h"
#include "backend/modErroHandling.h"
#include "common/modScriptingReplacements.h"
#include "loop/Loop.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace backend {

using modErroHandling::subLog;
using runtime::Variant;

// A missing library object raises 91 inside the Ignore, so it ends the same way as a failed
// Attach.
void ZindoComm::subConnectAPI() {
  subLog("Trying to connect to ZindoAPI");
  bool attached = runtime::Ignore([&] {
    if (!objZindo_) runtime::Raise(91);
    objZindo_->Attach();
  });
  if (!attached) {
    // Without a client there is nothing to serve: end quietly, from the loop, so that a call of
    // the add-in (ChangeOnlineStatus) returns first instead of losing its connection.
    G().gblnStopTimer = true;
    // The posted function holds this reference, which keeps the object alive until subEndBackEnd
    // has run.
    auto self = Self();
    loop::Current().Post([self] { self->subEndBackEnd(); });
  }
}

// Connected stays true only if every step succeeds; a failure at any of them sets it back to
// false. The error itself is not reported.
void ZindoComm::subHandleConnected() {
  bool ok = runtime::Ignore([&] {
    G().Connected = true;
    if (!objZindo_) runtime::Raise(91);
    // The handle may come with the reply's keyword in front: "CURRENTUSERHANDLE anna" becomes
    // "anna", and a bare "anna" stays as it is.
    CurrentUserHandle = runtime::Replace(objZindo_->CurrentUserHandle(), "CURRENTUSERHANDLE ", "");
    // The friends list is requested only while there is no cache, so a reconnect keeps the records
    // already fetched. The command is merely queued; the timer started below sends it.
    if (!G().gobjFriendsCache) subAddCommand(cmdFriends, "");
    if (!objTimer_) runtime::Raise(91);
    objTimer_->TimerEnabled(true);
  });
  if (!ok) G().Connected = false;
  runtime::Err().Clear();
}

void ZindoComm::objZindo_APIStatusChanged(long status) {
  // A lost connection's waiting searches end at its link.
  subStatusChanged("objZindo_APIStatusChanged", status == 0);
}

// Here status 3 counts as connected as well as 0, whereas objZindo_APIStatusChanged accepts only
// 0.
void ZindoComm::objZindo_ConnectionStatusChanged(long status) {
  subStatusChanged("objZindo_ConnectionStatusChanged", status == 0 || status == 3);
}

// Shared by both status events; strProcedure makes an error appear under the event it came from.
// Losing the connection only clears the flag: the cache stays, and subDoNextUser pauses when it
// sees the flag.
void ZindoComm::subStatusChanged(const char* strProcedure, bool blnConnected) {
  auto self = Self();
  runtime::Trap(strProcedure, [&](runtime::Steps& step) {
    step(1);
    subLog("");
    step(2);
    if (blnConnected)
      subHandleConnected();
    else
      G().Connected = false;
  });
}

// Raises NewCall for a call of type 0 or 2 that reaches status 5; other calls pass without an
// event.
void ZindoComm::objZindo_CallStatusChanged(const zindoapi::ZindoCallPtr& call, long status) {
  // Handlers of the event may release the last outside reference; this one keeps the object alive
  // until the method returns.
  auto self = Self();
  runtime::Trap("objZindo_CallStatusChanged", [&](runtime::Steps& step) {
    step(1);
    subLog("Recting to CallStatus Changed event");
    step(2);
    long type = -1;
    bool candidate = false;
    std::string second;
    bool read = runtime::Ignore([&] {
      // A missing call, or one whose details cannot be read, ends the method quietly.
      if (!call) runtime::Raise(91);
      type = call->Type();
      if (type == 2 || type == 0) candidate = true;
      if (type == 0) second = call->CallerNumber();
    });
    runtime::Err().Clear();
    if (!read) return;
    step(3);
    if (candidate && status == 5) {
      // The number wins when there is one. Type 0 with the number "555" reports "555"; type 2, or
      // type 0 with an empty number, reports Caller().
      std::string who = !second.empty() ? second : call->Caller();
      RaiseEvent("NewCall", {Variant(who)});
    }
  });
}

// The add-in gets description and number on two lines, the log gets them on one line separated by
// a tab.
void ZindoComm::objZindo_Error(long number, const std::string& description) {
  auto self = Self();
  RaiseZindoCommError(description + "\r\n" + std::to_string(number));
  subLog(description + "\t" + std::to_string(number));
}

// Puts a friend's new status into the cache and announces it. Until the detail cycle has finished
// these events are ignored, as the cycle fetches ONLINESTATUS itself.
void ZindoComm::objZindo_OnlineStatusChanged(const zindoapi::ZindoUserPtr& user, long code) {
  auto self = Self();
  if (!blnAllDetailsFetched_) return;
  std::string name;
  bool read = runtime::Ignore([&] {
    if (!user) runtime::Raise(91);
    name = user->Handle();
  });
  runtime::Err().Clear();
  if (!read || runtime::Trim(name).empty()) return;
  TrapWith(
      [&](runtime::Steps& step) {
        step(2);
        subLog("Handling user online status change event for user " + name);
        step(3);
        if (!G().gobjFriendsCache) G().gobjFriendsCache = std::make_shared<cZindoFriends>();
        step(4);
        auto cache = G().gobjFriendsCache;
        // Only users already in the cache are updated; a status for anyone else is dropped.
        if (modScriptingReplacements::fncExistsInCollection(cache->colUsers, name)) {
          auto friendUser = cache->User(name);
          // The name is in the collection but its entry is not a usable user record: type
          // mismatch.
          if (!friendUser) runtime::Raise(13);
          friendUser->OnlineStatus = fncStatusText(static_cast<std::int32_t>(code));
          friendUser->OnlineCode = static_cast<std::int32_t>(code);
          // Neither completed nor forced, so the 8-second limit applies and a burst of changes
          // does not become a burst of events.
          subRaiseUserUpdate(false, false);
        }
      },
      [&](const runtime::Error& e, int line) {
        RaiseZindoCommError(modErroHandling::fncLastLogMessage() + "\r\n" +
                            fncStandardText(e.Description, e.Number, line, "objZindo_OnlineStatusChanged"));
      });
}

}  // namespace backend
