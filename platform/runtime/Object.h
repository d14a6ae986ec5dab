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

// Member names compare without case (ASCII), with no lower-cased copy per lookup.
struct MemberNameLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

// The late-bound members of one class, built once and shared by all its objects. Entries get
// the object they are called on; a table may extend the table of a base class.
class MemberTable {
 public:
  using Method = std::function<Variant(Object& self, std::vector<Variant>&)>;
  using Getter = Method;
  using Setter = std::function<void(Object& self, std::vector<Variant>&, const Variant&)>;
  struct Entry {
    Method method;
    Getter get;
    Setter set;
  };

  explicit MemberTable(const MemberTable* base = nullptr) : base_(base) {}
  void DefineMethod(std::string_view name, Method m);
  void DefineProperty(std::string_view name, Getter get, Setter set = nullptr);
  const Entry* Find(std::string_view name) const;  // this class first, then its bases

 private:
  const MemberTable* base_;
  std::map<std::string, Entry, MemberNameLess> members_;
};

// Typed definitions into a MemberTable for objects of class T.
template <class T>
class Members {
 public:
  explicit Members(MemberTable& table) : table_(table) {}
  template <class F>
  void Method(std::string_view name, F f) {
    table_.DefineMethod(name, [f](Object& o, std::vector<Variant>& a) -> Variant { return f(static_cast<T&>(o), a); });
  }
  template <class G>
  void Property(std::string_view name, G get) {
    table_.DefineProperty(name, [get](Object& o, std::vector<Variant>& a) -> Variant { return get(static_cast<T&>(o), a); });
  }
  template <class G, class S>
  void Property(std::string_view name, G get, S set) {
    table_.DefineProperty(
        name, [get](Object& o, std::vector<Variant>& a) -> Variant { return get(static_cast<T&>(o), a); },
        [set](Object& o, std::vector<Variant>& a, const Variant& v) { set(static_cast<T&>(o), a, v); });
  }

 private:
  MemberTable& table_;
};

// An Object whose members are declared in a table: names compare without case. A class that
// makes many objects passes its shared MemberTable; members defined on one object come first.
class DispatchObject : public Object {
 public:
  using Method = std::function<Variant(std::vector<Variant>&)>;
  using Getter = std::function<Variant(std::vector<Variant>&)>;
  using Setter = std::function<void(std::vector<Variant>&, const Variant&)>;

  DispatchObject() = default;
  explicit DispatchObject(const MemberTable& shared) : shared_(&shared) {}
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
  const MemberTable* shared_ = nullptr;
  std::map<std::string, Member, MemberNameLess> members_;  // this object's own
};

}  // namespace runtime
