#pragma once
// Test support: puts the back-end's process state back to its start, and looks inside a
// ZindoComm and its connections where a test cannot see the effect from outside.
#include <algorithm>
#include <memory>

#include "backend/ZindoComm.h"
#include "backend/cClientLink.h"
#include "backend/modGlobals.h"

namespace backend {

// As if the process had just started.
void ResetProcessState();
namespace modErroHandling {
void ResetForTests();
}
namespace modOutlookCode {
void ResetForTests();
}

namespace testing {

// One object's private state, and the handlers its timer and its client library call.
class Inside {
 public:
  explicit Inside(const std::shared_ptr<ZindoComm>& comm) : comm_(*comm) {}

  const frmTimerPtr& objTimer() const { return comm_.objTimer_; }
  const zindoapi::ZindoAPIPtr& objZindo() const { return comm_.objZindo_; }
  bool blnAllDetailsFetched() const { return comm_.blnAllDetailsFetched_; }
  bool blnHangUp() const { return comm_.blnHangUp_; }
  const std::string& strChatTopic() const { return comm_.strChatTopic_; }
  const std::string& strChatPartner() const { return comm_.strChatPartner_; }
  // A search program was started and has not finished.
  bool SearchProgramRunning() const { return comm_.objSearchMessage_ != nullptr; }

  void objTimer_Timer() { comm_.objTimer_Timer(); }
  void objZindo_APIStatusChanged(long status) { comm_.objZindo_APIStatusChanged(status); }
  void objZindo_OnlineStatusChanged(const zindoapi::ZindoUserPtr& user, long code) {
    comm_.objZindo_OnlineStatusChanged(user, code);
  }

  // ZindoComm objects of the process not terminated yet.
  static long LiveObjects() { return ZindoComm::LiveObjects(); }
  // Directory searches still waiting for their answers on every connection.
  static long PendingSearches() {
    long count = 0;
    for (const auto& link : G().gcolClientLinks)
      count += std::count_if(link->colWaiting_.begin(), link->colWaiting_.end(),
                             [](const cSentCommand& c) { return c.kind == cSentCommand::Search; });
    return count;
  }

 private:
  ZindoComm& comm_;
};

}  // namespace testing
}  // namespace backend
