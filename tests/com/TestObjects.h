/*
 * Each class here registers its members by name in its constructor, with lambdas that work on the
 * object itself, so tests reach them through runtime::CallMethod and GetProperty, directly or over
 * a proxy. A Counter keeps a total, raises events to whoever advised it, calls objects passed to
 * it and hands out User and Friends records. Those two travel as snapshots of their values. Pinger
 * is the opposite end, called by Counter's Callback and PingRunning. The static hooks of Counter
 * are shared by the whole process and are set by the code that hosts it.
 */
#pragma once
// Served classes for the object layer's tests: a counter with events and callbacks, and two
// records that cross by value.
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "com/Com.h"
#include "runtime/Collection.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Object.h"

namespace comtest {

using runtime::Variant;

class User : public runtime::DispatchObject, public com::ByValue {
 public:
  User(std::string handle, std::string email) : handle_(std::move(handle)), email_(std::move(email)) {
    DefineProperty("Handle", [this](auto&) { return Variant(handle_); });
    DefineProperty("Email", [this](auto&) { return Variant(email_); });
    DefineMethod("ToString", [this](auto&) { return Variant(ToString()); });
  }
  std::string TypeName() const override { return "cUser"; }
  std::string ToString() const { return handle_ + "\t" + email_; }
  // The text of ToString is worked out when the snapshot is taken, so the receiver can answer that
  // call from the stored value.
  com::Snapshot TakeSnapshot() const override {
    return {"cUser", {{"Handle", handle_}, {"Email", email_}, {"ToString", ToString()}}};
  }

 private:
  std::string handle_, email_;
};

class Friends : public runtime::DispatchObject, public com::ByValue {
 public:
  Friends() : users_(runtime::NewCollection()) {
    DefineProperty("colUsers", [this](auto&) { return Variant(users_); });
  }
  std::string TypeName() const override { return "cFriends"; }
  com::Snapshot TakeSnapshot() const override { return {"cFriends", {{"colUsers", users_}}}; }
  runtime::CollectionPtr users_;
};

class Counter : public runtime::DispatchObject, public com::EventSource {
 public:
  // What "Crash" does: the test's node crashes, the test server exits.
  static inline std::function<void()> crash;
  // Counts the counters living in this process only; a server's counters do not show up in its
  // client.
  static inline int alive = 0;
  static inline std::function<void()> onDestroy;

  Counter() {
    ++alive;
    DefineProperty(
        "Total", [this](auto&) { return Variant(total_); },
        [this](auto&, const Variant& v) { total_ = runtime::CLng(v); });
    DefineMethod("Add", [this](std::vector<Variant>& a) {
      // Another argument count raises 450 and leaves the total alone. With a total of 2, adding 3
      // returns 5.
      if (a.size() != 1) runtime::Raise(450);
      total_ += runtime::CLng(a[0]);
      return Variant(total_);
    });
    DefineMethod("Echo", [](std::vector<Variant>& a) { return a.empty() ? Variant() : a[0]; });
    // The return type is spelled out because the body has no return statement and would otherwise
    // give void.
    DefineMethod("Fail", [](std::vector<Variant>& a) -> Variant {
      runtime::Raise(runtime::CLng(a.at(0)), "Counter", a.size() > 1 ? a[1].Str() : "");
    });
    // Raises n "Tick" events (argument: 1..n) and returns "done".
    DefineMethod("Ticks", [this](std::vector<Variant>& a) {
      int n = runtime::CLng(a.at(0));
      for (int i = 1; i <= n; ++i) RaiseEvent("Tick", {Variant(std::int32_t(i))});
      return Variant("done");
    });
    DefineMethod("RaiseUser", [this](std::vector<Variant>& a) {
      RaiseEvent("FoundUser", {Variant(std::make_shared<User>(a.at(0).Str(), a.at(1).Str()))});
      return Variant();
    });
    // Calls obj.Ping(arg) back and returns what it said.
    DefineMethod("Callback", [](std::vector<Variant>& a) {
      return runtime::CallMethod(a.at(0).Obj(), "Ping", {a.size() > 1 ? a[1] : Variant()});
    });
    // Pings the running object of another process, over a connection of its own.
    DefineMethod("PingRunning", [](std::vector<Variant>& a) {
      return runtime::CallMethod(com::GetObject(a.at(0).Str()), "Ping", {Variant("running")});
    });
    DefineMethod("Keep", [this](std::vector<Variant>& a) {
      // The reference holds the object until the next Keep or the end of this counter; IsKept
      // compares identity, not content.
      kept_ = a.at(0).Obj();
      return Variant();
    });
    DefineMethod("IsKept", [this](std::vector<Variant>& a) { return Variant(a.at(0).Obj() == kept_); });
    DefineMethod("Child", [](auto&) { return Variant(std::make_shared<Counter>()); });
    DefineMethod("User", [](std::vector<Variant>& a) {
      return Variant(std::make_shared<User>(a.at(0).Str(), a.at(1).Str()));
    });
    DefineMethod("Friends", [](std::vector<Variant>& a) {
      auto f = std::make_shared<Friends>();
      // The handle serves as the key too: ann gives a User with ann and ann@x under the key ann.
      for (auto& h : a) f->users_->Add(Variant(std::make_shared<User>(h.Str(), h.Str() + "@x")), h.Str());
      return Variant(f);
    });
    DefineMethod("Overwrite", [](std::vector<Variant>& a) {
      a.at(0) = Variant("changed");
      return Variant();
    });
    DefineMethod("Crash", [](auto&) {
      if (crash) crash();
      return Variant();
    });
    DefineProperty("Pid", [](auto&) { return Variant(std::int32_t(getpid())); });
  }
  ~Counter() override {
    // The count drops first, so the hook already sees the number without this counter.
    --alive;
    if (onDestroy) onDestroy();
  }
  std::string TypeName() const override { return "Counter"; }

 private:
  std::int32_t total_ = 0;
  runtime::ObjectPtr kept_;
};

// A client-side object the server calls back.
class Pinger : public runtime::DispatchObject {
 public:
  std::function<Variant(const Variant&)> onPing;
  int pings = 0;
  Pinger() {
    DefineMethod("Ping", [this](std::vector<Variant>& a) {
      // Counted before the handler runs, so a ping whose handler throws counts too.
      ++pings;
      return onPing ? onPing(a.at(0)) : Variant("pong");
    });
  }
};

}  // namespace comtest
