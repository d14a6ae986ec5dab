// The commands with which a person or a script acts as the user in outlook-sim, on a fresh
// sample profile each run. A command succeeds or fails with a reason; nothing escapes, and the
// host still exits cleanly afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzHome.h"
#include "Lines.h"
#include "SimHost.h"
#include "forms/Driver.h"
#include "forms/Forms.h"
#include "loop/Loop.h"
#include "outlook/Outlook.h"
#include "runtime/Error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::PrivateHome();
  loop::Current().UseVirtualClock(1773144000000LL);
  const std::vector<std::string> lines = fuzz::Lines(data, size);

  std::ostringstream out, err;
  {
    outlooksim::OutlookSim sim(out, err);
    forms::SetResponder(outlooksim::MakeResponder(sim));
    sim.SetInputAvailable([] { return false; });  // nobody answers a box: it fails at once
    sim.SetAddinLoader([](const std::string&) { return runtime::ObjectPtr(); });
    outlooksim::Options options;
    options.profileName = "fuzz";
    options.serveObjects = false;
    std::string error;
    if (!sim.Start(options, error)) fuzz::Fail();
    for (const std::string& line : lines) {
      if (sim.QuitRequested()) break;
      sim.Execute(line);
      loop::Current().Advance(0);
    }
    sim.Exit();
    forms::SetResponder(nullptr);
  }
  forms::driver::ClearQueue();
  forms::driver::ClearHeldBoxes();
  forms::driver::ClearUnhandledErrors();
  forms::ResetForTests();
  std::remove(outlook::Profile::PathFor("fuzz").c_str());
  runtime::Err().Clear();
  return 0;
}
