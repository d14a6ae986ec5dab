/*
 * Joins a client model to the library without sockets: each connection is a channel object that
 * hands sent lines straight to the model, and the model's sink brings replies back through Deliver
 * to the channel with the matching id. Numbered private answers arrive inside the sender's own
 * Send, while other lines may wait in a queue for a loop timer. Channels can outlive the fake, so
 * they test its alive token before touching it.
 */
#include "zindoapi/FakeClient.h"

#include "loop/Loop.h"

namespace zindoapi {

class FakeClient::InProcChannel : public Channel {
 public:
  InProcChannel(FakeClient* owner, ClientModel::ConnId id)
      : owner_(owner), alive_(owner->alive_), id_(id) {
    owner_->channels_[id_] = this;
  }
  ~InProcChannel() override { Close(); }

  void Start(std::function<void(std::string)> onLine, std::function<void()> onClosed) override {
    onLine_ = std::move(onLine);
    onClosed_ = std::move(onClosed);
  }
  bool Send(const std::string& line) override {
    if (closed_ || alive_.expired()) return false;
    owner_->model_.Receive(id_, line);
    return true;
  }
  // Answers come inside Send; nothing more can arrive while the caller waits.
  void WaitFor(const std::function<bool()>&, int) override {}
  void Close() override {
    if (closed_) return;
    closed_ = true;
    if (!alive_.expired()) {
      owner_->channels_.erase(id_);
      owner_->model_.Closed(id_);
    }
  }
  void Line(const std::string& line) {
    if (!closed_ && onLine_) onLine_(line);
  }
  void PeerGone() {
    if (closed_) return;
    Close();
    if (onClosed_) onClosed_();
  }

 private:
  FakeClient* owner_;
  std::weak_ptr<bool> alive_;
  ClientModel::ConnId id_;
  bool closed_ = false;
  std::function<void(std::string)> onLine_;
  std::function<void()> onClosed_;
};

FakeClient::FakeClient(Profile profile) : model_(std::move(profile)) {
  model_.SetSink([this](ClientModel::ConnId conn, const std::string& line) { Deliver(conn, line); });
}

FakeClient::~FakeClient() {
  Uninstall();
  *alive_ = false;
  alive_.reset();
}

void FakeClient::Install() {
  installed_ = true;
  SetConnector([this]() -> std::unique_ptr<Channel> {
    if (!running_) return nullptr;
    return std::make_unique<InProcChannel>(this, next_++);
  });
}

void FakeClient::Uninstall() {
  // A fake that is not installed leaves the connector alone, as it may belong to another one.
  if (!installed_) return;
  installed_ = false;
  SetConnector({});
}

void FakeClient::Quit() {
  running_ = false;
  // Walks a copy because PeerGone erases the channel's own entry from the map.
  auto open = channels_;
  for (auto& [id, ch] : open) ch->PeerGone();
  queue_.clear();
}

std::vector<std::string> FakeClient::Commands() const {
  std::vector<std::string> out;
  for (const auto& line : model_.Received())
    if (line.empty() || line[0] != '@') out.push_back(line);
  return out;
}

void FakeClient::Deliver(ClientModel::ConnId conn, const std::string& line) {
  bool answer = line.size() > 1 && line[0] == '@' && line[1] >= '0' && line[1] <= '9';
  // A waiting queue holds back new lines even at zero delay, to keep their order: with A due at
  // 1050 and the delay then set to 0, B sent at 1010 goes out after A.
  if (answer || (delay_ <= 0 && queue_.empty())) {
    auto it = channels_.find(conn);
    if (it != channels_.end()) it->second->Line(line);
    return;
  }
  auto& lp = loop::Current();
  queue_.push_back({lp.Monotonic() + (delay_ > 0 ? delay_ : 0), conn, line});
  // The callback needs its own timer id, known only once SetTimer has returned, hence the shared
  // holder.
  auto id = std::make_shared<loop::TimerId>(0);
  std::weak_ptr<bool> alive = alive_;
  *id = lp.SetTimer(delay_ > 0 ? delay_ : 1, [this, &lp, id, alive] {
    lp.KillTimer(*id);
    if (!alive.expired()) Flush();
  });
}

void FakeClient::Flush() {
  auto now = loop::Current().Monotonic();
  while (!queue_.empty() && queue_.front().due <= now) {
    Delayed d = queue_.front();
    queue_.pop_front();
    auto it = channels_.find(d.conn);
    if (it != channels_.end()) it->second->Line(d.line);
  }
}

}  // namespace zindoapi
