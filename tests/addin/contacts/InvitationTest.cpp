// The invitation mail from its template, and the dialog that adds an address to an existing
// contact.
#include <algorithm>

#include "MatchDialogFixture.h"
#include "addin/contacts/frmNewZindoContact.h"
#include "addin/contacts/modSendInvitation.h"
#include "addin/core/modLangs.h"
#include "addin/core/modZindoCommands.h"
#include "forms/Resources.h"
#include "runtime/Utf8.h"

namespace addintest {
namespace {

using addin::frmNewZindoContact;
using addin::modSendInvitation::fncInvitationBody;

// Counts occurrences that do not overlap, since each search resumes behind the previous hit. The
// part must not be empty: the step would then be zero and the loop would not end.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

TEST(InvitationTemplateTest, AnsiTextWithItsPlaceholders) {
  const runtime::Bytes bytes = forms::LoadResData(Variant(std::int32_t(102)), Variant("CUSTOM"));
  ASSERT_EQ(bytes.size(), 3890u);
  const std::string text(bytes.begin(), bytes.end());
  // Bytes of 128 and above fail whether char is signed or not: they are negative in the first case
  // and above 126 in the second.
  EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c > 0 && c < 127 && (c >= 32 || c == '\r' || c == '\n'); }));
  // Equal counts mean that each line feed has its carriage return in front of it.
  EXPECT_EQ(Count(text, "\n"), Count(text, "\r\n"));
  EXPECT_EQ(Count(text, "XXXZZZ"), 6u);
  EXPECT_EQ(Count(text, "YYY"), 1u);
}

TEST(InvitationTemplateTest, FilledBody) {
  const std::string body = fncInvitationBody("\u00c5sa Berg", "asa.b");
  EXPECT_EQ(Count(body, "XXXZZZ") + Count(body, "YYY"), 0u);
  // The full name goes into the six XXXZZZ places and the handle into the single YYY, which is the
  // text of a link.
  EXPECT_EQ(Count(body, "\u00c5sa Berg"), 6u);
  EXPECT_EQ(Count(body, ">asa.b</a>"), 1u);
  // Names are text in the document, never markup.
  const std::string marked = fncInvitationBody("Al <b>&</b>", "<script>");
  EXPECT_EQ(Count(marked, "Al &lt;b&gt;&amp;&lt;/b&gt;"), 6u);
  EXPECT_EQ(Count(marked, "<script>"), 0u);
  // An empty handle leaves the link in place with no text, instead of a leftover placeholder.
  EXPECT_EQ(Count(fncInvitationBody("Ann", ""), "\"></a>"), 1u);
}

TEST(InvitationTemplateTest, BodyDeclaresTheUtf8ItHolds) {
  const std::string body = fncInvitationBody("\u00c5sa Berg", "asa.b");
  // The template itself is plain ASCII, so bytes above that range can come in just with the names.
  // They are UTF-8, and the declared charset has to say so.
  EXPECT_TRUE(runtime::IsValidUtf8(body));
  EXPECT_NE(body.find("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"), std::string::npos);
  // Lowering the case first also catches a second declaration in another spelling, which would
  // contradict the one above.
  EXPECT_EQ(Count(runtime::LCase(body), "charset="), 1u);
}

TEST(InvitationToTest, OneRecipientPerAddress) {
  using addin::modSendInvitation::fncInvitationTo;
  struct Case {
    const char *addresses, *name, *to;
  } cases[] = {
      {"bob@example.com", "Bob Karlsson", "Bob Karlsson <bob@example.com>"},
      {"jonas.weber@example.de\tjw@work.example", "Weber, Jonas <jw>",
       "\"Weber, Jonas <jw>\" <jonas.weber@example.de>; \"Weber, Jonas <jw>\" <jw@work.example>"},
      {"a@example.com", "Al \"Q\" O'Neil \\ Jr.", "\"Al \\\"Q\\\" O'Neil \\\\ Jr.\" <a@example.com>"},
      {"a@example.com\t\t", "Line\r\nBreak", "Line  Break <a@example.com>"},
      {"a@example.com", "", "a@example.com"},
      {"", "Nobody", ""},
  };
  // Addresses are separated by tabs and each gets the same name. A name with a comma, angle
  // brackets, quotes or a backslash is quoted, with inner quotes and backslashes escaped. CR and
  // LF each become a blank, so "Line\r\nBreak" has two. Empty parts between tabs give no
  // recipient, and an empty name leaves the bare address.
  for (const auto& c : cases) EXPECT_EQ(fncInvitationTo(c.addresses, c.name), c.to) << c.name;
}

class InvitationTest : public DialogTest {};

TEST_F(InvitationTest, MailIsDisplayedNotSent) {
  FakeBackEnd::last.lock()->handle = "ann.lee";
  addin::modSendInvitation::subSendInvitation("bob@example.com\tbk@work.example", "Bob Karlsson");
  const auto inspectors = Inspectors();
  // Two addresses still make one mail, with both recipients in its To line.
  ASSERT_EQ(inspectors.size(), 1u);
  auto mail = std::dynamic_pointer_cast<outlook::OutlookItem>(runtime::GetProperty(inspectors[0], "CurrentItem").Obj());
  ASSERT_TRUE(mail);
  EXPECT_FALSE(mail->IsSaved());
  EXPECT_EQ(mail->Subject(), "Message from Ann Lee and Zindo");
  EXPECT_EQ(mail->Text("To"), "Bob Karlsson <bob@example.com>; Bob Karlsson <bk@work.example>");
  const std::string html = mail->Text("HTMLBody");
  // The names filled into the body are the sender's; the recipient's name appears in the To line.
  EXPECT_EQ(Count(html, "Ann Lee"), 6u);
  EXPECT_EQ(Count(html, ">ann.lee</a>"), 1u);
}

class AddAddressTest : public DialogTest {
 protected:
  // The address travels in strFullName. Both members are set before the form is shown, because the
  // list is scored and the label filled by the time the queued action runs.
  std::shared_ptr<frmNewZindoContact> Open(const std::string& address, std::function<void(frmNewZindoContact&)> act) {
    return DialogTest::Open<frmNewZindoContact>(
        [&](frmNewZindoContact& f) {
          f.strFullName = address;
          f.strExplanation = "Pick one for " + address;
        },
        act);
  }
  // Returns an empty text when nothing is selected, which is how the tests see that no contact was
  // suggested.
  static std::string Selected(frmNewZindoContact& f) {
    auto item = f.cmbOutlookContacts->SelectedItem();
    return item ? item->Text() : "";
  }
};

TEST_F(AddAddressTest, BestScorePreselected) {
  // Scores against the address: 4, 7, 7 (index order), then 100.
  Contact("3abcdmmmmmmm", {"c3@example.com"});
  Contact("2abcdefgmmmm", {"c2@example.com"});
  Contact("1abcdefgnnnn", {"c1@example.com"});
  Contact("1abcdefgnnnn", {"c1b@example.com"});  // same name: one entry
  Open("abcdefghij", [&](frmNewZindoContact& f) {
    EXPECT_EQ(f.Caption(), "Dialog Caption");
    EXPECT_EQ(f.lblZindoUserAdded->Caption(), "Pick one for abcdefghij");
    EXPECT_EQ(f.cmdOK->Caption(), "OK");
    ASSERT_EQ(f.cmbOutlookContacts->Count(), 3);
    // The list is sorted by name, so this contact comes first although it was indexed after the
    // other two.
    EXPECT_EQ(f.cmbOutlookContacts->Item(1)->Text(), "1abcdefgnnnn");
    EXPECT_EQ(f.cmbOutlookContacts->Item(1)->Key(), "1abcdefgnnnn");
    EXPECT_EQ(f.cmbOutlookContacts->Item(1)->Image(), 1);
    // Two names tie at 7. The one indexed first wins, not the one that stands first in the sorted
    // list.
    EXPECT_EQ(Selected(f), "2abcdefgmmmm");
    EXPECT_TRUE(addin::gblnRebuildToolbar);
    forms::driver::Click(f.cmdCancel);
  });
  Contact("9abcdefghijm", {"c9@example.com"});
  Open("abcdefghij", [&](frmNewZindoContact& f) {
    // This name contains the whole text "abcdefghij", and its score of 100 beats the earlier tie
    // although it is indexed last.
    EXPECT_EQ(Selected(f), "9abcdefghijm");
    forms::driver::Click(f.cmdCancel);
  });
  Open("zzzzzzzzzzzzzzzzzzzzzz", [&](frmNewZindoContact& f) {
    EXPECT_EQ(Selected(f), "");
    forms::driver::Click(f.cmdCancel);
  });
}

TEST_F(AddAddressTest, OkAddsIntoNextSlotAndSays) {
  Contact("Ann Lee", {"ann.lee@example.com"});
  responder->Expect(forms::vbOK, "The email address\r\nnew@example.com was added to the Outlook Contact\r\nAnn Lee as email 2!");
  Open("new@example.com", [&](frmNewZindoContact& f) {
    forms::driver::Pick(f.cmbOutlookContacts, "Ann Lee");
    forms::driver::Click(f.cmdOK);
  });
  // The first slot is taken, so the address goes into the second, the same number the message
  // names.
  EXPECT_EQ(ContactAt(1)->Text("Email2Address"), "new@example.com");
  EXPECT_EQ(forms::ShownBoxes().back().prompt,
            "The email address\r\nnew@example.com was added to the Outlook Contact\r\nAnn Lee as email 2!");
}

TEST_F(AddAddressTest, FullContactIsLeftAlone) {
  Contact("Ann Lee", {"a1@example.com", "a2@example.com", "a3@example.com"});
  // The expectation holds just the start of the prompt; the full text is compared after the dialog
  // has closed.
  responder->Expect(forms::vbOK, "It was not possible");
  Open("new@example.com", [&](frmNewZindoContact& f) {
    forms::driver::Pick(f.cmbOutlookContacts, "Ann Lee");
    forms::driver::Click(f.cmdOK);
  });
  EXPECT_EQ(forms::ShownBoxes().back().prompt,
            "It was not possible to add the email address\r\nnew@example.com to the Outlook Contact \r\nAnn Lee!");
  EXPECT_EQ(ContactAt(1)->Text("Email3Address"), "a3@example.com");
}

TEST_F(AddAddressTest, OkWithoutSelectionAndCancelChangeNothing) {
  Contact("Zed", {"zed@example.com"});
  for (const char* button : {"cmdOK", "cmdCancel"}) {
    // The address resembles "Zed" too little for a suggestion, so OK is clicked with nothing
    // selected.
    Open("qqqq@qqqq.qq", [&](frmNewZindoContact& f) {
      EXPECT_EQ(Selected(f), "");
      forms::driver::Click(forms::driver::Find(std::static_pointer_cast<forms::Form>(f.shared_from_this()), button));
    });
  }
  forms::driver::ClearQueue();
  Open("zed2@example.com", [&](frmNewZindoContact& f) {
    forms::driver::Pick(f.cmbOutlookContacts, "Zed");
    forms::driver::Click(f.cmdCancel);
  });
  // The second slot is the one OK would have filled for the picked contact; Cancel leaves it
  // empty.
  EXPECT_EQ(ContactAt(1)->Text("Email2Address"), "");
  EXPECT_TRUE(forms::ShownBoxes().empty());
}

TEST_F(AddAddressTest, OpenedByTheDispatcher) {
  Contact("Bob Karlsson", {"bob@example.com"});
  // The action is queued before the command runs, because the dialog is modal and the command does
  // not return until it is closed.
  forms::driver::Queue([] {
    auto f = forms::driver::FindForm("frmNewZindoContact");
    EXPECT_EQ(forms::driver::Find(f, "lblZindoUserAdded")->Caption(),
              "Please select the Outlook contact to which you want to add the email address \r\nbob2@example.com!");
    forms::driver::Click(forms::driver::Find(f, "cmdCancel"));
  });
  // The dispatcher picks the command by its text in the current language, so the test takes that
  // text from the language module instead of spelling it out.
  addin::modZindoCommands::subDoZindoCommand(addin::modLangs::fncLNGADDEMAILTOEXISTINGCONTACT(), "bob2@example.com",
                                             "", "");
  forms::driver::ClearQueue();
  EXPECT_FALSE(forms::Default<frmNewZindoContact>()->Loaded());
}

}  // namespace
}  // namespace addintest
