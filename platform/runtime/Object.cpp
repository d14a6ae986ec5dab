/*
 * Carries calls by member name from the free functions to an object's table entry. The wrappers
 * choose a call kind and go through CallByName to the virtual Invoke, where DispatchObject looks
 * up the name and Call picks the method, getter or setter. An object's own members are searched
 * before its class table, and that before the tables it extends. For a property write the new
 * value travels as the last argument, and both ends depend on that order.
 */
#include "runtime/Object.h"

#include <algorithm>

#include "runtime/Error.h"

namespace runtime {

namespace {
std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}
}  // namespace

Variant Object::Invoke(std::string_view, CallKind, std::vector<Variant>&) { Raise(438); }

Variant CallByName(const ObjectPtr& obj, std::string_view member, CallKind kind,
                   std::vector<Variant> args) {
  // args is this function's own copy, so changes a member makes to its arguments by reference do
  // not reach the caller.
  if (!obj) Raise(91);
  return obj->Invoke(member, kind, args);
}

Variant GetProperty(const ObjectPtr& obj, std::string_view member, std::vector<Variant> args) {
  return CallByName(obj, member, CallKind::PropertyGet, std::move(args));
}

void PutProperty(const ObjectPtr& obj, std::string_view member, Variant value,
                 std::vector<Variant> indexArgs) {
  CallKind kind = value.IsObject() ? CallKind::PropertyPutRef : CallKind::PropertyPut;
  // The value goes behind the index arguments: writing "x" at index 3 sends {3, "x"}, and Call
  // takes the last one off again.
  indexArgs.push_back(std::move(value));
  CallByName(obj, member, kind, std::move(indexArgs));
}

Variant CallMethod(const ObjectPtr& obj, std::string_view member, std::vector<Variant> args) {
  return CallByName(obj, member, CallKind::Method, std::move(args));
}

namespace {
char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// A member call of either table: both kinds of entry have method, get and set.
template <class M, class... Self>
Variant Call(const M& m, CallKind kind, std::vector<Variant>& args, Self&... self) {
  // self is empty for an object's own members and holds the object for shared ones. Raise does not
  // return, so no case runs into the next.
  switch (kind) {
    case CallKind::Method:
      if (m.method) return m.method(self..., args);
      if (m.get) return m.get(self..., args);  // a property read with call syntax
      Raise(438);
    case CallKind::PropertyGet:
      if (m.get) return m.get(self..., args);
      if (m.method) return m.method(self..., args);
      Raise(438);
    case CallKind::PropertyPut:
    case CallKind::PropertyPutRef: {
      // A member that can be read but not written raises 450; one with neither getter nor setter
      // raises 438.
      if (!m.set) Raise(m.get ? 450 : 438);
      if (args.empty()) Raise(450);
      // The value is taken off first so that the setter sees only the index arguments.
      Variant value = std::move(args.back());
      args.pop_back();
      m.set(self..., args, value);
      return Variant();
    }
  }
  Raise(438);
}
}  // namespace

bool MemberNameLess::operator()(std::string_view a, std::string_view b) const {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = LowerChar(a[i]), y = LowerChar(b[i]);
    // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  // When one name is the start of the other, the shorter comes first; equal lengths mean the same
  // name.
  return a.size() < b.size();
}

void MemberTable::DefineMethod(std::string_view name, Method m) { members_[LowerAscii(name)].method = std::move(m); }

void MemberTable::DefineProperty(std::string_view name, Getter get, Setter set) {
  // Defining a property again replaces both accessors, so leaving out the setter makes it
  // read-only. A method of the same name stays in the entry.
  auto& m = members_[LowerAscii(name)];
  m.get = std::move(get);
  m.set = std::move(set);
}

const MemberTable::Entry* MemberTable::Find(std::string_view name) const {
  // The first entry found hides the base's whole entry: a getter alone in the derived table makes
  // the property read-only even if the base has a setter.
  for (const MemberTable* t = this; t; t = t->base_) {
    auto it = t->members_.find(name);
    if (it != t->members_.end()) return &it->second;
  }
  return nullptr;
}

Variant DispatchObject::Invoke(std::string_view member, CallKind kind, std::vector<Variant>& args) {
  // Objects without members of their own skip the first lookup. An own entry hides the shared one
  // entirely, even for a call kind it cannot serve.
  if (!members_.empty()) {
    auto it = members_.find(member);
    if (it != members_.end()) return Call(it->second, kind, args);
  }
  if (shared_)
    if (const MemberTable::Entry* m = shared_->Find(member)) return Call(*m, kind, args, static_cast<Object&>(*this));
  Raise(438);
}

bool DispatchObject::HasMember(std::string_view member) const {
  return members_.count(member) != 0 || (shared_ && shared_->Find(member));
}

void DispatchObject::DefineMethod(std::string_view name, Method m) {
  members_[LowerAscii(name)].method = std::move(m);
}

void DispatchObject::DefineProperty(std::string_view name, Getter get, Setter set) {
  auto& m = members_[LowerAscii(name)];
  m.get = std::move(get);
  m.set = std::move(set);
}

}  // namespace runtime
