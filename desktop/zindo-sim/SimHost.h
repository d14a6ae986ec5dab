#pragma once
// The client stand-in: serves the client socket with a ClientModel, a control socket for
// scripts (`zindo-sim ctl …`), the console for a person, and the log of received lines.
// What the client shows a person (calls and their states, chats, the own status, imports) also
// goes to the desktop when one runs (forms::DesktopNotes, title "zindo"), where the mail
// program stand-in prints it as "zindo: …" lines; with it the state "connected": 1 once a
// program attached and took the connection (it asked WHOAMI, which the back-end does once it
// counts itself connected) while the own status is online, else 0.
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "forms/Desktop.h"
#include "zindoapi/ClientModel.h"
#include "zindoapi/Wire.h"

namespace zindosim {

inline constexpr const char* kControlSocketName = "zindo-sim-ctl.sock";

class SimHost {
 public:
  SimHost(zindoapi::Profile profile, std::string logPath, bool console);
  ~SimHost();

  // Listens on both sockets; false with a reason when it cannot (another client runs).
  bool Start(std::string& error);
  void Stop();

  // One control command; its output lines. The first line begins "error:" on failure.
  std::vector<std::string> Control(const std::string& line);

  zindoapi::ClientModel& model() { return model_; }

 private:
  void Received(zindoapi::wire::LineServer::Id id, const std::string& line);
  void Closed(zindoapi::wire::LineServer::Id id);
  void TellConnected();
  void Print(const std::string& text);
  std::vector<std::string> LogLines() const;

  zindoapi::ClientModel model_;
  zindoapi::wire::LineServer client_;
  zindoapi::wire::LineServer control_;
  std::string logPath_;
  std::ofstream log_;
  bool console_;
  std::unique_ptr<forms::DesktopNotes> desktop_;
  std::set<zindoapi::wire::LineServer::Id> connected_;  // attached and asked WHOAMI
  int toldConnected_ = -1;
};

}  // namespace zindosim
