// The settings window, About, the directory search, and the add-in's unloading and the exit.
#include <string>

#include "Scenario.h"

namespace scenarios {
namespace {

using e2e::ControlText;

class Settings : public Scenario {};

// Every page, every value changed; OK; the next start shows every value back.
TEST_F(Settings, WalkedPageByPageEveryValueComesBackAfterARestart) {
  Begin(kOneFriend);
  if (HasFatalFailure()) return;
  OpenSettings();
  // What depends on the e-mail toolbar is changed before the toolbar is switched off.
  desk.Type({"form tick frmSettings chkAssumeCountry on", "form pick frmSettings cmbCountry \"Sweden (+46)\"",
             "form tick frmSettings chkClearCityCodeZero on", "form tick frmSettings chkOpenContactOnIncomingCall on",
             "form click frmSettings btnEmail", "form tick frmSettings chkAnalyzeBody off",
             "form tick frmSettings chkSubjectToTopic off", "form tick frmSettings chkShowEmail off",
             "form tick frmSettings chkZindoSignNew on", "form tick frmSettings chkSignZindoReply on",
             "form tick frmSettings chkLargeSignature on", "form pick frmSettings cmbSignatureColor orange",
             "form click frmSettings btnCalendar", "form tick frmSettings chkShowCalendar on",
             "form tick frmSettings chkChangeStatus on", "form pick frmSettings imgStatuses Invisible",
             "form click frmSettings btnContacts", "form tick frmSettings chkAutoAddZindoNames on",
             "form tick frmSettings chkLNGSEARCHZINDODIR on", "form tick frmSettings chkAddNewContactsForZindoUser on",
             "form click frmSettings btnJournal", "form tick frmSettings chkLNGLOGTOJOURNAL on",
             "form tick frmSettings chkCreateJournalOnIncomingCalll on", "form click frmSettings cmdPickFolder",
             "pick \"\\\\Mailbox - Anna Berg\\Journal\"", "form click frmSettings btnOther",
             "form pick frmSettings cmbLanguage German", "form click frmSettings cmdOK"});
  EXPECT_FALSE(Has(desk.Type({"dump forms"}), "frmSettings")) << desk.Screen();
  Restart();
  if (HasFatalFailure()) return;
  // Mail folders have no Zindo bar any longer; a contact has, in the chosen language.
  desk.Type({"folder Contacts", "select 1"});
  OpenSettings("Konfigurieren");
  const std::vector<std::pair<const char*, std::vector<std::pair<const char*, const char*>>>> pages = {
      {"btnCalling", {{"chkAssumeCountry", "[x]"}, {"cmbCountry", "\"Sweden (+46)\" {"}, {"chkClearCityCodeZero", "[x]"},
                      {"chkOpenContactOnIncomingCall", "[x]"}}},
      {"btnEmail", {{"chkShowEmail", "[ ]"}, {"chkAnalyzeBody", "[ ]"}, {"chkSubjectToTopic", "[ ]"},
                    {"chkZindoSignNew", "[x]"}, {"chkSignZindoReply", "[x]"}, {"chkLargeSignature", "[x]"},
                    {"cmbSignatureColor", "*orange="}}},
      {"btnCalendar", {{"chkShowCalendar", "[x]"}, {"chkChangeStatus", "[x]"}, {"imgStatuses", "*Unsichtbar="}}},
      {"btnContacts", {{"chkAutoAddZindoNames", "[x]"}, {"chkLNGSEARCHZINDODIR", "[x]"},
                       {"chkAddNewContactsForZindoUser", "[x]"}}},
      {"btnJournal", {{"chkLNGLOGTOJOURNAL", "[x]"}, {"chkCreateJournalOnIncomingCalll", "[x]"},
                      {"txtJournalFolder", "\"\\\\Mailbox - Anna Berg\\Journal\""}}},
      {"btnOther", {{"cmbLanguage", "\"German\" {"}}}};
  // The pages speak the chosen language now, their values' names too.
  for (const auto& [button, values] : pages) {
    std::string dump = desk.Type({std::string("form click frmSettings ") + button, "dump forms"});
    for (const auto& [control, value] : values)
      EXPECT_TRUE(Has(ControlLine(dump, control), value)) << control << " " << value << "\n" << dump;
  }
  desk.Type({"form click frmSettings cmdCancel"});
  End();
}

// Cancel stores nothing; a value an earlier page switch took stays in the running add-in only.
TEST_F(Settings, CancelStoresNothing) {
  Begin(kOneFriend);
  if (HasFatalFailure()) return;
  End();
  auto stored = [] {
    auto item = SettingsItem(Store());
    return Setting(item, "blnClearCityZero") + " " + Setting(item, "blnAnalyzeEmailBody");
  };
  const std::string before = stored();
  ASSERT_FALSE(Has(before, "(none)")) << before;
  Restart();
  if (HasFatalFailure()) return;
  OpenSettings();
  desk.Type({"form tick frmSettings chkClearCityCodeZero on", "form click frmSettings btnEmail",
             "form tick frmSettings chkAnalyzeBody off", "form click frmSettings cmdCancel"});
  EXPECT_FALSE(Has(desk.Type({"dump forms"}), "frmSettings")) << desk.Screen();
  OpenSettings();
  std::string pages = desk.Type({"dump forms", "form click frmSettings btnEmail", "dump forms"});
  EXPECT_TRUE(Has(pages, "[x] \"Clear zero in city-code\"")) << pages;
  EXPECT_TRUE(Has(pages, "[x] \"Analyze body\"")) << pages;
  desk.Type({"form click frmSettings cmdCancel"});
  End();
  EXPECT_EQ(stored(), before);
  // The next start reads what is stored.
  Restart();
  if (HasFatalFailure()) return;
  OpenSettings();
  EXPECT_TRUE(Has(desk.Type({"dump forms"}), "[ ] \"Clear zero in city-code\"")) << desk.Screen();
  desk.Type({"form click frmSettings cmdCancel"});
  End();
}

TEST_F(Settings, QuitWhileTheWindowIsOpenEndsEverythingCleanly) {
  Begin(kOneFriend);
  if (HasFatalFailure()) return;
  OpenSettings();
  End();
  EXPECT_TRUE(e2e::WaitFor([] { return !e2e::BackEndRunning(); }));
}

class About : public Scenario {};

TEST_F(About, TheWindowShowsFromTheMainMenu) {
  Begin(kOneFriend);
  if (HasFatalFailure()) return;
  desk.Type({"click \"Zindo for Outlook\" \" \" About"});
  std::string form = desk.Type({"dump forms"});
  EXPECT_TRUE(Has(form, "form frmAbout \"About Zindo\u2122 for Outlook\"")) << form;
  EXPECT_TRUE(Has(form, "\"Version 0.9.107\"")) << form;
  desk.Type({"form close frmAbout"});
  EXPECT_FALSE(Has(desk.Type({"dump forms"}), "frmAbout")) << desk.Screen();
  End();
}

// The directory search, switched on from the Contacts page, runs the search program.
class DirectorySearch : public Scenario {
 protected:
  void FirstRunSettings() override {
    desk.Type({"form click frmSettings btnContacts", "form tick frmSettings chkLNGSEARCHZINDODIR on"});
  }
};

TEST_F(DirectorySearch, FillsTheFoundZindoNamesIntoTheContacts) {
  // Jonas Weber is no friend, but the directory knows his address.
  Begin(std::string(kOneFriend) + "[user jonas.weber]\nFULLNAME = Jonas Weber\nEMAIL = jonas.weber@example.de\n");
  if (HasFatalFailure()) return;
  // The add-in's tick takes one address of the e-mail index every 3 seconds of real time.
  EXPECT_TRUE(desk.WaitClient("SEARCH USERS jonas.weber@example.de", 3 * e2e::kWaitMs)) << desk.ClientLog();
  // The person looks at the contact until the found name is there.
  desk.Type({"folder Contacts", "select \"Jonas Weber\""});
  EXPECT_TRUE(e2e::WaitFor([&] { return Has(desk.Type({"item"}), "RadioTelephoneNumber = \"jonas.weber\""); }))
      << desk.Screen();
  End();
  auto jonas = Contact(Store(), "Jonas Weber");
  ASSERT_NE(jonas, nullptr);
  EXPECT_EQ(jonas->Text("RadioTelephoneNumber"), "jonas.weber");
}

// The search program starts from the name-matching dialog's Find button, which the dialog's
// layout keeps hidden.
TEST_F(DirectorySearch, DISABLED_IsCancelledFromItsWindow) {
  Begin(SampleProfile());
  if (HasFatalFailure()) return;
  desk.Type({"folder Inbox", "select \"Hello from Berlin\"",
             "click \"Menu Bar\" Actions \"Zindo for Outlook\" \"Find Zindo Name for Jonas Weber\"",
             "form click frmMatchUsers cmdFind"});
  ASSERT_TRUE(desk.WaitShown("forms", "form frmZindoProgress \"Find Zindo Name\"")) << desk.Screen();
  desk.Type({"form click frmZindoProgress cmdCancel"});
  EXPECT_TRUE(e2e::WaitFor([&] { return !Has(desk.Type({"dump forms"}), "frmZindoProgress"); })) << desk.Screen();
  End();
}

class Unload : public Scenario {};

TEST_F(Unload, EndsTheBackEnd) {
  Begin(kOneFriend);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(e2e::BackEndRunning());
  desk.Type({std::string("addin unload ") + kAddin});
  EXPECT_TRUE(e2e::WaitFor([] { return !e2e::BackEndRunning(); }));
  std::string bars = desk.Type({"bars"});
  EXPECT_FALSE(Has(bars, "Bar \"Zindo for Outlook\"")) << bars;
  End();
}

TEST_F(Unload, LeavesNoZindoEntryInAnyMenu) {
  Begin(kOneFriend);
  if (HasFatalFailure()) return;
  desk.Type({"select 1", "context"});
  desk.Type({std::string("addin unload ") + kAddin});
  std::string bars = desk.Type({"bars", "new mail", "bars"});
  EXPECT_FALSE(Has(bars, "Zindo")) << bars;
  desk.Type({"close"});
  End();
}

}  // namespace
}  // namespace scenarios
