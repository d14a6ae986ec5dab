#pragma once
// One queued command for the client: what to do and its argument, which is also its key in
// the queue.
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/Object.h"

namespace backend {

class cZindoCommand : public runtime::Object {
 public:
  std::string TypeName() const override { return "cZindoCommand"; }
  std::int32_t intCommandType = 0;
  std::string strValue;
};
using cZindoCommandPtr = std::shared_ptr<cZindoCommand>;

// intCommandType values.
enum : std::int32_t {
  cmdConnect = 1, cmdChat = 2, cmdCall = 3, cmdFriends = 4, cmdSearch = 5, cmdAddFriend = 6,
  cmdText = 7
};

}  // namespace backend
