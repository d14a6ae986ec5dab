#pragma once
// The host side of add-ins: finds the registered ones, loads their libraries, creates their
// objects and raises their connection, start-up-complete, begin-shutdown and disconnection
// events by member name, then releases them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Object.h"

namespace outlooksim {

// Under HKEY_CURRENT_USER: one subkey per add-in, named by its program identifier.
inline constexpr const char* kAddinsKey = "Software\\Microsoft\\Office\\Outlook\\Addins";
inline constexpr std::uint32_t kLoadAtStartup = 3;

// Connect modes and disconnect modes of the add-in events.
enum ConnectMode : int { ext_cm_AfterStartup = 0, ext_cm_Startup = 1, ext_cm_External = 2, ext_cm_CommandLine = 3 };
enum DisconnectMode : int { ext_dm_HostShutdown = 0, ext_dm_UserClosed = 1 };

struct AddinEntry {
  std::string progId;
  std::string friendlyName;
  std::string description;
  std::uint32_t loadBehavior = 0;
};
// Every subkey of the add-in key, in registry order.
std::vector<AddinEntry> RegisteredAddins();

// The small object handed to OnConnection: ProgId, Description, Connect.
class AddInInstance : public runtime::DispatchObject {
 public:
  AddInInstance(std::string progId, std::string description);
  std::string TypeName() const override { return "COMAddIn"; }
  const std::string& ProgId() const { return progId_; }
  bool Connect() const { return connect_; }
  void SetConnect(bool on) { connect_ = on; }

 private:
  std::string progId_, description_;
  bool connect_ = false;
};

class AddinHost {
 public:
  // Makes the add-in object of a program identifier; raises (429) when it cannot.
  using Loader = std::function<runtime::ObjectPtr(const std::string& progId)>;
  // Where the host tells what went wrong with an add-in (the add-in is dropped or goes on).
  using Log = std::function<void(const std::string& line)>;

  // The default loader resolves the class's in-process library from the registry.
  explicit AddinHost(runtime::ObjectPtr application, Loader loader = {}, Log log = {});
  ~AddinHost();
  AddinHost(const AddinHost&) = delete;
  AddinHost& operator=(const AddinHost&) = delete;

  static runtime::ObjectPtr LoadFromRegistry(const std::string& progId);

  // Loads every registered add-in with load behaviour 3 (start-up: mode 1).
  void LoadRegistered(int connectMode = ext_cm_Startup);
  // Creates and connects one add-in, then raises its start-up complete. False when it could
  // not be loaded or its connection raised (it is dropped then); true when already loaded.
  bool Load(const std::string& progId, int connectMode);
  // The user unloads it: disconnection (mode 1), then the release of the object.
  bool Unload(const std::string& progId);
  // The host's exit: begin-shutdown of every add-in, then each one's disconnection (mode 0)
  // and release, in load order.
  void BeginShutdown();
  void DisconnectAll();

  std::vector<std::string> Loaded() const;
  bool IsLoaded(const std::string& progId) const;

 private:
  struct Entry {
    std::string progId;
    runtime::ObjectPtr object;
    std::shared_ptr<AddInInstance> instance;
  };
  bool Call(Entry& e, const char* member, std::vector<runtime::Variant> args);
  void Disconnect(Entry& e, int mode);
  runtime::ObjectPtr app_;
  Loader loader_;
  Log log_;
  std::vector<Entry> loaded_;
};

}  // namespace outlooksim
