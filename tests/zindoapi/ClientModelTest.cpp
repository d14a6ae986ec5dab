// The client's command language: what each command answers, to whom, and the far side.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "TestSupport.h"
#include "runtime/Error.h"
#include "zindoapi/ClientModel.h"

using namespace zindoapi;
using testing::ElementsAre;

namespace {

// Covers the kinds of entry the tests need: bob is a plain friend, ghost is invisible, pending is
// not yet authorized, and the phone number counts as a friend. carol is known but not a friend,
// and has two EMAIL lines, of which the second one can be searched for.
const char* kProfile = R"(
# comment
[profile]
name = anna
balance = 77
[friend bob]
FULLNAME = Bob Brown
STATUS = ONLINE
BIRTHDAY = 1980-02-29
[friend ghost]
STATUS = INVISIBLE
[friend pending]
BUDDYSTATUS = 2
ISAUTHORIZED = false
[phone +4930999]
[user carol]
FULLNAME = Carol
EMAIL = other@example.org
EMAIL = carol@example.org
)";

// Keeps two connections attached, so a test sees who is told and not just what. Each outgoing line
// is recorded as "connection:line", in the order sent.
class ClientModelTest : public testing::Test {
 protected:
  ClientModelTest() : model(ParseProfile(kProfile)) {
    model.SetSink([this](ClientModel::ConnId c, const std::string& l) {
      out.push_back(std::to_string(c) + ":" + l);
    });
    model.Receive(1, "@1 ATTACH test");
    model.Receive(2, "@1 ATTACH other");
    // Drops the answers to the two attaches.
    out.clear();
  }
  // Gives just the lines this one command caused, including those sent to other connections.
  std::vector<std::string> Run(ClientModel::ConnId conn, const std::string& line) {
    out.clear();
    model.Receive(conn, line);
    return out;
  }
  // Declared before model, so the virtual loop is there when the model is built and outlives it.
  zindotest::VirtualLoop vl;
  ClientModel model;
  std::vector<std::string> out;
};

TEST_F(ClientModelTest, AttachAnswersThenReportsConnectionAndStatus) {
  // The tag @4 comes back on the answer alone; the connection and status news that follow do not
  // carry it.
  EXPECT_THAT(Run(3, "@4 ATTACH x"), ElementsAre("3:@4 OK", "3:@E CONN 0", "3:USERSTATUS ONLINE"));
  model.SetRefuseAttach(true);
  EXPECT_THAT(Run(4, "@1 ATTACH x"), ElementsAre("4:@1 REFUSED"));
  EXPECT_FALSE(model.IsAttached(4));
}

// Walks one session through the command language. A tagged command gets its tag back with OK or
// FAIL; a failing untagged one gets @E ERROR. State carries over: creating a chat with BOB returns
// CH1001 again because that chat already has the same members, while bob and carol together get
// CH1002. Call 1001 cannot be finished twice, yet CALLINFO still knows its caller afterwards.
TEST_F(ClientModelTest, EveryCommandAnswersAsTheBackEndParses) {
  struct Row {
    const char* command;
    // The exact lines in order, with the receiving connection in front. An empty list means
    // silence, as for an untagged SETTOPIC that succeeds.
    std::vector<std::string> lines;
  };
  // One session: later rows see what earlier ones did.
  const Row rows[] = {
      {"SEARCH FRIENDS", {"1:USERS bob, ghost, pending, +4930999"}},
      {"search friends", {"1:USERS bob, ghost, pending, +4930999"}},
      {"GET USER bob FULLNAME", {"1:USER bob FULLNAME Bob Brown"}},
      {"GET USER Bob fullname", {"1:USER Bob FULLNAME Bob Brown"}},
      {"GET USER bob COUNTRY", {"1:USER bob COUNTRY "}},
      {"GET USER bob BUDDYSTATUS", {"1:USER bob BUDDYSTATUS 3"}},
      {"GET USER pending ISAUTHORIZED", {"1:USER pending ISAUTHORIZED FALSE"}},
      {"GET USER ghost ONLINESTATUS", {"1:USER ghost ONLINESTATUS OFFLINE"}},
      {"GET USER bob BIRTHDAY", {"1:USER bob BIRTHDAY 1980-02-29"}},
      {"GET USER bob SHOESIZE", {"1:@E ERROR 2 Invalid argument"}},
      {"GET USER nobody FULLNAME", {"1:@E ERROR 3 Unknown user"}},
      {"GET USER bob brown FULLNAME", {"1:@E ERROR 3 Unknown user"}},
      {"SEARCH USERS CAROL@example.org", {"1:USERS carol"}},
      {"SEARCH USERS none@example.org", {"1:USERS "}},
      {"SET USERSTATUS away", {"1:USERSTATUS AWAY", "2:USERSTATUS AWAY"}},
      {"SET USERSTATUS SLEEPY", {"1:@E ERROR 2 Invalid argument"}},
      {"SEARCH ACTIVECALLS", {"1:CALLS "}},
      {"SEARCH ACTIVECHATS", {"1:ACTIVECHATS "}},
      {"CHAT CREATE bob", {"1:CHAT CH1001 CREATED"}},
      {"CHAT CREATE bob, carol", {"1:CHAT CH1002 CREATED"}},
      {"CHAT CREATE BOB", {"1:CHAT CH1001 CREATED"}},
      {"CHAT CREATE bob, +4930", {"1:@E ERROR 2 Invalid argument"}},
      {"SEARCH ACTIVECHATS", {"1:ACTIVECHATS CH1001, CH1002"}},
      {"CHAT CH1001 SETTOPIC Lunch at one", {}},
      {"@5 CHAT CH1001 TOPIC", {"1:@5 OK Lunch at one"}},
      {"@6 CHAT CH1002 MEMBERS", {"1:@6 OK anna bob carol"}},
      {"ALTER CHAT CH1002 SETTOPIC Plans", {"1:ALTER CHAT CH1002 SETTOPIC Plans"}},
      {"CHAT CH9 SETTOPIC x", {"1:@E ERROR 4 Unknown chat"}},
      {"PROTOCOL 5", {"1:PROTOCOL 5"}},
      {"OPEN CHAT CH1002", {"1:OPEN CHAT CH1002"}},
      {"FOCUS", {"1:FOCUS"}},
      {"OPEN ADDAFRIEND carol", {"1:OPEN ADDAFRIEND carol"}},
      {"GET PROFILE PSTN_BALANCE", {"1:PROFILE PSTN_BALANCE 77"}},
      {"GET PROFILE LANGUAGE", {"1:@E ERROR 2 Invalid argument"}},
      {"@7 PLACECALL bob",
       {"1:@7 OK 1001", "1:CALL 1001 STATUS RINGING", "2:CALL 1001 STATUS RINGING", "1:@E CALL 1001 2",
        "2:@E CALL 1001 2"}},
      {"SEARCH ACTIVECALLS", {"1:CALLS 1001"}},
      {"@8 CALLINFO 1001 TYPE", {"1:@8 OK 3"}},
      {"@9 CALLINFO 1001 NUMBER", {"1:@9 OK"}},
      {"SET CALL 1001 STATUS ACTIVE", {"1:@E ERROR 2 Invalid argument"}},
      {"SET CALL 1001 STATUS FINISHED",
       {"1:CALL 1001 STATUS FINISHED", "2:CALL 1001 STATUS FINISHED", "1:@E CALL 1001 6", "2:@E CALL 1001 6"}},
      {"SET CALL 1001 STATUS FINISHED", {"1:@E ERROR 5 Unknown call"}},
      {"@10 CALLINFO 1001 CALLER", {"1:@10 OK bob"}},
      {"@11 WHOAMI", {"1:@11 OK anna"}},
      {"@12 USER FULLNAME bob, ghost", {"1:@12 FAIL 3 Unknown user"}},
      {"@13 FLY", {"1:@13 FAIL 1 Unknown command"}},
      {"HELLO", {"1:@E ERROR 1 Unknown command"}},
      {"@E CONN 1", {}},
  };
  for (const auto& row : rows) EXPECT_EQ(Run(1, row.command), row.lines) << row.command;
  // The OPEN commands just echo themselves, so their real effect has to be looked up in the model.
  EXPECT_TRUE(model.FindChat("CH1002")->shown);
  EXPECT_EQ(model.pendingAddFriend.count("carol"), 1u);
}

TEST_F(ClientModelTest, ConnectionsThatDidNotAttachGetNothingButImport) {
  EXPECT_THAT(Run(3, "SEARCH FRIENDS"), ElementsAre("3:@E ERROR 6 Not attached"));
  EXPECT_THAT(Run(3, "@1 WHOAMI"), ElementsAre("3:@1 FAIL 6 Not attached"));
  // Error 10 is about the file and not about attaching, which shows that IMPORT gets past the
  // attach check. A second client can therefore hand over its file without attaching first.
  EXPECT_THAT(Run(3, "@2 IMPORT /no/such/file.vcf"), ElementsAre("3:@2 FAIL 10 File not found: /no/such/file.vcf"));
  out.clear();
  model.SetBalance(5);
  // Connection 3 has sent commands but never attached, so it gets no news.
  EXPECT_THAT(out, ElementsAre("1:PROFILE PSTN_BALANCE 5", "2:PROFILE PSTN_BALANCE 5"));
  // Without this, the status change below would also go to connection 2.
  model.Closed(2);
  EXPECT_THAT(Run(1, "SET USERSTATUS DND"), ElementsAre("1:USERSTATUS DND"));
}

TEST_F(ClientModelTest, FarSideNewsReachOnlyAboutFriends) {
  out.clear();
  // The call succeeds because carol is known, but no line about her appears in the list below.
  EXPECT_TRUE(model.SetFriendStatus("carol", "ONLINE"));  // known, but not a friend
  // Others see an invisible friend as offline: the text line says OFFLINE and the event carries 0.
  EXPECT_TRUE(model.SetFriendStatus("ghost", "INVISIBLE"));
  EXPECT_FALSE(model.SetFriendStatus("nobody", "ONLINE"));
  // Tab, CR and LF each turn into one blank, since a line end inside a value would split the
  // message. CR LF therefore leaves two blanks before Rhein.
  EXPECT_TRUE(model.SetUserDetail("bob", "city", "Bonn\tam\r\nRhein"));
  // BUDDYSTATUS takes a number, so a word is refused and nobody is told.
  EXPECT_FALSE(model.SetUserDetail("bob", "BUDDYSTATUS", "many"));
  EXPECT_THAT(out, ElementsAre("1:USER ghost ONLINESTATUS OFFLINE", "2:USER ghost ONLINESTATUS OFFLINE",
                               "1:@E ONLINE ghost 0", "2:@E ONLINE ghost 0", "1:USER bob CITY Bonn am  Rhein",
                               "2:USER bob CITY Bonn am  Rhein"));
  out.clear();
  // dave is not in the profile; authorizing him creates him as a friend with BUDDYSTATUS 3.
  model.Authorize("dave");
  EXPECT_THAT(out, ElementsAre("1:AUTHORIZE dave", "2:AUTHORIZE dave"));
  EXPECT_EQ(model.profile().friends.back(), "dave");
  EXPECT_THAT(Run(1, "GET USER dave BUDDYSTATUS"), ElementsAre("1:USER dave BUDDYSTATUS 3"));
}

TEST_F(ClientModelTest, CallsEndWithTheWordTheirStateCallsFor) {
  std::string error;
  long out1 = model.PlaceCall("bob", error);
  // Called directly, PlaceCall returns before the call rings. Through the PLACECALL command it is
  // already ringing when Receive returns.
  EXPECT_EQ(model.FindCall(out1)->status, clsUnplaced);
  long in = model.IncomingCall("+4930555");
  long in2 = model.IncomingCall("bob");
  // 0 stands for no call: the caller is neither a number nor a valid name.
  EXPECT_EQ(model.IncomingCall("not valid"), 0);
  EXPECT_TRUE(model.AnswerCall(in2));
  // A call can be answered once; after that it is in progress and no longer ringing.
  EXPECT_FALSE(model.AnswerCall(in2));
  out.clear();
  // The same EndCall gives two outcomes: this call was never answered and becomes missed, while
  // in2 was answered and becomes finished.
  EXPECT_TRUE(model.EndCall(in));
  EXPECT_TRUE(model.EndCall(in2));
  EXPECT_FALSE(model.EndCall(in2));
  long in3 = model.IncomingCall("bob");
  // An unknown word is refused and leaves the call as it was, so the next line can still end it.
  // The word's case does not matter.
  EXPECT_FALSE(model.EndCall(in3, "LATER"));
  EXPECT_TRUE(model.EndCall(in3, "refused"));
  EXPECT_EQ(model.FindCall(in)->status, clsMissed);
  EXPECT_EQ(model.FindCall(in2)->status, clsFinished);
  EXPECT_EQ(model.FindCall(in3)->status, clsRefused);
  // The placed call took 1001, so the first incoming one is 1002.
  EXPECT_EQ(out[0], "1:CALL 1002 STATUS MISSED");
}

TEST_F(ClientModelTest, PlacedCallIsAnsweredByTheFarSideAfterItsDelay) {
  // answer_after counts seconds: the call still rings at 1999 ms and is answered at 2000. The
  // loop's time is virtual, so the test does not really wait.
  Profile p = ParseProfile("[profile]\nname = anna\nanswer_after = 2\n");
  ClientModel m(p);
  std::vector<std::string> lines;
  m.SetSink([&](ClientModel::ConnId, const std::string& l) { lines.push_back(l); });
  m.Receive(1, "@1 ATTACH t");
  m.Receive(1, "@2 PLACECALL +4930111");
  vl.lp.Advance(1999);
  EXPECT_EQ(m.FindCall(1001)->status, clsRinging);
  vl.lp.Advance(1);
  EXPECT_EQ(m.FindCall(1001)->status, clsInProgress);
  EXPECT_EQ(lines.back(), "@E CALL 1001 3");
}

TEST(Profile, BadLinesRaiseFiveWithTheLine) {
  // Each text has a single fault and must raise error 5 with a description that mentions the line.
  // Friends need a name and not a number, and a phone entry needs its plus sign.
  const char* bad[] = {
      "key = value\n",                 // outside a section
      "[profile]\nname = two words\n",  // not a Zindo name
      "[profile]\nstatus = SLEEPY\n",
      "[profile]\nbalance = lots\n",
      "[friend +123]\n",
      "[phone 12345]\n",
      "[friend bob]\nBUDDYSTATUS = x\n",
      "[friend bob]\nISAUTHORIZED = maybe\n",
      "[friend bob]\nSHOESIZE = 44\n",
      "[group x]\n",
      "[profile\n",
      "[profile]\nno equals sign\n",
  };
  for (const char* text : bad) {
    try {
      ParseProfile(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const runtime::Error& e) {
      EXPECT_EQ(e.Number, 5) << text;
      EXPECT_NE(e.Description.find("line"), std::string::npos) << e.Description;
    }
  }
  // CR LF line ends are accepted, and blanks around a value are cut while those inside stay: "A  B
  // " becomes "A  B".
  Profile p = ParseProfile("[profile]\r\nname = x\r\n[friend a]\r\nFULLNAME = A  B \r\n");
  EXPECT_EQ(p.name, "x");
  EXPECT_EQ(p.users.at(0).details.at("FULLNAME"), "A  B");
  // A friend section without BUDDYSTATUS still makes a friend.
  EXPECT_TRUE(p.users.at(0).IsFriend());
}

TEST(Profile, TheShippedSampleLoads) {
  // The source directory is fixed at compile time, so the sample is found from any working
  // directory.
  Profile p = LoadProfile(std::string(ZINDO_SOURCE_DIR) + "/desktop/zindo-sim/sample-profile.txt");
  // Checks just what a usable sample needs, so its names and details can change freely.
  EXPECT_FALSE(p.name.empty());
  EXPECT_GE(p.friends.size(), 3u);
  try {
    LoadProfile("/no/such/profile.txt");
    ADD_FAILURE();
  } catch (const runtime::Error& e) {
    EXPECT_EQ(e.Number, 53);
  }
}

TEST(VCard, ImportListsTheCardsOfTheFile) {
  zindotest::TempHome home;
  zindotest::VirtualLoop vl;
  std::string path = home.path() + "/OutlookContacts.vcf";
  {
    // Binary mode keeps CR LF as written, and the inner block closes the file before it is
    // imported. The bytes \xe9 and \xfc are not valid UTF-8, so the second card shows which
    // encoding is assumed.
    std::ofstream f(path, std::ios::binary);
    f << "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Jane Roe\r\nEMAIL:jane@example.com\r\nEMAIL:jr@example.org\r\n"
         "TEL;HOME:+441\r\nTEL;WORK:+442\r\nTEL;CELL:+443\r\nBDAY:18991230\r\nX-ZINDO-BUDDYSTATUS:0\r\n"
         "REV:20050605T200716Z\r\nEND:VCARD\r\n\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Jos\xe9 M\xfcller\r\nTEL;CELL:+49170\r\nEND:VCARD\r\n\r\n";
  }
  ClientModel m;
  std::vector<std::string> notes;
  m.SetNotes([&](const std::string& n) { notes.push_back(n); });
  std::string error;
  ASSERT_TRUE(m.Import(path, error)) << error;
  ASSERT_EQ(m.imported().size(), 2u);
  const auto& jane = m.imported()[0];
  EXPECT_EQ(jane.name, "Jane Roe");
  EXPECT_THAT(jane.emails, ElementsAre("jane@example.com", "jr@example.org"));
  ASSERT_EQ(jane.phones.size(), 3u);
  // Phones keep the order of the file, with the kind taken from the TEL parameter.
  EXPECT_EQ(jane.phones[1], std::make_pair(std::string("WORK"), std::string("+442")));
  EXPECT_EQ(m.imported()[1].name, "Jos\u00e9 M\u00fcller");  // read as Windows-1252
  EXPECT_EQ(notes.size(), 3u);
  // Importing again replaces, it does not add.
  ASSERT_TRUE(m.Import(path, error));
  EXPECT_EQ(m.imported().size(), 2u);
  // Only a normal file is read.
  EXPECT_FALSE(m.Import(home.path(), error));
  EXPECT_NE(error.find("Not a vCard file"), std::string::npos);
  std::string fifo = home.path() + "/pipe";
  // Opening a pipe for reading would block until someone writes to it, so the import has to refuse
  // it by its file type.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(m.Import(fifo, error));
}

TEST(VCard, ValuesReadAsWrittenByOtherWriters) {
  struct Case {
    const char* line;  // between BEGIN and END
    const char* name;
    // A group prefix such as item1. is dropped, work,voice counts as WORK, CHARSET is not taken
    // for a kind, and a TEL without a kind becomes VOICE.
    const char* tel;  // "KIND:number", or ""
  } cases[] = {
      {"FN:Weber\\, Jonas\\; Jr. C:\\\\x \\q", "Weber, Jonas; Jr. C:\\x \\q", ""},
      {"FN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=C3=85sa=0D=0A=3D\\,x=20", "\u00c5sa\r\n=,x ", ""},
      {"FN;QUOTED-PRINTABLE;CHARSET=ISO-8859-1:Jos=E9 M=FC=\r\n ller", "Jos\u00e9 M\u00fc ller", ""},
      {"FN:Folded\r\n  name", "Folded name", ""},
      {"FN:Ann\r\nitem1.TEL;TYPE=work,voice:+46 8\\, 1", "Ann", "WORK:+46 8, 1"},
      {"FN:Ann\r\nTEL;CHARSET=UTF-8;CELL:+46 70", "Ann", "CELL:+46 70"},
      {"FN:Ann\r\nTEL:+46 9", "Ann", "VOICE:+46 9"},
  };
  for (const auto& c : cases) {
    const auto cards = ParseVCards(std::string("BEGIN:VCARD\r\nVERSION:2.1\r\n") + c.line + "\r\nEND:VCARD\r\n");
    ASSERT_EQ(cards.size(), 1u) << c.line;
    EXPECT_EQ(cards[0].name, c.name) << c.line;
    std::string tel;
    // Joins the phones, so an unexpected second one would also fail the comparison.
    for (const auto& [kind, number] : cards[0].phones) tel += kind + ":" + number;
    EXPECT_EQ(tel, c.tel) << c.line;
  }
  // A person watching sees one line per card.
  EXPECT_EQ(ParseVCards("BEGIN:VCARD\r\nFN;QUOTED-PRINTABLE:a=0D=0Ab\r\nEMAIL:x@y\r\nEND:VCARD\r\n")[0].OneLine(),
            "a  b <x@y>");
}

}  // namespace

namespace {

// Lines a peer could send: fragments of real commands shuffled with odd bytes. Nothing may
// escape the model but answers.
TEST(ClientModelRobustness, ArbitraryLinesOnlyEverGetAnswers) {
  zindotest::VirtualLoop vl;
  ClientModel m(ParseProfile(kProfile));
  long answers = 0;
  m.SetSink([&](ClientModel::ConnId, const std::string&) { ++answers; });
  // Attached first, or the lines below would be turned away before their words were looked at.
  m.Receive(1, "@1 ATTACH t");
  // The empty and blank parts make doubled and trailing blanks, and \xff\xfe is not valid UTF-8.
  const char* parts[] = {"SEARCH", "GET", "SET", "CHAT", "ALTER", "OPEN", "USER", "CALL", "CREATE",
                         "SETTOPIC", "STATUS", "FINISHED", "1001", "CH1001", "bob", "@", "@7", "@E",
                         ",", ", ", " ", "", "\xff\xfe", "PLACECALL", "CALLINFO", "IMPORT", "+49", "TOPIC"};
  // A fixed seed gives the same 20000 lines in each run, so a failure can be repeated.
  unsigned seed = 7;
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    // One to six words. The generator relies on unsigned wrap-around, and the shift skips its low
    // bits, which repeat after short cycles.
    int words = 1 + static_cast<int>((seed = seed * 1103515245u + 12345u) >> 16) % 6;
    for (int w = 0; w < words; ++w) {
      seed = seed * 1103515245u + 12345u;
      if (w) line += ' ';
      line += parts[(seed >> 16) % std::size(parts)];
    }
    if (line.find("IMPORT") != std::string::npos) continue;  // would read files
    EXPECT_NO_THROW(m.Receive(1, line)) << line;
  }
  EXPECT_GT(answers, 0);
}

}  // namespace
