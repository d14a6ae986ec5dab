// A local server for the socket tests: "ComTest.Counter" objects and a running counter
// "ComTest.Running". Run without -Embedding it registers itself and exits; COMTEST_TRUST_UID
// makes it accept only that user's peers.
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "TestObjects.h"
#include "loop/Loop.h"

int main(int argc, char** argv) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 2;
  self[n] = 0;
  com::Node& node = com::Node::Current();
  if (const char* uid = std::getenv("COMTEST_TRUST_UID")) node.SetTrustedUid(static_cast<uid_t>(std::atol(uid)));
  comtest::Counter::crash = [] { _exit(3); };
  if (!com::IsEmbedding(argc, argv)) {
    com::RegisterLocalServer("ComTest.Counter", self);
    return 0;
  }
  node.ServeClass("ComTest.Counter", [] { return std::make_shared<comtest::Counter>(); });
  node.PublishRunning("ComTest.Running", std::make_shared<comtest::Counter>());
  node.Listen(true);
  loop::Loop::Current().Run();
  return 0;
}
