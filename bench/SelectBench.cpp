// Selections in the explorer with the real add-in loaded as outlook-sim loads it (registered
// through its exports, with the real back-end and the client stand-in running): a contact, and
// a mail with 500 recipients who are known contacts or strangers. Each figure is the time of
// one selection until the add-in has filled its toolbar rows and the bars are updated.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Ratio.h"
#include "SampleProfile.h"
#include "SimHost.h"
#include "com/Com.h"
#include "forms/MsgBox.h"
#include "loop/Loop.h"
#include "outlook/Outlook.h"
#include "runtime/Error.h"
#include "support/E2e.h"
#include "support/TempHome.h"

namespace {

using runtime::Variant;

constexpr int kRecipients = 500;

// The client's own user and two friends who are among the known contacts.
const char* const kClientProfile =
    "[profile]\nname = anna.berg\nfullname = Anna Berg\nstatus = ONLINE\n"
    "[friend known.0]\nFULLNAME = Known Person 0\nSTATUS = ONLINE\n"
    "[friend known.7]\nFULLNAME = Known Person 7\nSTATUS = AWAY\n";

bool RunToEnd(const std::vector<std::string>& argv) { return e2e::RunToEnd(argv) == 0; }

std::string OwnFolder() {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string self = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
  return self.substr(0, self.rfind('/'));
}

outlook::AddressData Recipient(const std::string& name, const std::string& address) {
  outlook::AddressData a;
  a.name = name;
  a.address = address;
  return a;
}

// The sample profile with 500 more contacts and three mails: one to those contacts, one to 500
// strangers, one plain mail to step away to.
void BuildProfile() {
  auto profile = outlook::Profile::Open(outlook::Profile::PathFor("Outlook"));
  outlooksim::SeedSampleProfile(*profile);
  auto ns = profile->App()->GetNamespace("MAPI");
  auto contacts = ns->GetDefaultFolder(outlook::olFolderContacts);
  auto inbox = ns->GetDefaultFolder(outlook::olFolderInbox);
  outlook::MailStore::Batch batch(profile->Store());
  for (int i = 0; i < kRecipients; ++i) {
    const std::string n = std::to_string(i);
    auto c = contacts->GetItems()->Add();
    c->SetText("FullName", "Known Person " + n);
    c->SetText("Email1Address", "known" + n + "@example.com");
    if (i % 2 == 0) c->SetText("RadioTelephoneNumber", "known." + n);
    c->SetText("BusinessTelephoneNumber", "+1 555 " + std::to_string(100000 + i));
    c->Save();
  }
  auto mail = [&](const std::string& subject, const std::string& prefix, const std::string& domain) {
    auto m = inbox->GetItems()->Add();
    m->SetSubject(subject);
    m->SetText("Body", "Hello all");
    auto& d = m->Data();
    d.sender = Recipient("Tom Harlow", "tom.harlow@example.com");
    for (int i = 0; prefix.size() && i < kRecipients; ++i)
      d.recipients.push_back(Recipient(prefix + " " + std::to_string(i), prefix + std::to_string(i) + "@" + domain));
    m->Save();
  };
  mail("KnownRecipients", "known", "example.com");
  mail("StrangerRecipients", "stranger", "elsewhere.example");
  mail("PlainMail", "", "");
  batch.Commit();
}

struct Session {
  testsupport::TempHome home;
  std::string bin = OwnFolder();
  e2e::ZindoSim client;
  std::ostream quiet{nullptr};
  std::unique_ptr<outlooksim::OutlookSim> sim;
  std::string error;

  bool Start() {
    // Set-up as the demo does it: the back-end registers itself, the add-in through its exports.
    if (!RunToEnd({bin + "/ZindoOBE"}) || !RunToEnd({bin + "/comreg", bin + "/libZindoOutlook.so"})) {
      error = "cannot register the back-end or the add-in from " + bin;
      return false;
    }
    if (!client.Start(bin, home, kClientProfile)) {
      error = "zindo-sim does not answer";
      return false;
    }
    BuildProfile();
    sim = std::make_unique<outlooksim::OutlookSim>(quiet, std::cerr);
    forms::SetResponder(outlooksim::MakeResponder(*sim));
    sim->SetInputAvailable([] { return false; });  // a box nobody answers fails, never waits
    outlooksim::Options options;
    if (!sim->Start(options, error)) return false;
    // The first run shows the settings window; the user confirms it.
    if (!e2e::WaitFor([&] { return sim->Dump("forms").find("frmSettings") != std::string::npos; })) {
      error = "the add-in did not start";
      return false;
    }
    sim->Execute("form click frmSettings cmdOK");
    if (!e2e::WaitFor([&] { return sim->Dump("bars").find("Zindo for Outlook") != std::string::npos; })) {
      error = "the add-in shows no bar";
      return false;
    }
    return true;
  }
  void Stop() {
    if (sim) sim->Exit();
    sim.reset();
    forms::SetResponder(nullptr);
    com::WithdrawAll();
    client.Stop();
  }

  // The item of the folder whose member holds the text.
  outlook::ItemPtr Find(outlook::OlDefaultFolders folder, const std::string& member, const std::string& text) {
    auto items = sim->App()->GetNamespace("MAPI")->GetDefaultFolder(folder)->GetItems();
    for (long i = 1, n = items->Count(); i <= n; ++i) {
      auto item = items->Item(Variant(static_cast<std::int32_t>(i)));
      if (item->Text(member) == text) return item;
    }
    runtime::Raise(5, "bench", "no item " + text);
  }
  void ShowFolder(outlook::OlDefaultFolders folder) {
    auto e = sim->App()->ActiveExplorer();
    e->SwitchFolder(sim->App()->GetNamespace("MAPI")->GetDefaultFolder(folder));
    loop::Current().DoEvents();
  }
  // One selection as the user makes it, from a handler of the loop as the host runs every
  // command: the event, then the bar update the host posts.
  void Select(const outlook::ItemPtr& item) {
    loop::Current().Post([&] { sim->App()->ActiveExplorer()->Select({item}); });
    loop::Current().DoEvents();
    loop::Current().DoEvents();
  }
};

Session* gSession = nullptr;

// Enters the item timed, or leaves it for the plain one timed.
void SelectAndLeave(benchmark::State& state, outlook::OlDefaultFolders folder, const std::string& member,
                    const std::string& text, const std::string& awayText, bool timeLeaving) {
  Session& s = *gSession;
  s.ShowFolder(folder);
  auto item = s.Find(folder, member, text);
  auto away = s.Find(folder, member, awayText);
  s.Select(away);
  const int failuresBefore = s.sim->Failures();
  for (auto _ : state) {
    if (timeLeaving) state.PauseTiming();
    s.Select(item);
    if (timeLeaving) state.ResumeTiming();
    else state.PauseTiming();
    s.Select(away);
    if (!timeLeaving) state.ResumeTiming();
  }
  state.counters["failures"] = s.sim->Failures() - failuresBefore;
}

void BM_SelectContact(benchmark::State& state) {
  SelectAndLeave(state, outlook::olFolderContacts, "FullName", "Known Person 7", "Known Person 8", false);
}
BENCHMARK(BM_SelectContact)->Unit(benchmark::kMillisecond);

void BM_SelectMail(benchmark::State& state, std::string subject) {
  SelectAndLeave(state, outlook::olFolderInbox, "Subject", subject, "PlainMail", false);
}
void BM_LeaveMail(benchmark::State& state, std::string subject) {
  SelectAndLeave(state, outlook::olFolderInbox, "Subject", subject, "PlainMail", true);
}
BENCHMARK_CAPTURE(BM_SelectMail, known, std::string("KnownRecipients"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SelectMail, strangers, std::string("StrangerRecipients"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LeaveMail, known, std::string("KnownRecipients"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LeaveMail, strangers, std::string("StrangerRecipients"))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Session session;
  if (!session.Start()) {
    std::cerr << "bench_select: " << session.error << "\n";
    session.Stop();
    return 1;
  }
  gSession = &session;
  using F = benchratio::Figure;
  const int status = benchratio::Run(argc, argv, {},
                                     {{"BM_SelectContact", "select a contact", F::Milliseconds, 2},
                                      {"BM_SelectMail/known", "select a mail to 500 known contacts", F::Milliseconds, 20},
                                      {"BM_SelectMail/strangers", "select a mail to 500 strangers", F::Milliseconds, 20},
                                      {"BM_LeaveMail/known", "leave the mail to 500 known contacts", F::Milliseconds, 20},
                                      {"BM_LeaveMail/strangers", "leave the mail to 500 strangers", F::Milliseconds, 20}});
  gSession = nullptr;
  session.Stop();
  return status;
}
