// ZindoComm: the friends cache, its detail cycle, and the "USERS " replies.
#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "backend/ZindoComm.h"
#include "backend/ZindoCommTraps.h"
#include "backend/modErroHandling.h"
#include "backend/modOutlookCode.h"
#include "common/modScriptingReplacements.h"
#include "runtime/Convert.h"
#include "runtime/Dates.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace backend {

using modErroHandling::subLog;
using runtime::Variant;

namespace {
// The details, in the order they are fetched: BUDDYSTATUS before ONLINESTATUS, which needs it.
constexpr const char* kDetailProperties[14] = {
    "FULLNAME", "BUDDYSTATUS", "ISAUTHORIZED", "DISPLAYNAME", "ONLINESTATUS", "BIRTHDAY", "COUNTRY",
    "PROVINCE", "CITY", "PHONE_HOME", "PHONE_OFFICE", "PHONE_MOBILE", "HOMEPAGE", "ABOUT"};

// The details a "USER " reply sets as the client sends them.
const std::pair<std::string_view, std::string cZindoUser::*> kTextDetails[] = {
    {"FULLNAME", &cZindoUser::FullName}, {"DISPLAYNAME", &cZindoUser::DisplayName},
    {"COUNTRY", &cZindoUser::Country},   {"PROVINCE", &cZindoUser::Province},
    {"CITY", &cZindoUser::City},         {"PHONE_HOME", &cZindoUser::Phone_Home},
    {"PHONE_OFFICE", &cZindoUser::Phone_Office}, {"PHONE_MOBILE", &cZindoUser::Phone_Mobile},
    {"HOMEPAGE", &cZindoUser::HomePage}, {"ABOUT", &cZindoUser::About}};

// Adds one, but raises 6 (overflow) at 32767 instead of wrapping to a negative index.
std::int16_t Next16(std::int16_t value) {
  if (value == INT16_MAX) runtime::Raise(6);
  return static_cast<std::int16_t>(value + 1);
}

}  // namespace

// Starts over with an empty cache before asking, so that the reply, which subParseUsers only ever
// adds from, cannot leave former friends in it.
void ZindoComm::subGetUsers() {
  TrapToClient("cZindoComm.subGetUsers", [&](runtime::Steps& step) {
    step(1);
    subLog("Searching for friends");
    step(2);
    G().gobjFriendsCache = std::make_shared<cZindoFriends>();
    step(3);
    SendNow("SEARCH FRIENDS");
  });
}

void ZindoComm::subParseUsers(const std::string& strUsersList) { subParseUsers(strUsersList, nullptr); }

// A "USERS " line can answer a directory search or list friends, and its text does not tell which;
// answer does. Without an answer the line is taken as a friends list.
void ZindoComm::subParseUsers(const std::string& strUsersList, const cUsersAnswer* answer) {
  auto self = Self();
  runtime::Trap("subParseUsers", [&](runtime::Steps& step) {
    step(1);
    subLog("");
    // A directory search's answer is never a friends list, whichever object hears it.
    if (answer && answer->kind == cSentCommand::Search) {
      step(2);
      // Only the object named as settler reports the result; the others return without doing
      // anything, so the search is settled once.
      if (answer->settler == this) SettleSearch(answer->strEmail, strUsersList);
      return;
    }
    step(3);
    if (!G().gobjFriendsCache) G().gobjFriendsCache = std::make_shared<cZindoFriends>();
    auto cache = G().gobjFriendsCache;
    step(4);
    runtime::ArrayPtr parts = runtime::Split(strUsersList, ", ");
    for (const Variant& part : parts->items()) {
      std::string handle = runtime::CStr(part);
      // Entries starting with "+" are left out: "anna, +4912, ben" adds anna and ben.
      if (handle.starts_with('+')) continue;
      // A list repeats the friends already known; a record is made only for a new one.
      if (cache->User(handle)) continue;
      auto user = std::make_shared<cZindoUser>();
      // The record starts with its handle alone; subDoNextUser requests the details and
      // subUpdateUser fills them in.
      user->Handle = handle;
      cache->AddUnlessPresent(user);
    }
  });
}

// Tells the add-in first, then the waiting search programs. When nobody was found there is no
// event and handle stays "", which the programs read as no result.
void ZindoComm::SettleSearch(const std::string& strEmail, const std::string& strUsersList) {
  subLog("Found user " + strEmail);
  zindoapi::ZindoUserPtr found = fncUserFound(objZindo_, strUsersList);
  std::string handle;
  if (found) {
    auto user = std::make_shared<cZindoUser>();
    user->FromBEObject(found);
    // Set after the copy from the library's user, so that the record carries the address that was
    // searched for.
    user->Email = strEmail;
    handle = user->Handle;
    RaiseEvent("ZindoFoundUser", {Variant(user)});
  }
  AnswerSearchPrograms(strEmail, handle);
}

// strUserData is handle, property and value. Splitting into at most three parts keeps the blanks
// of the value: "anna FULLNAME Anna Smith" gives the value "Anna Smith".
void ZindoComm::subUpdateUser(const std::string& strUserData) {
  auto self = Self();
  runtime::Trap("subUpdateUser", [&](runtime::Steps& step) {
    step(1);
    subLog("Updating user collection with " + strUserData);
    step(2);
    runtime::ArrayPtr parts = runtime::Split(strUserData, " ", 3);
    // A missing part reads as empty, so "anna CITY" clears the city instead of failing.
    auto part = [&](long i) { return i < parts->Count() ? runtime::CStr((*parts)(i)) : std::string(); };
    std::string name = part(0), property = part(1), value = part(2);
    step(3);
    auto cache = G().gobjFriendsCache;
    // Without a filled friends cache the reply is dropped; it does not start a cache.
    if (!cache || !cache->colUsers || cache->colUsers->Count() == 0) return;
    step(4);
    auto user = cache->User(name);
    if (!user) {
      // An entry that exists but is not a user record is an error; adding a second one under the
      // same key would not be right. Only a name that is really absent gets a new record.
      if (modScriptingReplacements::fncExistsInCollection(cache->colUsers, name)) runtime::Raise(13);
      user = std::make_shared<cZindoUser>();
      user->Handle = name;
      cache->colUsers->Add(Variant(user), name);
    }
    step(5);
    auto malformed = [&] {
      // A value the client should never send: keep what the record has.
      runtime::Err().Clear();
      subLog("Ignoring the value " + value + " of " + property + " for user " + name);
    };
    auto text = std::find_if(std::begin(kTextDetails), std::end(kTextDetails),
                             [&](const auto& detail) { return property == detail.first; });
    if (text != std::end(kTextDetails)) {
      (*user).*(text->second) = value;
    } else if (property == "BUDDYSTATUS") {
      // Converted into a local first, so that a failed conversion, including a number too large
      // for 16 bits, leaves the record unchanged.
      std::int16_t v = 0;
      if (runtime::Ignore([&] { v = runtime::CInt(value); })) user->BuddyStatus = v;
      else malformed();
    } else if (property == "ISAUTHORIZED") {
      bool v = false;
      if (runtime::Ignore([&] { v = runtime::CBool(value); })) user->Authorized = v;
      else malformed();
    } else if (property == "ONLINESTATUS") {
      // The status counts only for BuddyStatus 3; with any other value the user is stored as
      // UnKnown whatever the client sent. That is why BUDDYSTATUS has to arrive first.
      user->OnlineCode = user->BuddyStatus == 3 ? modOutlookCode::fncOnlineStatusCode(value) : UnKnown;
      user->OnlineStatus = fncStatusText(user->OnlineCode);
    } else if (property == "BIRTHDAY") {
      // Text that is not a date, such as an empty one, leaves BirthDate as it was, without a log
      // line.
      if (runtime::IsDate(value)) user->BirthDate = runtime::CDate(value);
    }
  });
}

// Each call takes one step: it requests one property of one user, going through all users before
// the next property. With 2 users, two calls request FULLNAME, the third ends the pass and sends
// nothing, and the fourth requests BUDDYSTATUS of the first user.
void ZindoComm::subDoNextUser() {
  runtime::Trap("subDoNextUser", [&](runtime::Steps& step) {
    step(1);
    subLog("Finding more user information");
    step(2);
    // The collection counts from 1, while the field starts at 0.
    if (intUserIndex_ == 0) intUserIndex_ = 1;
    step(3);
    auto cache = G().gobjFriendsCache;
    if (!cache || !cache->colUsers || cache->colUsers->Count() == 0) return;
    // The library drops what is sent while the connection is lost: the cycle waits, and the pass
    // it was in starts again once connected, for the answers lost on the way.
    if (!G().Connected || !objZindo_ || !objZindo_->IsAttached()) {
      // Logged once for each pause, not at every call during it.
      if (!blnCyclePaused_) subLog("Pausing the friends' details while not connected");
      blnCyclePaused_ = true;
      return;
    }
    if (blnCyclePaused_) {
      blnCyclePaused_ = false;
      // Paused at user 3 of 5, the pass restarts at 1. An index of 6 means the pass was already
      // over, so it is kept for the branch below to finish.
      if (intUserIndex_ <= cache->colUsers->Count()) intUserIndex_ = 1;
    }
    long count = cache->colUsers->Count();
    step(4);
    if (intUserIndex_ > count) {
      // A pass over every user has ended (also when the list has shrunk meanwhile).
      intUserIndex_ = 1;
      if (!blnAllDetailsFetched_) {
        intPropertyIndex_ = Next16(intPropertyIndex_);
        // 14 is the number of entries in kDetailProperties, so reaching it means that the last
        // property has been requested for every user.
        if (intPropertyIndex_ >= 14) {
          blnAllDetailsFetched_ = true;
          subRaiseUserUpdate(true, false);
        } else if (intPropertyIndex_ == 4) {
          // Four passes are through, up to DISPLAYNAME, so the add-in gets a forced update with
          // the names before the remaining details follow.
          subRaiseUserUpdate(false, true);
        } else {
          subRaiseUserUpdate(false, false);
        }
      }
      return;
    }
    step(5);
    long position = intUserIndex_;
    // Moved on before the request, so that an error with one user does not make the next call try
    // the same user again.
    intUserIndex_ = Next16(intUserIndex_);
    auto user = cache->colUsers->Item(Variant(static_cast<std::int32_t>(position))).As<cZindoUser>();
    if (!user) runtime::Raise(13);
    SendNow("GET USER " + fncCommandValue(user->Handle) + " " + kDetailProperties[intPropertyIndex_]);
  });
}

// Delivers the held update with SearchCompleted false. That loses nothing, because a completed or
// forced update is never held.
void ZindoComm::subRaiseHeldUpdate() {
  if (blnUpdateHeld_ && runtime::SecondsBetween(dtmLastRaise_, runtime::Now()) > 8) subRaiseUserUpdate(false, false);
}

void ZindoComm::subRaiseUserUpdate(bool SearchCompleted, bool Force) {
  runtime::Trap("subRaiseUserUpdate", [&](runtime::Steps& step) {
    step(1);
    subLog("Raising user status");
    step(2);
    const runtime::Date now = runtime::Now();
    // Moves the last raise back by 1.0, a whole day, so that the test for more than 8 seconds
    // below passes for a completed or forced update.
    if (SearchCompleted || Force) dtmLastRaise_ = now - 1.0;
    step(3);
    auto cache = G().gobjFriendsCache;
    if (!cache || !cache->colUsers || cache->colUsers->Count() == 0) return;
    // After a raise at 10:00:00, updates at 10:00:05 and 10:00:08 are held and one at 10:00:09
    // goes out. Several held updates become a single event, which is enough because the event
    // passes the whole cache.
    if (runtime::SecondsBetween(dtmLastRaise_, now) > 8) {
      blnUpdateHeld_ = false;
      RaiseEvent("ZindoUserStatusUpdate", {Variant(cache), Variant(SearchCompleted)});
      dtmLastRaise_ = runtime::Now();  // after the handlers, which may take a while
    } else {
      // Held back by the limit: the tick delivers it once the limit has passed.
      blnUpdateHeld_ = true;
    }
  });
}

}  // namespace backend
