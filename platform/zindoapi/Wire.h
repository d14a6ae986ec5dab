#pragma once
// The client wire's building blocks, shared by the library, the client stand-in, its launcher
// and scripted peers: line framing, Unix sockets checked by user id, and a small line server.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "loop/Loop.h"
#include "zindoapi/ZindoApi.h"

namespace zindoapi::wire {

inline constexpr std::size_t kMaxLine = 64 * 1024;  // bytes, without the line end

// The client's error numbers ("@E ERROR <no> <text>", "@<n> FAIL <no> <text>").
inline constexpr long kErrUnknownCommand = 1;   // "Unknown command"
inline constexpr long kErrBadArgument = 2;      // "Invalid argument"
inline constexpr long kErrUnknownUser = 3;      // "Unknown user"
inline constexpr long kErrUnknownChat = 4;      // "Unknown chat"
inline constexpr long kErrUnknownCall = 5;      // "Unknown call"
inline constexpr long kErrNotAttached = 6;      // "Not attached"
inline constexpr long kErrNotOnline = 7;        // "Not online"
inline constexpr long kErrLineTooLong = 9;      // "Line too long"
inline constexpr long kErrImport = 10;          // "Cannot import"
std::string ErrorText(long number);

// The text as one line: every CR and LF inside it becomes a blank.
std::string OneLine(std::string_view text);

// Splits a byte stream into lines ended by LF; a CR before the LF is dropped. A line longer
// than kMaxLine is dropped whole; one that is not valid UTF-8 is read as Windows-1252.
class LineReader {
 public:
  void Feed(std::string_view bytes, const std::function<void(std::string)>& onLine);

 private:
  std::string buffer_;
  bool discarding_ = false;
};

// A private line: "@<n> <verb> <rest>" (a question or its answer) or "@E <verb> <rest>".
struct PrivateLine {
  bool event = false;
  long number = 0;
  std::string verb;  // as written
  std::string rest;  // the rest of the line after the verb and one blank
};
bool ParsePrivate(std::string_view line, PrivateLine& out);

// Splits off the first blank-separated word: returns it, and rest becomes what follows the one
// blank after it.
std::string TakeWord(std::string_view text, std::string& rest);

// Sockets. Both raise nothing: -1 on failure.
int ConnectUnix(const std::string& path);  // non-blocking afterwards, close-on-exec
int ListenUnix(const std::string& path);   // replaces a stale socket file; mode 0600
bool PeerIsSameUser(int fd);               // SO_PEERCRED uid equals ours
// Writes all bytes, waiting up to timeoutMs for room; false when the peer is gone.
bool WriteAll(int fd, std::string_view bytes, int timeoutMs = 2000);

// The library's channel over a connected socket.
class SocketChannel : public Channel {
 public:
  explicit SocketChannel(int fd);
  ~SocketChannel() override;
  void Start(std::function<void(std::string)> onLine, std::function<void()> onClosed) override;
  bool Send(const std::string& line) override;
  void WaitFor(const std::function<bool()>& done, int timeoutMs) override;
  void Close() override;

 private:
  bool ReadSome();  // false when the peer is gone
  void Closed();
  int fd_;
  loop::Loop* loop_;
  loop::WatchId watch_ = 0;
  LineReader reader_;
  std::function<void(std::string)> onLine_;
  std::function<void()> onClosed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// A server of line connections on the current loop: accepts only peers of our own user id.
class LineServer {
 public:
  using Id = long;
  struct Handlers {
    std::function<void(Id)> connected;
    std::function<void(Id, const std::string&)> line;
    std::function<void(Id)> closed;
  };
  LineServer() = default;
  ~LineServer();
  LineServer(const LineServer&) = delete;
  LineServer& operator=(const LineServer&) = delete;

  // False when the socket cannot be had.
  bool Listen(const std::string& path, Handlers handlers);
  bool Send(Id id, const std::string& line);  // adds the LF; false when gone
  void Drop(Id id);
  void Stop();  // closes everything and removes the socket file
  long ForeignPeersDropped() const { return foreign_; }

 private:
  struct Conn {
    int fd;
    loop::WatchId watch;
    LineReader reader;
  };
  void Accept();
  void Read(Id id);
  int fd_ = -1;
  loop::WatchId watch_ = 0;
  std::string path_;
  Handlers handlers_;
  Id next_ = 1;
  long foreign_ = 0;
  std::map<Id, std::shared_ptr<Conn>> conns_;
};

}  // namespace zindoapi::wire
