// A directory search as the add-in starts it: the request file, DoSearch on the back-end
// through the object layer, the search program asking for each address, the back-end answering
// from the client's directory, and the results in the result file.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Handover.h"
#include "com/Com.h"
#include "common/cEmailsToSearch.h"
#include "common/cSearchResults.h"
#include "common/cSearchingMessage.h"
#include "common/modScriptingReplacements.h"
#include "loop/Loop.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Object.h"
#include "support/TempHome.h"
#include "win32/Files.h"
#include "win32/Process.h"
#include "support/E2e.h"

using e2e::WaitFor;

namespace {

using runtime::Variant;


const char* const kProfile =
    "[profile]\n"
    "name = anna.berg\n"
    "fullname = Anna Berg\n"
    "status = ONLINE\n"
    "answer_after = 0\n"
    "[friend tom.harlow]\n"
    "FULLNAME = Tom Harlow\n"
    "STATUS = ONLINE\n"
    "[user dora.explorer]\n"
    "FULLNAME = Dora Explorer\n"
    "EMAIL = dora@example.org\n"
    "[user lee.ann]\n"
    "FULLNAME = Ann Lee\n"
    "EMAIL = ann.lee@example.net\n";

class SearchEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = e2e::BuildBin();
    ASSERT_FALSE(bin_.empty()) << "ZINDO_BUILD_BIN not set";
    modScriptingReplacements::detail::ResetTempPathCache();
    ASSERT_TRUE(sim_.Start(bin_, home, kProfile));
  }

  void TearDown() override {
    object_.reset();
    sink_.reset();
    sim_.Stop();
    modScriptingReplacements::detail::ResetTempPathCache();
  }


  int Count(const std::string& name) const {
    int n = 0;
    for (const auto& e : raised_) n += e.first == name;
    return n;
  }

  testsupport::TempHome home;
  std::string bin_;
  e2e::ZindoSim sim_;
  runtime::ObjectPtr object_;
  runtime::Connection sink_;
  std::vector<std::pair<std::string, std::vector<Variant>>> raised_;
};

TEST_F(SearchEndToEnd, FindsZindoNamesOfTheRequestedAddresses) {
  pid_t reg = win32::Spawn({bin_ + "/ZindoOBE"});
  ASSERT_TRUE(WaitFor([&] { return win32::ChildExited(reg); }));
  object_ = com::CreateObject("ZindoOBE.ZindoComm");
  ASSERT_TRUE(object_);
  sink_ = com::Advise(object_, [this](std::string_view event, std::vector<Variant>& args) {
    raised_.push_back({std::string(event), args});
  });
  runtime::CallMethod(object_, "Connect");
  ASSERT_TRUE(WaitFor([&] { return runtime::CBool(runtime::GetProperty(object_, "Connected")); }));

  // An earlier search's finished message must not end this one.
  common::cSearchingMessage().WriteToFile(common::cSearchingMessage::kFinished, "");

  // The add-in's request: two contacts, the second with an address the directory lacks first.
  common::cEmailsToSearch request;
  request.Coll->Add(Variant("Dora Explorer|dora@example.org"));
  request.Coll->Add(Variant("Ann Lee|nobody@example.com\tann.lee@example.net"));
  request.Coll->Add(Variant("Nemo|nemo@example.com"));
  request.SaveToFile();

  runtime::CallMethod(object_, "DoSearch", {"Swedish"});
  ASSERT_TRUE(WaitFor([&] { return Count("ZindoSearchComplete") >= 1; }));

  std::vector<std::string> found;
  for (const auto& [name, args] : raised_)
    if (name == "ZindoFoundUser") {
      auto user = args.at(0).Obj();
      found.push_back(runtime::CStr(runtime::GetProperty(user, "Email")) + "=" +
                      runtime::CStr(runtime::GetProperty(user, "Handle")));
    }
  EXPECT_EQ(found, (std::vector<std::string>{"dora@example.org=dora.explorer", "ann.lee@example.net=lee.ann"}));

  EXPECT_EQ(testsupport::TempHome::ReadFile(common::cSearchResults::FilePath()),
            "dora@example.org\tDora Explorer\tdora.explorer\r\n"
            "nobody@example.com\tAnn Lee\t\r\n"
            "ann.lee@example.net\tAnn Lee\tlee.ann\r\n"
            "nemo@example.com\tNemo\t\r\n");
  EXPECT_EQ(testsupport::TempHome::ReadFile(common::cSearchingMessage::FilePath()), "2\t\r\n");
  // The request file stays for a later run.
  EXPECT_FALSE(win32::Dir(common::cEmailsToSearch::FilePath()).empty());
  EXPECT_EQ(Count("ZindoSearchComplete"), 1);
}

// The session ending under the search window (a termination, a hang-up) ends the search as
// its close box does: every address in the result file and the finished message for the
// back-end, which would otherwise poll for ever.
TEST_F(SearchEndToEnd, ASignalEndsTheSearchAsTheCloseBoxDoes) {
  for (int signo : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signo);
    common::cSearchingMessage::DeleteFile();
    std::remove(common::cSearchResults::FilePath().c_str());
    common::cEmailsToSearch request;
    request.Coll->Add(Variant("Dora Explorer|dora@example.org"));
    request.Coll->Add(Variant("Nemo|nemo@example.com"));
    request.SaveToFile();

    // No back-end runs: the program waits on its first request until the signal comes.
    pid_t pid = win32::Spawn({bin_ + "/ZindoSearching"});
    ASSERT_TRUE(WaitFor([&] {
      return testsupport::TempHome::ReadFile(common::cSearchingMessage::FilePath()) == "3\tdora@example.org\r\n";
    }));
    ASSERT_EQ(kill(pid, signo), 0);
    int status = -1;
    ASSERT_TRUE(WaitFor([&] { return win32::ChildExited(pid, &status); }));
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(testsupport::TempHome::ReadFile(common::cSearchResults::FilePath()),
              "dora@example.org\tDora Explorer\t\r\nnemo@example.com\tNemo\t\r\n");
    EXPECT_EQ(testsupport::TempHome::ReadFile(common::cSearchingMessage::FilePath()), "2\t\r\n");
  }
}

}  // namespace
