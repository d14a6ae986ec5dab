#pragma once
// The object layer: class registration, activation of local servers, running objects, calls
// by member name across processes, one-way events and releases.
//
// A Node is the object layer of one process (tests may run two on two loops). A server serves
// classes and running objects through endpoints: Unix sockets "<runtime>/<progid>.sock" (the
// identifier case-folded, as it compares without case), or an in-process table in tests. A
// client reaches them through proxies, which are runtime::Object and forward Invoke by member
// name. Objects cross as references; objects that implement ByValue cross as snapshots.
//
// A call blocks its caller until the return arrives; meanwhile the caller's node serves
// incoming calls to its own objects, queues incoming events (delivered on its loop after the
// call returns) and runs none of the loop's timers or posted calls. Both ends check the peer's
// user id on every connection.
//
// A local server (started with -Embedding):
//   com::Node& node = com::Node::Current();
//   node.ServeClass("Prog.Class", [] { return std::make_shared<MyClass>(); });
//   node.Listen(com::IsEmbedding(argc, argv));   // ends when its last client is gone
//   loop::Current().Run();
// MyClass derives from runtime::DispatchObject (members by name) and com::EventSource
// (RaiseEvent); a record that crosses by value implements com::ByValue.
// A program that others reach while it runs: RegisterLocalServer, PublishRunning, Listen().
// A client: com::CreateTyped / com::CreateObject / com::GetObject (runtime::CreateObject and
// GetObject reach the same), then runtime::CallMethod etc. on the proxy, com::Advise for its
// events.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "loop/Loop.h"
#include "runtime/Classes.h"
#include "runtime/Object.h"
#include "runtime/Signal.h"
#include "runtime/Variant.h"

namespace com {

using runtime::ObjectPtr;
using runtime::Variant;

// ---- Settings -------------------------------------------------------------------------------

struct Settings {
  // Creation by name retries the registry lookup this long (typed creation does not retry).
  loop::Millis lookupRetryMs = 2000;
  loop::Millis lookupIntervalMs = 50;
  // How long activation waits for a started local server to publish its endpoint.
  loop::Millis serverStartMs = 10000;
  loop::Millis connectIntervalMs = 50;
  // An -Embedding server that gets no create request this long ends.
  loop::Millis idleServerMs = 10000;
  // How activation waits between tries; default: real time. Tests count or script the waits
  // (register a class "during" them, advance a virtual clock) and never sleep.
  std::function<void(loop::Millis)> pause;
};
// Process-wide; tests set the bounds to 0 or replace pause.
Settings& CurrentSettings();

// ---- Registration (HKEY_CURRENT_USER Software\Classes) --------------------------------------

struct Registration {
  enum Kind { None, LocalServer, InprocServer };
  Kind kind = None;
  std::string path;  // executable or shared library, as registered
};
// Read afresh on every call: another process may have registered the class a moment ago.
Registration LookupClass(std::string_view progId);
void RegisterLocalServer(std::string_view progId, std::string_view exePath);
void RegisterInprocServer(std::string_view progId, std::string_view libraryPath);
void UnregisterClass(std::string_view progId);  // removes the class key with its subkeys

// True when the arguments hold "-Embedding" or "/Embedding" (any case): started by activation.
bool IsEmbedding(int argc, const char* const* argv);

// ---- Events ---------------------------------------------------------------------------------

// An event by name with its arguments (copies: nothing is written back to the raiser).
using EventSink = std::function<void(std::string_view event, std::vector<Variant>& args)>;

// Served objects that raise events derive from this (besides runtime::Object). In-process
// sinks and remote clients receive the same events, in the order raised.
class EventSource {
 public:
  virtual ~EventSource() = default;
  [[nodiscard]] runtime::Connection Advise(EventSink sink);
  // One-way: neither waits for the sinks of other processes nor fails because of them. An
  // error raised by a local sink is dropped there.
  void RaiseEvent(std::string_view event, std::vector<Variant> args = {});
  bool HasSinks() const { return sinks_.HasSinks(); }

 private:
  runtime::Signal<std::string_view, std::vector<Variant>&> sinks_;
};

// Subscribes to the events of an object: a served object (EventSource) or a proxy. An object
// without events raises 438. Releasing the token disconnects the sink; events for a released
// proxy are dropped.
[[nodiscard]] runtime::Connection Advise(const ObjectPtr& object, EventSink sink);

// ---- By-value records -----------------------------------------------------------------------

// Fields of a record as they stood when it crossed. Field values are plain values, nested
// ByValue objects or Collections (which cross by value inside a snapshot).
struct Snapshot {
  std::string typeName;
  std::vector<std::pair<std::string, Variant>> fields;
};

// Objects that cross a process boundary by value implement this.
class ByValue {
 public:
  virtual ~ByValue() = default;
  virtual Snapshot TakeSnapshot() const = 0;
};

// The receiver's copy: each field reads by name (property get, or a call without arguments);
// every other member raises 438; nothing can be written.
class SnapshotObject : public runtime::Object, public ByValue {
 public:
  explicit SnapshotObject(Snapshot s) : snap_(std::move(s)) {}
  std::string TypeName() const override { return snap_.typeName; }
  Variant Invoke(std::string_view member, runtime::CallKind kind,
                 std::vector<Variant>& args) override;
  Snapshot TakeSnapshot() const override { return snap_; }
  const Snapshot& snapshot() const { return snap_; }
  const Variant* Field(std::string_view name) const;  // nullptr when absent; names without case

 private:
  Snapshot snap_;
};

// Lets a program rebuild its own class from a snapshot of that type name (so members computed
// from fields, such as a display name, work on the copy). Without one: a SnapshotObject.
using SnapshotFactory = std::function<ObjectPtr(Snapshot)>;
void RegisterSnapshotType(std::string_view typeName, SnapshotFactory factory);

// ---- Nodes ----------------------------------------------------------------------------------

enum class Transport {
  Socket,     // Unix sockets in the runtime folder (the programs)
  InProcess,  // endpoints in a table of this process; same wire and marshalling (unit tests)
};

class Node {
 public:
  explicit Node(loop::Loop& loop, Transport transport = Transport::Socket);
  ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  // The node set by SetCurrent, else the process's own: created on first use on the current
  // loop with the socket transport, and never destroyed (proxies may outlive main).
  static Node& Current();
  static void SetCurrent(Node* node);  // nullptr: back to the process's own node
  loop::Loop& Loop() const;
  Transport transport() const;

  // ---- server side
  // Creation requests for progId run the factory; its error is the creation's error.
  void ServeClass(std::string_view progId, runtime::Factory factory);
  // GetObject(, progId) of any process finds the object; in this process without IPC.
  void PublishRunning(std::string_view progId, ObjectPtr object);
  void RevokeRunning(std::string_view progId);
  // Publishes an endpoint for every served class and running object (and for those added
  // later). An -Embedding server also ends when no create request comes in idleServerMs.
  // Raises 70 when another live server holds an endpoint, 75 for an unsafe runtime folder.
  void Listen(bool embedding = false);
  // Removes every endpoint of this node; connections stay.
  void Withdraw();
  bool Listening() const;
  // Called (posted to the loop) when the last client is gone: every reference that clients
  // held has been released or their connections closed. The endpoints are withdrawn before
  // the last reference is dropped. Default: runtime::End().
  void SetEndHook(std::function<void()> hook);
  std::size_t ClientCount() const;    // connections that hold references to our objects
  std::size_t ExportedCount() const;  // objects held by other processes

  // ---- client side
  // CreateObject by name: an in-process factory, else the registered class (retrying the
  // lookup), activating a local server or loading an in-process library; else 429.
  ObjectPtr CreateObject(std::string_view progId);
  // Typed creation: as above, but an unregistered class fails at once.
  ObjectPtr CreateTyped(std::string_view progId);
  // GetObject(, progId): a running object of this node, else of the class's running server.
  ObjectPtr GetObject(std::string_view progId);

  // ---- knobs for tests
  // The user id a peer must have (default: our effective uid). A server drops another peer;
  // a client takes another server for none.
  void SetTrustedUid(uid_t uid);
  // Closes every connection at once without a word, as a process that dies would.
  void Crash();
  // Serves what has arrived on this node's connections and endpoints, without the loop's
  // timers or posted calls; true when something was handled.
  bool ServeReady();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Shorthands on Node::Current().
ObjectPtr CreateObject(std::string_view progId);
ObjectPtr CreateTyped(std::string_view progId);
ObjectPtr GetObject(std::string_view progId);

// True for the proxy of a remote object; ProxyAlive is false once its connection is lost.
bool IsProxy(const ObjectPtr& object);
bool ProxyAlive(const ObjectPtr& object);

// Routes runtime::CreateObject / GetObject to Node::Current() and withdraws every endpoint at
// End. Idempotent; every Node's constructor calls it.
void InstallActivator();

// Withdraws the endpoints of every node of the process (the program is about to end).
void WithdrawAll();

}  // namespace com
