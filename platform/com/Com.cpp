/*
 * Lets nodes create, find and call each other's objects over Unix sockets, or over socket pairs
 * when both ends run in one thread. A Proxy turns a call into a numbered frame, and Node::Impl
 * sends it, then waits until a Return or Fail with that number arrives. While waiting it keeps
 * serving incoming requests, so the two sides may call back into each other. Each Connection
 * tracks the objects lent to its peer and the proxies received from it, and their counts must
 * agree. In an embedding node, the release of the last lent object withdraws the endpoints and
 * posts the process end.
 */
#include "com/Com.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <set>

#include "com/Inproc.h"
#include "com/Wire.h"
#include "runtime/App.h"
#include "runtime/Collection.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"
#include "win32/Folders.h"
#include "win32/Process.h"

namespace com {

using runtime::CallKind;
using runtime::Error;
using runtime::Raise;
using wire::Msg;
using wire::ProtocolError;
using wire::Reader;
using wire::Tag;
using wire::Writer;

class Connection;

namespace {

// Also a signal between nodes: Wait answers with it when the connection closes, and Activate takes
// it as a server on its way out and may start another.
constexpr long kUnavailable = 462;
constexpr long kCantCreate = 429;

// Program identifiers and snapshot type names are folded before they become map keys, so a lookup
// must fold as well.
std::string Fold(std::string_view s) { return runtime::FoldCase(s); }

// Connections hold raw pointers to peer nodes. Looking a pointer up here before use tells whether
// that node still exists.
std::set<const Node::Impl*>& LiveNodes() {
  static std::set<const Node::Impl*> s;
  return s;
}
// Folded progid to the node that serves it within this process. A key belongs to one node at a
// time; PublishEndpoint refuses a second.
std::map<std::string, Node::Impl*>& InProcessEndpoints() {
  static std::map<std::string, Node::Impl*> m;
  return m;
}
// Being a static inside a function, the map is built on first use, so registrations made during
// static initialisation work too.
std::map<std::string, SnapshotFactory>& SnapshotTypes() {
  static std::map<std::string, SnapshotFactory> m;
  return m;
}
// Null means no node was chosen, and Node::Current then falls back to the process-wide one.
Node* gCurrent = nullptr;

// An empty description, as ServeCreate sends with kUnavailable, goes through Raise by number and
// source instead of becoming an Error with blank text.
[[noreturn]] void RaiseReply(long number, const std::string& source, const std::string& description) {
  if (description.empty()) Raise(number, source);
  throw Error(number, source, description);
}

// The pause setting replaces the real sleep when present. Otherwise poll with no descriptors
// simply sleeps for that many milliseconds, and zero or less returns at once.
void Pause(loop::Millis ms) {
  auto& s = CurrentSettings();
  if (s.pause) {
    s.pause(ms);
  } else if (ms > 0) {
    poll(nullptr, 0, static_cast<int>(ms));
  }
}

// The kernel supplies the credentials of the other end, so the peer cannot state its own. If they
// cannot be read, the answer is false and callers refuse the connection.
bool PeerUidIs(int fd, uid_t uid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == uid;
}

void SetNonBlocking(int fd) {
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

// Runs code with this node's loop and node as the current ones (several nodes share a thread
// in tests), restoring the caller's afterwards.
class AsCurrent {
 public:
  // The initialisers save the old node and loop before the body replaces them, so nested instances
  // unwind in the right order.
  AsCurrent(Node* node, loop::Loop& loop) : node_(gCurrent), loop_(&loop::Loop::Current()) {
    gCurrent = node;
    loop::Loop::SetCurrent(&loop);
  }
  ~AsCurrent() {
    gCurrent = node_;
    loop::Loop::SetCurrent(loop_);
  }
  AsCurrent(const AsCurrent&) = delete;
  AsCurrent& operator=(const AsCurrent&) = delete;

 private:
  Node* node_;
  loop::Loop* loop_;
};

}  // namespace

// ---- Proxy ----------------------------------------------------------------------------------

class Proxy : public runtime::Object {
 public:
  // The shared connection outlives its socket: after a close the proxy can still look at it and
  // find closed set or node null.
  Proxy(std::shared_ptr<Connection> conn, std::uint64_t id, std::string typeName)
      : conn_(std::move(conn)), id_(id), typeName_(std::move(typeName)) {}
  ~Proxy() override;
  std::string TypeName() const override { return typeName_; }
  runtime::Variant Invoke(std::string_view member, CallKind kind,
                          std::vector<Variant>& args) override;
  runtime::Connection Advise(EventSink sink);
  bool Alive() const;

  std::shared_ptr<Connection> conn_;
  // The key of the object in the peer's exports table. It means nothing on another connection.
  std::uint64_t id_;
  std::string typeName_;
  std::uint32_t marshalCount_ = 1;  // references received; all released together
  // One Advise message covers the proxy however many sinks are connected, since the peer sends an
  // event once and sinks_ spreads it here.
  bool advised_ = false;
  runtime::Signal<std::string_view, std::vector<Variant>&> sinks_;
};

// ---- Connection -----------------------------------------------------------------------------

struct Reply {
  // False by default, so a Reply given just a number is already a failure.
  bool ok = false;
  Variant value;
  long number = 0;
  std::string source;
  std::string description;
};

// State of one socket as seen from one end. Methods of Node::Impl do the work on it, and proxies
// share ownership of it.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Node::Impl* node = nullptr;  // null once the node is gone
  Node::Impl* peer = nullptr;  // the other end's node with the in-process transport
  int fd = -1;
  loop::WatchId watch = 0;
  bool watched = false;
  bool closed = false;
  bool outgoing = false;  // we connected to a server
  std::string key;        // folded progid of an outgoing connection
  // Received bytes not yet cut into frames; the tail may be part of a frame that continues in the
  // next read.
  std::string inbuf;
  // Frames or parts of frames still to be written, in sending order.
  std::string outbuf;
  bool flushing = false;
  // Complete frames not yet handled. Reading and handling are separate so that Flush can read
  // without running any request.
  std::deque<std::string> frames;
  // Answers by request number. Nested calls can finish in another order than they began, so each
  // Wait picks out its own.
  std::map<std::uint64_t, Reply> replies;
  // One object lent to the peer. refs counts how often it was sent, and events holds the
  // subscription made for the peer's Advise.
  struct Export {
    ObjectPtr obj;
    std::uint32_t refs = 0;
    runtime::Connection events;
  };
  std::map<std::uint64_t, Export> exports;
  // Finds the id of an object already lent. The raw pointers stay valid because exports owns the
  // objects, so entries must leave both maps together.
  std::map<const runtime::Object*, std::uint64_t> exportIds;
  // Weak, because a proxy owns its connection; a strong pointer here would keep both alive for
  // good.
  std::map<std::uint64_t, std::weak_ptr<Proxy>> imports;
};

// ---- Node::Impl -----------------------------------------------------------------------------

struct Node::Impl {
  // A listening address. dev and ino identify the socket file as it was created, so withdrawal can
  // tell it from a later one with the same name.
  struct Endpoint {
    std::string path;
    int fd = -1;
    loop::WatchId watch = 0;
    dev_t dev = 0;
    ino_t ino = 0;
  };
  // The weak proxy means a queued event does not keep a released object in use; DeliverEvents
  // skips it if the proxy has gone.
  struct PendingEvent {
    std::weak_ptr<Proxy> proxy;
    std::string name;
    std::vector<Variant> args;
  };

  Node* self;
  loop::Loop& loop;
  Transport transport;
  uid_t trusted = geteuid();
  bool listening = false;
  // Set for a server that should end once its clients are gone. Once set, a later Listen does not
  // clear it.
  bool embedding = false;
  // Becomes true with the first exported object, so an embedding server does not end before a
  // client has had anything.
  bool everServed = false;
  bool ending = false;
  // Stops a second end from being posted. The destructor sets it too, so that closing connections
  // cannot post one.
  bool endPosted = false;
  // Number of Wait calls on the stack. Events are held back while it is above zero.
  int waitDepth = 0;
  bool deliverPosted = false;
  loop::TimerId idleTimer = 0;
  std::function<void()> endHook;
  std::map<std::string, runtime::Factory> classes;  // folded progid
  std::map<std::string, ObjectPtr> running;         // folded progid
  std::map<std::string, Endpoint> endpoints;        // folded progid
  std::vector<std::shared_ptr<Connection>> conns;
  // Open client connections by folded progid, for reuse. Weak, because conns holds the owning
  // pointers.
  std::map<std::string, std::weak_ptr<Connection>> outgoing;
  std::deque<PendingEvent> events;
  // Numbers both requests and exported objects. It starts at 1 and is never reset, so an id is not
  // reused after a release.
  std::uint64_t nextId = 1;
  // Posted tasks keep a weak pointer to this. It expires with the Impl, and a task that runs later
  // returns without touching it.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  Impl(Node* n, loop::Loop& l, Transport t) : self(n), loop(l), transport(t) {
    LiveNodes().insert(this);
  }
  // The end flags come first, since dropping objects in Close would otherwise start an end. node
  // is cleared in a second pass because an object dropped from one connection may be a proxy that
  // still sends its release over another.
  ~Impl() {
    ending = true;
    endPosted = true;
    if (idleTimer) loop.KillTimer(idleTimer);
    Withdraw();
    auto all = conns;
    for (auto& c : all) Close(c);
    for (auto& c : all) c->node = nullptr;
    LiveNodes().erase(this);
  }

  // -- marshalling

  void Marshal(Writer& w, const std::shared_ptr<Connection>& c, const Variant& v, int depth,
               bool inSnapshot) {
    // Stops arrays or snapshots nested too deeply. Unmarshal has the same limit but closes the
    // connection, so failing here costs the caller just this one call.
    if (depth > wire::kMaxDepth) Raise(28, "com", "Out of stack space");
    const auto& st = v.storage();
    // The case numbers are positions in Variant's storage type. If that order changes, these must
    // change with it, or std::get throws.
    switch (st.index()) {
      case 0: w.U8(std::uint8_t(Tag::Empty)); break;
      case 1: w.U8(std::uint8_t(Tag::Null)); break;
      // The cast keeps the bits, and Unmarshal casts back: -2 travels as 65534 and arrives as -2.
      case 2: w.U8(std::uint8_t(Tag::Integer)); w.U16(std::uint16_t(std::get<std::int16_t>(st))); break;
      case 3: w.U8(std::uint8_t(Tag::Long)); w.U32(std::uint32_t(std::get<std::int32_t>(st))); break;
      case 4: w.U8(std::uint8_t(Tag::Double)); w.F64(std::get<double>(st)); break;
      case 5: w.U8(std::uint8_t(Tag::Date)); w.F64(std::get<runtime::Date>(st).value); break;
      case 6: w.U8(std::uint8_t(Tag::String)); w.Text(std::get<std::string>(st)); break;
      case 7: MarshalObject(w, c, std::get<ObjectPtr>(st), depth, inSnapshot, false); break;
      case 8: w.U8(std::uint8_t(Tag::ErrorValue)); w.U32(std::uint32_t(std::get<runtime::ErrorValue>(st).code)); break;
      case 9: w.U8(std::uint8_t(Tag::Boolean)); w.U8(std::get<bool>(st) ? 1 : 0); break;
      case 10: w.U8(std::uint8_t(Tag::Byte)); w.U8(std::get<std::uint8_t>(st)); break;
      case 11: {
        // An array variant without an array behind it arrives as Empty.
        const auto& a = std::get<runtime::ArrayPtr>(st);
        if (!a) {
          w.U8(std::uint8_t(Tag::Empty));
          break;
        }
        w.U8(std::uint8_t(Tag::Array));
        // Lower bound, count, then the items. An array from 1 holding two items is written as 1, 2
        // and the two values; a negative bound survives as its bit pattern.
        w.U32(std::uint32_t(static_cast<std::int32_t>(a->LBound())));
        w.U32(std::uint32_t(a->Count()));
        for (const auto& item : a->items()) Marshal(w, c, item, depth + 1, inSnapshot);
        break;
      }
      case 12: {
        const auto& b = std::get<runtime::Bytes>(st);
        w.U8(std::uint8_t(Tag::Bytes));
        w.Text(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
        break;
      }
      default: w.U8(std::uint8_t(Tag::Empty)); break;
    }
  }

  // The first match decides: nothing, the receiver's own object, a copy by value, a collection
  // inside a copy, else a reference. forceRef skips the copying cases, because created and running
  // objects must stay live in the server.
  void MarshalObject(Writer& w, const std::shared_ptr<Connection>& c, const ObjectPtr& obj,
                     int depth, bool inSnapshot, bool forceRef) {
    if (!obj) {
      w.U8(std::uint8_t(Tag::Nothing));
      return;
    }
    // An object that came from this peer goes back as its own id, so the peer gets the original
    // and not a proxy to a proxy. A proxy from another connection is exported like a local object,
    // and calls on it pass through this node.
    if (auto p = std::dynamic_pointer_cast<Proxy>(obj); p && p->conn_ == c) {
      w.U8(std::uint8_t(Tag::ObjectOfReceiver));
      w.U64(p->id_);
      return;
    }
    if (!forceRef) {
      if (auto bv = std::dynamic_pointer_cast<ByValue>(obj)) {
        // Fields are written with inSnapshot set, which makes a collection among them travel as a
        // copy. Outside a snapshot a collection goes by reference.
        Snapshot s = bv->TakeSnapshot();
        w.U8(std::uint8_t(Tag::Snapshot));
        w.Text(s.typeName);
        w.U32(std::uint32_t(s.fields.size()));
        for (const auto& [name, value] : s.fields) {
          w.Text(name);
          Marshal(w, c, value, depth + 1, true);
        }
        return;
      }
      if (auto col = std::dynamic_pointer_cast<runtime::Collection>(obj); col && inSnapshot) {
        w.U8(std::uint8_t(Tag::Collection));
        auto items = col->Snapshot();
        // KeyAt gives an empty string both for an item without a key and for one whose key is
        // empty. Comparing addresses with the item found under the empty key separates them: keys
        // "a", none and "" give the flags 1, 0 and 1.
        bool emptyKey = col->Exists("");
        const Variant* emptyKeyItem = emptyKey ? &col->Item(Variant("")) : nullptr;
        w.U32(std::uint32_t(items.size()));
        for (long i = 1; i <= static_cast<long>(items.size()); ++i) {
          std::string key = col->KeyAt(i);
          bool hasKey = !key.empty() || (emptyKeyItem && &(*col)[i] == emptyKeyItem);
          w.U8(hasKey ? 1 : 0);
          w.Text(key);
          Marshal(w, c, items[static_cast<std::size_t>(i - 1)], depth + 1, true);
        }
        return;
      }
    }
    w.U8(std::uint8_t(Tag::ObjectOfSender));
    w.U64(Export(c, obj));
    w.Text(obj->TypeName());
  }

  // Sending an object again reuses its id and adds one reference, while Import on the other side
  // adds one to marshalCount_. The two counts let HandleRelease notice a reference that was still
  // on its way.
  std::uint64_t Export(const std::shared_ptr<Connection>& c, const ObjectPtr& obj) {
    everServed = true;
    if (auto it = c->exportIds.find(obj.get()); it != c->exportIds.end()) {
      ++c->exports[it->second].refs;
      return it->second;
    }
    std::uint64_t id = nextId++;
    c->exports[id] = Connection::Export{obj, 1, {}};
    c->exportIds[obj.get()] = id;
    return id;
  }

  // Reads what Marshal wrote. Anything that does not fit throws ProtocolError, and Dispatch then
  // closes the connection, since the rest of the message can no longer be trusted to line up.
  Variant Unmarshal(Reader& r, const std::shared_ptr<Connection>& c, int depth) {
    if (depth > wire::kMaxDepth) throw ProtocolError{};
    auto tag = static_cast<Tag>(r.U8());
    switch (tag) {
      case Tag::Empty: return Variant();
      case Tag::Null: return Variant(runtime::Null);
      case Tag::Boolean: return Variant(r.U8() != 0);
      case Tag::Integer: return Variant(static_cast<std::int16_t>(r.U16()));
      case Tag::Long: return Variant(static_cast<std::int32_t>(r.U32()));
      case Tag::Double: return Variant(r.F64());
      case Tag::Date: return Variant(runtime::Date{r.F64()});
      case Tag::String: return Variant(r.Text());
      case Tag::Bytes: {
        std::string s = r.Text();
        return Variant(runtime::Bytes(s.begin(), s.end()));
      }
      case Tag::Byte: return Variant(r.U8());
      case Tag::ErrorValue: return Variant(runtime::ErrorValue{static_cast<std::int32_t>(r.U32())});
      case Tag::Nothing: return Variant(nullptr);
      case Tag::Array: {
        auto lbound = static_cast<std::int32_t>(r.U32());
        // The count is the peer's word, so no memory is reserved for it; the vector grows as items
        // are actually read.
        std::uint32_t n = r.U32();
        std::vector<Variant> items;
        for (std::uint32_t i = 0; i < n; ++i) items.push_back(Unmarshal(r, c, depth + 1));
        return Variant(runtime::MakeArray(std::move(items), lbound));
      }
      case Tag::ObjectOfSender: {
        std::uint64_t id = r.U64();
        std::string type = r.Text();
        return Variant(Import(c, id, std::move(type)));
      }
      case Tag::ObjectOfReceiver: {
        // The peer names one of our own objects. An id that is not lent to this connection breaks
        // the protocol.
        auto it = c->exports.find(r.U64());
        if (it == c->exports.end()) throw ProtocolError{};
        return Variant(it->second.obj);
      }
      case Tag::Snapshot: {
        Snapshot s;
        s.typeName = r.Text();
        std::uint32_t n = r.U32();
        for (std::uint32_t i = 0; i < n; ++i) {
          std::string name = r.Text();
          s.fields.emplace_back(std::move(name), Unmarshal(r, c, depth + 1));
        }
        // A registered factory builds the receiver's own type, and a null result from it counts as
        // a protocol error. Without a factory the values stay readable through SnapshotObject.
        auto f = SnapshotTypes().find(Fold(s.typeName));
        if (f != SnapshotTypes().end()) {
          ObjectPtr o = f->second(std::move(s));
          if (o) return Variant(o);
          throw ProtocolError{};
        }
        return Variant(std::make_shared<SnapshotObject>(std::move(s)));
      }
      case Tag::Collection: {
        auto col = runtime::NewCollection();
        std::uint32_t n = r.U32();
        for (std::uint32_t i = 0; i < n; ++i) {
          bool hasKey = r.U8() != 0;
          std::string key = r.Text();
          Variant item = Unmarshal(r, c, depth + 1);
          // An item the collection refuses means a malformed message, so the Error becomes a
          // ProtocolError and closes the connection instead of failing one request.
          try {
            if (hasKey)
              col->Add(std::move(item), key);
            else
              col->Add(std::move(item));
          } catch (const Error&) {
            throw ProtocolError{};
          }
        }
        return Variant(col);
      }
    }
    // Reached when the tag byte matches no case.
    throw ProtocolError{};
  }

  // One live proxy per id and connection, so the same remote object compares equal here. An
  // expired entry is replaced by a new proxy with a count of its own.
  std::shared_ptr<Proxy> Import(const std::shared_ptr<Connection>& c, std::uint64_t id,
                                std::string type) {
    if (auto it = c->imports.find(id); it != c->imports.end())
      if (auto p = it->second.lock()) {
        ++p->marshalCount_;
        return p;
      }
    auto p = std::make_shared<Proxy>(c, id, std::move(type));
    c->imports[id] = p;
    return p;
  }

  // -- sending

  bool Send(const std::shared_ptr<Connection>& c, const std::string& frame) {
    // True means that the frame was written or left to an outer Flush, not that the peer has
    // handled it.
    if (c->closed) return false;
    c->outbuf += frame;
    return Flush(c);
  }

  bool Flush(const std::shared_ptr<Connection>& c) {
    if (c->flushing) return true;  // the outer flush writes it, in order
    c->flushing = true;
    // Clears the flag on whichever way out is taken; a flag left set would stop further writing on
    // this connection.
    struct Done {
      Connection& c;
      ~Done() { c.flushing = false; }
    } done{*c};
    while (!c->outbuf.empty() && !c->closed) {
      // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that ends the
      // process.
      ssize_t n = ::send(c->fd, c->outbuf.data(), c->outbuf.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        // A send may take just a part: of 100 bytes with 60 sent, the last 40 stay for the next
        // round.
        c->outbuf.erase(0, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (c->peer) {
          // One thread serves both ends: let the other end read.
          if (LiveNodes().count(c->peer) && PumpPeer(c->peer)) continue;
          // The other node is gone or could do nothing, so the full socket would never drain and
          // waiting would hang this thread.
          Close(c);
          return false;
        }
        // Keep reading while we wait, so two processes writing to each other both move on.
        pollfd p{c->fd, POLLOUT | POLLIN, 0};
        // Frames read here are just queued, not handled, so no request runs in the middle of a
        // write. Wait and ProcessConn pick them up later.
        if (poll(&p, 1, -1) > 0 && (p.revents & POLLIN)) {
          if (!ReadAvailable(c)) continue;
        }
        continue;
      }
      Close(c);
      return false;
    }
    return !c->closed;
  }

  // The frame is built completely before anything is sent. If a value cannot be marshalled, no
  // partial Return is on the wire and the caller can still get a Fail.
  void SendReturn(const std::shared_ptr<Connection>& c, std::uint64_t req, const Variant& v,
                  bool forceRef) {
    Writer w;
    w.U8(std::uint8_t(Msg::Return));
    w.U64(req);
    if (forceRef && v.IsObject())
      MarshalObject(w, c, v.Obj(), 0, false, true);
    else
      Marshal(w, c, v, 0, false);
    Send(c, w.Frame());
  }

  void SendFail(const std::shared_ptr<Connection>& c, std::uint64_t req, long number,
                const std::string& source, const std::string& description) {
    Writer w;
    w.U8(std::uint8_t(Msg::Fail));
    w.U64(req);
    // Passing through 32 signed bits keeps negative error numbers; Dispatch casts them back the
    // same way.
    w.U32(std::uint32_t(static_cast<std::int32_t>(number)));
    w.Text(source);
    w.Text(description);
    Send(c, w.Frame());
  }

  // -- receiving

  // Reads what is there into frames; returns false when the peer has closed its end.
  bool ReadAvailable(const std::shared_ptr<Connection>& c) {
    if (c->closed) return false;
    char buf[65536];
    bool open = true;
    for (;;) {
      ssize_t n = ::recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        c->inbuf.append(buf, static_cast<std::size_t>(n));
        // A read that does not fill the buffer has emptied the socket for now. Exactly 65536 bytes
        // may leave more behind, so the loop reads again.
        if (static_cast<std::size_t>(n) < sizeof buf) break;  // drained for now
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      // Zero bytes mean that the peer closed its end; other errors count the same. Frames received
      // before that are still cut out below.
      open = false;
      break;
    }
    try {
      std::string body;
      while (wire::NextFrame(c->inbuf, body)) c->frames.push_back(std::move(body));
    } catch (const ProtocolError&) {
      // A broken frame is treated as a closed peer. Good frames ahead of it are already queued and
      // are handled first by ProcessConn.
      return false;
    }
    return open;
  }

  // Taken by value, so the connection survives when Close removes it from conns during the loop.
  bool ProcessConn(std::shared_ptr<Connection> c) {
    if (c->closed) return false;
    bool open = ReadAvailable(c);
    bool did = false;
    // closed is tested again each round, since handling a frame may close the connection. Frames
    // are handled before the close below, so a reply sent just before the peer left still counts.
    while (!c->closed && !c->frames.empty()) {
      std::string body = std::move(c->frames.front());
      // Taken off the queue before it is handled: a request can end up in Wait, whose ServeQueued
      // goes on with the frames behind it.
      c->frames.pop_front();
      Dispatch(c, body);
      did = true;
    }
    if (!open && !c->closed) {
      Close(c);
      did = true;
    }
    return did;
  }

  void Dispatch(const std::shared_ptr<Connection>& c, const std::string& body) {
    // What a run-time error while reading a message (a receiver's snapshot type that fails)
    // answers: the request it belongs to fails, an event is dropped.
    Msg m{};
    // Declared outside the try block so that the handlers below know which request to answer.
    std::uint64_t req = 0;
    try {
      Reader r(body);
      m = static_cast<Msg>(r.U8());
      switch (m) {
        case Msg::Create:
          req = r.U64();
          ServeCreate(c, req, r.Text());
          break;
        case Msg::GetRunning:
          req = r.U64();
          ServeGetRunning(c, req, r.Text());
          break;
        case Msg::Call: {
          req = r.U64();
          std::uint64_t obj = r.U64();
          std::uint8_t kind = r.U8();
          // Checked before the cast, so that the byte is a valid CallKind for the object called.
          if (kind > std::uint8_t(CallKind::PropertyPutRef)) throw ProtocolError{};
          std::string member = r.Text();
          std::uint32_t n = r.U32();
          std::vector<Variant> args;
          // Starts at depth 1, as Proxy::Invoke does when writing, so that both ends reach the
          // limit at the same nesting. Returned values start at 0 on both ends.
          for (std::uint32_t i = 0; i < n; ++i) args.push_back(Unmarshal(r, c, 1));
          ServeCall(c, req, obj, static_cast<CallKind>(kind), member, args);
          break;
        }
        case Msg::Return: {
          req = r.U64();
          Reply rep;
          rep.ok = true;
          rep.value = Unmarshal(r, c, 0);
          c->replies[req] = std::move(rep);
          break;
        }
        case Msg::Fail: {
          req = r.U64();
          Reply rep;
          rep.number = static_cast<std::int32_t>(r.U32());
          rep.source = r.Text();
          rep.description = r.Text();
          c->replies[req] = std::move(rep);
          break;
        }
        case Msg::Event: {
          std::uint64_t obj = r.U64();
          std::string name = r.Text();
          std::uint32_t n = r.U32();
          std::vector<Variant> args;
          for (std::uint32_t i = 0; i < n; ++i) args.push_back(Unmarshal(r, c, 1));
          auto it = c->imports.find(obj);
          if (it == c->imports.end() || it->second.expired()) break;  // released: dropped
          // Handlers do not run here, because this may be inside a Wait; the event is queued until
          // the loop delivers it.
          events.push_back(PendingEvent{it->second, std::move(name), std::move(args)});
          PostDeliver();
          break;
        }
        case Msg::Release: {
          std::uint64_t obj = r.U64();
          HandleRelease(c, obj, r.U32());
          break;
        }
        case Msg::Advise: HandleAdvise(c, r.U64()); break;
        default: throw ProtocolError{};
      }
    } catch (const ProtocolError&) {
      Close(c);
    } catch (const Error& e) {
      if (m == Msg::Call || m == Msg::Create || m == Msg::GetRunning) {
        SendFail(c, req, e.Number, e.Source, e.Description);
      } else if (m == Msg::Return) {
        // A result that cannot be built still has to finish the call. Without this reply the
        // caller's Wait would find nothing under its number and go on waiting.
        Reply rep;
        rep.number = e.Number;
        rep.source = e.Source;
        rep.description = e.Description;
        c->replies[req] = std::move(rep);
      }
      runtime::Err().Clear();
    }
  }

  // -- serving

  void ServeCreate(const std::shared_ptr<Connection>& c, std::uint64_t req, const std::string& progId) {
    auto it = classes.find(Fold(progId));
    // kUnavailable rather than kCantCreate: it tells Activate that this server is leaving and that
    // another may be started.
    if (ending) return SendFail(c, req, kUnavailable, "com", "");
    if (it == classes.end()) return SendFail(c, req, kCantCreate, "com", runtime::ErrorText(kCantCreate));
    // A client has come, so the idle end is called off before the factory runs.
    if (idleTimer) {
      loop.KillTimer(idleTimer);
      idleTimer = 0;
    }
    // A copy, because the factory may itself change the class table while it runs.
    runtime::Factory f = it->second;
    Serve(c, req, [&] { return Variant(f()); }, true);
  }

  void ServeGetRunning(const std::shared_ptr<Connection>& c, std::uint64_t req, const std::string& progId) {
    auto it = running.find(Fold(progId));
    // An ending node answers as if nothing were running; unlike Create, this does not lead to the
    // start of another server.
    if (it == running.end() || ending)
      return SendFail(c, req, kCantCreate, "com", runtime::ErrorText(kCantCreate));
    SendReturn(c, req, Variant(it->second), true);
  }

  void ServeCall(const std::shared_ptr<Connection>& c, std::uint64_t req, std::uint64_t objId,
                 CallKind kind, const std::string& member, std::vector<Variant>& args) {
    auto it = c->exports.find(objId);
    if (it == c->exports.end()) return SendFail(c, req, kUnavailable, "com", "");
    ObjectPtr obj = it->second.obj;  // a release during the call must not free it
    Serve(c, req, [&] { return obj->Invoke(member, kind, args); }, false);
  }

  template <class F>
  void Serve(const std::shared_ptr<Connection>& c, std::uint64_t req, F&& body, bool forceRef) {
    // Code run for the caller must see this node and loop as current. With several nodes in one
    // thread, the caller's own would otherwise be in place.
    AsCurrent current(self, loop);
    runtime::Err().Clear();
    try {
      Variant v = body();
      // A factory that yields Nothing is reported as a failed creation.
      if (forceRef && v.IsObject() && v.IsNothing()) Raise(kCantCreate);
      SendReturn(c, req, v, forceRef);
    } catch (const Error& e) {
      SendFail(c, req, e.Number, e.Source, e.Description);
    } catch (...) {
      // Not a run-time error (the process is ending): the caller sees a server that went.
      SendFail(c, req, kUnavailable, "com", "");
      runtime::Err().Clear();
      // The caller has its answer by now, so the exception can go on and unwind this process.
      throw;
    }
    runtime::Err().Clear();
  }

  void HandleRelease(const std::shared_ptr<Connection>& c, std::uint64_t id, std::uint32_t count) {
    auto it = c->exports.find(id);
    if (it == c->exports.end()) return;
    // With 3 references sent and a release of 2, one was still under way when the proxy died. The
    // object stays with 1 for the proxy that reference creates.
    if (it->second.refs > count) {
      it->second.refs -= count;
      return;
    }
    // The object about to go is still counted, hence 1. Endpoints are withdrawn before its
    // termination code runs, so new clients do not reach a server that is ending.
    if (embedding && ExportedCount() == 1) BeginEnd();
    // Moved out and struck from both maps before it is destroyed, since its termination may call
    // back into this node and must find the tables consistent.
    ObjectPtr obj = std::move(it->second.obj);
    runtime::Connection token = std::move(it->second.events);
    c->exportIds.erase(obj.get());
    c->exports.erase(it);
    token.reset();
    {
      AsCurrent current(self, loop);
      obj.reset();  // may run the object's termination
    }
    CheckClientsGone();
    CloseIfUnused(c);
  }

  void HandleAdvise(const std::shared_ptr<Connection>& c, std::uint64_t id) {
    auto it = c->exports.find(id);
    // A repeated Advise is ignored; a second subscription would deliver each event twice.
    if (it == c->exports.end() || it->second.events) return;
    // The sink is kept by the connection's own export entry, so a strong pointer would make a
    // cycle and the connection would never be freed.
    std::weak_ptr<Connection> weak = c;
    EventSink sink = [weak, id](std::string_view name, std::vector<Variant>& args) {
      auto conn = weak.lock();
      if (!conn || conn->closed || !conn->node) return;
      Impl* n = conn->node;
      Writer w;
      w.U8(std::uint8_t(Msg::Event));
      w.U64(id);
      w.Text(name);
      w.U32(std::uint32_t(args.size()));
      for (const auto& a : args) n->Marshal(w, conn, a, 1, false);
      n->Send(conn, w.Frame());
    };
    // Advise has no reply, so the error of an object that offers no events is dropped here.
    runtime::Ignore([&] { it->second.events = com::Advise(it->second.obj, std::move(sink)); });
  }

  // -- events

  void PostDeliver() {
    // One posted task empties the whole queue, so further events need no task of their own.
    if (deliverPosted) return;
    deliverPosted = true;
    std::weak_ptr<bool> token = alive;
    loop.Post([this, token] {
      if (token.expired()) return;
      deliverPosted = false;
      DeliverEvents();
    });
  }

  void DeliverEvents() {
    AsCurrent current(self, loop);
    // Nothing is delivered during an outgoing call, so a handler does not run in the middle of the
    // caller's code. When the outermost Wait ends, it posts the delivery again.
    while (waitDepth == 0 && !events.empty()) {
      // Removed before the handlers run, since they may make calls that add events to the queue.
      PendingEvent ev = std::move(events.front());
      events.pop_front();
      auto p = ev.proxy.lock();
      if (!p) continue;
      runtime::Err().Clear();
      p->sinks_(ev.name, ev.args);
      runtime::Err().Clear();
    }
  }

  // -- waiting

  bool PumpPeer(Impl* peer) {
    // The peer's node serves on this same thread, so its node and loop stand in as current for
    // that time.
    AsCurrent current(peer->self, peer->loop);
    return peer->ServeReady();
  }

  bool ServeReady() {
    bool did = false;
    // Works on copies of the endpoints and connections, because serving a request may change
    // either table.
    for (auto& [key, ep] : std::map<std::string, Endpoint>(endpoints))
      if (ep.fd >= 0) did |= AcceptPending(ep.fd);
    auto snapshot = conns;
    for (auto& c : snapshot) did |= ProcessConn(c);
    return did;
  }

  // Blocks the caller but not the node: requests from any connection are served in between, which
  // lets the called object call back. Returns the reply, or a failed one when none can come.
  Reply Wait(const std::shared_ptr<Connection>& c, std::uint64_t req) {
    ++waitDepth;
    struct Done {
      Impl& n;
      ~Done() {
        // Only the outermost Wait restarts the delivery of events that piled up in the meantime.
        if (--n.waitDepth == 0 && !n.events.empty()) n.PostDeliver();
      }
    } done{*this};
    for (;;) {
      // Looked up before closed is tested, so an answer that arrived just before the connection
      // closed is still returned.
      if (auto it = c->replies.find(req); it != c->replies.end()) {
        Reply r = std::move(it->second);
        c->replies.erase(it);
        return r;
      }
      if (c->closed) {
        Reply r;
        r.number = kUnavailable;
        return r;
      }
      // Frames that Flush read ahead no longer make a descriptor readable. Polling before handling
      // them could block with the answer already in memory.
      if (ServeQueued()) continue;
      if (transport == Transport::InProcess) {
        if (ServeReady()) continue;
        bool progress = false;
        // A set, since several connections may lead to the same node. Pointers are checked first
        // because a peer node may have been destroyed.
        std::set<Impl*> peers;
        for (auto& other : conns)
          if (other->peer && LiveNodes().count(other->peer)) peers.insert(other->peer);
        for (Impl* p : peers) progress |= PumpPeer(p);
        if (!progress) {
          // Nothing in this thread can still answer.
          Reply r;
          r.number = kUnavailable;
          return r;
        }
        continue;
      }
      // Sockets: block until one of our connections or endpoints has something.
      std::vector<pollfd> fds;
      std::vector<std::shared_ptr<Connection>> owners;
      for (auto& other : conns)
        if (!other->closed) {
          fds.push_back(pollfd{other->fd, POLLIN, 0});
          owners.push_back(other);
        }
      for (auto& [key, ep] : endpoints)
        if (ep.fd >= 0) fds.push_back(pollfd{ep.fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) <= 0) continue;
      // The first owners.size() entries are connections and the rest are listeners: with 3
      // connections, index 3 is the first endpoint. owners also keeps the connections alive while
      // earlier ones are handled.
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        if (i < owners.size())
          ProcessConn(owners[i]);
        else
          AcceptPending(fds[i].fd);
      }
    }
  }

  // Frames already read but not yet handled; no system calls.
  bool ServeQueued() {
    bool did = false;
    auto snapshot = conns;
    for (auto& c : snapshot)
      while (!c->closed && !c->frames.empty()) {
        std::string body = std::move(c->frames.front());
        c->frames.pop_front();
        Dispatch(c, body);
        did = true;
      }
    return did;
  }

  // -- connections

  std::shared_ptr<Connection> Adopt(int fd, Impl* peer, bool isOutgoing) {
    SetNonBlocking(fd);
    auto c = std::make_shared<Connection>();
    c->node = this;
    c->peer = peer;
    c->fd = fd;
    c->outgoing = isOutgoing;
    // The loop's callback must not keep the connection alive, so it holds a weak pointer.
    std::weak_ptr<Connection> weak = c;
    c->watch = loop.WatchFd(fd, POLLIN, [this, weak](short) {
      if (auto conn = weak.lock()) ProcessConn(conn);
    });
    c->watched = true;
    conns.push_back(c);
    return c;
  }

  bool AcceptPending(int listenFd) {
    bool did = false;
    // The listening socket does not block, so accept4 fails once the queue is empty and that ends
    // the loop.
    for (;;) {
      int fd = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) break;
      did = true;
      if (!PeerUidIs(fd, trusted)) {
        close(fd);  // another user's process
        continue;
      }
      Adopt(fd, nullptr, false);
    }
    return did;
  }

  // Does nothing the second time. It removes the connection from conns, so callers that walk that
  // list use a copy.
  void Close(const std::shared_ptr<Connection>& c) {
    if (c->closed) return;
    // Set before anything else: objects dropped below may run code that reaches this connection
    // again, and it must find it closed.
    c->closed = true;
    if (c->watched) loop.UnwatchFd(c->watch);
    c->watched = false;
    close(c->fd);
    c->frames.clear();
    std::erase(conns, c);
    if (c->outgoing) {
      auto it = outgoing.find(c->key);
      // A newer connection may have been stored under the same key; its entry must stay.
      if (it != outgoing.end() && it->second.lock() == c) outgoing.erase(it);
    }
    if (c->exports.empty()) return;
    // The client's references go with it; when no other client holds any, the endpoints go
    // before the objects.
    if (embedding && ExportedCount() == 0) BeginEnd();
    // Both tables are emptied before the objects are destroyed, since their termination code may
    // look into them.
    auto dropped = std::move(c->exports);
    c->exports.clear();
    c->exportIds.clear();
    {
      AsCurrent current(self, loop);
      dropped.clear();
    }
    CheckClientsGone();
  }

  // Only the client side hangs up, and not while it holds proxies, lends objects or has an
  // uncollected reply. A server's end closes when the client's does.
  void CloseIfUnused(const std::shared_ptr<Connection>& c) {
    if (c->outgoing && !c->closed && c->imports.empty() && c->exports.empty() && c->replies.empty())
      Close(c);
  }

  // Returns null for any failure, without raising, so Activate can take it as a reason to start
  // the server. An open connection for the same progid is reused.
  std::shared_ptr<Connection> ConnectTo(std::string_view progId) {
    if (!detail::ValidProgId(progId)) return nullptr;
    std::string key = Fold(progId);
    if (auto it = outgoing.find(key); it != outgoing.end())
      if (auto c = it->second.lock(); c && !c->closed) return c;
    std::shared_ptr<Connection> c;
    if (transport == Transport::InProcess) {
      auto it = InProcessEndpoints().find(key);
      if (it == InProcessEndpoints().end()) return nullptr;
      Impl* server = it->second;
      int fds[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
      if (!PeerUidIs(fds[0], trusted)) {
        close(fds[0]);
        close(fds[1]);
        return nullptr;
      }
      if (!PeerUidIs(fds[1], server->trusted)) {
        close(fds[1]);  // the server drops us: our end reads the close later
        c = Adopt(fds[0], nullptr, true);
      } else {
        server->Adopt(fds[1], this, false);
        c = Adopt(fds[0], server, true);
      }
    } else {
      std::string path;
      try {
        path = win32::SocketPath(key + ".sock");
      } catch (const Error&) {
        return nullptr;  // no safe runtime folder: no server can be reached
      }
      sockaddr_un addr{};
      addr.sun_family = AF_UNIX;
      // The path needs room for its terminating zero: with the 108 bytes Linux gives, 107
      // characters fit and 108 are refused.
      if (path.size() >= sizeof addr.sun_path) return nullptr;
      std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return nullptr;
      if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return nullptr;
      }
      if (!PeerUidIs(fd, trusted)) {
        close(fd);  // another user's listener is no server of ours
        return nullptr;
      }
      c = Adopt(fd, nullptr, true);
    }
    // The key lets Close find and remove this entry again.
    c->key = key;
    outgoing[key] = c;
    return c;
  }

  // -- endpoints and lifetime

  void PublishEndpoint(const std::string& key) {
    // Publishing twice is harmless, so Listen may run again and a class and a running object may
    // share a progid.
    if (endpoints.count(key)) return;
    if (transport == Transport::InProcess) {
      // emplace leaves an existing entry alone, so another node that already serves the progid
      // keeps it.
      auto [it, added] = InProcessEndpoints().emplace(key, this);
      if (!added && it->second != this) Raise(70, "com", "another server serves " + key);
      endpoints[key] = Endpoint{};
      return;
    }
    std::string path = win32::SocketPath(key + ".sock");  // 75 when unsafe
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) Raise(75, "com", "socket path too long");
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) Raise(70, "com", std::strerror(errno));
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      if (errno != EADDRINUSE) {
        // Saved first, because close may change errno.
        int e = errno;
        close(fd);
        Raise(70, "com", std::strerror(e));
      }
      // A live server answers there; a stale socket file of a dead one is replaced.
      int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      // A dead server's socket file refuses the connection, while a live one accepts it.
      bool live = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
      if (probe >= 0) close(probe);
      struct stat st {};
      // The file is removed just when nobody answers and it is a socket owned by this user. In
      // other cases the name counts as taken.
      if (live || lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        Raise(70, "com", "another server serves " + key);
      }
      unlink(path.c_str());
      if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        int e = errno;
        close(fd);
        Raise(70, "com", std::strerror(e));
      }
    }
    if (listen(fd, 16) != 0) {
      int e = errno;
      close(fd);
      unlink(path.c_str());
      Raise(70, "com", std::strerror(e));
    }
    Endpoint ep;
    ep.path = path;
    ep.fd = fd;
    // Remembers which file this is, so that WithdrawEndpoint does not delete a successor's.
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
      ep.dev = st.st_dev;
      ep.ino = st.st_ino;
    }
    ep.watch = loop.WatchFd(fd, POLLIN, [this, fd](short) { AcceptPending(fd); });
    endpoints[key] = ep;
  }

  void WithdrawEndpoint(const std::string& key, Endpoint& ep) {
    if (transport == Transport::InProcess) {
      auto it = InProcessEndpoints().find(key);
      if (it != InProcessEndpoints().end() && it->second == this) InProcessEndpoints().erase(it);
      return;
    }
    if (ep.fd < 0) return;
    loop.UnwatchFd(ep.watch);
    close(ep.fd);
    ep.fd = -1;
    // Only our own socket file: a fresh server may already have taken the name.
    struct stat st {};
    if (lstat(ep.path.c_str(), &st) == 0 && st.st_dev == ep.dev && st.st_ino == ep.ino)
      unlink(ep.path.c_str());
  }

  void Withdraw() {
    for (auto& [key, ep] : endpoints) WithdrawEndpoint(key, ep);
    endpoints.clear();
  }

  // Counts lent objects per client, not references: one object held by two clients counts as 2,
  // whatever their refs.
  std::size_t ExportedCount() const {
    std::size_t n = 0;
    for (auto& c : conns) n += c->exports.size();
    return n;
  }

  // The endpoints go first, so an activation racing with the end starts a fresh server.
  void BeginEnd() {
    // Safe to repeat. It shuts the door but does not end the process; that is left to PostEnd,
    // after the objects are gone.
    if (ending) return;
    ending = true;
    listening = false;
    Withdraw();
    if (idleTimer) {
      loop.KillTimer(idleTimer);
      idleTimer = 0;
    }
  }

  void CheckClientsGone() {
    if (!embedding || !everServed || ExportedCount() != 0) return;
    BeginEnd();
    PostEnd();
  }

  // Posted rather than run at once, since the caller is still in the middle of a release or a
  // close.
  void PostEnd() {
    if (endPosted) return;
    endPosted = true;
    std::weak_ptr<bool> token = alive;
    loop.Post([this, token] {
      if (token.expired()) return;
      if (endHook)
        endHook();
      else
        runtime::End();
    });
  }
};

// ---- Proxy members --------------------------------------------------------------------------

Proxy::~Proxy() {
  if (!conn_ || conn_->closed || !conn_->node) return;
  Node::Impl* n = conn_->node;
  // If the peer sent the object again meanwhile, a new proxy may stand under this id. Its entry
  // has not expired and must stay.
  if (auto it = conn_->imports.find(id_); it != conn_->imports.end() && it->second.expired())
    conn_->imports.erase(it);
  Writer w;
  w.U8(std::uint8_t(Msg::Release));
  w.U64(id_);
  // Gives back the references this proxy received, in one message. A newer proxy for the same id
  // accounts for its own.
  w.U32(marshalCount_);
  n->Send(conn_, w.Frame());
  n->CloseIfUnused(conn_);
}

bool Proxy::Alive() const { return conn_ && !conn_->closed && conn_->node; }

runtime::Variant Proxy::Invoke(std::string_view member, CallKind kind, std::vector<Variant>& args) {
  if (!Alive()) Raise(kUnavailable);
  // Requests served during Wait may drop the last outside reference to this proxy; this one keeps
  // it until the call is done.
  auto keep = std::static_pointer_cast<Proxy>(shared_from_this());
  Node::Impl* n = conn_->node;
  std::uint64_t req = n->nextId++;
  Writer w;
  w.U8(std::uint8_t(Msg::Call));
  w.U64(req);
  w.U64(id_);
  w.U8(std::uint8_t(kind));
  w.Text(member);
  w.U32(std::uint32_t(args.size()));
  for (const auto& a : args) n->Marshal(w, conn_, a, 1, false);
  // Sent before waiting; a false result means the connection is closed and no answer can come.
  if (!n->Send(conn_, w.Frame())) Raise(kUnavailable);
  Reply r = n->Wait(conn_, req);
  if (!r.ok) RaiseReply(r.number, r.source, r.description);
  return r.value;
}

runtime::Connection Proxy::Advise(EventSink sink) {
  auto token = sinks_.Connect([sink = std::move(sink)](std::string_view name, std::vector<Variant>& args) {
    // An untrapped failure of a handler is dropped here: events are one-way.
    runtime::Ignore([&] { sink(name, args); });
  });
  // Just the first subscription tells the peer. The returned token ends the local sink alone, so
  // the peer goes on sending.
  if (!advised_ && Alive()) {
    advised_ = true;
    Writer w;
    w.U8(std::uint8_t(Msg::Advise));
    w.U64(id_);
    conn_->node->Send(conn_, w.Frame());
  }
  return token;
}

bool IsProxy(const ObjectPtr& object) { return std::dynamic_pointer_cast<Proxy>(object) != nullptr; }

// False also for null and for objects that are not proxies.
bool ProxyAlive(const ObjectPtr& object) {
  auto p = std::dynamic_pointer_cast<Proxy>(object);
  return p && p->Alive();
}

// ---- Events, snapshots ----------------------------------------------------------------------

runtime::Connection EventSource::Advise(EventSink sink) {
  return sinks_.Connect([sink = std::move(sink)](std::string_view name, std::vector<Variant>& args) {
    runtime::Ignore([&] { sink(name, args); });
  });
}

// The handlers share one argument vector, so a change made by one is visible to the next.
void EventSource::RaiseEvent(std::string_view event, std::vector<Variant> args) {
  sinks_(event, args);
}

// Raises 91 for no object and 438 for one that is neither a proxy nor an event source.
runtime::Connection Advise(const ObjectPtr& object, EventSink sink) {
  if (!object) Raise(91);
  if (auto p = std::dynamic_pointer_cast<Proxy>(object)) return p->Advise(std::move(sink));
  if (auto s = std::dynamic_pointer_cast<EventSource>(object)) return s->Advise(std::move(sink));
  Raise(438);
}

// Ignores case and returns the first match. The pointer leads into the snapshot, so it is valid
// just as long as that lives.
const Variant* SnapshotObject::Field(std::string_view name) const {
  std::string folded = Fold(name);
  for (const auto& [n, v] : snap_.fields)
    if (Fold(n) == folded) return &v;
  return nullptr;
}

// Fields are read-only: an unknown name raises 438, and a write raises 450. Arguments are accepted
// just for a field that holds an object.
Variant SnapshotObject::Invoke(std::string_view member, CallKind kind, std::vector<Variant>& args) {
  const Variant* f = Field(member);
  if (!f) Raise(438);
  if (kind == CallKind::PropertyPut || kind == CallKind::PropertyPutRef) Raise(450);
  if (args.empty()) return *f;
  // colUsers(1): the field's own default member takes the arguments.
  if (f->IsObject() && !f->IsNothing()) return f->Obj()->Invoke("Item", CallKind::PropertyGet, args);
  Raise(450);
}

// An empty factory removes the type, whose snapshots then arrive as SnapshotObject.
void RegisterSnapshotType(std::string_view typeName, SnapshotFactory factory) {
  if (factory)
    SnapshotTypes()[Fold(typeName)] = std::move(factory);
  else
    SnapshotTypes().erase(Fold(typeName));
}

// ---- Node -----------------------------------------------------------------------------------

Node::Node(loop::Loop& loop, Transport transport)
    : impl_(std::make_unique<Impl>(this, loop, transport)) {
  InstallActivator();
}

Node::~Node() {
  // Leaves no dangling pointer if this node was the current one.
  if (gCurrent == this) gCurrent = nullptr;
}

Node& Node::Current() {
  if (gCurrent) return *gCurrent;
  // Never destroyed: proxies may outlive static destruction at exit.
  static Node* own = new Node(loop::Loop::Current());
  return *own;
}

void Node::SetCurrent(Node* node) { gCurrent = node; }
loop::Loop& Node::Loop() const { return impl_->loop; }
Transport Node::transport() const { return impl_->transport; }

void Node::ServeClass(std::string_view progId, runtime::Factory factory) {
  if (!detail::ValidProgId(progId)) Raise(5, "com", "invalid program identifier");
  std::string key = Fold(progId);
  if (!factory) {
    impl_->classes.erase(key);
    return;
  }
  impl_->classes[key] = std::move(factory);
  // A node that is not yet listening publishes its classes later, in Listen.
  if (impl_->listening) impl_->PublishEndpoint(key);
}

void Node::PublishRunning(std::string_view progId, ObjectPtr object) {
  if (!detail::ValidProgId(progId)) Raise(5, "com", "invalid program identifier");
  std::string key = Fold(progId);
  impl_->running[key] = std::move(object);
  if (impl_->listening) impl_->PublishEndpoint(key);
}

void Node::RevokeRunning(std::string_view progId) {
  std::string key = Fold(progId);
  impl_->running.erase(key);
  // The class and the running object share one endpoint, so it stays while the class is still
  // served.
  if (!impl_->classes.count(key))
    if (auto it = impl_->endpoints.find(key); it != impl_->endpoints.end()) {
      impl_->WithdrawEndpoint(key, it->second);
      impl_->endpoints.erase(it);
    }
}

void Node::Listen(bool embedding) {
  Impl& n = *impl_;
  n.listening = true;
  // Clears the marks of an earlier end, so that the node can serve again.
  n.ending = false;
  n.endPosted = false;
  n.embedding = n.embedding || embedding;
  for (const auto& [key, f] : n.classes) n.PublishEndpoint(key);
  for (const auto& [key, o] : n.running) n.PublishEndpoint(key);
  auto ms = CurrentSettings().idleServerMs;
  // Ends a server that was started for a client who never came. The callback kills its own timer,
  // so it acts once, and it checks again whether someone was served meanwhile.
  if (embedding && !n.everServed && ms > 0 && !n.idleTimer) {
    n.idleTimer = n.loop.SetTimer(ms, [&n] {
      n.loop.KillTimer(n.idleTimer);
      n.idleTimer = 0;
      if (n.everServed || n.ending) return;
      n.BeginEnd();
      n.PostEnd();
    });
  }
}

void Node::Withdraw() {
  impl_->listening = false;
  impl_->Withdraw();
}

bool Node::Listening() const { return impl_->listening; }
void Node::SetEndHook(std::function<void()> hook) { impl_->endHook = std::move(hook); }

std::size_t Node::ClientCount() const {
  std::size_t n = 0;
  for (auto& c : impl_->conns)
    if (!c->exports.empty()) ++n;
  return n;
}

std::size_t Node::ExportedCount() const { return impl_->ExportedCount(); }

namespace {
// Tries the nearest source first: this node's classes, registered factories, then the
// registration, which leads to a library or a server process. Just the last of these uses a
// connection.
ObjectPtr Activate(Node::Impl& n, std::string_view progId, bool typed) {
  // Classes of this node, and in-process factories, need no activation.
  if (auto it = n.classes.find(Fold(progId)); it != n.classes.end()) {
    runtime::Factory f = it->second;
    ObjectPtr o = f();
    if (!o) Raise(kCantCreate);
    return o;
  }
  if (runtime::IsClassRegistered(progId)) return runtime::CreateObject(progId);

  Settings& s = CurrentSettings();
  Registration reg = LookupClass(progId);
  loop::Millis waited = 0;
  while (reg.kind == Registration::None) {
    // With a limit of 1000 and an interval of 250, lookups happen at 0, 250, 500, 750 and 1000
    // before it fails. A typed request fails on the first miss.
    if (typed || waited >= s.lookupRetryMs) Raise(kCantCreate);
    Pause(s.lookupIntervalMs);
    // Counts at least 1 per round, so an interval of 0 still reaches the limit.
    waited += std::max<loop::Millis>(1, s.lookupIntervalMs);
    reg = LookupClass(progId);
  }
  if (reg.kind == Registration::InprocServer) return InprocLibrary::Load(reg.path)->Create(progId);

  // A registered path that is not absolute names no program: nothing is searched.
  if (reg.path.empty() || reg.path[0] != '/') Raise(kCantCreate);
  for (int attempt = 0;; ++attempt) {
    bool started = false;
    auto conn = n.ConnectTo(progId);
    if (!conn) {
      try {
        win32::Spawn({reg.path, "-Embedding"}, 0);
      } catch (const Error&) {
        Raise(kCantCreate);
      }
      started = true;
      waited = 0;
      // The new process needs time to publish its endpoint, so connecting is retried until
      // serverStartMs has been counted up.
      while (!(conn = n.ConnectTo(progId))) {
        if (waited >= s.serverStartMs) Raise(kCantCreate);
        Pause(s.connectIntervalMs);
        waited += std::max<loop::Millis>(1, s.connectIntervalMs);
      }
    }
    std::uint64_t req = n.nextId++;
    Writer w;
    w.U8(std::uint8_t(Msg::Create));
    w.U64(req);
    w.Text(progId);
    // The result can be ignored: a failed send closes the connection, and Wait then answers with
    // kUnavailable.
    n.Send(conn, w.Frame());
    Reply r = n.Wait(conn, req);
    if (r.ok && r.value.IsObject() && !r.value.IsNothing()) return r.value.Obj();
    // A connection that brought no object is not kept open for nothing.
    n.CloseIfUnused(conn);
    if (r.ok) Raise(kCantCreate);
    if (r.number == kUnavailable) {
      // The server was ending as we came: a fresh one is started once.
      if (!started && attempt == 0) continue;
      Raise(kCantCreate);
    }
    RaiseReply(r.number, r.source, r.description);
  }
}
}  // namespace

ObjectPtr Node::CreateObject(std::string_view progId) { return Activate(*impl_, progId, false); }
ObjectPtr Node::CreateTyped(std::string_view progId) { return Activate(*impl_, progId, true); }

// Looks in this node first, then asks a reachable server. It never starts one, and a server that
// went away counts as nothing running.
ObjectPtr Node::GetObject(std::string_view progId) {
  Impl& n = *impl_;
  if (auto it = n.running.find(Fold(progId)); it != n.running.end()) return it->second;
  auto conn = n.ConnectTo(progId);
  if (!conn) Raise(kCantCreate);
  std::uint64_t req = n.nextId++;
  Writer w;
  w.U8(std::uint8_t(Msg::GetRunning));
  w.U64(req);
  w.Text(progId);
  n.Send(conn, w.Frame());
  Reply r = n.Wait(conn, req);
  if (r.ok && r.value.IsObject() && !r.value.IsNothing()) return r.value.Obj();
  n.CloseIfUnused(conn);
  if (r.ok || r.number == kUnavailable) Raise(kCantCreate);
  RaiseReply(r.number, r.source, r.description);
}

void Node::SetTrustedUid(uid_t uid) { impl_->trusted = uid; }

// Drops unsent data and closes each connection without a farewell, so clients see a server that
// vanished. With ending already set, the closes do not run the orderly BeginEnd.
void Node::Crash() {
  Impl& n = *impl_;
  n.ending = true;
  n.Withdraw();
  auto all = n.conns;
  for (auto& c : all) {
    c->outbuf.clear();
    n.Close(c);
  }
}

bool Node::ServeReady() {
  AsCurrent current(this, impl_->loop);
  return impl_->ServeReady();
}

ObjectPtr CreateObject(std::string_view progId) { return Node::Current().CreateObject(progId); }
ObjectPtr CreateTyped(std::string_view progId) { return Node::Current().CreateTyped(progId); }
ObjectPtr GetObject(std::string_view progId) { return Node::Current().GetObject(progId); }

void InstallActivator() {
  static bool installed = false;
  // Runs once per process, although each Node constructor calls it.
  if (installed) return;
  installed = true;
  runtime::AtEnd([] { WithdrawAll(); });
  // The hooks look up the current node at the time of the call, so they follow AsCurrent and
  // SetCurrent.
  runtime::SetActivator(runtime::Activator{
      [](std::string_view id) { return Node::Current().CreateObject(id); },
      [](std::string_view id) { return Node::Current().GetObject(id); }});
}

void WithdrawAll() {
  // The set holds pointers to const, hence the cast; withdrawing goes through the owning Node,
  // which also stops it listening.
  for (const Node::Impl* n : std::set<const Node::Impl*>(LiveNodes()))
    const_cast<Node::Impl*>(n)->self->Withdraw();
}

}  // namespace com
