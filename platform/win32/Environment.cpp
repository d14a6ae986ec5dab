/*
 * Looks up environment variables without regard to case and expands "%NAME%" in texts. Expansion
 * asks GetEnvironmentVariable, which adds fallbacks for the user and domain names and otherwise
 * goes to Lookup. Lookup asks the injected source if there is one, else scans the process's
 * environment. The mutex guards only the injected source, not the environment itself.
 */
#include "win32/Environment.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <mutex>

#include "runtime/Utf8.h"

extern char** environ;

namespace win32 {

namespace {

std::mutex gMutex;
EnvironmentSource gSource;

std::optional<std::string> ProcessEnvironment(std::string_view name) {
  std::string folded = runtime::FoldCase(name);
  // The first entry that matches only without case. It is held back until the scan ends, because
  // an exact spelling may still follow.
  std::optional<std::string> caseless;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    std::string_view n = entry.substr(0, eq);
    if (n == name) return std::string(entry.substr(eq + 1));  // an exact spelling wins
    if (!caseless && runtime::FoldCase(n) == folded) caseless = std::string(entry.substr(eq + 1));
  }
  return caseless;
}

std::optional<std::string> Lookup(std::string_view name) {
  // The source is copied under the lock and called after its release, so a source may itself call
  // SetEnvironmentSource without a deadlock.
  EnvironmentSource source;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    source = gSource;
  }
  return source ? source(name) : ProcessEnvironment(name);
}

bool NonEmpty(const std::optional<std::string>& v) { return v && !v->empty(); }

}  // namespace

void SetEnvironmentSource(EnvironmentSource source) {
  std::lock_guard<std::mutex> lock(gMutex);
  gSource = std::move(source);
}

std::optional<std::string> GetEnvironmentVariable(std::string_view name) {
  std::string folded = runtime::FoldCase(name);
  if (folded == "username") {
    // An empty value counts as missing here and moves on to the next fallback, whereas a plain
    // lookup returns an empty value as it is.
    if (auto v = Lookup("USERNAME"); NonEmpty(v)) return v;
    if (auto v = Lookup("USER"); NonEmpty(v)) return v;
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) return std::string(pw->pw_name);
    return std::nullopt;
  }
  if (folded == "userdomain") {
    if (auto v = Lookup("USERDOMAIN"); NonEmpty(v)) return v;
    // One byte more than the longest name, zeroed and withheld from gethostname, keeps the text
    // terminated even if the name is cut.
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0]) return std::string(host);
    return std::nullopt;
  }
  return Lookup(name);
}

std::string ExpandEnvironmentStrings(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto open = text.find('%', i);
    if (open == std::string_view::npos) break;
    auto close = text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(i, open - i));
    std::string_view name = text.substr(open + 1, close - open - 1);
    std::optional<std::string> value;
    // "%%" holds no name, so it is not looked up and both signs stay.
    if (!name.empty()) value = GetEnvironmentVariable(name);
    if (value) {
      // The value is appended as it is and not scanned again, so a "%" inside it starts no further
      // expansion.
      out += *value;
      i = close + 1;
    } else {
      // Unknown: keep "%NAME" and let the closing "%" open the next name.
      out.append(text.substr(open, close - open));
      // With A unknown and B set to x, "%A%B%" first yields "%A"; the second "%" then opens B, and
      // the result is "%Ax".
      i = close;
    }
  }
  out.append(text.substr(i));
  return out;
}

}  // namespace win32
