/*
 * Ties the mail program's add-in events to the add-in's own start and end. The constructor
 * publishes the four event methods by name, and each unpacks its arguments and calls the matching
 * typed handler. Connecting creates the window tracker and hands it the Application;
 * begin-shutdown, disconnection and the destructor all lead to subRemoveAll, which finds the
 * globals already empty when it runs again.
 */
#include "addin/core/ZindoForOutlook.h"

#include "addin/core/GlobalVariables.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modMain.h"
#include "addin/windows/cCalendarReactions.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"

namespace addin {

using runtime::Variant;

std::atomic<long> ZindoForOutlook::alive_{0};
long ZindoForOutlook::Alive() { return alive_.load(); }

ZindoForOutlook::ZindoForOutlook() {
  ++alive_;
  modMain::subInstallHooks();
  // A missing argument reads as an empty Variant, so a short argument list is no error. The method
  // lambdas copy this helper, because it is a local that ends with the constructor.
  auto arg = [](std::vector<Variant>& a, std::size_t i) { return i < a.size() ? a[i] : Variant(); };
  DefineMethod("OnConnection", [this, arg](std::vector<Variant>& a) {
    // An argument that is no object becomes null; for the Application the handler then raises
    // error 13.
    AddinInstance_OnConnection(arg(a, 0).IsObject() ? arg(a, 0).Obj() : nullptr,
                               arg(a, 1).IsEmpty() ? 0 : runtime::CInt(arg(a, 1)),
                               arg(a, 2).IsObject() ? arg(a, 2).Obj() : nullptr, arg(a, 3));
    return Variant();
  });
  DefineMethod("OnStartupComplete", [this, arg](std::vector<Variant>& a) {
    AddinInstance_OnStartupComplete(arg(a, 0));
    return Variant();
  });
  DefineMethod("OnBeginShutdown", [this, arg](std::vector<Variant>& a) {
    AddinInstance_OnBeginShutdown(arg(a, 0));
    return Variant();
  });
  DefineMethod("OnDisconnection", [this, arg](std::vector<Variant>& a) {
    AddinInstance_OnDisconnection(arg(a, 0).IsEmpty() ? 0 : runtime::CInt(arg(a, 0)), arg(a, 1));
    return Variant();
  });
}

ZindoForOutlook::~ZindoForOutlook() {
  // An exception must not leave a destructor, so errors are swallowed here, and the error state is
  // cleared for whatever code runs next.
  runtime::Ignore([] { subRemoveAll(); });
  runtime::Err().Clear();
  --alive_;
}

void ZindoForOutlook::AddinInstance_OnConnection(const runtime::ObjectPtr& Application, int,
                                                 const runtime::ObjectPtr&, const Variant&) {
  // Holds this object until the handler returns, even if the caller's last reference goes away
  // meanwhile.
  auto self = shared_from_this();
  runtime::Trap("AddinInstance_OnConnection", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Reacting to connection event");
    Step(2);
    gblnConnectedAsAddin = true;
    Step(3);
    auto tracker = std::make_shared<cCalendarReactions>();
    gcCalendarReactions = tracker;
    Step(4);
    auto app = std::dynamic_pointer_cast<outlook::Application>(Application);
    if (!app) runtime::Raise(13);
    // Set before the tracker gets the Application, so code that runs inside that call already
    // finds the global.
    gouaOutlook = app;
    Step(5);
    tracker->ouaMyOutlook(app);
  });
}

void ZindoForOutlook::AddinInstance_OnStartupComplete(const Variant&) {}

void ZindoForOutlook::AddinInstance_OnBeginShutdown(const Variant&) {
  auto self = shared_from_this();
  runtime::Trap("AddinInstance_OnBeginShutdown", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Reacting to begin shutdown event");
    Step(2);
    subRemoveAll();
  });
}

void ZindoForOutlook::AddinInstance_OnDisconnection(int, const Variant&) {
  auto self = shared_from_this();
  // Runs without a Trap of its own; subRemoveAll traps its window clean-up itself.
  subRemoveAll();
}

}  // namespace addin
