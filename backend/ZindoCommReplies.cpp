// ZindoComm: the handler of the client's reply and notification lines.
#include "backend/ZindoComm.h"
#include "backend/modErroHandling.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace backend {

using modErroHandling::subLog;

// Sorts a client line by its opening word and passes it to the handler for that kind of line. The
// status, balance and call handlers below compare the news with what the object already holds, and
// raise their event only when something has changed. A chat line is acted on only while an
// activation is pending. Errors in the dispatcher and in the call handler go to runtime::Trap,
// with step marking how far the work got.
void ZindoComm::objZindo_Result(const std::string& text, const cUsersAnswer* answer) {
  auto self = Self();
  runtime::Trap("objZindo_Result", [&](runtime::Steps& step) {
    step(1);
    subLog("Reacting to Zindo Result: " + text);
    step(2);
    // The first matching prefix wins; the longer of two similar prefixes comes first.
    if (std::string_view(text).starts_with("USERSTATUS")) {
      subHandleUserStatus(runtime::Mid(text, 12));
    } else if (std::string_view(text).starts_with("USERS ")) {
      // Mid counts from 1, so 7 is the first character after "USERS ". Only this branch passes the
      // answer on, and the update is raised once the list has been parsed.
      subParseUsers(runtime::Mid(text, 7), answer);
      subRaiseUserUpdate(false, false);
    } else if (std::string_view(text).starts_with("USER ")) {
      subUpdateUser(runtime::Mid(text, 6));
    } else if (std::string_view(text).starts_with("ACTIVECHATS ")) {
      subFixSingleUserSubject(runtime::Mid(text, 13));
    } else if (std::string_view(text).starts_with("AUTHORIZE")) {
      subHandleAuthorize(runtime::Mid(text, 11));
    } else if (std::string_view(text).starts_with("CALLS")) {
      subHandleActiveCalls(runtime::Mid(text, 6));
    } else if (std::string_view(text).starts_with("CALL ")) {
      subHandleCall(text);
    } else if (std::string_view(text).starts_with("PROFILE")) {
      subHandleProfile(runtime::Mid(text, 9));
    }
    step(3);
    // The flag is cleared after one CHAT line, so later ones activate nothing until it is set
    // again.
    if (blnActivateChat_ && std::string_view(text).starts_with("CHAT")) {
      subActivateChat(text);
      blnActivateChat_ = false;
    }
  });
}

void ZindoComm::subHandleUserStatus(const std::string& strStatus) {
  subLog("");
  if (runtime::Trim(strStatus).empty() || strStatus == OnlineStatus) return;
  // Stored before the event, so a listener that reads OnlineStatus while handling it finds the new
  // value.
  OnlineStatus = strStatus;
  if (strStatus == "LOGGEDOUT" || strStatus == "OFFLINE")
    G().Connected = false;
  else
    subHandleConnected();
  RaiseEvent("OnlineStatusChanged");
}

void ZindoComm::subHandleProfile(const std::string& strProfile) {
  subLog("");
  if (!std::string_view(strProfile).starts_with("PSTN_BALANCE")) return;
  // "PSTN_BALANCE 250" gives "250". The comparison below is between texts, so the same sum written
  // differently counts as a change.
  std::string amount = runtime::Mid(strProfile, 14);
  if (runtime::IsNumeric(amount) && amount != ZindoOutBalance) {
    ZindoOutBalance = amount;
    RaiseEvent("ZindoOutBalanceChange");
  }
}

void ZindoComm::subHandleCall(const std::string& strLine) {
  runtime::Trap("subHandleCall", [&](runtime::Steps& step) {
    step(1);
    subLog("Handling call status change " + strLine);
    step(2);
    // Starting at 5 keeps the space after CALL: "CALL 42 STATUS FINISHED" splits into "", "42",
    // "STATUS" and "FINISHED", which puts the status at index 3.
    runtime::ArrayPtr parts = runtime::Split(runtime::Mid(strLine, 5), " ");
    if (parts->Count() < 4 || runtime::CStr((*parts)(2)) != "STATUS") return;
    std::string status = runtime::CStr((*parts)(3));
    step(3);
    bool ended = status == "FAILED" || status == "FINISHED" || status == "MISSED" || status == "REFUSED" ||
                 status == "CANCELLED" || status == "UNPLACED";
    if (ended) {
      if (InCall) RaiseInCallChange(false);
    } else {
      step(4);
      // A status outside the list above counts as being in a call, and repeated ones raise nothing
      // more.
      if (!InCall) RaiseInCallChange(true);
    }
  });
}

}  // namespace backend
