// The rows of mails and meetings, the call-me signature, the conference, invitation and
// name-matching dialogs, and the contact export.
#include <cstdint>
#include <string>

#include "Scenario.h"

namespace scenarios {
namespace {

using e2e::ControlText;

// Works the add-in's rows and dialogs for mails and meetings by typed console lines, then compares
// the bar and form dumps, the client's log and the stored contacts with what is expected. Begin
// brings up the client and the host and calls FirstRunSettings before the settings window's OK,
// which is where some fixtures switch on the feature they need. Checks on the store come after
// End, when the host no longer runs. The menu prefix here ends in a blank so that a quoted row
// caption can be appended.
const char* const kZindoMenu = "click \"Menu Bar\" Actions \"Zindo for Outlook\" ";

class Rows : public Scenario {};

TEST_F(Rows, AMailWithSeveralRecipientsHasRowsForEachOfThem) {
  Begin(SampleProfile());
  // An assertion that fails inside Begin returns only from Begin, so the test has to stop itself
  // here.
  if (HasFatalFailure()) return;
  desk.Type({"folder Inbox", "select \"Project meeting notes\""});
  std::string bars = desk.Type({"bars"});
  // The sender first, each copy recipient in a submenu, the body's numbers, the conference.
  for (const char* row : {"[button] \"Mobile +385 91 123 4567\"", "[button] \"Open Outlook Contact for Lena Kovač\"",
                          "[popup] \"Cc: Piet de Vries\"", "[button] \"Business +31 30 123 4567\"",
                          "[button] \"Find Zindo Name for Piet de Vries\"", "[button] \"Send invitation\"",
                          "[popup] \"Message Body:\"", "[button] \"Start conference call...\""})
    EXPECT_TRUE(Has(bars, row)) << row << "\n" << bars;
  // The loop above finds a row anywhere in the dump; this click also proves that the number sits
  // in Piet's own submenu. The client then gets "+31 30 123 4567" without its blanks, as
  // +31301234567.
  desk.Type({std::string(kZindoMenu) + "\"Cc: Piet de Vries\" \"Business +31 30 123 4567\""});
  EXPECT_TRUE(desk.WaitClient("PLACECALL +31301234567")) << desk.ClientLog();
  End();
}

TEST_F(Rows, TheNumbersAndZindoLinksOfABodyBecomeRows) {
  Begin(SampleProfile());
  if (HasFatalFailure()) return;
  desk.Type({"folder Inbox", "select \"Hello from Berlin\""});
  std::string bars = desk.Type({"bars"});
  EXPECT_TRUE(Has(bars, "[button] \"Call +49 30 1234567\"")) << bars;
  EXPECT_TRUE(Has(bars, "[button] \"Chat with jonas.weber\"")) << bars;
  // The number comes from the mail's text and not from a contact, yet it is dialled the same way,
  // with its blanks removed.
  desk.Type({std::string(kZindoMenu) + "\"Message Body:\" \"Call +49 30 1234567\""});
  EXPECT_TRUE(desk.WaitClient("PLACECALL +49301234567")) << desk.ClientLog();
  End();
}

// New mails and replies signed, in the mail format the mail program writes new mail in.
class Signature : public Scenario, public ::testing::WithParamInterface<int> {
 protected:
  // The e-mail page is opened first, then both boxes are ticked; Begin's OK follows.
  void FirstRunSettings() override {
    desk.Type({"form click frmSettings btnEmail", "form tick frmSettings chkZindoSignNew on",
               "form tick frmSettings chkSignZindoReply on"});
  }
};

// Runs once for each format: the first run sets the signing options, the format is changed between
// the runs, and the second run writes the mails.
TEST_P(Signature, ANewMailAndAReplyCarryTheCallMeLink) {
  Begin(kOneFriend);
  if (HasFatalFailure()) return;
  End();
  // The format is written straight into the store while the host is down, and the restarted host
  // works with it.
  Store()->SetMailFormat(GetParam());
  Restart();
  if (HasFatalFailure()) return;
  std::string fresh = desk.Type({"new mail", "item", "close"});
  std::string reply = desk.Type({"folder Inbox", "select \"Call me tomorrow\"", "reply", "item", "close"});
  if (GetParam() == outlook::olFormatHTML) {
    const std::string link =
        "<a href='callto://anna.berg'><img src='https://images.zindo.example/graphics/zindome_btn_small_green.gif' "
        "border='0'></a>";
    EXPECT_TRUE(Has(fresh, link)) << fresh;
    // In a reply the link stands between a line break and the rule.
    EXPECT_TRUE(Has(reply, "<br>" + link + "<HR>")) << reply;
  } else {
    // Plain text gets two line breaks before the link and rich text gets one.
    const std::string link = GetParam() == outlook::olFormatPlain ? "\r\n\r\nCallto://anna.berg" : "\r\nCallto://anna.berg";
    // The opening quote is part of the match, so the body must begin with the signature, in the
    // reply as well.
    EXPECT_TRUE(Has(fresh, "Body = \"" + link)) << fresh;
    EXPECT_TRUE(Has(reply, "Body = \"" + link)) << reply;
  }
  End();
}

INSTANTIATE_TEST_SUITE_P(InEveryFormat, Signature,
                         ::testing::Values(outlook::olFormatPlain, outlook::olFormatRichText, outlook::olFormatHTML));

class Dialogs : public Scenario {};

// The calendar's toolbar is switched on, on the Calendar page.
class Meetings : public Scenario {
 protected:
  // Begin calls this before it confirms the settings, so the calendar option is on from the first
  // run.
  void FirstRunSettings() override {
    desk.Type({"form click frmSettings btnCalendar", "form tick frmSettings chkShowCalendar on"});
  }
};

TEST_F(Meetings, TheConferenceDialogCallsTheAttendees) {
  Begin(SampleProfile());
  if (HasFatalFailure()) return;
  desk.Type({"folder Calendar", "select \"Project review\"", std::string(kZindoMenu) + "\"Start conference call...\""});
  std::string form = desk.Type({"dump forms"});
  EXPECT_TRUE(Has(form, "form frmConference \"Zindo Conference Call\"")) << form;
  // The attendees are ticked from the start, so OK alone calls all three.
  EXPECT_TRUE(Has(form, "CheckBox chkAttendeeName(0) 480,120 2415x255 [x] \"Tom Harlow\"")) << form;
  EXPECT_TRUE(Has(form, "[x] \"Lena Kovač\"")) << form;
  EXPECT_TRUE(Has(form, "[x] \"Piet de Vries\"")) << form;
  // Tom and Lena are called by Zindo name. Piet's contact holds none, so his number is dialled.
  desk.Type({"form click frmConference cmdOK"});
  // The numbers go as dialled, as a single call's do, and the client rings everybody.
  EXPECT_TRUE(desk.WaitClient("PLACECALL tom.harlow, lena.kovac, +31301234567")) << desk.ClientLog();
  // The expected text stops after the colon, so the call may be in any state by then.
  EXPECT_TRUE(desk.WaitScreen("zindo: call 1001 (tom.harlow, lena.kovac, +31301234567): ")) << desk.Screen();
  EXPECT_FALSE(Has(desk.Type({"dump forms"}), "frmConference")) << desk.Screen();
  End();
}

// Sending the invitation only opens a prepared mail; the test reads it with "item" and closes it.
TEST_F(Dialogs, TheInvitationMailIsAddressedToTheRecipient) {
  Begin(SampleProfile());
  if (HasFatalFailure()) return;
  std::string shown = desk.Type({"folder Inbox", "select \"Project meeting notes\"",
                                 std::string(kZindoMenu) + "\"Cc: Piet de Vries\" \"Send invitation\"", "item"});
  EXPECT_TRUE(Has(shown, "inspector opened: \"Message from Anna Berg and Zindo\"")) << shown;
  EXPECT_TRUE(Has(shown, "To = \"Piet de Vries <piet.devries@example.nl>\"")) << shown;
  EXPECT_TRUE(Has(shown, "You receive this message because Anna Berg wrote to you")) << shown;
  desk.Type({"close"});
  End();
}

// The name-matching dialog for a copy recipient, closed with one of its buttons: the Zindo name
// then stored in his contact.
class NameMatching : public Scenario {
 protected:
  // Returns the name stored after the dialog was closed with the given button. Failures come back
  // as bracketed texts, which match neither expected result; "(no contact)" in particular keeps a
  // missing contact apart from the empty name that the Cancel test expects.
  std::string PietsZindoNameAfter(const std::string& button) {
    Begin(SampleProfile());
    if (HasFatalFailure()) return "(not begun)";
    // The dialog offers the client's friends, whose names arrive some time after the connection.
    // Selecting the mail earlier could leave the expected choice out of the list.
    FriendsNamed();
    if (HasFatalFailure()) return "(friends not named)";
    desk.Type({"folder Inbox", "select \"Project meeting notes\"",
               std::string(kZindoMenu) + "\"Cc: Piet de Vries\" \"Find Zindo Name for Piet de Vries\""});
    std::string form = desk.Type({"dump forms"});
    EXPECT_TRUE(Has(form, "form frmMatchUsers \"Find Zindo Name for Piet de Vries\"")) << form;
    EXPECT_TRUE(Has(form, "\"Select Piet de Vries's Zindo Name from your Zindo Contacts:\"")) << form;
    // The friend whose name fits best is chosen already.
    EXPECT_TRUE(Has(form, "*piet.devries=\"Piet de Vries (piet.devries)\"")) << form;
    desk.Type({"form click frmMatchUsers " + button});
    EXPECT_FALSE(Has(desk.Type({"dump forms"}), "frmMatchUsers")) << desk.Screen();
    End();
    auto piet = Contact(Store(), "Piet de Vries");
    return piet ? piet->Text("RadioTelephoneNumber") : "(no contact)";
  }
};

TEST_F(NameMatching, OKWritesTheChosenZindoNameIntoTheContact) {
  EXPECT_EQ(PietsZindoNameAfter("cmdOK"), "piet.devries");
}

// The sample contact starts without a Zindo name, so an empty result means nothing was written.
TEST_F(NameMatching, CancelChangesNothing) { EXPECT_EQ(PietsZindoNameAfter("cmdCancel"), ""); }

class AddAddress : public Scenario {};

TEST_F(AddAddress, TheDialogAddsTheSendersAddressToTheChosenContact) {
  // The sample store holds a mail from an address of Tom's that no contact holds yet.
  Begin(SampleProfile());
  if (HasFatalFailure()) return;
  std::string bars = desk.Type({"folder Inbox", "select \"Photos from the weekend\"", "bars"});
  const std::string row = "Add the address 'tom.private@example.org' to an existing contact";
  // Fatal, because every later step depends on this row being there to click.
  ASSERT_TRUE(Has(bars, "[button] \"" + row + "\"")) << bars;
  desk.Type({std::string(kZindoMenu) + "\"" + row + "\""});
  std::string form = desk.Type({"dump forms"});
  EXPECT_TRUE(Has(form, "form frmNewZindoContact")) << form;
  EXPECT_TRUE(Has(form, "\"Please select the Outlook contact to which you want to add the email address ")) << form;
  EXPECT_TRUE(Has(form, "tom.private@example.org!\"")) << form;
  // Every contact is offered; the person picks the one the address belongs to.
  EXPECT_TRUE(Has(ControlLine(form, "cmbOutlookContacts"), "Tom Harlow=\"Tom Harlow\"")) << form;
  std::string box = desk.Type({"form pick frmNewZindoContact cmbOutlookContacts \"Tom Harlow\"",
                               "form click frmNewZindoContact cmdOK", "dump boxes"});
  EXPECT_TRUE(Has(box, "tom.private@example.org was added to the Outlook Contact")) << box;
  // The confirmation is answered before End quits the host.
  desk.Type({"answer ok"});
  End();
  auto tom = Contact(Store(), "Tom Harlow");
  ASSERT_NE(tom, nullptr);
  // The new address goes into the second address field of the contact.
  EXPECT_EQ(tom->Text("Email2Address"), "tom.private@example.org");
}

class Export : public Scenario {
 protected:
  // The export from the main menu, and what the client imported from it.
  std::string Exported() {
    // The entry captioned with a single blank is the main menu of the Zindo bar.
    desk.Type({"click \"Zindo for Outlook\" \" \" \"Export Outlook Contacts to Zindo\""});
    std::string imported;
    // The condition also stores each reply, so the text that ends the wait is the one returned. On
    // a timeout the result is empty and the failure is recorded here, which matters to callers
    // that check for the absence of a name.
    EXPECT_TRUE(e2e::WaitFor([&] { return !(imported = ControlText("imported")).empty(); })) << desk.Screen();
    return imported;
  }
};

TEST_F(Export, TheContactsWithoutZindoNameReachTheClient) {
  Begin(SampleProfile());
  if (HasFatalFailure()) return;
  std::string imported = Exported();
  for (const char* contact : {"Piet de Vries <piet.devries@example.nl>", "Jonas Weber <jonas.weber@example.de>",
                              "Peter Miller <peter.miller@example.com>"})
    EXPECT_TRUE(Has(imported, contact)) << contact << "\n" << imported;
  // Those with a Zindo name are known to the client already.
  EXPECT_FALSE(Has(imported, "Tom Harlow")) << imported;
  End();
}

TEST_F(Export, TheVCardsCarryEveryContactsNumbers) {
  Begin(SampleProfile());
  if (HasFatalFailure()) return;
  std::string imported = Exported();
  // The cards keep the numbers as stored, blanks included, unlike the dialled form.
  for (const char* number : {"+31 30 123 4567", "+1 555 0100", "+1 555 0199"})
    EXPECT_TRUE(Has(imported, number)) << number << "\n" << imported;
  End();
}

}  // namespace
}  // namespace scenarios
