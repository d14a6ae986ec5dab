// The handler of the client's reply lines: prefixes, own status, balance and call state.
#include "BackendFixture.h"
#include "backend/cZindoFriends.h"

namespace backendtest {
namespace {

// Hands reply lines straight to the object's objZindo_Result and checks the events raised and the
// values left behind. The first test runs on a connected object; the other two use one that never
// connects, so its state comes from the lines given here. User lines do not change the object
// itself but the friends cache in backend::G(), which the object creates on the first USERS reply.
// State carries over from line to line in each test, so the order of the rows is part of what they
// check.
class ReplyParser : public BackendTest {};

TEST_F(ReplyParser, LinesInOrder) {
  auto comm = Connected();
  // The starting point for the table: because the status is already ONLINE, the first AWAY row
  // counts as a change and must raise its event.
  ASSERT_EQ(comm->OnlineStatus, "ONLINE");  // the client reports its status on attach
  // Each row gives the full state after its line, including what the line leaves alone. A row
  // added or moved therefore changes what the rows below it must expect: the balance 1234 stays in
  // all rows after the one that sets it.
  struct Row {
    const char* line;
    // The exact events of this line alone, in order. An empty list stands for a line that is not
    // understood or that repeats the present value, such as the second USERSTATUS AWAY.
    std::vector<std::string> raised;
    const char* status;
    // Follows the status: LOGGEDOUT and OFFLINE make it false, while AWAY, DND and ONLINE make it
    // true.
    bool connected;
    // Changes only on a call's STATUS or on a CALLS line that names a call. DURATION FINISHED
    // leaves it true although the last word matches, and REFUSED after FINISHED raises nothing
    // because no call is on.
    bool inCall;
    const char* balance;
  } rows[] = {
      {"USERSTATUS AWAY", {"OnlineStatusChanged"}, "AWAY", true, false, ""},
      {"USERSTATUS AWAY", {}, "AWAY", true, false, ""},
      {"USERSTATUS LOGGEDOUT", {"OnlineStatusChanged"}, "LOGGEDOUT", false, false, ""},
      {"USERSTATUS ONLINE", {"OnlineStatusChanged"}, "ONLINE", true, false, ""},
      {"USERSTATUS OFFLINE", {"OnlineStatusChanged"}, "OFFLINE", false, false, ""},
      {"USERSTATUS DND", {"OnlineStatusChanged"}, "DND", true, false, ""},
      {"USERSTATUS ", {}, "DND", true, false, ""},
      {"userstatus AWAY", {}, "DND", true, false, ""},
      {"PROFILE PSTN_BALANCE 1234", {"ZindoOutBalanceChange"}, "DND", true, false, "1234"},
      {"PROFILE PSTN_BALANCE 1234", {}, "DND", true, false, "1234"},
      {"PROFILE PSTN_BALANCE lots", {}, "DND", true, false, "1234"},
      {"PROFILE PSTN_BALANCE ", {}, "DND", true, false, "1234"},
      {"PROFILE FULLNAME Me", {}, "DND", true, false, "1234"},
      {"CALL 12 STATUS RINGING", {"InCallStatusChange"}, "DND", true, true, "1234"},
      {"CALL 12 STATUS INPROGRESS", {}, "DND", true, true, "1234"},
      {"CALL 12 DURATION FINISHED", {}, "DND", true, true, "1234"},
      {"CALL 12", {}, "DND", true, true, "1234"},
      {"call 12 STATUS FINISHED", {}, "DND", true, true, "1234"},
      {"CALL 12 STATUS FINISHED", {"InCallStatusChange"}, "DND", true, false, "1234"},
      {"CALL 12 STATUS REFUSED", {}, "DND", true, false, "1234"},
      {"CALLS 13", {"InCallStatusChange"}, "DND", true, true, "1234"},
      {"CALL 13 STATUS MISSED", {"InCallStatusChange"}, "DND", true, false, "1234"},
      {"CALLS ", {}, "DND", true, false, "1234"},
      {"SOMETHING ELSE", {}, "DND", true, false, "1234"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    // Without this the names from earlier rows would pile up and the comparison with the row's own
    // list would fail.
    events.Clear();
    comm->objZindo_Result(row.line);
    EXPECT_EQ(events.Names(), row.raised);
    EXPECT_EQ(comm->OnlineStatus, row.status);
    EXPECT_EQ(comm->Connected(), row.connected);
    EXPECT_EQ(comm->InCall, row.inCall);
    EXPECT_EQ(comm->ZindoOutBalance, row.balance);
  }
  EXPECT_TRUE(forms::ShownBoxes().empty());
}

TEST_F(ReplyParser, UserLinesFillTheCacheAndBadValuesAreKept) {
  auto comm = NewComm();
  // Connect is not called in this test, so the converter is supplied by hand for the ONLINESTATUS
  // rows, which expect texts such as "Away".
  backend::G().gobjStatusConverter = zindoapi::CreateStatusConverter();
  comm->objZindo_Result("USER ann FULLNAME Ann Lee");  // no cache yet: nothing
  EXPECT_FALSE(backend::G().gobjFriendsCache);
  // Five parts give three entries: the phone number is left out, and ANN is the same handle as ann
  // because case does not count.
  comm->objZindo_Result("USERS ann, +4722000001, bob, ANN, ");
  auto cache = backend::G().gobjFriendsCache;
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->colUsers->Count(), 3);  // ann, bob and the empty part

  // All rows act on the same cached user, so a check may rely on a value set by an earlier row, as
  // those after a bad value do.
  struct Row {
    const char* line;
    std::function<void(const backend::cZindoUser&)> check;
  } rows[] = {
      {"USER ann FULLNAME Ann  Lee | Sales", [](auto& u) { EXPECT_EQ(u.FullName, "Ann  Lee | Sales"); }},
      {"USER ANN ABOUT", [](auto& u) { EXPECT_EQ(u.About, ""); }},
      {"USER ann ONLINESTATUS AWAY", [](auto& u) {  // not (yet) a friend: unknown
         // The status word is AWAY, yet the code stays -1 as long as BuddyStatus has not been set
         // to 3.
         EXPECT_EQ(u.OnlineCode, -1);
         EXPECT_EQ(u.OnlineStatus, "Unknown");
       }},
      {"USER ann BUDDYSTATUS 3", [](auto& u) { EXPECT_EQ(u.BuddyStatus, 3); }},
      {"USER ann BUDDYSTATUS many", [](auto& u) { EXPECT_EQ(u.BuddyStatus, 3); }},
      {"USER ann ONLINESTATUS AWAY", [](auto& u) {
         // The same line as before, now with BuddyStatus at 3: this time AWAY becomes code 2.
         EXPECT_EQ(u.OnlineCode, 2);
         EXPECT_EQ(u.OnlineStatus, "Away");
       }},
      {"USER ann ISAUTHORIZED TRUE", [](auto& u) { EXPECT_TRUE(u.Authorized); }},
      {"USER ann ISAUTHORIZED perhaps", [](auto& u) { EXPECT_TRUE(u.Authorized); }},
      {"USER ann BIRTHDAY 1980-05-17", [](auto& u) { EXPECT_EQ(u.BirthDate, runtime::DateSerial(1980, 5, 17)); }},
      {"USER ann BIRTHDAY ", [](auto& u) { EXPECT_EQ(u.BirthDate, runtime::DateSerial(1980, 5, 17)); }},
      {"USER ann PHONE_MOBILE +47 900 00 001", [](auto& u) { EXPECT_EQ(u.Phone_Mobile, "+47 900 00 001"); }},
      {"USER ann NICKNAME Annie", [](auto& u) { EXPECT_EQ(u.DisplayName, ""); }},
      {"USER ann DISPLAYNAME Annie L.", [](auto& u) { EXPECT_EQ(u.DisplayName, "Annie L."); }},
      {"USER ann COUNTRY Norway", [](auto& u) { EXPECT_EQ(u.Country, "Norway"); }},
      {"USER ann PROVINCE Viken", [](auto& u) { EXPECT_EQ(u.Province, "Viken"); }},
      {"USER ann CITY Oslo", [](auto& u) { EXPECT_EQ(u.City, "Oslo"); }},
      {"USER ann PHONE_HOME +47 22 00 00 02", [](auto& u) { EXPECT_EQ(u.Phone_Home, "+47 22 00 00 02"); }},
      {"USER ann PHONE_OFFICE +47 22 00 00 01", [](auto& u) { EXPECT_EQ(u.Phone_Office, "+47 22 00 00 01"); }},
      {"USER ann HOMEPAGE http://ann.example.org", [](auto& u) { EXPECT_EQ(u.HomePage, "http://ann.example.org"); }},
      {"USER ann ABOUT Sales, Oslo", [](auto& u) {
         EXPECT_EQ(u.About, "Sales, Oslo");
         EXPECT_EQ(u.City, "Oslo");  // each detail sets its own field alone
         EXPECT_EQ(u.Country, "Norway");
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    comm->objZindo_Result(row.line);
    // Looked up as ann even after the row that says ANN, which must reach this entry and not add
    // another.
    auto ann = cache->User("ann");
    ASSERT_TRUE(ann);
    row.check(*ann);
  }
  // A name outside a non-empty cache joins it.
  comm->objZindo_Result("USER cy CITY Bergen");
  ASSERT_TRUE(cache->User("cy"));
  EXPECT_EQ(cache->User("cy")->City, "Bergen");
  // Values such as "many" and "perhaps" are dropped quietly; they must not end in an error box.
  EXPECT_TRUE(forms::ShownBoxes().empty());
}

TEST_F(ReplyParser, TwoUsersRepliesWithinEightSecondsRaiseOneUpdate) {
  auto comm = NewComm();
  events.Watch(comm);
  backend::G().gblnStopTimer = true;  // no detail cycle in between
  comm->objZindo_Result("USERS ");
  EXPECT_EQ(events.Count("ZindoUserStatusUpdate"), 0);  // nothing to hand over yet
  comm->objZindo_Result("USERS ann");
  // Falls inside the eight seconds that began with the update for ann, so it adds bob to the cache
  // without a second event.
  comm->objZindo_Result("USERS bob");
  EXPECT_EQ(events.Count("ZindoUserStatusUpdate"), 1);
  loop.Advance(9000);
  comm->objZindo_Result("USERS cy");
  ASSERT_EQ(events.Count("ZindoUserStatusUpdate"), 2);
  const auto* last = events.Last("ZindoUserStatusUpdate");
  auto list = last->args.at(0).As<backend::cZindoFriends>();
  ASSERT_TRUE(list);
  // The replies add up instead of replacing each other: ann, bob and cy. The bare "USERS " at the
  // start added no entry.
  EXPECT_EQ(list->colUsers->Count(), 3);
  // The second argument tells whether all details are in, and the stopped cycle has fetched none.
  EXPECT_FALSE(runtime::CBool(last->args.at(1)));
}

}  // namespace
}  // namespace backendtest
