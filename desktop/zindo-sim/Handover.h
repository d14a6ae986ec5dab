#pragma once
// Blocking one-shot exchanges with a running client stand-in, for the launcher and `ctl`.
#include <string>
#include <vector>

namespace zindosim {

enum class Reach { Ok, Failed, NotRunning };

// Sends "@1 IMPORT <path>" on the client socket and waits for its answer.
Reach HandOverImport(const std::string& path, std::string& answer);
// Sends one control command and collects the output lines.
Reach SendControl(const std::string& command, std::vector<std::string>& output);

// The folder of the running program, without the trailing "/".
std::string OwnFolder();
// The absolute form of a path (relative to the working folder).
std::string Absolute(const std::string& path);

}  // namespace zindosim
