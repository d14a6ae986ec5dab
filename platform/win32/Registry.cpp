/*
 * Imitates the Windows registry calls over two text files in the configuration folder, one per
 * hive. A handle is only a number that stands for a hive, a path and access bits; a call that
 * needs the hive's contents loads the file afresh, so changes by other processes are seen. Writers
 * hold the lock file from loading to saving, or one process's change would overwrite another's.
 * The reg functions wrap these calls with typed values, and their listing functions read a
 * snapshot of the hive. A file that does not parse is moved aside and replaced by what could be
 * read.
 */
#include "win32/Registry.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <sstream>

#include "runtime/Error.h"
#include "runtime/Utf8.h"
#include "win32/FileUtil.h"
#include "win32/Folders.h"

namespace win32 {

namespace {

constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr long ERROR_INVALID_PARAMETER = 87;

struct RegValue {
  std::string name;  // as first spelled
  std::uint32_t type = REG_NONE;
  std::vector<std::uint8_t> data;
};

struct RegKey {
  std::string path;  // as first spelled, "" for the hive's root
  std::vector<RegValue> values;
  // Compares case-folded names one by one, so Name and NAME are the same value. The pointer holds
  // only until values grows or shrinks.
  RegValue* Find(std::string_view name) {
    std::string folded = runtime::FoldCase(name);
    for (auto& v : values)
      if (runtime::FoldCase(v.name) == folded) return &v;
    return nullptr;
  }
};

// A hive: keys by folded path. Every key's parents exist.
struct Hive {
  // Keyed by the folded path, so lookups ignore case while the path as spelled survives in RegKey.
  // The map's order also puts listings in folded order.
  std::map<std::string, RegKey> keys;
  // The root key "" exists from the start, so values can be set directly on the root of an empty
  // hive.
  Hive() { keys[""] = RegKey{}; }
};

enum class HiveId { CurrentUser, LocalMachine };

const char* HiveFileName(HiveId id) {
  return id == HiveId::CurrentUser ? "HKEY_CURRENT_USER.hive" : "HKEY_LOCAL_MACHINE.hive";
}

// ---- the hive file: one record per line, fields separated by one blank, texts escaped ----

std::string Escape(std::string_view s) {
  // Blanks separate fields and line ends separate records, so both are escaped, as is % itself: My
  // App becomes My%20App and 100% becomes 100%25. Bytes from 0x80 up pass unchanged, which leaves
  // UTF-8 readable.
  std::string out;
  for (unsigned char c : s) {
    if (c <= 0x20 || c == '%' || c == 0x7F) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(std::string_view s, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // Two digits must follow: %2 at the end of the text fails, %20 passes.
    if (i + 2 >= s.size()) return false;
    int hi = HexDigit(s[i + 1]), lo = HexDigit(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

std::string Hex(const std::vector<std::uint8_t>& data) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : data) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// Empty text gives empty data and succeeds, as a value without data is written that way.
bool Unhex(std::string_view s, std::vector<std::uint8_t>& out) {
  out.clear();
  if (s.size() % 2) return false;
  for (std::size_t i = 0; i < s.size(); i += 2) {
    int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return true;
}

std::vector<std::string_view> Fields(std::string_view line) {
  // Two blanks in a row, or one at the end, give an empty field. The root's line "K " and a value
  // without data depend on it: they still count 2 and 4 fields.
  std::vector<std::string_view> f;
  std::size_t start = 0;
  for (;;) {
    auto sp = line.find(' ', start);
    if (sp == std::string_view::npos) {
      f.push_back(line.substr(start));
      return f;
    }
    f.push_back(line.substr(start, sp - start));
    start = sp + 1;
  }
}

std::string Serialize(const Hive& hive) {
  std::string out = "zindo-hive 1\n";
  for (auto& [folded, key] : hive.keys) {
    out += "K " + Escape(key.path) + "\n";
    // A value Name of type 1 holding the bytes 48 69 00 becomes: V Name 1 486900. The K line goes
    // first, since the reader gives a value to the key read last.
    for (auto& v : key.values)
      out += "V " + Escape(v.name) + " " + std::to_string(v.type) + " " + Hex(v.data) + "\n";
  }
  return out;
}

// The keys and values of a hive file. A file that is not wholly a hive (empty, cut short,
// another format, a line that does not parse) is damaged: what parses is kept, the rest named.
struct Parsed {
  Hive hive;
  std::string damage;  // empty when the file is sound
};

Parsed Parse(const std::string& text) {
  Parsed out;
  // Only the first reason is kept; parsing goes on to save what it can.
  auto damaged = [&](std::string why) {
    if (out.damage.empty()) out.damage = std::move(why);
  };
  if (text.empty()) damaged("the file is empty");
  else if (text.back() != '\n') damaged("the file is cut short");
  std::istringstream in(text);
  std::string line;
  RegKey* current = nullptr;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (number == 1) {
      // A wrong first line marks the file as damaged, yet the lines after it are still tried.
      if (line != "zindo-hive 1") damaged("the file does not begin as a hive");
      continue;
    }
    // A last line without its line end may be cut inside a value: none of it is trusted.
    if (in.eof() && text.back() != '\n') break;
    auto f = Fields(line);
    std::string name;
    if (f.size() == 2 && f[0] == "K" && Unescape(f[1], name)) {
      // A std::map does not move its elements on insertion, so current stays valid while further
      // keys are added. Two lines for one folded path share a key, and the later spelling wins.
      current = &out.hive.keys[runtime::FoldCase(name)];
      current->path = name;
      continue;
    }
    if (f.size() == 4 && f[0] == "V" && current && Unescape(f[1], name)) {
      RegValue v;
      v.name = name;
      // At most ten digits and nothing else, so stoull below cannot throw.
      bool typed = !f[2].empty() && f[2].size() <= 10 &&
                   std::all_of(f[2].begin(), f[2].end(), [](char c) { return c >= '0' && c <= '9'; });
      if (typed && Unhex(f[3], v.data)) {
        v.type = static_cast<std::uint32_t>(std::stoull(std::string(f[2])));
        current->values.push_back(std::move(v));
        continue;
      }
    }
    damaged("line " + std::to_string(number) + " does not read");
  }
  // Parents of every key exist, as the writers keep them.
  std::vector<std::string> paths;
  // The paths are copied first because the loop below adds keys to the map it would otherwise be
  // walking. For Software\App\Sub it makes sure of Software and Software\App; try_emplace leaves
  // existing keys alone.
  for (auto& [folded, key] : out.hive.keys) paths.push_back(key.path);
  for (auto& path : paths)
    for (auto bs = path.find('\\'); bs != std::string::npos; bs = path.find('\\', bs + 1)) {
      auto [it, added] = out.hive.keys.try_emplace(runtime::FoldCase(path.substr(0, bs)));
      if (added) it->second.path = path.substr(0, bs);
    }
  return out;
}

std::string HivePath(HiveId id) { return ConfigFolder() + HiveFileName(id); }
std::string LockPath() { return ConfigFolder() + "registry.lock"; }

void SaveHive(HiveId id, const Hive& hive) { detail::WriteFileAtomically(HivePath(id), Serialize(hive)); }

// Says what happened to a damaged hive where a person looks: the program's error output and
// the registry's log beside the hives.
void ReportDamage(const std::string& text) {
  std::fprintf(stderr, "registry: %s\n", text.c_str());
  std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  if (std::FILE* log = std::fopen((ConfigFolder() + "registry.log").c_str(), "a")) {
    std::fprintf(log, "%s\t%s\n", stamp, text.c_str());
    std::fclose(log);
  }
}

// A hive file that cannot be read is never written over: it moves aside under a new name, and
// the hive starts again from what could be read. Runs under the writers' lock.
Hive SetAside(HiveId id, const std::string& damage, const Hive& salvaged) {
  std::string path = HivePath(id);
  std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", std::localtime(&now));
  std::string aside = path + ".damaged-" + stamp;
  static int lastSuffix = 1;  // probes go on from the last name taken
  // rename replaces an existing target, so a free name is looked for first. The first clash in a
  // process gives the ending -2.
  while (::access(aside.c_str(), F_OK) == 0)
    aside = path + ".damaged-" + stamp + "-" + std::to_string(++lastSuffix);
  std::size_t values = 0;
  for (auto& [folded, key] : salvaged.keys) values += key.values.size();
  // When the move fails the damaged file must stay, so the raise comes before SaveHive can replace
  // it.
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    ReportDamage(std::string(HiveFileName(id)) + " cannot be read (" + damage +
                 ") and cannot be kept aside; it is left as it is and nothing is written to it");
    runtime::Raise(70, "Registry", std::string(HiveFileName(id)) + " is damaged");
  }
  ReportDamage(std::string(HiveFileName(id)) + " cannot be read (" + damage + "); kept as " + aside +
               ", starting again from the " + std::to_string(salvaged.keys.size() - 1) + " keys and " +
               std::to_string(values) + " values that could be read");
  SaveHive(id, salvaged);
  return salvaged;
}

// The hive as its file holds it. `locked`: the caller holds the writers' lock already.
Hive LoadHive(HiveId id, bool locked = false) {
  std::string text;
  std::string damage;
  try {
    // No file yet is a normal start: a hive with only its root.
    if (!detail::ReadWholeFile(HivePath(id), text)) return Hive{};
  } catch (const runtime::Error& e) {
    damage = "it cannot be opened: " + e.Description;
    // No text means nothing is salvaged; damage keeps the real reason, which is preferred at the
    // end to the parser's "the file is empty".
    text.clear();
  }
  Parsed parsed = Parse(text);
  if (damage.empty() && parsed.damage.empty()) return std::move(parsed.hive);
  if (!locked) {
    // Another process may be setting it aside right now: look again under the lock.
    detail::FileLock lock(LockPath());
    // The second call reads the file again; if another process has repaired it meanwhile, it
    // simply loads. Callers that hold the lock pass true, so the lock is not taken twice and the
    // recursion is one level deep.
    return LoadHive(id, true);
  }
  return SetAside(id, damage.empty() ? parsed.damage : damage, parsed.hive);
}

// ---- paths ----

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto bs = path.find('\\', start);
    if (bs == std::string_view::npos) bs = path.size();
    if (bs > start) parts.emplace_back(path.substr(start, bs - start));
    start = bs + 1;
  }
  return parts;
}

// Both halves go through SplitPath, so the result has single backslashes between the parts and
// none at either end, the form the hive's keys use.
std::string JoinPath(std::string_view base, std::string_view sub) {
  std::string out;
  for (auto& p : SplitPath(base)) out += (out.empty() ? "" : "\\") + p;
  for (auto& p : SplitPath(sub)) out += (out.empty() ? "" : "\\") + p;
  return out;
}

struct Location {
  HiveId hive = HiveId::CurrentUser;
  std::string path;         // within the hive, as spelled by the caller
  bool virtualRoot = false;  // a predefined root: opening it always works
};

// Holds a place and not the key's contents, so a handle stays in the table after its key is
// deleted; later reads and writes through it report the key as missing.
struct Handle {
  Location where;
  std::uint32_t access = KEY_ALL_ACCESS;
};

// Guards the handle table and the counter. It is not recursive: Resolve, HandleAccess and
// NewHandle take it themselves and must not be called with it held.
std::mutex gMutex;
std::map<HKEY, Handle> gHandles;
HKEY gNextHandle = 0x1000;

bool Resolve(HKEY root, std::string_view sub, Location& out) {
  std::lock_guard<std::mutex> lock(gMutex);
  Location base;
  if (root == HKEY_CURRENT_USER) {
    base = {HiveId::CurrentUser, "", true};
  } else if (root == HKEY_LOCAL_MACHINE) {
    base = {HiveId::LocalMachine, "", true};
  } else if (root == HKEY_CLASSES_ROOT) {
    // Classes are a part of the user's hive: .txt under this root is Software\Classes\.txt there.
    base = {HiveId::CurrentUser, "Software\\Classes", true};
  } else {
    auto it = gHandles.find(root);
    if (it == gHandles.end()) return false;
    base = it->second.where;
  }
  out.hive = base.hive;
  out.path = JoinPath(base.path, sub);
  out.virtualRoot = base.virtualRoot && SplitPath(sub).empty();
  return true;
}

bool HandleAccess(HKEY key, std::uint32_t& access) {
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT) {
    access = KEY_ALL_ACCESS;
    return true;
  }
  std::lock_guard<std::mutex> lock(gMutex);
  auto it = gHandles.find(key);
  if (it == gHandles.end()) return false;
  access = it->second.access;
  return true;
}

HKEY NewHandle(Location where, std::uint32_t access) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Numbers go up in steps of 4 and a closed one is not handed out again, so a stale handle fails
  // and does not reach a newer key.
  HKEY h = gNextHandle;
  gNextHandle += 4;
  where.virtualRoot = false;
  gHandles[h] = Handle{std::move(where), access};
  return h;
}

std::string Fold(std::string_view path) { return runtime::FoldCase(path); }

// Adds the key and its missing parents; true when anything was added.
bool AddKey(Hive& hive, const std::string& path) {
  bool added = false;
  std::string spelled;
  // Walks from the top down, so parents are added before children. Existing keys keep their first
  // spelling, and the result tells the caller whether a save is needed.
  for (auto& part : SplitPath(path)) {
    spelled += (spelled.empty() ? "" : "\\") + part;
    auto [it, inserted] = hive.keys.try_emplace(Fold(spelled));
    if (inserted) {
      it->second.path = spelled;
      added = true;
    }
  }
  return added;
}

// Turns raised errors into a return code, because the callers of the Reg functions expect codes.
// Exceptions of other types pass through.
template <class F>
long Guarded(F&& f) {
  try {
    return f();
  } catch (const runtime::Error&) {
    return ERROR_ACCESS_DENIED;  // unsafe configuration folder, unwritable hive
  }
}

long OpenKey(HKEY root, std::string_view path, std::uint32_t access, HKEY* key) {
  if (!key) return ERROR_INVALID_PARAMETER;
  *key = 0;
  Location where;
  if (!Resolve(root, path, where)) return ERROR_INVALID_HANDLE;
  return Guarded([&]() -> long {
    // Predefined roots open without reading the file, so even an HKEY_CLASSES_ROOT whose key is
    // not yet in the hive gives a handle.
    if (!where.virtualRoot) {
      Hive hive = LoadHive(where.hive);
      if (!hive.keys.count(Fold(where.path))) return ERROR_FILE_NOT_FOUND;
    }
    *key = NewHandle(where, access);
    return ERROR_SUCCESS;
  });
}

}  // namespace

long RegOpenKeyA(HKEY root, std::string_view path, HKEY* key) {
  return OpenKey(root, path, KEY_ALL_ACCESS, key);
}

long RegOpenKeyExA(HKEY root, std::string_view path, std::uint32_t, std::uint32_t access, HKEY* key) {
  return OpenKey(root, path, access, key);
}

long RegQueryValueExA(HKEY key, std::string_view name, void*, std::uint32_t* type,
                      std::uint8_t* data, std::uint32_t* size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  Location where;
  if (!Resolve(key, "", where)) return ERROR_INVALID_HANDLE;
  return Guarded([&]() -> long {
    Hive hive = LoadHive(where.hive);
    auto it = hive.keys.find(Fold(where.path));
    if (it == hive.keys.end()) return ERROR_FILE_NOT_FOUND;
    RegValue* v = it->second.Find(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v->type;
    auto needed = static_cast<std::uint32_t>(v->data.size());
    if (!size) return ERROR_SUCCESS;
    // For a value of 6 bytes and a buffer of 4, size becomes 6 and nothing is copied. With data
    // null the same 6 comes back with success, which is how a caller measures first.
    if (data && *size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (data && needed) std::copy(v->data.begin(), v->data.end(), data);
    *size = needed;
    return ERROR_SUCCESS;
  });
}

long RegCloseKey(HKEY key) {
  if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT)
    return ERROR_SUCCESS;
  std::lock_guard<std::mutex> lock(gMutex);
  return gHandles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

long RegCreateKeyExA(HKEY root, std::string_view path, HKEY* key) {
  if (!key) return ERROR_INVALID_PARAMETER;
  *key = 0;
  Location where;
  std::uint32_t access = 0;
  if (!Resolve(root, path, where) || !HandleAccess(root, access)) return ERROR_INVALID_HANDLE;
  // An empty path only opens the key again, so it needs no right to create subkeys.
  if (!(access & KEY_CREATE_SUB_KEY) && !SplitPath(path).empty()) return ERROR_ACCESS_DENIED;
  return Guarded([&]() -> long {
    detail::FileLock lock(LockPath());
    Hive hive = LoadHive(where.hive, true);
    Location parent;
    // Resolved again with an empty path to get the parent itself, as where already includes the
    // new part.
    Resolve(root, "", parent);
    // An opened parent whose key was deleted meanwhile gets no children.
    if (!parent.virtualRoot && !hive.keys.count(Fold(parent.path))) return ERROR_FILE_NOT_FOUND;
    if (AddKey(hive, where.path)) SaveHive(where.hive, hive);
    *key = NewHandle(where, KEY_ALL_ACCESS);
    return ERROR_SUCCESS;
  });
}

long RegSetValueExA(HKEY key, std::string_view name, std::uint32_t type, const std::uint8_t* data,
                    std::uint32_t size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  Location where;
  std::uint32_t access = 0;
  if (!Resolve(key, "", where) || !HandleAccess(key, access)) return ERROR_INVALID_HANDLE;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return Guarded([&]() -> long {
    detail::FileLock lock(LockPath());
    Hive hive = LoadHive(where.hive, true);
    auto it = hive.keys.find(Fold(where.path));
    if (it == hive.keys.end()) {
      // A predefined root (HKCR's folder may not exist yet) gets its key made.
      if (!where.virtualRoot) return ERROR_FILE_NOT_FOUND;
      AddKey(hive, where.path);
      it = hive.keys.find(Fold(where.path));
    }
    RegValue* v = it->second.Find(name);
    if (!v) {
      // A new value starts with type 0 and no data, and both are set below. An existing one keeps
      // its first spelling and its place in the list.
      it->second.values.push_back(RegValue{std::string(name), 0, {}});
      v = &it->second.values.back();
    }
    v->type = type;
    // Null data with size 0 is allowed and leaves the value empty.
    v->data.assign(data, data + size);
    SaveHive(where.hive, hive);
    return ERROR_SUCCESS;
  });
}

long RegDeleteKeyA(HKEY root, std::string_view path) {
  Location where;
  std::uint32_t access = 0;
  if (!Resolve(root, path, where) || !HandleAccess(root, access)) return ERROR_INVALID_HANDLE;
  if (SplitPath(where.path).empty()) return ERROR_ACCESS_DENIED;  // a hive's root stays
  return Guarded([&]() -> long {
    detail::FileLock lock(LockPath());
    Hive hive = LoadHive(where.hive, true);
    std::string folded = Fold(where.path);
    if (!hive.keys.count(folded)) return ERROR_FILE_NOT_FOUND;
    // With the backslash, deleting software\app takes software\app\x along but leaves
    // software\apple.
    std::string prefix = folded + "\\";
    for (auto it = hive.keys.begin(); it != hive.keys.end();) {
      if (it->first == folded || it->first.compare(0, prefix.size(), prefix) == 0)
        it = hive.keys.erase(it);
      else
        ++it;
    }
    SaveHive(where.hive, hive);
    return ERROR_SUCCESS;
  });
}

long RegDeleteValueA(HKEY key, std::string_view name) {
  Location where;
  std::uint32_t access = 0;
  if (!Resolve(key, "", where) || !HandleAccess(key, access)) return ERROR_INVALID_HANDLE;
  if (!(access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return Guarded([&]() -> long {
    detail::FileLock lock(LockPath());
    Hive hive = LoadHive(where.hive, true);
    auto it = hive.keys.find(Fold(where.path));
    if (it == hive.keys.end()) return ERROR_FILE_NOT_FOUND;
    auto& values = it->second.values;
    std::string folded = Fold(name);
    for (auto v = values.begin(); v != values.end(); ++v) {
      if (Fold(v->name) == folded) {
        // erase makes v invalid, so the function returns before the loop can step on.
        values.erase(v);
        SaveHive(where.hive, hive);
        return ERROR_SUCCESS;
      }
    }
    return ERROR_FILE_NOT_FOUND;
  });
}

namespace reg {

namespace {
// Closes the handle when it leaves scope.
struct OpenedKey {
  HKEY key = 0;
  long rc = ERROR_FILE_NOT_FOUND;
  OpenedKey(HKEY root, std::string_view path, std::uint32_t access) {
    rc = RegOpenKeyExA(root, path, 0, access, &key);
  }
  ~OpenedKey() {
    if (rc == ERROR_SUCCESS) RegCloseKey(key);
  }
  bool ok() const { return rc == ERROR_SUCCESS; }
};

void Check(long rc) {
  if (rc == ERROR_SUCCESS) return;
  // ERROR_FILE_NOT_FOUND, as when the key vanished between creating and setting, raises 5; other
  // codes raise 70.
  runtime::Raise(rc == ERROR_FILE_NOT_FOUND ? 5 : 70, "Registry",
                 "Registry write failed (" + std::to_string(rc) + ")");
}
}  // namespace

std::optional<Value> Read(HKEY root, std::string_view path, std::string_view name) {
  OpenedKey k(root, path, KEY_READ);
  if (!k.ok()) return std::nullopt;
  for (int attempt = 0; attempt < 3; ++attempt) {  // another process may change it between calls
    Value v;
    std::uint32_t size = 0;
    // Measures first, then fetches. If the value has grown past the buffer in between, the second
    // call says ERROR_MORE_DATA and the round starts over; if it shrank from 10 bytes to 6, the
    // last resize cuts the buffer to 6.
    if (RegQueryValueExA(k.key, name, nullptr, &v.type, nullptr, &size) != ERROR_SUCCESS)
      return std::nullopt;
    v.data.resize(size);
    long rc = RegQueryValueExA(k.key, name, nullptr, &v.type, v.data.data(), &size);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) return std::nullopt;
    v.data.resize(size);
    return v;
  }
  return std::nullopt;
}

std::optional<std::string> ReadString(HKEY root, std::string_view path, std::string_view name) {
  auto v = Read(root, path, name);
  if (!v || (v->type != REG_SZ && v->type != REG_EXPAND_SZ)) return std::nullopt;
  std::string text(v->data.begin(), v->data.end());
  // The text stops at the first NUL, which WriteString adds at the end; data without a NUL is
  // taken whole.
  auto nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

std::optional<std::uint32_t> ReadDword(HKEY root, std::string_view path, std::string_view name) {
  auto v = Read(root, path, name);
  if (!v || v->type != REG_DWORD || v->data.size() != 4) return std::nullopt;
  // Lowest byte first: 04 03 02 01 reads as 0x01020304. Each byte is widened to unsigned before
  // the shift, since a top byte of 0x80 or more would not fit a signed int.
  return static_cast<std::uint32_t>(v->data[0]) | static_cast<std::uint32_t>(v->data[1]) << 8 |
         static_cast<std::uint32_t>(v->data[2]) << 16 | static_cast<std::uint32_t>(v->data[3]) << 24;
}

void Write(HKEY root, std::string_view path, std::string_view name, const Value& value) {
  HKEY key = 0;
  Check(RegCreateKeyExA(root, path, &key));
  long rc = RegSetValueExA(key, name, value.type, value.data.data(),
                           static_cast<std::uint32_t>(value.data.size()));
  // Closed before rc is checked, because Check may raise and the handle would stay in the table.
  RegCloseKey(key);
  Check(rc);
}

void WriteString(HKEY root, std::string_view path, std::string_view name, std::string_view text,
                 std::uint32_t type) {
  Value v{type, std::vector<std::uint8_t>(text.begin(), text.end())};
  // The NUL is part of the stored data: abc takes 4 bytes.
  v.data.push_back(0);
  Write(root, path, name, v);
}

void WriteDword(HKEY root, std::string_view path, std::string_view name, std::uint32_t value) {
  Value v{REG_DWORD,
          {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
           static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
  Write(root, path, name, v);
}

bool DeleteKey(HKEY root, std::string_view path) { return RegDeleteKeyA(root, path) == ERROR_SUCCESS; }

bool DeleteValue(HKEY root, std::string_view path, std::string_view name) {
  OpenedKey k(root, path, KEY_ALL_ACCESS);
  return k.ok() && RegDeleteValueA(k.key, name) == ERROR_SUCCESS;
}

bool KeyExists(HKEY root, std::string_view path) { return OpenedKey(root, path, KEY_READ).ok(); }

namespace {
// The hive and the folded path of root\path, read afresh; nothing when the folder is unsafe.
bool Snapshot(HKEY root, std::string_view path, Hive& hive, std::string& folded) {
  Location where;
  if (!Resolve(root, path, where)) return false;
  try {
    hive = LoadHive(where.hive);
  } catch (const runtime::Error&) {
    return false;
  }
  folded = Fold(JoinPath(where.path, ""));
  return true;
}
}  // namespace

std::vector<std::string> SubKeys(HKEY root, std::string_view path) {
  std::vector<std::string> out;
  Hive hive;
  std::string folded;
  if (!Snapshot(root, path, hive, folded) || !hive.keys.count(folded)) return out;
  // An empty prefix stands for the hive's root, whose children have no backslash in their paths.
  std::string prefix = folded.empty() ? "" : folded + "\\";
  for (auto& [k, key] : hive.keys) {
    // The size test drops the key itself and the prefix test drops strangers; the next line drops
    // grandchildren. Under software, software\app stays and software\app\x goes.
    if (k.size() <= prefix.size() || k.compare(0, prefix.size(), prefix) != 0) continue;
    if (k.find('\\', prefix.size()) != std::string::npos) continue;
    auto last = key.path.rfind('\\');
    out.push_back(last == std::string::npos ? key.path : key.path.substr(last + 1));
  }
  return out;
}

std::vector<std::string> ValueNames(HKEY root, std::string_view path) {
  std::vector<std::string> out;
  Hive hive;
  std::string folded;
  if (!Snapshot(root, path, hive, folded)) return out;
  auto it = hive.keys.find(folded);
  if (it == hive.keys.end()) return out;
  for (auto& v : it->second.values) out.push_back(v.name);
  return out;
}

namespace {
std::string Quote(std::string_view s) {
  std::string out = "\"";
  // unsigned char keeps bytes from 0x80 up out of the c < 0x20 branch, so UTF-8 passes through. A
  // tab becomes \x09.
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}
}  // namespace

std::string FormatValue(const Value& v) {
  std::string text(v.data.begin(), v.data.end());
  switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      // One NUL at the end is expected and hidden; its absence is shown, and NULs further in
      // appear as \x00.
      bool hasNul = !text.empty() && text.back() == '\0';
      if (hasNul) text.pop_back();
      return std::string(v.type == REG_SZ ? "REG_SZ " : "REG_EXPAND_SZ ") + Quote(text) +
             (hasNul ? "" : " (no NUL)");
    }
    case REG_DWORD:
      if (v.data.size() == 4) {
        std::uint32_t n = v.data[0] | v.data[1] << 8 | v.data[2] << 16 |
                          static_cast<std::uint32_t>(v.data[3]) << 24;
        char buf[32];
        std::snprintf(buf, sizeof buf, "REG_DWORD 0x%08x (%u)", n, n);
        return buf;
      }
      return "REG_DWORD hex:" + Hex(v.data);
    case REG_MULTI_SZ: {
      std::string out = "REG_MULTI_SZ";
      std::size_t start = 0;
      // The bytes a, NUL, b, NUL, NUL give "a" "b"; a last string without its NUL runs to the end
      // of the data.
      while (start < text.size()) {
        auto nul = text.find('\0', start);
        if (nul == std::string::npos) nul = text.size();
        if (nul == start) break;  // the empty string ends the list
        out += ' ';
        out += Quote(std::string_view(text).substr(start, nul - start));
        start = nul + 1;
      }
      return out;
    }
    case REG_BINARY:
      return "REG_BINARY hex:" + Hex(v.data);
    default:
      return "type " + std::to_string(v.type) + " hex:" + Hex(v.data);
  }
}

std::string Dump(HKEY root) {
  const char* rootName = root == HKEY_CURRENT_USER    ? "HKEY_CURRENT_USER"
                         : root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE"
                         : root == HKEY_CLASSES_ROOT  ? "HKEY_CLASSES_ROOT"
                                                      : nullptr;
  if (!rootName) return "";
  Hive hive;
  std::string folded;
  if (!Snapshot(root, "", hive, folded)) return "";
  std::string prefix = folded.empty() ? "" : folded + "\\";
  std::string out;
  for (auto& [k, key] : hive.keys) {
    // Takes the key itself and its descendants. For a hive's root the prefix is empty and matches
    // every key.
    if (!(k == folded || k.compare(0, prefix.size(), prefix) == 0)) continue;
    std::string rel = k == folded ? "" : key.path.substr(prefix.size());
    out += '[';
    out += rootName;
    if (!rel.empty()) out.append(1, '\\').append(rel);
    out += "]\n";
    // The value with an empty name, the key's default one, prints as @.
    for (auto& v : key.values)
      out += (v.name.empty() ? std::string("@") : Quote(v.name)) + " = " +
             FormatValue(Value{v.type, v.data}) + "\n";
  }
  return out;
}

}  // namespace reg

}  // namespace win32
