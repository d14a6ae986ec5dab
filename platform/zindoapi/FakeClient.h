#pragma once
// An in-process client for unit tests: a ClientModel reached by every ZindoAPI of the process
// through in-process channels instead of the socket. Install() takes over the library's
// connector until the fake is destroyed.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zindoapi/ClientModel.h"
#include "zindoapi/ZindoApi.h"

namespace zindoapi {

class FakeClient {
 public:
  explicit FakeClient(Profile profile = {});
  ~FakeClient();
  FakeClient(const FakeClient&) = delete;
  FakeClient& operator=(const FakeClient&) = delete;

  void Install();
  void Uninstall();

  ClientModel& Model() { return model_; }
  // false: no client runs, so Attach raises 440 (open connections stay until Quit).
  void SetRunning(bool running) { running_ = running; }
  // Lines other than private answers arrive this much later (the loop's clock).
  void SetReplyDelay(long long ms) { delay_ = ms; }
  // The client ends: every connection closes and no new one opens (SetRunning(true) restarts).
  void Quit();

  std::vector<std::string> Received() const { return model_.Received(); }
  // The public command lines received, without the library's private lines.
  std::vector<std::string> Commands() const;
  int OpenConnections() const { return static_cast<int>(channels_.size()); }

 private:
  class InProcChannel;
  friend class InProcChannel;
  void Deliver(ClientModel::ConnId conn, const std::string& line);
  void Flush();

  ClientModel model_;
  bool installed_ = false;
  bool running_ = true;
  long long delay_ = 0;
  ClientModel::ConnId next_ = 1;
  std::map<ClientModel::ConnId, InProcChannel*> channels_;
  struct Delayed {
    long long due;
    ClientModel::ConnId conn;
    std::string line;
  };
  std::deque<Delayed> queue_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zindoapi
