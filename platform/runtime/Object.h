#pragma once
// Every object of the system and of the platform layers: reference counted, and callable by
// member name (the late binding that controls, pages, mail objects and remote proxies share).
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/Variant.h"

namespace runtime {

enum class CallKind { Method, PropertyGet, PropertyPut, PropertyPutRef };

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  // TypeName(): the class name as the run time reports it.
  virtual std::string TypeName() const { return "Object"; }
  // Late-bound call. Arguments are in call order and may be changed (by reference).
  // An unknown member raises 438; a wrong argument count raises 450.
  virtual Variant Invoke(std::string_view member, CallKind kind, std::vector<Variant>& args);
};

// Convenience wrappers for late-bound calls; Nothing raises 91.
Variant CallByName(const ObjectPtr& obj, std::string_view member, CallKind kind,
                   std::vector<Variant> args = {});
Variant GetProperty(const ObjectPtr& obj, std::string_view member, std::vector<Variant> args = {});
void PutProperty(const ObjectPtr& obj, std::string_view member, Variant value,
                 std::vector<Variant> indexArgs = {});
Variant CallMethod(const ObjectPtr& obj, std::string_view member, std::vector<Variant> args = {});

// An Object whose members are declared in a table: names compare without case.
class DispatchObject : public Object {
 public:
  using Method = std::function<Variant(std::vector<Variant>&)>;
  using Getter = std::function<Variant(std::vector<Variant>&)>;
  using Setter = std::function<void(std::vector<Variant>&, const Variant&)>;

  Variant Invoke(std::string_view member, CallKind kind, std::vector<Variant>& args) override;
  bool HasMember(std::string_view member) const;

 protected:
  // Methods get their arguments; property setters get the index arguments and the value.
  void DefineMethod(std::string_view name, Method m);
  void DefineProperty(std::string_view name, Getter get, Setter set = nullptr);

 private:
  struct Member {
    Method method;
    Getter get;
    Setter set;
  };
  std::map<std::string, Member, std::less<>> members_;  // keyed by lower-cased ASCII name
};

}  // namespace runtime
