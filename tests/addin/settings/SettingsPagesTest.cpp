// Every page reads the settings object when it is created and writes it back when it is left:
// through the window's OK, the settings item holds what the user chose.
#include "SettingsFixture.h"
#include "addin/core/modLangs.h"
#include "addin/core/modOutlookCode.h"
#include "addin/settings/uscCalendaring.h"
#include "addin/settings/uscCalling.h"
#include "addin/settings/uscContacts.h"
#include "addin/settings/uscEmail.h"
#include "addin/settings/uscJournal.h"
#include "addin/settings/uscOtherSettings.h"

namespace settingstest {
namespace {

using PagesTest = SettingsWindowFixture;

// Drives the settings pages through the real window: a test sets fields, opens the window, clicks
// a page button and acts on the controls by name. What follows tells two effects apart. Leaving a
// page changes only the live settings object, which the tests read directly, while OK also stores
// it, which they check on the fresh object that Restart loads. The last tests cover the character
// set given to a page's fonts and the errors reported when a setting has no matching entry.
TEST_F(PagesTest, CallingPageRoundTrip) {
  settings->CountryName = "USA";
  auto w = Open();
  auto cmb = As<forms::ComboBox>(Ctl(w, "cmbCountry"));
  ASSERT_EQ(cmb->ListCount(), 234);
  EXPECT_EQ(cmb->List(0), "Afghanistan (+93)");
  // List positions count from 0 and table positions from 1, so USA at table position 220 is entry
  // 219.
  EXPECT_EQ(cmb->ListIndex(), 219);
  EXPECT_EQ(cmb->Text(), "USA (+1)");
  EXPECT_FALSE(Ctl(w, "chkCreateContactForUnkownCaller")->Visible());

  forms::driver::Pick(cmb, "Sweden (+46)");
  Tick(w, "chkAssumeCountry", true);
  Tick(w, "chkClearCityCodeZero", true);
  Tick(w, "chkOpenContactOnIncomingCall", true);
  Click(w, "cmdOK");

  auto s = Restart();
  EXPECT_EQ(s->CountryName, "Sweden");
  // The prefix is stored along with the name, taken from the chosen country and not from the text
  // shown in the list.
  EXPECT_EQ(s->DefaultPrefix, "+46");
  EXPECT_TRUE(s->AssumeCountry);
  EXPECT_TRUE(s->ClearCityZero);
  EXPECT_TRUE(s->OpenContactOnIncomingCall);
}

TEST_F(PagesTest, CallingPageFindsTheCountryByItsExactName) {
  struct Case {
    const char* stored;
    int index;
    const char* shown;
    const char* savedName;
    const char* savedPrefix;
  };
  // The match is exact, including blanks and case. "Armenia " is table position 10 and so index 9,
  // shown with two blanks before the bracket. "Armenia" and "usa" match nothing, and the list
  // falls back to its first entry.
  for (const Case& c : {Case{"Armenia ", 9, "Armenia  (+374)", "Armenia ", "+374"},
                        Case{"Armenia", 0, "Afghanistan (+93)", "Afghanistan", "+93"},
                        Case{"usa", 0, "Afghanistan (+93)", "Afghanistan", "+93"}}) {
    SCOPED_TRACE(c.stored);
    settings->CountryName = c.stored;
    auto w = Open();
    auto cmb = As<forms::ComboBox>(Ctl(w, "cmbCountry"));
    EXPECT_EQ(cmb->ListIndex(), c.index);
    EXPECT_EQ(cmb->Text(), c.shown);
    Click(w, "btnEmail");  // leaving the page saves it
    // The fallback is not only a display matter: leaving the page writes the shown entry back, so
    // an unmatched "usa" becomes Afghanistan with +93.
    EXPECT_EQ(settings->CountryName, c.savedName);
    EXPECT_EQ(settings->DefaultPrefix, c.savedPrefix);
    // Cancel unloads the window, so the next case opens a new one that reads the next stored name.
    Click(w, "cmdCancel");
  }
}

TEST_F(PagesTest, EmailPageRoundTrip) {
  settings->ShowEmailToolbar = false;
  settings->AnalyzeEmailBody = true;
  settings->SignColor = "purple";
  auto w = Open();
  Click(w, "btnEmail");
  auto colors = As<forms::ImageCombo>(Ctl(w, "cmbSignatureColor"));
  ASSERT_EQ(colors->Count(), 12);
  EXPECT_EQ(colors->Item(1)->Key(), "green");
  EXPECT_EQ(colors->Item(12)->Key(), "yellow");
  EXPECT_EQ(colors->Item(12)->Image(), 12);
  // The entries carry a key and an image but no text, so the key is the only thing that ties an
  // entry to SignColor.
  EXPECT_EQ(colors->Item(12)->Text(), "");
  ASSERT_NE(colors->SelectedItem(), nullptr);
  // The colour is found by key and the position counts from 1: "purple" is the ninth entry.
  EXPECT_EQ(colors->SelectedItem()->Index(), 9);

  // The analysis boxes follow the toolbar box and keep their values while disabled.
  EXPECT_FALSE(Checked(w, "chkShowEmail"));
  EXPECT_FALSE(Ctl(w, "chkAnalyzeBody")->Enabled());
  EXPECT_FALSE(Ctl(w, "chkSubjectToTopic")->Enabled());
  EXPECT_TRUE(Checked(w, "chkAnalyzeBody"));
  Tick(w, "chkShowEmail", true);
  EXPECT_TRUE(Ctl(w, "chkAnalyzeBody")->Enabled());
  EXPECT_TRUE(Ctl(w, "chkSubjectToTopic")->Enabled());

  Tick(w, "chkSubjectToTopic", false);
  Tick(w, "chkZindoSignNew", true);
  Tick(w, "chkSignZindoReply", true);
  Tick(w, "chkLargeSignature", true);
  // The pick counts from 1 as well; entry 10 has the key "red", which is what the restart must
  // find. Picking also moves the focus away from the combo, as the next check shows.
  forms::driver::PickIndex(colors, 10);
  EXPECT_TRUE(Ctl(w, "chkZindoSignNew")->HasFocus());
  Click(w, "cmdOK");

  auto s = Restart();
  EXPECT_TRUE(s->ShowEmailToolbar);
  EXPECT_TRUE(s->AnalyzeEmailBody);
  EXPECT_FALSE(s->SubjectToTopic);
  EXPECT_TRUE(s->SignNew && s->SignReplies && s->SignBigIcon);
  EXPECT_EQ(s->SignColor, "red");
}

TEST_F(PagesTest, EmailPageKeepsAColourItCannotShow) {
  settings->SignColor = "Purple";  // keys compare exactly
  auto w = Open();
  Click(w, "btnEmail");
  // With no key equal to "Purple" nothing is selected. The page must then leave SignColor alone
  // when it is left, or opening it would wipe the stored value.
  EXPECT_EQ(As<forms::ImageCombo>(Ctl(w, "cmbSignatureColor"))->SelectedItem(), nullptr);
  Click(w, "btnCalling");
  EXPECT_EQ(settings->SignColor, "Purple");
}

TEST_F(PagesTest, CalendarPageRoundTrip) {
  settings->MeetingZindoStatus = 3;
  settings->SendInvitationsGroupChat = true;
  settings->InvitationSendBody = true;
  auto w = Open();
  Click(w, "btnCalendar");
  auto statuses = As<forms::ImageCombo>(Ctl(w, "imgStatuses"));
  ASSERT_EQ(statuses->Count(), 4);
  EXPECT_EQ(statuses->Item(1)->Text(), addin::modLangs::fncLNGAWAY());
  EXPECT_EQ(statuses->Item(4)->Key(), addin::modLangs::fncLNGDONTDISTURB());
  ASSERT_NE(statuses->SelectedItem(), nullptr);
  // MeetingZindoStatus is the position of the entry counted from 1, so 3 selects the third of the
  // four statuses, and picking entry 1 below stores 1.
  EXPECT_EQ(statuses->SelectedItem()->Text(), addin::modLangs::fncLNGNOTAVAILABLE());
  EXPECT_FALSE(Ctl(w, "chkSendInvitationAsChat")->Visible());

  forms::driver::PickIndex(statuses, 1);
  Tick(w, "chkShowCalendar", true);
  Tick(w, "chkChangeStatus", true);
  Click(w, "cmdOK");

  auto s = Restart();
  EXPECT_EQ(s->MeetingZindoStatus, 1);
  EXPECT_TRUE(s->ShowCalendar);
  EXPECT_TRUE(s->SetZindoStatus);
  EXPECT_TRUE(s->SendInvitationsGroupChat);  // carried through the hidden boxes
  EXPECT_TRUE(s->InvitationSendBody);
}

TEST_F(PagesTest, ContactsPageRoundTrip) {
  // Two watched contact folders, as a start finds them: through the settings load and its
  // index build.
  auto ns = addin::gouaOutlook->GetNamespace("MAPI");
  auto contacts = ns->GetDefaultFolder(outlook::olFolderContacts);
  auto club = profile->AddFolder(profile->AddPersonalStore("Personal Folders"), "Club", outlook::olContactItem);
  // Each folder is marked as an address book and gets a saved contact of the same name, so the
  // page has to tell the two apart by folder.
  for (const auto& folder : {contacts, club}) {
    profile->SetAddressBook(folder, true);
    auto c = folder->GetItems()->Add();
    c->SetText("FullName", "Ann Lee");
    c->Save();
  }
  // The e-mail index is dropped first, so that the load in Restart does not meet the one from the
  // fixture's start.
  addin::gcolContactsByEmail.reset();
  // Restart unloads the forms and replaces the settings object, so the fixture's pointer has to
  // follow it; the old one would no longer be what the window edits.
  settings = Restart();
  ASSERT_EQ(settings->colContactItems->Count(), 2);
  settings->AutoAddZindoNames = true;
  CatchReports();

  auto w = Open();
  Click(w, "btnContacts");
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // vector.
  EXPECT_TRUE(reports.empty()) << reports.front();
  auto list = As<forms::ListBox>(Ctl(w, "lstContactFolders"));
  ASSERT_EQ(list->ListCount(), 2);
  EXPECT_EQ(list->List(0), addin::modOutlookCode::fncGetFolderPath(contacts, ns));
  EXPECT_NE(list->List(0).find("Contacts"), std::string::npos);
  EXPECT_EQ(list->List(1), addin::modOutlookCode::fncGetFolderPath(club, ns));
  // Design captions are keys; they show their texts.
  EXPECT_EQ(Ctl(w, "chkAutoAddZindoNames")->Caption(), addin::modLangs::fncPhrase("LNGAUTOADDZINDONAMES"));
  EXPECT_NE(Ctl(w, "chkAutoAddZindoNames")->Caption(), "LNGAUTOADDZINDONAMES");
  EXPECT_EQ(Ctl(w, "lblContactsFoldersExpl")->Caption(), addin::modLangs::fncPhrase("LNGCONTACTFOLDERSEXPL"));
  EXPECT_TRUE(Checked(w, "chkAutoAddZindoNames"));

  // The box starts ticked, which makes this the one round trip here that stores a cleared value;
  // the other two store set ones.
  Tick(w, "chkAutoAddZindoNames", false);
  Tick(w, "chkLNGSEARCHZINDODIR", true);
  Tick(w, "chkAddNewContactsForZindoUser", true);
  Click(w, "cmdOK");

  auto s = Restart();
  EXPECT_FALSE(s->AutoAddZindoNames);
  EXPECT_TRUE(s->SearchZindoDir);
  EXPECT_TRUE(s->AutoCreateContacts);
}

TEST_F(PagesTest, JournalPageRoundTripAndTheFolderPick) {
  auto ns = addin::gouaOutlook->GetNamespace("MAPI");
  auto journal = ns->GetDefaultFolder(outlook::olFolderJournal);
  const std::string path = addin::modOutlookCode::fncGetFolderPath(journal, ns);
  outlook::FolderPtr answer = journal;
  // The chooser holds a reference to answer, so changing that variable later changes what the next
  // pick returns. It also means the chooser has to be removed before the test ends.
  profile->Context()->folderChooser = [&answer] { return answer; };

  auto w = Open();
  Click(w, "btnJournal");
  auto box = As<forms::TextBox>(Ctl(w, "txtJournalFolder"));
  EXPECT_EQ(box->Text(), "");
  EXPECT_TRUE(box->Locked());

  Click(w, "cmdPickFolder");
  EXPECT_EQ(box->Text(), path);
  EXPECT_EQ(settings->objJournalFolder->Path, path);  // at once, before the page is left
  // Kept so that the check after the empty pick compares the object itself and not just its path.
  auto picked = settings->objJournalFolder;

  // Choosing nothing empties the box and keeps the folder.
  answer.reset();
  Click(w, "cmdPickFolder");
  // The empty box is display only. The folder stays in the settings, and so OK below still stores
  // its path.
  EXPECT_EQ(box->Text(), "");
  EXPECT_EQ(settings->objJournalFolder, picked);

  Tick(w, "chkLNGLOGTOJOURNAL", true);
  Tick(w, "chkCreateJournalOnIncomingCalll", true);
  Click(w, "cmdOK");
  profile->Context()->folderChooser = nullptr;

  auto s = Restart();
  EXPECT_TRUE(s->CreateJournalItems);
  EXPECT_TRUE(s->CreateJournalIncomingCalls);
  EXPECT_EQ(s->objJournalFolder->Path, path);
  // The next opening shows it.
  auto w2 = Open();
  Click(w2, "btnJournal");
  EXPECT_EQ(As<forms::TextBox>(Ctl(w2, "txtJournalFolder"))->Text(), path);
}

TEST_F(PagesTest, LanguagePageReloadsThePhrasesOnOk) {
  // Taken while the English phrases are loaded, as the text to compare with before and after the
  // reload.
  const std::string english = addin::modLangs::fncLNGSAVE();
  auto w = Open();
  Click(w, "btnOther");
  auto cmb = As<forms::ComboBox>(Ctl(w, "cmbLanguage"));
  ASSERT_EQ(cmb->ListCount(), 14);
  EXPECT_EQ(cmb->List(0), "Chinese - Simplified");
  EXPECT_EQ(cmb->List(13), "Swedish");
  EXPECT_EQ(cmb->Text(), "English");

  forms::driver::Pick(cmb, "German");
  Click(w, "btnCalling");  // leaving the page sets the language, but loads nothing yet
  EXPECT_EQ(settings->Language, "German");
  EXPECT_EQ(addin::modLangs::fncLNGSAVE(), english);

  // OK is clicked from the Calling page, so the reload has to follow the Language in the settings
  // object and cannot rely on the language page being shown.
  Click(w, "cmdOK");
  EXPECT_EQ(addin::modGenericLanguages::strLoadedLanguage(), "German");
  EXPECT_NE(addin::modLangs::fncLNGSAVE(), english);
  EXPECT_TRUE(addin::gblnRebuildToolbar);
  EXPECT_EQ(Restart()->Language, "German");
}

TEST_F(PagesTest, ChineseSimplifiedLoadsTheFirstColumn) {
  auto w = Open();
  Click(w, "btnOther");
  forms::driver::Pick(Ctl(w, "cmbLanguage"), "Chinese - Simplified");
  Click(w, "cmdOK");
  EXPECT_EQ(addin::modGenericLanguages::strLoadedLanguage(), "Chinese - Simplified");
  // Columns count from 1, so the first entry of the list must give 1 and not be taken for a
  // language that was not found.
  EXPECT_EQ(addin::modGenericLanguages::fncGetLanguageColumn(), 1);
}

TEST_F(PagesTest, EveryNewPageGetsTheCharacterSetOfTheLanguage) {
  // Only the field is changed and no phrases are read, so the character set follows the Language
  // setting itself.
  settings->Language = "Russian";
  auto w = Open();
  Click(w, "btnEmail");
  auto page = Page<addin::uscEmail>(w);
  ASSERT_NE(page, nullptr);
  auto charsets = [&page] {
    std::vector<int> out;
    // A snapshot is walked on every call, so each comparison sees the fonts as they are then.
    // Controls without a font are skipped.
    for (const auto& c : page->Controls().Snapshot())
      if (auto font = c->Font()) out.push_back(font->Charset());
    return out;
  };
  // Without this check an empty list would equal an empty expected vector and the comparisons
  // would prove nothing.
  ASSERT_FALSE(charsets().empty());
  EXPECT_EQ(charsets(), std::vector<int>(charsets().size(), 204));
  // By name, as the window's pass calls it.
  runtime::CallMethod(page, "SetCharSet", {runtime::Variant(std::int16_t(936))});
  EXPECT_EQ(charsets(), std::vector<int>(charsets().size(), 936));
  settings->Language = "English";
}

TEST_F(PagesTest, SettingsAPageCannotShowAreReportedUnderThePagesName) {
  struct Case {
    const char* button;
    std::function<void(addin::cSettings&)> setup;
    const char* report;
  };
  const std::vector<Case> cases = {
      {"btnCalendar", [](addin::cSettings& s) { s.MeetingZindoStatus = 7; },
       "uscCalendaring.subGetSettings 35600"},
      {"btnOther", [](addin::cSettings& s) { s.Language = "Klingon"; }, "uscOtherSettings.subGetSettings 383"},
      {"btnJournal", [](addin::cSettings& s) { s.objJournalFolder.reset(); }, "uscJournal.subGetSettings 91"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    auto w = Open();
    // The fields the cases spoil.
    const auto keptStatus = settings->MeetingZindoStatus;
    const auto keptLanguage = settings->Language;
    const auto keptFolder = settings->objJournalFolder;
    c.setup(*settings);
    // Installed only after the window is open, so the list holds just what the page click reports.
    // It is cleared as well because the vector lives on from case to case.
    CatchReports();
    reports.clear();
    Click(w, c.button);
    EXPECT_EQ(reports, (std::vector<std::string>{c.report}));
    EXPECT_TRUE(w->fncControlExists());  // the page is shown, without the bad value
    addin::modErroHandling::subInstallReporter();
    // The good values go back before Cancel, since all cases share one settings object and the
    // next one opens its window on it.
    settings->MeetingZindoStatus = keptStatus;
    settings->Language = keptLanguage;
    settings->objJournalFolder = keptFolder;
    Click(w, "cmdCancel");
  }
}

}  // namespace
}  // namespace settingstest
