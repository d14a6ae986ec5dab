// Zindo: the client's launcher. `Zindo /import <file>` hands the vCard file to the running
// client, or starts the client with it when none runs; `Zindo` alone starts the client.
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "Handover.h"

namespace {

bool IsImportSwitch(std::string a) {
  for (char& c : a)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return a == "/import" || a == "-import" || a == "--import";
}

// Starts the client detached from us and from our terminal.
int StartClient(const std::vector<std::string>& extra) {
  std::string program = zindosim::OwnFolder() + "/zindo-sim";
  struct stat st;
  if (stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::cerr << "Zindo: " << program << " not found\n";
    return 1;
  }
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), extra.begin(), extra.end());
  pid_t pid = fork();
  if (pid < 0) {
    std::cerr << "Zindo: cannot start the client\n";
    return 1;
  }
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    close_range(3, ~0U, 0);  // nothing of ours outlives us in the client
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    execv(program.c_str(), raw.data());
    _exit(127);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string importPath;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (IsImportSwitch(args[i]) && i + 1 < args.size()) {
      importPath = zindosim::Absolute(args[++i]);
    } else {
      std::cerr << "usage: Zindo [/import FILE]\n";
      return 2;
    }
  }
  if (importPath.empty()) {
    std::vector<std::string> out;
    if (zindosim::SendControl("friends", out) != zindosim::Reach::NotRunning) return 0;
    return StartClient({});
  }
  std::string answer;
  switch (zindosim::HandOverImport(importPath, answer)) {
    case zindosim::Reach::Ok:
      return 0;
    case zindosim::Reach::Failed:
      std::cerr << "Zindo: " << (answer.empty() ? "the client did not take the file" : answer) << "\n";
      return 1;
    case zindosim::Reach::NotRunning:
      break;
  }
  return StartClient({"/import", importPath});
}
