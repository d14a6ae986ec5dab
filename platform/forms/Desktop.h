#pragma once
// One desktop for all programs: outlook-sim hosts a DesktopServer on the per-user socket
// "desktop.sock", and every program's message boxes go there (DesktopResponder), so a person
// answers everything in one console.
//
// Line protocol, UTF-8, fields separated by TAB, with "\\", "\t", "\n", "\r" escaped:
//   program -> desktop:  BOX <id> <buttons> <title> <prompt>
//   desktop -> program:  ANSWER <id> <answer>
// One connection per box. A program's windows (DesktopWindows) keep one connection of their own:
//   program -> desktop:  HELLO <title> <pid>
//   program -> desktop:  FORMS <the program's shown forms drawn as text>
//   desktop -> program:  DO <id> <driver command>
//   program -> desktop:  DONE <id> ok|error <output or reason>
// A program's activity (DesktopNotes) keeps one connection of its own too:
//   program -> desktop:  HELLO <title> <pid>
//   program -> desktop:  NOTE <text>              a line of what it did, for the person
//   program -> desktop:  STATE <name> <value>     a state scripts wait for (the client: connected)
// The server serves only peers of its own user id.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "forms/MsgBox.h"
#include "loop/Loop.h"
#include "runtime/Signal.h"

namespace forms {

std::string EscapeField(std::string_view text);
std::string UnescapeField(std::string_view text);
// The desktop socket's path (win32::SocketPath("desktop.sock")).
std::string DesktopSocketPath();

// Forwards each box to the desktop and waits for the answer while the loop keeps running.
// A desktop that goes away answers as Escape would (else the default button).
class DesktopResponder : public Responder {
 public:
  explicit DesktopResponder(std::string socketPath = DesktopSocketPath());
  // True when a desktop accepts connections at the path.
  static bool Available(const std::string& socketPath = DesktopSocketPath());
  int Answer(const MessageBox& box) override;

 private:
  std::string path_;
  long nextId_ = 1;
};

// The desktop side: accepts programs' boxes and hands them to the handler, which answers
// (now or later) through the reply callback. Answers a box does not offer are refused.
class DesktopServer {
 public:
  using Reply = std::function<void(int answer)>;
  using Handler = std::function<void(const MessageBox& box, Reply reply)>;
  // A program that shows its windows on the desktop.
  struct Program {
    int id = 0;
    std::string title;
    long pid = 0;
    std::string forms;  // its shown forms as text (RenderDesktop)
    std::map<std::string, std::string> state;  // its last STATE values
  };
  using Done = std::function<void(bool ok, const std::string& output)>;
  // The reason given when a program ends before it answered (a click may well end it).
  static constexpr const char* kProgramGone = "the program is gone";
  // Listens at the path (a stale socket file is replaced); raises 75 when it cannot.
  DesktopServer(Handler handler, std::string socketPath = DesktopSocketPath());
  ~DesktopServer();
  DesktopServer(const DesktopServer&) = delete;
  DesktopServer& operator=(const DesktopServer&) = delete;
  const std::string& Path() const { return path_; }
  std::size_t Connections() const { return clients_.size(); }

  // The programs whose windows are here, in the order they came.
  std::vector<Program> Programs() const;
  // Told when a program comes, goes (forms "" and the id no longer listed) or its forms change.
  void OnPrograms(std::function<void(const Program&)> listener) { programsListener_ = std::move(listener); }
  // Told of each note a program sends, and of each state it reports (after Programs() has it).
  void OnNote(std::function<void(const Program&, const std::string& text)> listener) { noteListener_ = std::move(listener); }
  void OnState(std::function<void(const Program&)> listener) { stateListener_ = std::move(listener); }
  // Sends a driver command (driver::Execute) to a program; done gets its output or the reason it
  // was refused. A program that is gone: done(false, ...) at once. False when no such program.
  bool Execute(int programId, const std::string& command, Done done);

 private:
  struct Client;
  void Accept();
  void Read(int fd);
  void Drop(int fd);
  Handler handler_;
  std::string path_;
  int listenFd_ = -1;
  loop::WatchId watch_ = 0;
  loop::Loop* loop_ = nullptr;
  std::map<int, std::shared_ptr<Client>> clients_;
  std::shared_ptr<bool> alive_;
  std::function<void(const Program&)> programsListener_;
  std::function<void(const Program&, const std::string&)> noteListener_;
  std::function<void(const Program&)> stateListener_;
  int nextProgram_ = 1;
  long nextCommand_ = 1;
};

// A program's side of the windows on the desktop: sends its shown forms whenever they change
// and runs the desktop's commands on them. Without a desktop it does nothing.
class DesktopWindows {
 public:
  explicit DesktopWindows(std::string title, std::string socketPath = DesktopSocketPath());
  ~DesktopWindows();
  DesktopWindows(const DesktopWindows&) = delete;
  DesktopWindows& operator=(const DesktopWindows&) = delete;
  bool Connected() const { return fd_ >= 0; }
  // Sends the forms now (also done after every command and form change).
  void Update();

 private:
  void Read();
  void Close();
  void Send(const std::string& line);
  void ScheduleUpdate();
  int fd_ = -1;
  loop::Loop* loop_ = nullptr;
  loop::WatchId watch_ = 0;
  std::string buffer_, last_;
  bool updatePending_ = false;
  std::vector<runtime::Connection> sinks_;
  std::shared_ptr<bool> alive_;
};

// A program's activity on the desktop: notes for the person at the console and states that
// scripts wait for. Without a desktop the notes are dropped; it looks for one again every
// retryMs and tells a desktop that comes the states as they stand.
class DesktopNotes {
 public:
  explicit DesktopNotes(std::string title, std::string socketPath = DesktopSocketPath(), loop::Millis retryMs = 500);
  ~DesktopNotes();
  DesktopNotes(const DesktopNotes&) = delete;
  DesktopNotes& operator=(const DesktopNotes&) = delete;
  bool Connected() const { return fd_ >= 0; }
  void Note(const std::string& text);
  void State(const std::string& name, const std::string& value);

 private:
  bool Connect();
  void Close();
  bool Send(const std::string& line);
  std::string title_, path_;
  int fd_ = -1;
  loop::Loop* loop_ = nullptr;
  loop::WatchId watch_ = 0;
  loop::TimerId retry_ = 0;
  std::map<std::string, std::string> state_;
};

}  // namespace forms
