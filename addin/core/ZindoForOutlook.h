#pragma once
// The add-in object the mail program creates and connects. Connecting only keeps the
// Application and hears its events; the start-up runs on the Application's Startup event.
#include <atomic>
#include <string>

#include "runtime/Object.h"

namespace addin {

inline constexpr const char* kAddinProgId = "Zindo_for_Outlook.ZindoForOutlook";
inline constexpr const char* kAddinsKey = "Software\\Microsoft\\Office\\Outlook\\Addins";

class ZindoForOutlook : public runtime::DispatchObject {
 public:
  ZindoForOutlook();
  ~ZindoForOutlook() override;  // AddinInstance_Terminate
  std::string TypeName() const override { return "ZindoForOutlook"; }

  void AddinInstance_OnConnection(const runtime::ObjectPtr& Application, int ConnectMode,
                                  const runtime::ObjectPtr& AddInInst, const runtime::Variant& custom);
  void AddinInstance_OnStartupComplete(const runtime::Variant& custom);
  void AddinInstance_OnBeginShutdown(const runtime::Variant& custom);
  void AddinInstance_OnDisconnection(int RemoveMode, const runtime::Variant& custom);

  // Objects of the class alive in the process.
  static long Alive();

 private:
  static std::atomic<long> alive_;
};

}  // namespace addin
