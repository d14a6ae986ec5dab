// ZindoComm: chats, calls, directory searches, friends, and the replies that belong to them.
#include "backend/ZindoComm.h"
#include "backend/ZindoCommTraps.h"
#include "backend/cZindoCommand.h"
#include "backend/modErroHandling.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "zindoapi/Wire.h"

namespace backend {

using modErroHandling::subLog;
using runtime::Variant;

// strValue holds the recipients, optionally followed by "|" and a topic: "anna|Lunch" gives names
// "anna" and topic "Lunch". The topic is not part of CHAT CREATE; it is kept in strChatTopic_
// until subActivateChat or subFixSingleUserSubject can set it on the chat. While not connected the
// message is dropped without an event.
void ZindoComm::subSendIM(const std::string& strValue) {
  TrapToClient("cZindoComm.subSendIM", [&](runtime::Steps& step) {
    step(1);
    subLog("Sending instant message to " + strValue);
    step(2);
    if (!G().Connected) return;
    step(3);
    std::string names = strValue;
    // A message without "|" must clear the topic, or one left from an earlier chat would be set on
    // this one.
    if (runtime::InStr(strValue, "|") == 0) {
      strChatTopic_.clear();
    } else {
      runtime::ArrayPtr parts = runtime::Split(strValue, "|");
      names = runtime::CStr((*parts)(0));
      // Line breaks become blanks, as the client library sends them.
      strChatTopic_ = zindoapi::wire::OneLine(runtime::CStr((*parts)(1)));
    }
    step(4);
    // Set before the send, so that the flag is in place whenever the reply comes.
    blnActivateChat_ = true;
    SendNow("CHAT CREATE " + fncCommandValue(names));
    // With one recipient and a topic, the new chat is looked up in the list of active chats by its
    // partner. A comma in names means several recipients, and those do not take this path.
    if (runtime::InStr(names, ",") == 0 && !strChatTopic_.empty()) {
      strChatPartner_ = names;
      SendNow("SEARCH ACTIVECHATS");
    }
  });
}

// Takes the chat's name from the client's line: "CHAT 77 STATUS X" becomes "77 STATUS X", the
// first blank is at 3, and Left(name, 2) leaves "77". A line without a further blank is taken
// whole as the name.
void ZindoComm::subActivateChat(const std::string& strLine) {
  runtime::Trap("subActivateChat", [&](runtime::Steps& step) {
    step(1);
    subLog("Activating the multi-user chat window");
    step(2);
    std::string name = runtime::Replace(strLine, "CHAT ", "");
    long blank = runtime::InStr(name, " ");
    if (blank > 0) name = runtime::Left(name, blank - 1);
    name = fncCommandValue(name);
    step(3);
    // The topic is requested before the window is opened. PROTOCOL 5 has to go out ahead of the
    // ALTER CHAT command. An empty topic sends neither.
    if (!strChatTopic_.empty()) {
      SendNow("PROTOCOL 5");
      SendNow("ALTER CHAT " + name + " SETTOPIC " + fncCommandValue(strChatTopic_));
    }
    step(4);
    SendNow("OPEN CHAT " + name);
  });
}

// Second half of subSendIM for a single recipient: strChats is the list of active chats, separated
// by ", ". The chat wanted has exactly two members, with strChatPartner_ as the handle at Item(1);
// the first one that fits is used.
void ZindoComm::subFixSingleUserSubject(const std::string& strChats) {
  runtime::Trap("subFixSingleUserSubject", [&](runtime::Steps& step) {
    step(1);
    subLog("Fixing subject line for new single member chat");
    step(2);
    if (!objZindo_) runtime::Raise(91);
    runtime::ArrayPtr names = runtime::Split(strChats, ", ");
    zindoapi::ZindoChatPtr found;
    for (const Variant& v : names->items()) {
      const std::string strName = runtime::CStr(v);
      bool partners = false;
      zindoapi::ZindoChatPtr chat;
      // A chat that closed since the list was made is unknown to the client by now.
      bool read = runtime::Ignore([&] {
        chat = objZindo_->GetChat(strName);
        zindoapi::ZindoUserCollectionPtr members = chat->Members();
        partners = members->Count() == 2 && members->Item(1)->Handle() == strChatPartner_;
      });
      // The failed read has been dealt with here, so its error must not stay behind in Err.
      runtime::Err().Clear();
      if (!read) {
        subLog("Skipping the chat " + strName + ", which the client no longer knows");
        continue;
      }
      if (partners) {
        found = chat;
        break;
      }
    }
    step(3);
    // No command goes out when no chat fitted or when the chat already has the topic.
    if (found && found->Topic() != strChatTopic_)
      SendNow("CHAT " + fncCommandValue(found->Name()) + " SETTOPIC " + fncCommandValue(strChatTopic_));
    step(4);
    // Any list with entries ends the wait, whether or not a chat fitted. A list without entries
    // keeps partner and topic for the next one.
    if (names->Count() > 0) {
      strChatPartner_.clear();
      strChatTopic_.clear();
    }
  });
}

// Uses its own handler instead of TrapToClient: the add-in gets the last log message, the
// description and the error number, each on its own line. While not connected the call is dropped
// without an event.
void ZindoComm::subPlaceCall(const std::string& strNumber) {
  TrapWith(
      [&](runtime::Steps& step) {
        step(1);
        subLog("Trying to call " + strNumber);
        step(2);
        if (!G().Connected) return;
        if (!objZindo_) runtime::Raise(91);
        zindoapi::ZindoCallPtr call = objZindo_->PlaceCall(fncCommandValue(strNumber));
        call.reset();
      },
      [&](const runtime::Error& e, int) {
        RaiseZindoCommError(modErroHandling::fncLastLogMessage() + "\r\n" + e.Description + "\r\n" +
                            std::to_string(e.Number));
      });
}

// Works out InCall from the list of active call ids. An empty list means no call: a pending
// hang-up is dropped, and the change is raised only if InCall was set.
void ZindoComm::subHandleActiveCalls(const std::string& strCalls) {
  subLog("");
  if (runtime::Trim(strCalls).empty()) {
    blnHangUp_ = false;
    if (InCall) RaiseInCallChange(false);
    return;
  }
  runtime::ArrayPtr ids = runtime::Split(runtime::Trim(strCalls), ",");
  if (blnHangUp_) {
    // A hang-up ends a call only when it is the sole one. For "41, 42" no command is queued and
    // blnHangUp_ stays set, so a later list of just "42" queues SET CALL 42 STATUS FINISHED.
    if (ids->Count() == 1) {
      std::string id = fncCommandValue(runtime::Trim(runtime::CStr((*ids)(0))));
      subAddCommand(cmdText, "SET CALL " + id + " STATUS FINISHED");
      blnHangUp_ = false;
    }
    if (InCall) RaiseInCallChange(false);
  } else {
    RaiseInCallChange(!runtime::CStr((*ids)(0)).empty());
  }
}

// Each search that cannot go out has to be answered here, because the search program waits. sent
// starts false, so every early return and every error inside Ignore leads to the empty answer at
// the end.
void ZindoComm::subFindUserByEmail(const std::string& strEmail) {
  bool sent = false;
  runtime::Ignore([&] {
    subLog("Searching for user " + strEmail);
    if (!G().Connected || !objZindo_) return;
    // An empty address asks for nothing, and one that does not fit a line cannot be sent.
    const std::string strCommand = "SEARCH USERS " + fncCommandValue(strEmail);
    // The limit is checked on the whole command in its one-line form, not on the address alone; a
    // command of exactly kMaxLine still goes out.
    if (runtime::Trim(strEmail).empty() || zindoapi::wire::OneLine(strCommand).size() > zindoapi::wire::kMaxLine) return;
    SendNow(strCommand, strEmail);
    // Read after the send, because the library drops what it is given while detached; such a
    // search counts as not sent.
    sent = objZindo_->IsAttached();
  });
  runtime::Err().Clear();
  // Nobody will answer this search: the search program hears so at once.
  if (!sent) AnswerSearchPrograms(strEmail, "");
}

// Only asks the client to open its add-a-friend window; the friends cache is not touched here.
// While not connected nothing is sent, and a run-time error reaches the add-in as a
// ZindoCommError.
void ZindoComm::subAddFriend(const std::string& strHandle) {
  TrapToClient("subAddFriend", [&](runtime::Steps& step) {
    step(1);
    subLog("Adding friend " + strHandle);
    step(2);
    if (G().Connected) SendNow("OPEN ADDAFRIEND " + fncCommandValue(strHandle));
  });
}

// Enters the user in the cache at once with nothing but the handle, then queues requests for name
// and status, whose replies subUpdateUser stores. A record already present is kept, with its
// details.
void ZindoComm::subHandleAuthorize(const std::string& strHandle) {
  runtime::Trap("subHandleAuthorize", [&](runtime::Steps& step) {
    step(1);
    subLog("");
    step(2);
    if (!G().gobjFriendsCache) G().gobjFriendsCache = std::make_shared<cZindoFriends>();
    auto user = std::make_shared<cZindoUser>();
    user->Handle = strHandle;
    G().gobjFriendsCache->AddUnlessPresent(user);
    step(3);
    std::string name = fncCommandValue(strHandle);
    subAddCommand(cmdText, "GET USER " + name + " FULLNAME");
    subAddCommand(cmdText, "GET USER " + name + " ONLINESTATUS");
  });
}

}  // namespace backend
