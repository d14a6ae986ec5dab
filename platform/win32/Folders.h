#pragma once
// Per-user folders. ZINDO_HOME moves all of them (tests, the demo). Each is created with mode
// 0700 and must be a folder owned by the user, without group or other access and not a link;
// otherwise the call raises 75. All paths end in "/".
#include <cstdint>
#include <string>
#include <string_view>

namespace win32 {

std::string ConfigFolder();   // $ZINDO_HOME/config/, else $XDG_CONFIG_HOME/zindo/ (~/.config)
std::string RuntimeFolder();  // $ZINDO_HOME/run/, else $XDG_RUNTIME_DIR/zindo/, else <temp>run/
std::string TempFolder();     // $ZINDO_HOME/tmp/, else ${TMPDIR:-/tmp}/zindo-<uid>/

// GetTempPathA(size, buffer): the temporary folder and its length; raises 75 when unsafe.
std::uint32_t GetTempPathA(std::uint32_t size, char* buffer);
// How often GetTempPathA was called in this process (tests see the callers' caching).
long TempPathLookups();

// Checks (and creates when missing) a private folder as above; raises 75 when unsafe.
void EnsurePrivateFolder(const std::string& path);

// The path of a Unix socket in the runtime folder. A socket address holds at most 107 bytes:
// when RuntimeFolder()+name is longer, the socket lives in a short private folder under /tmp
// instead, and that folder is recorded in the configuration folder ("sockets") so every
// process of the user finds the same one. Raises 75 when no safe folder can be had.
std::string SocketPath(std::string_view name);
inline constexpr std::size_t kMaxSocketPath = 107;

}  // namespace win32
