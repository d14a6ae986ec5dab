// The add-in's hot paths: the contact index build, the body's number search and the busy-time
// table, each over a profile of the mail program's stand-in in a private home.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "PlainScan.h"
#include "Ratio.h"
#include "addin/contacts/cOutlookFreeBusy.h"
#include "addin/contacts/modAnalyzeBody.h"
#include "addin/contacts/Testing.h"
#include "addin/contacts/modRedemption.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/Testing.h"
#include "addin/core/cSettings.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modMain.h"
#include "addin/core/modOutlookCode.h"
#include "loop/Loop.h"
#include "outlook/Outlook.h"
#include "redemption/Redemption.h"
#include "runtime/App.h"
#include "runtime/Collection.h"
#include "runtime/Dates.h"
#include "runtime/Error.h"
#include "support/TempHome.h"

namespace {

using runtime::Variant;

// A fresh profile with the security wrapper registered over it, on the virtual clock.
struct AddinProfile {
  // Sets up process-wide add-in state, so only one AddinProfile can be in use at a time. The
  // virtual clock comes first so that the setup after it runs on the fixed time, and the resets
  // drop what an earlier benchmark left in the modules.
  AddinProfile() {
    loop::Current().UseVirtualClock(1773144000000LL);  // 2026-03-10 12:00:00 UTC
    addin::modErroHandling::ResetForTests();
    addin::modOutlookCode::ResetForTests();
    addin::modMain::ResetForTests();
    addin::gblnConnectedAsAddin = false;
    addin::modMain::subInstallHooks();
    // Files the program keeps beside itself now land in the private home.
    runtime::App::SetPath(home.path());
    profile = outlook::Profile::Open(home / "profile.db");
    top = profile->AddMailbox("Mailbox - Ann Lee", "Ann Lee", "ann@example.com");
    addin::gouaOutlook = profile->App();
    redemption::Register(profile->Context());
    redemption::SetAbsent(false);
    addin::modRedemption::ResetForTests();
    // The member and the global share one object, so a benchmark that changes p.settings changes
    // what the add-in code reads.
    settings = std::make_shared<addin::cSettings>();
    addin::gcSettings = settings;
    // A reported failure would make the figures meaningless; count them.
    runtime::SetReporter([this](const std::string&, long, int, const std::string&) { ++reports; });
  }
  ~AddinProfile() {
    // The reporter holds this object's address, so it has to go before the object does.
    runtime::SetReporter({});
    // The indexes, found numbers and settings are globals that would outlive this profile, so they
    // are emptied before the profile is closed and the next benchmark starts without them.
    addin::gcolContactsByEmail.reset();
    addin::gcolContactsByPhone.reset();
    addin::gcolContactsByZindoName.reset();
    addin::gcolContactsByFullName.reset();
    addin::modRedemption::ResetForTests();
    addin::modAnalyzeBody::gcolFoundNumbers.reset();
    addin::gcSettings.reset();
    settings.reset();
    addin::modOutlookCode::subReleaseOutlook();
    loop::Current().Advance(0);
    top.reset();
    profile.reset();
    loop::Current().Advance(0);
  }
  outlook::FolderPtr Default(outlook::OlDefaultFolders which) const {
    return profile->App()->GetNamespace("MAPI")->GetDefaultFolder(which);
  }

  // Declared first and therefore destroyed last, after the members that use files in it.
  testsupport::TempHome home;
  outlook::ProfilePtr profile;
  outlook::FolderPtr top;
  addin::cSettingsPtr settings;
  int reports = 0;
};

// A long message: quoted replies with signatures, dates, numbers and plain prose.
std::string LongBody() {
  std::string body;
  for (int i = 0; i < 400; ++i) {
    body += "Hi, about the meeting on 12.03.2026 at 10:30, room 4" + std::to_string(i % 10) + ".\r\n";
    // For i = 5 the two numbers are +1 (555) 100-1005 and +44 7700 910005; the final digits change
    // with i, so no number repeats.
    body += "> Please call me at +1 (555) " + std::to_string(1000000 + i * 7).substr(0, 3) + "-" +
            std::to_string(1000 + i) + " or on my mobile +44 7700 9" + std::to_string(10000 + i) + ".\r\n";
    // The slashed date and the 13-digit reference are digit runs that are not phone numbers, which
    // the search has to deal with as well.
    body += "Order 2026/03/12-" + std::to_string(i) + " is ready; the reference is 1234567890123.\r\n";
    body += "Some ordinary text without any digits that only makes the mail longer, as mails are.\r\n";
  }
  return body;
}

void BM_FindNumerics(benchmark::State& state) {
  AddinProfile p;
  const std::string body = LongBody();
  for (auto _ : state) {
    // A new collection for each pass; otherwise the numbers of earlier passes would pile up and
    // the counter below would not describe one body.
    addin::modAnalyzeBody::gcolFoundNumbers = runtime::NewCollection();
    addin::modAnalyzeBody::fncFindNumerics(body, false);
    benchmark::DoNotOptimize(addin::modAnalyzeBody::gcolFoundNumbers->Count());
  }
  state.counters["numbers"] = static_cast<double>(addin::modAnalyzeBody::gcolFoundNumbers->Count());
  state.counters["reports"] = p.reports;
  // The body's size times the passes, which lets the library print a throughput.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_FindNumerics)->Unit(benchmark::kMillisecond);

// Today's minute table over a full day of appointments, with some of yesterday and tomorrow.
void BM_BusyTimeTable(benchmark::State& state) {
  AddinProfile p;
  // The day starts at its first minute.
  loop::Current().UseVirtualClock(1773144000000LL - 12 * 3600 * 1000LL);
  auto calendar = p.Default(outlook::olFolderCalendar);
  // Read after the clock was moved, so that the appointments lie around the day the table is asked
  // for.
  const double today = runtime::Today().value;
  // Dates count in days, so a minute is 1/1440: at(0, 90) is today plus 0.0625, or 01:30. Minutes
  // past 1440 run into the next day.
  auto at = [&](int day, int minute) { return runtime::Date{today + day + minute / 1440.0}; };
  const int busy[] = {outlook::olBusy, outlook::olTentative, outlook::olOutOfOffice, outlook::olFree};
  int n = 0;
  for (int day = -1; day <= 1; ++day) {
    // 48 slots a day over three days make 144 appointments, with n running on across the days.
    for (int minute = 0; minute < 1440; minute += 30, ++n) {
      auto a = calendar->GetItems()->Add();
      a->SetSubject("Slot " + std::to_string(n));
      a->Set("Start", Variant(at(day, minute)));
      // Slots start every 30 minutes but last 45, so neighbours overlap by 15 minutes. Yesterday's
      // last one, from 23:30, reaches to 00:15 today, which gives the table an entry that crosses
      // midnight.
      a->Set("End", Variant(at(day, minute + 45)));
      // The four states repeat every two hours. Today's first slot has n = 48, and 48 % 4 = 0
      // makes it olBusy.
      a->Set("BusyStatus", Variant(std::int32_t(busy[n % 4])));
      a->Set("AllDayEvent", Variant(false));
      a->Save();
    }
  }
  int busyMinutes = 0;
  for (auto _ : state) {
    // A new object for each pass, so no table filled earlier is reused.
    auto table = std::make_shared<addin::cOutlookFreeBusy>();
    benchmark::DoNotOptimize(table->CurrentStatus());
    // Restarted in each pass, so the counter shows the non-zero minutes of one table and not a sum
    // over passes.
    busyMinutes = 0;
    for (auto m : table->intMinuteStatus()) busyMinutes += m != 0;
  }
  state.counters["busy_minutes"] = busyMinutes;
  state.counters["reports"] = p.reports;
}
BENCHMARK(BM_BusyTimeTable)->Unit(benchmark::kMillisecond);

// The address book the index build reads: kContacts contacts saved through the object model,
// in one batch, with phones read. Built once and shared by the build and its baseline.
constexpr int kContacts = 100000;

struct ContactsProfile {
  // Declared before the folder, so the folder is released before the profile it belongs to is torn
  // down.
  AddinProfile p;
  outlook::FolderPtr contacts;
  ContactsProfile() {
    p.settings->OpenContactOnIncomingCall = true;
    contacts = p.Default(outlook::olFolderContacts);
    p.profile->SetAddressBook(contacts, true);
    outlook::MailStore::Batch batch(p.profile->Store());
    auto items = contacts->GetItems();
    for (int i = 0; i < kContacts; ++i) {
      const std::string n = std::to_string(i);
      auto c = items->Add();
      c->SetText("FullName", "Person " + n);
      c->SetText("Email1Address", "person" + n + "@example.com");
      // Every third contact has a second address: 33,334 of them, which makes 133,334 different
      // addresses in all.
      if (i % 3 == 0) c->SetText("Email2Address", "p" + n + "@home.example");
      if (i % 4 == 0) c->SetText("RadioTelephoneNumber", "person." + n);
      c->SetText("BusinessTelephoneNumber", "+1 555 " + std::to_string(100000 + i));
      // Every second contact adds a mobile number to its business number, 150,000 different
      // numbers in all.
      if (i % 2 == 0) c->SetText("MobileTelephoneNumber", "+47 9" + std::to_string(1000000 + i));
      c->Save();
    }
    // The plain scan reads the database file by its path, so the rows have to be committed before
    // either benchmark starts.
    batch.Commit();
  }
};
std::unique_ptr<ContactsProfile> gContactsProfile;
ContactsProfile& Contacts() {
  // Built on first use and then kept until main drops it. Benchmarks with an AddinProfile of their
  // own have to run before that, since both write the same add-in globals; the order of
  // registration here does this.
  if (!gContactsProfile) gContactsProfile = std::make_unique<ContactsProfile>();
  return *gContactsProfile;
}

// The four indexes over the address book, as the add-in builds them at every start.
void BM_ContactIndexBuild(benchmark::State& state) {
  // Fetched ahead of the loop, so creating the contacts is not timed.
  ContactsProfile& c = Contacts();
  for (auto _ : state) {
    addin::modRedemption::subGetAllContacts();
    benchmark::DoNotOptimize(addin::gcolContactsByEmail);
  }
  state.counters["emails"] = static_cast<double>(addin::gcolContactsByEmail->Count());
  state.counters["phones"] = static_cast<double>(addin::gcolContactsByPhone->Count());
  state.counters["reports"] = c.p.reports;
  state.SetItemsProcessed(state.iterations() * kContacts);
}
// A single pass, so the counters and the time both describe one complete build.
BENCHMARK(BM_ContactIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same rows straight from the database file.
void BM_PlainContactScan(benchmark::State& state) {
  ContactsProfile& c = Contacts();
  // The row count is checked in each pass: a scan that returns anything but kContacts marks the
  // benchmark as failed, so its time is not taken for a full read.
  for (auto _ : state)
    if (benchscan::ScanFolder(c.p.profile->Store().Path(), c.contacts->Id()) != kContacts)
      state.SkipWithError("the scan missed rows");
  state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_PlainContactScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int status = benchratio::Run(
      argc, argv, {{"BM_ContactIndexBuild", "BM_PlainContactScan", "contact index build / plain SQLite scan", 1.5}});
  // Dropped while main is still running. Left to static destruction, the AddinProfile destructor
  // could run after the loop and the add-in globals it uses are already gone.
  gContactsProfile.reset();
  return status;
}
