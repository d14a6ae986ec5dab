// ZindoOBE as the add-in sees it: created by name through the object layer, talking to a
// running zindo-sim, raising its events back over the object layer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Handover.h"
#include "com/Com.h"
#include "loop/Loop.h"
#include "runtime/Collection.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Object.h"
#include "win32/Folders.h"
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
    "balance = 1250\n"
    "answer_after = 0\n"
    "[friend tom.harlow]\n"
    "FULLNAME = Tom Harlow\n"
    "STATUS = ONLINE\n"
    "CITY = London\n"
    "EMAIL = tom.harlow@example.com\n"
    "[friend lena.kovac]\n"
    "FULLNAME = Lena Kovac\n"
    "STATUS = AWAY\n"
    "[user dora.explorer]\n"
    "FULLNAME = Dora Explorer\n"
    "EMAIL = dora@example.org\n";

struct Raised {
  std::string name;
  std::vector<Variant> args;
};

class BackendEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = e2e::BuildBin();
    ASSERT_FALSE(bin_.empty()) << "ZINDO_BUILD_BIN not set";
    ASSERT_TRUE(sim_.Start(bin_, home, kProfile));
  }

  void TearDown() override {
    object_.reset();
    sink_.reset();
    sim_.Stop();
  }


  // Run directly, the program registers its class and ends.
  void Register() {
    pid_t reg = win32::Spawn({bin_ + "/ZindoOBE"});
    ASSERT_TRUE(WaitFor([&] { return win32::ChildExited(reg); }));
  }
  // The back-end object as the add-in creates it, its events recorded.
  void Create() {
    object_ = com::CreateObject("ZindoOBE.ZindoComm");
    ASSERT_TRUE(object_);
    sink_ = com::Advise(object_, [this](std::string_view event, std::vector<Variant>& args) {
      raised_.push_back({std::string(event), args});
    });
  }

  static std::vector<std::string> Ctl(const std::string& command) {
    std::vector<std::string> out;
    EXPECT_EQ(zindosim::SendControl(command, out), zindosim::Reach::Ok) << command;
    return out;
  }

  int Count(const std::string& name) const {
    int n = 0;
    for (const auto& e : raised_) n += e.name == name;
    return n;
  }
  const Raised* Last(const std::string& name) const {
    for (auto it = raised_.rbegin(); it != raised_.rend(); ++it)
      if (it->name == name) return &*it;
    return nullptr;
  }
  bool Property(const char* name) { return runtime::CBool(runtime::GetProperty(object_, name)); }
  std::string Text(const char* name) { return runtime::CStr(runtime::GetProperty(object_, name)); }

  // The back-end is gone once its instance lock is free.
  bool BackEndEnded() const {
    int fd = ::open((win32::RuntimeFolder() + "ZindoOBE.lock").c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return true;
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
  }

  testsupport::TempHome home;
  std::string bin_;
  e2e::ZindoSim sim_;
  runtime::ObjectPtr object_;
  runtime::Connection sink_;
  std::vector<Raised> raised_;
};

TEST_F(BackendEndToEnd, AddInRoad) {
  ASSERT_NO_FATAL_FAILURE(Register());
  com::Registration r = com::LookupClass("ZindoOBE.ZindoComm");
  ASSERT_EQ(r.kind, com::Registration::LocalServer);
  EXPECT_EQ(r.path, bin_ + "/ZindoOBE");
  ASSERT_NO_FATAL_FAILURE(Create());

  // Connect: the own status arrives, then the friends list and, in the end, all details.
  runtime::CallMethod(object_, "Connect");
  ASSERT_TRUE(WaitFor([&] { return Count("OnlineStatusChanged") >= 1; }));
  EXPECT_TRUE(Property("Connected"));
  EXPECT_EQ(Text("OnlineStatus"), "ONLINE");
  EXPECT_EQ(Text("CurrentUserHandle"), "anna.berg");
  ASSERT_TRUE(WaitFor([&] {
    const Raised* u = Last("ZindoUserStatusUpdate");
    return u && runtime::CBool(u->args.at(1));
  }));
  {
    auto friends = Last("ZindoUserStatusUpdate")->args.at(0).Obj();
    auto users = runtime::GetProperty(friends, "colUsers").As<runtime::Collection>();
    ASSERT_TRUE(users);
    ASSERT_EQ(users->Count(), 2);
    auto tom = users->Item(Variant("tom.harlow")).Obj();
    EXPECT_EQ(runtime::CStr(runtime::GetProperty(tom, "FullName")), "Tom Harlow");
    EXPECT_EQ(runtime::CStr(runtime::GetProperty(tom, "City")), "London");
    std::string record = runtime::CStr(runtime::CallMethod(tom, "ToString"));
    EXPECT_EQ(record.rfind("Tom Harlow\ttom.harlow\t\tOnline\t1\t", 0), 0u) << record;
  }

  // A placed call: the client has it, and the call state follows both ways.
  runtime::CallMethod(object_, "StartCall", {"+442071234567"});
  ASSERT_TRUE(WaitFor([&] { return Count("InCallStatusChange") >= 1; }));
  EXPECT_TRUE(Property("InCall"));
  auto calls = Ctl("calls");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(calls[0].find("+442071234567"), std::string::npos);
  std::string id = calls[0].substr(0, calls[0].find(' '));
  Ctl("answer " + id);
  runtime::CallMethod(object_, "HangUpActiveCall");
  ASSERT_TRUE(WaitFor([&] { return Count("InCallStatusChange") >= 2; }));
  EXPECT_FALSE(Property("InCall"));
  ASSERT_TRUE(WaitFor([&] { return Ctl("calls").at(0).find("FINISHED") != std::string::npos; }));

  // An incoming call.
  Ctl("call +4912345678");
  ASSERT_TRUE(WaitFor([&] { return Count("NewCall") >= 1; }));
  EXPECT_EQ(runtime::CStr(Last("NewCall")->args.at(0)), "+4912345678");

  // A directory search.
  runtime::CallMethod(object_, "SearchForUser", {"dora@example.org"});
  ASSERT_TRUE(WaitFor([&] { return Count("ZindoFoundUser") >= 1; }));
  auto found = Last("ZindoFoundUser")->args.at(0).Obj();
  EXPECT_EQ(runtime::CStr(runtime::GetProperty(found, "Handle")), "dora.explorer");
  EXPECT_EQ(runtime::CStr(runtime::GetProperty(found, "Email")), "dora@example.org");

  // The own status.
  int statusChanges = Count("OnlineStatusChanged");
  runtime::CallMethod(object_, "ChangeOnlineStatus", {"AWAY"});
  ASSERT_TRUE(WaitFor([&] { return Count("OnlineStatusChanged") > statusChanges; }));
  EXPECT_EQ(Text("OnlineStatus"), "AWAY");
  bool told = false;
  for (const auto& line : Ctl("log")) told = told || line.find("SET USERSTATUS AWAY") != std::string::npos;
  EXPECT_TRUE(told);

  // Releasing the object ends the back-end.
  EXPECT_FALSE(BackEndEnded());
  sink_.reset();
  object_.reset();
  EXPECT_TRUE(WaitFor([&] { return BackEndEnded(); }));
}

// A search the client never answers with a "USERS " line (nothing to ask for, too long to send)
// owns no later reply: the next reply goes to the search it answers.
TEST_F(BackendEndToEnd, SearchesWithoutAReplyDoNotTakeTheNextOne) {
  ASSERT_NO_FATAL_FAILURE(Register());
  ASSERT_NO_FATAL_FAILURE(Create());
  runtime::CallMethod(object_, "Connect");
  ASSERT_TRUE(WaitFor([&] { return Count("OnlineStatusChanged") >= 1; }));
  ASSERT_TRUE(WaitFor([&] { return Count("ZindoUserStatusUpdate") >= 1; }));

  runtime::CallMethod(object_, "SearchForUser", {""});
  runtime::CallMethod(object_, "SearchForUser", {std::string(70 * 1024, 'x') + "@example.org"});
  runtime::CallMethod(object_, "SearchForUser", {"dora@example.org"});
  ASSERT_TRUE(WaitFor([&] { return Count("ZindoFoundUser") >= 1; }));
  auto found = Last("ZindoFoundUser")->args.at(0).Obj();
  EXPECT_EQ(runtime::CStr(runtime::GetProperty(found, "Email")), "dora@example.org");
  EXPECT_EQ(runtime::CStr(runtime::GetProperty(found, "Handle")), "dora.explorer");
}

// Without a client the back-end ends, but after the add-in's call has returned.
TEST_F(BackendEndToEnd, ChangeOnlineStatusWithoutAClientReturnsBeforeTheEnd) {
  ASSERT_NO_FATAL_FAILURE(Register());
  sim_.Stop();
  ASSERT_NO_FATAL_FAILURE(Create());
  EXPECT_NO_THROW(runtime::CallMethod(object_, "ChangeOnlineStatus", {"AWAY"}));
  EXPECT_TRUE(WaitFor([&] { return BackEndEnded(); }));
}

// A friends list the add-in creates and sets to Nothing stays usable as an empty list.
TEST_F(BackendEndToEnd, FriendsListSetToNothingIsEmpty) {
  ASSERT_NO_FATAL_FAILURE(Register());
  runtime::ObjectPtr list = com::CreateObject("ZindoOBE.cZindoFriends");
  ASSERT_TRUE(list);
  runtime::PutProperty(list, "colUsers", Variant(runtime::ObjectPtr()));
  EXPECT_EQ(runtime::CStr(runtime::CallMethod(list, "ToString")), "");
  EXPECT_NO_THROW(runtime::CallMethod(list, "SaveToFile"));
  EXPECT_FALSE(BackEndEnded());
}

}  // namespace
