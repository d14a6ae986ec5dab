#pragma once
// Process-wide state of the back-end, shared by every ZindoComm of the process.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Collection.h"
#include "zindoapi/ZindoApi.h"

namespace backend {

class cClientLink;
class cZindoFriends;
class ZindoComm;

// OnlineStatusCode.
enum OnlineStatusCode : std::int32_t {
  Offline = 0, Online = 1, Away = 2, NotAvail = 3, DoNotDisturb = 4, ZindoMe = 6, LoggedOut = 7,
  UnKnown = -1
};

struct ProcessState {
  runtime::CollectionPtr gcolCommands;
  bool Connected = false;
  zindoapi::ZindoAPIPtr gobjZindoAPI;
  std::shared_ptr<cZindoFriends> gobjFriendsCache;
  zindoapi::ZindoStatusConverterPtr gobjStatusConverter;
  bool gblnStopTimer = false;
  std::vector<std::shared_ptr<cClientLink>> gcolClientLinks;  // one per client connection
  // Every ZindoComm of the process: the ones not yet terminated keep the process alive, and
  // each hears the answers to its search program.
  std::vector<std::weak_ptr<ZindoComm>> gcolLiveComms;
};
ProcessState& G();

// The display text of an online status code through the process's status converter; 91 while
// the converter has not been created.
std::string fncStatusText(std::int32_t code);

// A value as it may go into a command line: control characters (CR and LF among them) would
// end the line or smuggle in a second command, so they are removed.
std::string fncCommandValue(const std::string& strValue);

}  // namespace backend
