/*
 * Runs the life of add-ins from registry entry to release. Loading creates the object, raises its
 * connection event and, if that succeeds, lists it and raises start-up complete; unloading takes
 * it off the list, raises disconnection and drops the object. Events go through one method that
 * turns a raised runtime error into a log line and a false result, so one failing add-in does not
 * stop the rest. Because an add-in may call back into the host during an event, the list is
 * changed or copied before events are sent to its entries. At exit, begin-shutdown must be called
 * before the disconnection of all.
 */
#include "AddinHost.h"

#include <algorithm>

#include "com/Com.h"
#include "com/Inproc.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"
#include "win32/Registry.h"

namespace outlooksim {

using runtime::ObjectPtr;
using runtime::Variant;

namespace {
// Program identifiers are compared without regard to case, so "My.Addin" and "my.addin" count as
// one add-in.
bool SameId(const std::string& a, const std::string& b) { return runtime::FoldCase(a) == runtime::FoldCase(b); }
Variant EmptyCustom() { return Variant(runtime::MakeArray({})); }
}  // namespace

std::vector<AddinEntry> RegisteredAddins() {
  using namespace win32;
  std::vector<AddinEntry> out;
  for (const auto& name : reg::SubKeys(HKEY_CURRENT_USER, kAddinsKey)) {
    std::string key = std::string(kAddinsKey) + "\\" + name;
    AddinEntry e;
    e.progId = name;
    e.friendlyName = reg::ReadString(HKEY_CURRENT_USER, key, "FriendlyName").value_or("");
    e.description = reg::ReadString(HKEY_CURRENT_USER, key, "Description").value_or("");
    // A missing load behaviour becomes 0, which differs from the start-up value, so such an add-in
    // is listed but not loaded at start-up.
    e.loadBehavior = reg::ReadDword(HKEY_CURRENT_USER, key, "LoadBehavior").value_or(0);
    out.push_back(std::move(e));
  }
  return out;
}

AddInInstance::AddInInstance(std::string progId, std::string description)
    : progId_(std::move(progId)), description_(std::move(description)) {
  DefineProperty("ProgId", [this](std::vector<Variant>&) { return Variant(progId_); });
  DefineProperty("Description", [this](std::vector<Variant>&) { return Variant(description_); });
  // The value is read at the time of the call, so an add-in that keeps this object sees later
  // changes of the connection state.
  DefineProperty("Connect", [this](std::vector<Variant>&) { return Variant(connect_); });
}

// An empty loader is replaced by the registry one here, so loading can call it untested; the log
// may stay empty and is tested before use.
AddinHost::AddinHost(ObjectPtr application, Loader loader, Log log)
    : app_(std::move(application)), loader_(loader ? std::move(loader) : Loader(LoadFromRegistry)),
      log_(std::move(log)) {}

AddinHost::~AddinHost() = default;

ObjectPtr AddinHost::LoadFromRegistry(const std::string& progId) {
  com::Registration r = com::LookupClass(progId);
  if (r.kind != com::Registration::InprocServer)
    runtime::Raise(429, "outlook-sim", "ActiveX component can't create object: " + progId + " has no library");
  // The registered path must be absolute; nothing is searched.
  return com::InprocLibrary::Load(r.path)->Create(progId);
}

// Catches runtime errors alone; other exceptions pass through to the caller. False means the
// object is gone or the member raised.
bool AddinHost::Call(Entry& e, const char* member, std::vector<Variant> args) {
  ObjectPtr object = e.object;  // held while the add-in runs: it may unload itself
  if (!object) return false;
  try {
    object->Invoke(member, runtime::CallKind::Method, args);
    return true;
  } catch (const runtime::Error& err) {
    if (log_)
      log_("add-in " + e.progId + ": " + member + " failed: " + std::to_string(err.Number) + " " +
           err.Description);
  }
  return false;
}

void AddinHost::LoadRegistered(int connectMode) {
  for (const auto& a : RegisteredAddins())
    if (a.loadBehavior == kLoadAtStartup) Load(a.progId, connectMode);
}

bool AddinHost::Load(const std::string& progId, int connectMode) {
  if (IsLoaded(progId)) return true;
  std::string description;
  for (const auto& a : RegisteredAddins())
    if (SameId(a.progId, progId)) description = a.description;
  Entry e;
  e.progId = progId;
  try {
    e.object = loader_(progId);
  } catch (const runtime::Error& err) {
    if (log_) log_("add-in " + progId + ": cannot be loaded: " + err.Description);
    return false;
  }
  if (!e.object) {
    if (log_) log_("add-in " + progId + ": cannot be loaded");
    return false;
  }
  e.instance = std::make_shared<AddInInstance>(progId, description);
  // Set before the event, so the add-in finds itself connected inside OnConnection; a failure
  // takes it back, and the object is released with the local entry.
  e.instance->SetConnect(true);
  // A connection that raises drops the add-in.
  if (!Call(e, "OnConnection",
            {Variant(app_), Variant(static_cast<std::int32_t>(connectMode)), Variant(e.instance), EmptyCustom()})) {
    e.instance->SetConnect(false);
    return false;
  }
  // The list receives a copy and the next event uses the local entry, which stays valid if the
  // add-in changes the list meanwhile. A failure in that event does not drop the add-in.
  loaded_.push_back(e);
  Call(e, "OnStartupComplete", {EmptyCustom()});
  return true;
}

void AddinHost::Disconnect(Entry& e, int mode) {
  // Connect still reads true during this event and turns false afterwards.
  Call(e, "OnDisconnection", {Variant(static_cast<std::int32_t>(mode)), EmptyCustom()});
  e.instance->SetConnect(false);
  // The release: the last reference goes here, so the add-in's termination runs now.
  e.object.reset();
}

bool AddinHost::Unload(const std::string& progId) {
  auto it = std::find_if(loaded_.begin(), loaded_.end(), [&](const Entry& e) { return SameId(e.progId, progId); });
  if (it == loaded_.end()) return false;
  // Taken out before the event, so an add-in that asks to unload itself again is not found and is
  // not disconnected twice.
  Entry e = std::move(*it);
  loaded_.erase(it);
  Disconnect(e, ext_dm_UserClosed);
  return true;
}

void AddinHost::BeginShutdown() {
  // Works on a copy, since a handler may unload an add-in and so invalidate iterators into the
  // list.
  auto entries = loaded_;
  for (auto& e : entries) Call(e, "OnBeginShutdown", {EmptyCustom()});
}

void AddinHost::DisconnectAll() {
  // The list is emptied first, so during these events no add-in counts as loaded.
  auto entries = std::move(loaded_);
  loaded_.clear();
  for (auto& e : entries) Disconnect(e, ext_dm_HostShutdown);
}

std::vector<std::string> AddinHost::Loaded() const {
  std::vector<std::string> out;
  for (const auto& e : loaded_) out.push_back(e.progId);
  return out;
}

bool AddinHost::IsLoaded(const std::string& progId) const {
  return std::any_of(loaded_.begin(), loaded_.end(), [&](const Entry& e) { return SameId(e.progId, progId); });
}

}  // namespace outlooksim
