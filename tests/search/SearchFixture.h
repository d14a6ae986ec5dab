#pragma once
// The search program on the virtual clock: a private temporary folder, scripted boxes, End as
// an unwinding hook, and a scripted back-end that answers through the message file.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "../support/TempHome.h"
#include "common/cSearchingMessage.h"
#include "common/modScriptingReplacements.h"
#include "forms/Controls.h"
#include "forms/Driver.h"
#include "forms/MsgBox.h"
#include "loop/Loop.h"
#include "runtime/App.h"
#include "runtime/Classes.h"
#include "runtime/Error.h"
#include "search/Program.h"
#include "search/frmZindoProgress.h"
#include "search/modErroHandling.h"
#include "search/modLangs.h"
#include "search/modMain.h"
#include "win32/Files.h"

namespace searchtest {

// The back-end's side of the message file, polled by the test between clock steps: it notes
// every new request and answers those it has an answer for.
class ScriptedBackEnd {
 public:
  struct Request {
    std::string email;
    loop::Millis seenAt;
  };
  std::map<std::string, std::string> answers;  // address -> Zindo name ("" = none found)
  std::vector<Request> requests;

  void Poll(loop::Millis now) {
    common::cSearchingMessage message;
    message.ReadFromFile();
    if (message.CurrMessage != common::cSearchingMessage::kSearchRequest || message.MessageValueValue == last_) return;
    last_ = message.MessageValueValue;
    requests.push_back({last_, now});
    auto it = answers.find(last_);
    if (it == answers.end()) return;
    message.WriteToFile(common::cSearchingMessage::kAnswer, it->second);
    last_.clear();  // answered: the same address may be asked again
  }
  std::vector<std::string> Emails() const {
    std::vector<std::string> out;
    for (const auto& r : requests) out.push_back(r.email);
    return out;
  }

 private:
  std::string last_;
};

class SearchTest : public ::testing::Test {
 public:
  void SetUp() override {
    loop::Loop::SetCurrent(&loop);
    loop.UseVirtualClock(0);
    modScriptingReplacements::detail::ResetTempPathCache();
    searching::ConfigureProgram();
    runtime::UseThrowingEndHook();
    runtime::App::SetCommand("");
    forms::SetResponder(boxes);
    forms::SetFailureHook([](const std::string& why) { ADD_FAILURE() << why; });
    forms::ClearShownBoxes();
    temp = common::cSearchingMessage::FilePath();
    temp.resize(temp.size() - std::string("ZindoSearchingMsg.txt").size());
  }

  void TearDown() override {
    if (auto form = forms::DefaultSlot<searching::frmZindoProgress>()) form->ForceUnload();
    for (auto& e : forms::UnhandledErrors()) ADD_FAILURE() << "unhandled error " << e.Number << ": " << e.Description;
    for (auto& e : loop::UnhandledErrors()) ADD_FAILURE() << "unhandled loop error " << e.Number << ": " << e.Description;
    forms::ClearUnhandledErrors();
    loop::ClearUnhandledErrors();
    boxes->VerifyDone();
    forms::ResetForTests();
    forms::driver::ClearQueue();
    forms::SetResponder(nullptr);
    forms::SetFailureHook(nullptr);
    searching::gcSettings().reset();
    searching::modLangs::ResetForTests();
    searching::modErroHandling::ResetForTests();
    runtime::RegisterClass("Outlook.Application", nullptr);
    runtime::SetEndHook({});
    win32::ClearFileFaults();
    win32::CloseAll();
    modScriptingReplacements::detail::ResetTempPathCache();
    loop::Loop::SetCurrent(nullptr);
  }

  std::shared_ptr<searching::frmZindoProgress> Form() { return forms::Default<searching::frmZindoProgress>(); }

  // Runs f; true when it ended the program.
  bool Ends(const std::function<void()>& f) {
    try {
      f();
    } catch (const runtime::EndRequested&) {
      ended = true;
      return true;
    }
    return false;
  }

  // The program's start: its window loads. True when the load already ended the program.
  bool Start(const std::string& language = "") {
    runtime::App::SetCommand(language);
    return Ends([&] { Form()->Load(); });
  }

  // Moves the clock on in 10 ms steps, the back-end polling after each; stops at the end.
  bool RunFor(loop::Millis ms) {
    for (loop::Millis done = 0; done < ms && !ended; done += 10) {
      if (Ends([&] { loop.Advance(10); })) break;
      backEnd.Poll(loop.Monotonic());
    }
    return ended;
  }

  void WriteRequests(const std::string& bytes) { home.WriteFile("tmp/EmailsToSearch.txt", bytes); }
  std::string ReadTemp(const std::string& name) const { return testsupport::TempHome::ReadFile(temp + name); }
  bool TempExists(const std::string& name) const { return !win32::Dir(temp + name).empty(); }
  std::string Message() const { return ReadTemp("ZindoSearchingMsg.txt"); }
  std::string Results() const { return ReadTemp("EmailSearchResult.txt"); }

  // The row of a contact as "name|result|bold".
  std::string Row(const std::string& name) {
    auto item = Form()->lstContacts->Item(name);
    return item->Text() + "|" + item->SubItems(1) + (item->Bold() ? "|bold" : "");
  }

  testsupport::TempHome home;
  loop::Loop loop;
  std::shared_ptr<forms::ScriptedResponder> boxes = std::make_shared<forms::ScriptedResponder>();
  ScriptedBackEnd backEnd;
  std::string temp;
  bool ended = false;
};

}  // namespace searchtest
