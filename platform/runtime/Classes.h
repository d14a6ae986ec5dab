#pragma once
// CreateObject and GetObject by program identifier. In-process classes register a factory
// here; the object layer installs the activator that reaches registered local servers.
#include <functional>
#include <string>
#include <string_view>

#include "runtime/Object.h"

namespace runtime {

using Factory = std::function<ObjectPtr()>;
// Registers (or with an empty factory, removes) an in-process class. Names compare without case.
void RegisterClass(std::string_view progId, Factory factory);
bool IsClassRegistered(std::string_view progId);

// The object layer's hooks for what no in-process factory serves.
struct Activator {
  std::function<ObjectPtr(std::string_view progId)> create;     // raises 429 when it can't
  std::function<ObjectPtr(std::string_view progId)> getRunning;  // raises 429 when none runs
};
void SetActivator(Activator activator);

// An in-process factory first, then the activator; neither: 429.
ObjectPtr CreateObject(std::string_view progId);
// GetObject(, progId): the running object of the class; none: 429.
ObjectPtr GetObject(std::string_view progId);

}  // namespace runtime
