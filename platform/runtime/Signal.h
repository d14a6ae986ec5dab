#pragma once
// Typed events. A sink holds the Connection; releasing it disconnects the sink.
#include <functional>
#include <memory>
#include <vector>

namespace runtime {

using Connection = std::shared_ptr<void>;

template <class... Args>
class Signal {
 public:
  using Handler = std::function<void(Args...)>;

  [[nodiscard]] Connection Connect(Handler h) {
    auto slot = std::make_shared<Handler>(std::move(h));
    slots_.push_back(slot);
    return slot;
  }
  // Raises the event to every connected sink, in the order they connected. Sinks that connect
  // or disconnect while it runs take effect for the next raise.
  void operator()(Args... args) const {
    auto snapshot = slots_;
    for (auto& weak : snapshot)
      if (auto h = weak.lock()) (*h)(args...);
    Prune();
  }
  bool HasSinks() const {
    Prune();
    return !slots_.empty();
  }

 private:
  void Prune() const {
    std::erase_if(slots_, [](const auto& w) { return w.expired(); });
  }
  mutable std::vector<std::weak_ptr<Handler>> slots_;
};

}  // namespace runtime
