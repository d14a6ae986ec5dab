// Reading every contact of a 100,000-contact folder through the wrapper's table (the contact
// index build's road) against a plain SQLite scan of the same rows, in one run; prints the
// ratio of the two.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "PlainScan.h"
#include "Ratio.h"
#include "outlook/Outlook.h"
#include "redemption/Redemption.h"
#include "runtime/Classes.h"
#include "runtime/Object.h"

namespace {

using runtime::Variant;

constexpr int kContacts = 100000;

outlook::ProfilePtr gProfile;
outlook::FolderPtr gContacts;

// Fills gProfile and gContacts, which both benchmarks read, so it must finish before the first of
// them runs. The contacts go straight to the store as ItemData, not one by one through item
// objects.
void BuildProfile() {
  gProfile = outlook::Profile::Open(outlook::Profile::PathFor("bench"));
  gProfile->AddMailbox("Mailbox - Bench User", "Bench User", "bench@example.com");
  gContacts = gProfile->App()->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts);
  auto& db = gProfile->Store();
  outlook::MailStore::Batch batch(db);
  for (int i = 0; i < kContacts; ++i) {
    outlook::ItemData d;
    d.messageClass = "IPM.Contact";
    std::string n = std::to_string(i);
    d.props["FullName"] = Variant("Contact " + n);
    d.props["Email1Address"] = Variant("contact" + n + "@example.com");
    d.props["MobileTelephoneNumber"] = Variant("+44 7700 " + n);
    // Every third contact gets this cell: i = 0, 3, ... 99999, so 33,334 of the 100,000 have it
    // and the others leave it absent.
    if (i % 3 == 0) d.props["RadioTelephoneNumber"] = Variant("zindo." + n);
    db.InsertItem(gContacts->Id(), d, 46000.0);
  }
  // The plain scan reads through a database connection of its own, so the rows have to be
  // committed before it starts.
  batch.Commit();
  // BM_WrapperTable creates its table by class name, so the registration has to come first.
  redemption::Register(gProfile->Context());
}

void BM_WrapperTable(benchmark::State& state) {
  auto columns = runtime::MakeArray({Variant(static_cast<std::int32_t>(redemption::PR_DISPLAY_NAME)),
                                     Variant(static_cast<std::int32_t>(redemption::PR_ENTRYID)),
                                     Variant(static_cast<std::int32_t>(redemption::PR_RADIO_TELEPHONE_NUMBER)),
                                     Variant(static_cast<std::int32_t>(redemption::PR_MOBILE_TELEPHONE_NUMBER))});
  for (auto _ : state) {
    // A new table per iteration keeps its creation and set-up inside the measured time, as the
    // scan's opening of the database is.
    auto table = runtime::CreateObject("SafeZindoO.SMAPITable");
    runtime::PutProperty(table, "Item", Variant(gContacts->GetItems()));
    runtime::PutProperty(table, "Columns", Variant(columns));
    runtime::CallMethod(table, "GoToFirst");
    long rows = 0;
    for (Variant row = runtime::CallMethod(table, "GetRow"); !row.IsEmpty(); row = runtime::CallMethod(table, "GetRow")) {
      benchmark::DoNotOptimize(row);
      ++rows;
    }
    // A run with a wrong count is marked as failed, and the reporter passes over failed runs, so a
    // partial read cannot improve the ratio.
    if (rows != kContacts) state.SkipWithError("the table missed rows");
  }
  state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_WrapperTable)->Unit(benchmark::kMillisecond);

// The same rows and cells straight from the database file.
void BM_PlainSqliteScan(benchmark::State& state) {
  // ScanFolder's -1 for an unreadable database differs from kContacts too, so it fails the run in
  // the same way.
  for (auto _ : state)
    if (benchscan::ScanFolder(gProfile->Store().Path(), gContacts->Id()) != kContacts)
      state.SkipWithError("the scan missed rows");
  state.SetItemsProcessed(state.iterations() * kContacts);
}
BENCHMARK(BM_PlainSqliteScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // mkdtemp writes the final name over the X's, so this has to be a writable array.
  char home[] = "/tmp/zindo-outlook-bench-XXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("ZINDO_HOME", home, 1);
  BuildProfile();

  // The goal is a ratio of medians: 300 ms against 200 ms prints 1.50x and is met, 320 ms gives
  // 1.60x and is not. A missed goal is only printed.
  benchratio::Run(argc, argv, {{"BM_WrapperTable", "BM_PlainSqliteScan", "wrapper table / plain SQLite scan", 1.5}});

  // The folder and the profile are let go before their files are removed.
  gContacts.reset();
  gProfile.reset();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}
