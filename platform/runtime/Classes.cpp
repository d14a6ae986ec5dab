/*
 * Creates objects by ProgID from a table of factories, with a replaceable activator as the
 * fallback. Keys are case-folded on every access, so spelling variants in case reach the same
 * entry. GetObject asks only the activator, never the factories.
 */
#include "runtime/Classes.h"

#include <map>

#include "runtime/Error.h"
#include "runtime/Utf8.h"

namespace runtime {

namespace {
std::map<std::string, Factory>& Factories() {
  static std::map<std::string, Factory> f;
  return f;
}
Activator& TheActivator() {
  static Activator a;
  return a;
}
}  // namespace

void RegisterClass(std::string_view progId, Factory factory) {
  // An empty factory unregisters the class.
  if (factory)
    Factories()[FoldCase(progId)] = std::move(factory);
  else
    Factories().erase(FoldCase(progId));
}

bool IsClassRegistered(std::string_view progId) { return Factories().count(FoldCase(progId)) != 0; }

void SetActivator(Activator activator) { TheActivator() = std::move(activator); }

ObjectPtr CreateObject(std::string_view progId) {
  auto it = Factories().find(FoldCase(progId));
  if (it != Factories().end()) {
    // The copy keeps the callable alive even if the factory replaces or removes its own
    // registration.
    Factory f = it->second;
    ObjectPtr o = f();
    if (!o) Raise(429);
    return o;
  }
  if (TheActivator().create) return TheActivator().create(progId);
  Raise(429);
}

ObjectPtr GetObject(std::string_view progId) {
  if (TheActivator().getRunning) return TheActivator().getRunning(progId);
  Raise(429);
}

}  // namespace runtime
