/*
 * The constructor subscribes to the source, and its handler copies the name and arguments of each
 * event into a list that a test can read back.
 */
#pragma once
// Test support: records the events an object raises, in order.
#include <string>
#include <vector>

#include "com/Com.h"

namespace com {

class EventRecorder {
 public:
  struct Event {
    std::string name;
    std::vector<Variant> args;
  };
  explicit EventRecorder(const ObjectPtr& source)
      : token_(Advise(source, [this](std::string_view name, std::vector<Variant>& args) {
          events.push_back(Event{std::string(name), args});
        })) {}
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name);
    return out;
  }
  std::vector<Event> events;

 private:
  // Declared after events, so the vector exists before the subscription can deliver anything.
  runtime::Connection token_;
};

}  // namespace com
