#pragma once
// Per-user folders. ZINDO_HOME moves all of them (tests, the demo). Each is created with mode
// 0700 and must be a folder owned by the user, without group or other access and not a link;
// otherwise the call raises 75. All paths end in "/".
#include <cstdint>
#include <string>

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

}  // namespace win32
