#include "runtime/Object.h"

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
  if (!obj) Raise(91);
  return obj->Invoke(member, kind, args);
}

Variant GetProperty(const ObjectPtr& obj, std::string_view member, std::vector<Variant> args) {
  return CallByName(obj, member, CallKind::PropertyGet, std::move(args));
}

void PutProperty(const ObjectPtr& obj, std::string_view member, Variant value,
                 std::vector<Variant> indexArgs) {
  CallKind kind = value.IsObject() ? CallKind::PropertyPutRef : CallKind::PropertyPut;
  indexArgs.push_back(std::move(value));
  CallByName(obj, member, kind, std::move(indexArgs));
}

Variant CallMethod(const ObjectPtr& obj, std::string_view member, std::vector<Variant> args) {
  return CallByName(obj, member, CallKind::Method, std::move(args));
}

Variant DispatchObject::Invoke(std::string_view member, CallKind kind, std::vector<Variant>& args) {
  auto it = members_.find(LowerAscii(member));
  if (it == members_.end()) Raise(438);
  Member& m = it->second;
  switch (kind) {
    case CallKind::Method:
      if (m.method) return m.method(args);
      if (m.get) return m.get(args);  // a property read with call syntax
      Raise(438);
    case CallKind::PropertyGet:
      if (m.get) return m.get(args);
      if (m.method) return m.method(args);
      Raise(438);
    case CallKind::PropertyPut:
    case CallKind::PropertyPutRef: {
      if (!m.set) Raise(m.get ? 450 : 438);
      if (args.empty()) Raise(450);
      Variant value = std::move(args.back());
      args.pop_back();
      m.set(args, value);
      return Variant();
    }
  }
  Raise(438);
}

bool DispatchObject::HasMember(std::string_view member) const {
  return members_.count(LowerAscii(member)) != 0;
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
