#pragma once
// The back-end's side of one client connection (one ZindoAPI), shared by every ZindoComm of
// the process that uses it. The client answers the commands of a connection in the order they
// were sent, each with its reply line or with an error; this keeps the commands still waiting
// for theirs, and matches each line the client sends to the command it answers once, before
// the objects hear it. So a reply to one object's directory search is never taken for another
// object's friends list, and a search the client answers with an error, refuses or never
// answers (the connection is lost) ends as "not found" instead of waiting for the next reply.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "zindoapi/ZindoApi.h"

namespace backend {

class ZindoComm;
namespace testing {
class Inside;
}

// A command sent to the client, waiting for its answer.
struct cSentCommand {
  enum Kind { Other, Friends, Search };
  Kind kind = Other;
  std::string strReply;  // Other: the reply line begins so; "" when success has no reply
  std::string strEmail;  // Search: the address searched
  std::weak_ptr<ZindoComm> sender;
};

// What a "USERS " line answers, as the objects hear it.
struct cUsersAnswer {
  cSentCommand::Kind kind = cSentCommand::Other;  // Other: no request waited for it
  std::string strEmail;
  const ZindoComm* settler = nullptr;  // the object that reports a search's result
};

class cClientLink : public std::enable_shared_from_this<cClientLink> {
 public:
  // The link of a connection, made with its first use.
  static std::shared_ptr<cClientLink> For(const zindoapi::ZindoAPIPtr& api);

  // The object hears each public line of the connection with what it answers.
  runtime::Connection Listen(const std::shared_ptr<ZindoComm>& comm);
  // A command that went out on the connection (sent while attached); a search names its
  // address as the add-in gave it.
  void Sent(const std::string& strCommand, const std::shared_ptr<ZindoComm>& sender,
            const std::string& strSearchEmail = {});

 private:
  friend class testing::Inside;

  explicit cClientLink(const zindoapi::ZindoAPIPtr& api) : api_(api) {}
  void Connect(const zindoapi::ZindoAPIPtr& api);
  std::vector<std::shared_ptr<ZindoComm>> Listeners();
  void OnResult(const std::string& text);
  void OnError(long number);
  void OnStatus(long status);
  // A search that got no "USERS " line: the search program hears "not found".
  void Unanswered(const cSentCommand& command);
  // Every command waiting on this connection is given up.
  void DropAll();

  struct Listener {
    std::weak_ptr<void> connection;  // gone once the object stops listening
    std::weak_ptr<ZindoComm> comm;
  };

  std::weak_ptr<zindoapi::ZindoAPI> api_;
  std::deque<cSentCommand> colWaiting_;
  std::vector<Listener> colListeners_;
  std::vector<runtime::Connection> apiEvents_;
};

// The user the client knows by the first name of a "USERS " reply; nullptr when none.
zindoapi::ZindoUserPtr fncUserFound(const zindoapi::ZindoAPIPtr& api, const std::string& strUsersList);

}  // namespace backend
