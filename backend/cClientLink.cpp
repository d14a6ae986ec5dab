#include "backend/cClientLink.h"

#include <algorithm>

#include "backend/ZindoComm.h"
#include "backend/modErroHandling.h"
#include "backend/modGlobals.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "zindoapi/Wire.h"

namespace backend {

using modErroHandling::subLog;

namespace {
// The words of a command line after the first n ("GET USER ann FULLNAME", 2: "ann FULLNAME").
std::string AfterWords(const std::string& strLine, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n && at != std::string::npos; ++i) {
    at = strLine.find(' ', at);
    if (at != std::string::npos) ++at;
  }
  return at == std::string::npos ? std::string() : strLine.substr(at);
}

// How the client answers a command of the back-end's language.
cSentCommand Classify(const std::string& strCommand) {
  cSentCommand c;
  if (std::string_view(strCommand).starts_with("SEARCH FRIENDS")) {
    c.kind = cSentCommand::Friends;
  } else if (std::string_view(strCommand).starts_with("SEARCH USERS ")) {
    c.kind = cSentCommand::Search;
  } else if (std::string_view(strCommand).starts_with("SEARCH ACTIVECALLS")) {
    c.strReply = "CALLS";
  } else if (std::string_view(strCommand).starts_with("SEARCH ACTIVECHATS")) {
    c.strReply = "ACTIVECHATS";
  } else if (std::string_view(strCommand).starts_with("GET USER ")) {
    c.strReply = "USER " + AfterWords(strCommand, 2);
  } else if (std::string_view(strCommand).starts_with("GET PROFILE ")) {
    c.strReply = "PROFILE " + AfterWords(strCommand, 2);
  } else if (std::string_view(strCommand).starts_with("CHAT CREATE ")) {
    c.strReply = "CHAT ";
  } else if (std::string_view(strCommand).starts_with("SET CALL ")) {
    c.strReply = "CALL " + runtime::CStr((*runtime::Split(AfterWords(strCommand, 2), " "))(0)) + " ";
  } else if (std::string_view(strCommand).starts_with("PROTOCOL ") || std::string_view(strCommand).starts_with("ALTER CHAT ") ||
             std::string_view(strCommand).starts_with("OPEN ") || strCommand == "FOCUS") {
    c.strReply = strCommand;  // echoed
  }
  // Anything else ("SET USERSTATUS", "CHAT … SETTOPIC") may succeed without a reply.
  return c;
}

std::vector<std::shared_ptr<cClientLink>>& Links() { return G().gcolClientLinks; }
}  // namespace

zindoapi::ZindoUserPtr fncUserFound(const zindoapi::ZindoAPIPtr& api, const std::string& strUsersList) {
  zindoapi::ZindoUserPtr found;
  if (!api || strUsersList.empty()) return found;
  // Several matches: the first one answers.
  std::string first = runtime::CStr((*runtime::Split(strUsersList, ", "))(0));
  runtime::Ignore([&] { found = api->GetUser(first); });
  runtime::Err().Clear();
  return found;
}

std::shared_ptr<cClientLink> cClientLink::For(const zindoapi::ZindoAPIPtr& api) {
  auto& links = Links();
  // A connection whose library object is gone answers nothing more.
  for (auto it = links.begin(); it != links.end();) {
    if ((*it)->api_.expired()) {
      auto gone = *it;
      it = links.erase(it);
      gone->DropAll();
    } else {
      ++it;
    }
  }
  for (const auto& link : links)
    if (link->api_.lock() == api) return link;
  auto link = std::shared_ptr<cClientLink>(new cClientLink(api));
  link->Connect(api);
  links.push_back(link);
  return link;
}

void cClientLink::Connect(const zindoapi::ZindoAPIPtr& api) {
  std::weak_ptr<cClientLink> weak = weak_from_this();
  apiEvents_.push_back(api->Result.Connect([weak](std::string text) {
    if (auto me = weak.lock()) me->OnResult(text);
  }));
  apiEvents_.push_back(api->Error.Connect([weak](long number, std::string) {
    if (auto me = weak.lock()) me->OnError(number);
  }));
  apiEvents_.push_back(api->APIStatusChanged.Connect([weak](long status) {
    if (auto me = weak.lock()) me->OnStatus(status);
  }));
}

runtime::Connection cClientLink::Listen(const std::shared_ptr<ZindoComm>& comm) {
  auto connection = std::make_shared<bool>(true);
  std::erase_if(colListeners_, [](const Listener& l) { return l.connection.expired(); });
  colListeners_.push_back({connection, comm});
  return connection;
}

std::vector<std::shared_ptr<ZindoComm>> cClientLink::Listeners() {
  std::vector<std::shared_ptr<ZindoComm>> out;
  for (const auto& l : colListeners_)
    if (!l.connection.expired())
      if (auto comm = l.comm.lock(); comm && comm->Listening()) out.push_back(comm);
  return out;
}

void cClientLink::Sent(const std::string& strCommand, const std::shared_ptr<ZindoComm>& sender,
                       const std::string& strSearchEmail) {
  cSentCommand command = Classify(strCommand);
  if (command.kind == cSentCommand::Search) command.strEmail = strSearchEmail;
  command.sender = sender;
  colWaiting_.push_back(std::move(command));
}

void cClientLink::OnResult(const std::string& text) {
  auto self = shared_from_this();
  cUsersAnswer answer;
  std::weak_ptr<ZindoComm> sender;
  if (std::string_view(text).starts_with("USERS ")) {
    // USERS lines are never sent unasked: this one answers the oldest request waiting for one,
    // and every command sent before that request has had its answer.
    auto it = std::find_if(colWaiting_.begin(), colWaiting_.end(),
                           [](const cSentCommand& c) { return c.kind != cSentCommand::Other; });
    if (it != colWaiting_.end()) {
      cSentCommand request = *it;
      colWaiting_.erase(colWaiting_.begin(), it + 1);
      answer.kind = request.kind;
      answer.strEmail = request.strEmail;
      sender = request.sender;
    }
  } else {
    // A line that a waiting command's reply begins with answers it (or is the same news told to
    // every connection, which tells as much); the other commands sent before it have had their
    // answers, or succeeded without one. A request waiting for a "USERS " line waits on: a
    // friend's news can come before it.
    auto it = std::find_if(colWaiting_.begin(), colWaiting_.end(), [&](const cSentCommand& c) {
      return c.kind == cSentCommand::Other && !c.strReply.empty() && std::string_view(text).starts_with(c.strReply);
    });
    if (it != colWaiting_.end()) {
      auto end = std::stable_partition(colWaiting_.begin(), it + 1,
                                       [](const cSentCommand& c) { return c.kind != cSentCommand::Other; });
      colWaiting_.erase(end, it + 1);
    }
  }
  auto listeners = Listeners();
  if (answer.kind == cSentCommand::Search) {
    // The object that asked reports the result; when it no longer listens, another one of the
    // connection does, so that the add-in still hears it.
    auto asker = std::find(listeners.begin(), listeners.end(), sender.lock());
    if (asker != listeners.end()) answer.settler = asker->get();
    else if (!listeners.empty()) answer.settler = listeners.front().get();
    else if (auto user = fncUserFound(api_.lock(), runtime::Mid(text, 7)))
      ZindoComm::AnswerSearchPrograms(answer.strEmail, user->Handle());
    else
      ZindoComm::AnswerSearchPrograms(answer.strEmail, "");
  }
  for (const auto& comm : listeners) comm->objZindo_Result(text, &answer);
}

void cClientLink::OnError(long number) {
  auto self = shared_from_this();
  // The library's own refusal of an over-long line answers nothing the client was sent.
  if (number == zindoapi::wire::kErrLineTooLong || colWaiting_.empty()) return;
  cSentCommand command = colWaiting_.front();
  colWaiting_.pop_front();
  if (command.kind == cSentCommand::Search) Unanswered(command);
}

void cClientLink::OnStatus(long status) {
  if (status == zindoapi::apiAttachSuccess) return;
  auto self = shared_from_this();
  DropAll();
}

void cClientLink::DropAll() {
  std::deque<cSentCommand> waiting;
  waiting.swap(colWaiting_);
  for (const auto& command : waiting)
    if (command.kind == cSentCommand::Search) Unanswered(command);
}

void cClientLink::Unanswered(const cSentCommand& command) {
  subLog("No answer to the search for " + command.strEmail);
  ZindoComm::AnswerSearchPrograms(command.strEmail, "");
}

}  // namespace backend
