/*
 * Tests message boxes from the MsgBox call to whoever answers it: a scripted list, a console, a
 * desktop server over a socket, or a driver that holds boxes for commands. The responder set last
 * decides where a box goes, so a test that needs another one calls SetResponder before MsgBox.
 * MsgBox blocks until an answer comes, so that answer is arranged beforehand, as a script entry,
 * piped text, a server callback or a queued function. Several tests also check that a button the
 * box lacks is refused.
 */
#include <fcntl.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "FormsFixture.h"
#include "forms/Desktop.h"

using namespace forms;

TEST_F(FormsTest, ScriptedBoxesAnswerInOrderAndAreRecorded) {
  // Expectations are used up in the order given, and the text needs to be just a part of the
  // prompt: "Failed" matches the longer prompt of the second box.
  boxes->Expect(vbYes, "error report", vbYesNo, "Zindo for Outlook").Expect(vbOK, "Failed");
  EXPECT_EQ(MsgBox("An error report ...", vbYesNo, "Zindo for Outlook"), vbYes);
  EXPECT_EQ(MsgBox("Failed to send error email using MS Outlook!", vbCritical, "T"), vbOK);
  boxes->VerifyDone();
  ASSERT_EQ(ShownBoxes().size(), 2u);
  EXPECT_EQ(ShownBoxes()[1].buttons, vbCritical);
}

TEST_F(FormsTest, UnansweredOrMismatchedBoxesFailTheTest) {
  std::vector<std::string> failures;
  // With a hook in place a failure is collected and the test runs on, so the four faults below can
  // be counted together.
  SetFailureHook([&](const std::string& why) { failures.push_back(why); });
  // The unexpected box still returns a value: vbDefaultButton2 makes the second button the
  // default, hence vbNo.
  EXPECT_EQ(MsgBox("Nobody expects this", vbYesNo + vbDefaultButton2, "T"), vbNo);
  boxes->Expect(vbOK, "other text");
  MsgBox("Some text", vbOKOnly, "T");
  boxes->Expect(vbYes);
  MsgBox("OK only", vbOKOnly, "T");  // Yes is not on the box
  // This expectation is left over on purpose, so that VerifyDone reports it as the fourth failure.
  boxes->Expect(vbOK, "never");
  boxes->VerifyDone();
  ASSERT_EQ(failures.size(), 4u);
  EXPECT_NE(failures[0].find("Nobody expects this"), std::string::npos);
  EXPECT_NE(failures[1].find("other text"), std::string::npos);
  EXPECT_NE(failures[2].find("not offered"), std::string::npos);
  EXPECT_NE(failures[3].find("never shown"), std::string::npos);

  // Without a hook the box throws a type the system's traps do not catch.
  SetFailureHook(nullptr);
  // With the responder gone as well, nothing can answer the box.
  SetResponder(nullptr);
  bool trapped = runtime::Trap("subX", [](runtime::Steps&) {
    EXPECT_THROW(MsgBox("unanswered", vbOKOnly, "T"), UnansweredBox);
  });
  EXPECT_TRUE(trapped);
}

TEST_F(FormsTest, TimersKeepTickingWhileABoxIsOpen) {
  int ticks = 0;
  auto id = loop.SetTimer(100, [&] { ++ticks; });
  // The answer is due at 250 ms, so the 100 ms timer fires at 100 and 200 but not at 300: two
  // ticks.
  boxes->ExpectAfter(250, vbNo, "Question");
  EXPECT_EQ(MsgBox("Question?", vbYesNo + vbQuestion, "T"), vbNo);
  EXPECT_EQ(ticks, 2);
  loop.KillTimer(id);
}

TEST_F(FormsTest, AnswersParseFromWhatAPersonTypes) {
  MessageBox yesNo{"p", vbYesNoCancel, "t"};
  MessageBox okOnly{"p", vbOKOnly, "t"};
  MessageBox ari{"p", vbAbortRetryIgnore, "t"};
  struct Case {
    const MessageBox* box;
    const char* typed;
    std::optional<int> answer;
  } cases[] = {
      {&yesNo, "yes", vbYes},   {&yesNo, " N ", vbNo}, {&yesNo, "6", vbYes},
      {&yesNo, "c", vbCancel},  {&yesNo, "ok", {}},    {&okOnly, "O", vbOK},
      {&okOnly, "1", vbOK},     {&okOnly, "", {}},     {&ari, "r", vbRetry},
      {&ari, "cancel", {}},
  };
  for (auto& c : cases) EXPECT_EQ(ParseAnswer(*c.box, c.typed), c.answer) << c.typed;
  EXPECT_EQ((MessageBox{"p", vbYesNo + vbDefaultButton2, "t"}.DefaultAnswer()), vbNo);
  EXPECT_EQ((MessageBox{"p", vbYesNo, "t"}.EscapeAnswer()), std::nullopt);
  // The star marks the default button, and a second prompt line is indented to stand under the
  // first, past the icon.
  EXPECT_EQ(RenderBox(MessageBox{"Line one\r\nLine two", vbYesNo + vbQuestion, "Title"}),
            "+-- Title --\n| (?) Line one\n|     Line two\n| [Yes]* [No]\n");
}

TEST_F(FormsTest, ConsoleResponderReadsAnswersAndRepeatsTheQuestion) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // "maybe" is no answer, so the question is asked again and "no" is taken.
  std::string typed = "maybe\nno\n";
  ASSERT_EQ(write(fds[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  // Closing the write end gives the reader an end of input after the two lines; with it open, the
  // later boxes would wait forever.
  close(fds[1]);
  std::ostringstream out;
  auto console = std::make_shared<ConsoleResponder>(fds[0], out);
  SetResponder(console);
  EXPECT_EQ(MsgBox("Send a report?", vbYesNo, "T"), vbNo);
  EXPECT_NE(out.str().find("Please answer one of: Yes No"), std::string::npos);
  // End of input: the box's Escape answer, else its default.
  EXPECT_EQ(MsgBox("Done", vbOKCancel, "T"), vbCancel);
  // Yes/No has no Escape answer, so the default, the first button, is used.
  EXPECT_EQ(MsgBox("Report?", vbYesNo, "T"), vbYes);
  close(fds[0]);
}

TEST_F(FormsTest, DesktopCarriesBoxesToTheServerAndAnswersBack) {
  char dir[] = "/tmp/zindo-desktop-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/desktop.sock";
  std::vector<MessageBox> seen;
  // Keeps the reply of a box that is answered after the handler has returned. It is declared
  // before the server and so outlives it.
  DesktopServer::Reply later;
  DesktopServer server(
      [&](const MessageBox& box, DesktopServer::Reply reply) {
        seen.push_back(box);
        if (box.prompt.find("later") != std::string::npos) {
          later = reply;
          return;
        }
        reply(vbYes + 100);  // not offered: refused, so the box waits
        reply(vbNo);
      },
      path);
  EXPECT_TRUE(DesktopResponder::Available(path));
  SetResponder(std::make_shared<DesktopResponder>(path));
  // Tab, line feed and backslash could clash with a text encoding on the socket; the checks below
  // show that they arrive unchanged.
  EXPECT_EQ(MsgBox("Line\tone\nline two \\ end", vbYesNo, "Zindo for Outlook BE"), vbNo);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].prompt, "Line\tone\nline two \\ end");
  EXPECT_EQ(seen[0].title, "Zindo for Outlook BE");
  EXPECT_EQ(seen[0].buttons, vbYesNo);

  // An answer that comes later, while the program's timers keep running.
  int ticks = 0;
  auto id = loop.SetTimer(100, [&] {
    if (++ticks == 3 && later) later(vbOK);
  });
  // While the loop is idle, this moves its clock on by 100 ms, so the timer reaches its third tick
  // and sends the answer.
  loop.SetIdleHook([&] {
    loop.Advance(100);
    return true;
  });
  EXPECT_EQ(MsgBox("answer later", vbOKCancel, "T"), vbOK);
  EXPECT_GE(ticks, 3);
  // The timer's function refers to locals of this test, so it must go before they do.
  loop.KillTimer(id);
  loop.SetIdleHook(nullptr);
  unlink(path.c_str());
  rmdir(dir);
}

TEST_F(FormsTest, HeldBoxesWaitForTheDriversAnswer) {
  SetResponder(std::make_shared<DriverResponder>());
  std::string listed;
  // Queued before MsgBox because that call blocks; the commands run while the box is held.
  driver::Queue([&] {
    listed = driver::Execute("boxes");
    EXPECT_THROW(driver::Execute("answer ok"), DriverError);  // not on a Yes/No box
    EXPECT_THROW(driver::Execute("answer yes 99"), DriverError);
    driver::Execute("answer n");
  });
  EXPECT_EQ(MsgBox("Send the report?", vbYesNo + vbQuestion, "Zindo for Outlook"), vbNo);
  EXPECT_EQ(listed, "1\n+-- Zindo for Outlook --\n| (?) Send the report?\n| [Yes]* [No]\n");
  EXPECT_TRUE(driver::HeldBoxes().empty());

  // A box of another program, held for the console.
  int answer = 0;
  int id = driver::HoldBox(MessageBox{"Failed", vbOKOnly, "BE"}, [&](int a) { answer = a; }, "ZindoOBE");
  // A refused answer leaves the box held, so the next call can still answer it.
  EXPECT_FALSE(driver::AnswerBox(vbYes, id));
  EXPECT_TRUE(driver::AnswerBox(vbOK, id));
  EXPECT_EQ(answer, vbOK);
  // Without an id and with no box left, there is nothing to answer.
  EXPECT_FALSE(driver::AnswerBox(vbOK));
}
