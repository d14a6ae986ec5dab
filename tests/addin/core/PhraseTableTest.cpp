// The add-in's phrase table as the build embeds it, and the loader and getters over it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "addin/core/modGenericLanguages.h"
#include "addin/core/modLangs.h"
#include "common/Hooks.h"
#include "runtime/Encoding.h"
#include "runtime/Error.h"
#include "runtime/Resources.h"
#include "runtime/Utf8.h"

namespace {

using namespace addin;
using namespace addin::modGenericLanguages;

// The order is that of the table's columns. The vector counts from 0 and the columns from 1, so
// column col has the name kLanguages[col - 1].
const std::vector<std::string> kLanguages = {
    "Chinese - Simplified", "Chinese - Traditional", "Dutch", "English", "French", "German",
    "Italian", "Japanese", "Korean", "Polish", "Portuguese - Brazilian", "Russian", "Spanish",
    "Swedish"};
// These are positions in a split row, where field 0 is the key; they are not indexes into
// kLanguages.
constexpr std::size_t kEnglish = 4;
constexpr std::size_t kJapanese = 8;
constexpr std::size_t kSwedish = 14;

// The keys the add-in reads, with their English texts exactly.
const std::vector<std::pair<std::string, std::string>> kEnglishTexts = {
    {"LNGABOUT", "About"},
    {"LNGADDCONTACTS", "Create new Outlook-contacts"},
    {"LNGADDCONTACTSEXPL", "If a Zindo user is found, that does not have a corresponding Outlook-contact, a new Outlook-contact will be automatically created."},
    {"LNGADDEMAILTOEXISTINGCONTACT", "Add the address X to an existing contact"},
    {"LNGANALYZEBODY", "Analyze body"},
    {"LNGANALYZEBODYEXPL", "Analyze the body of the email which is selected or opened, to find all telephonenumbers or Zindo-commands within the email."},
    {"LNGASSISTANTPHONE", "Assistant"},
    {"LNGASSUMECOUNTRY", "If no country is given, assume this country:"},
    {"LNGASSUMECOUNTRYEXPL", "To call via Zindo you need to give the proper country code. If the country code is missing for a telephone number the program will automatically add the chosen country code to the number if it is misisng. For example +46, for Sweden"},
    {"LNGATTENDEESONLINE", "attendees online"},
    {"LNGAUTOADDZINDONAMES", "Automatically update Outlook Contacts with Zindo names"},
    {"LNGAUTOADDZINDONAMESEXPL", "Zindo for Outlook will try to match the names of your Outlook contacts with the names of your Zindo contacts. If a perfect match is found then your Outlook contact will be updated automatically"},
    {"LNGAWAY", "Away"},
    {"LNGBIGICON", "Use big icon"},
    {"LNGBODY", "Message Body"},
    {"LNGBUSINESSPHONE", "Business"},
    {"LNGCALENDAR", "Calendar"},
    {"LNGCALL", "Call"},
    {"LNGCANCEL", "Cancel"},
    {"LNGCARPHONE", "Car"},
    {"LNGCC", "Cc"},
    {"LNGCHANGESTATUS", "Change online status when in a meeting"},
    {"LNGCHECKPERM", "Check that you have the appropriate permissions!"},
    {"LNGCLEARCITYCODEEXPL", "Removes the zero before the city code that is sometimes used when calling within a country. This is suitable for (among others) Great Britain or Germany. For Italy and Russia (among others) , the city code zero should remain."},
    {"LNGCLEARCITYCODEZERO", "Clear zero in city-code"},
    {"LNGCOMPANYMAIN", "Company"},
    {"LNGCONTACTFOLDERS", "Outlook folders with contacts"},
    {"LNGCONTACTS", "Outlook Contacts"},
    {"LNGCREATECONTACT", "Create Outlook Contact"},
    {"LNGCREATECONTACTFORUNKNOWNCALLER", "Create contact on call from unknown caller"},
    {"LNGCREATEJOURNALONINCOMINGCALL", "Create journal item on incoming call"},
    {"LNGDONTDISTURB", "Don't Disturb"},
    {"LNGEDITZINDONUMBER", "Edit Zindo Name"},
    {"LNGEMAIL", "Email"},
    {"LNGEMAILADDED", "The email address X was added to the Outlook Contact Y as email  Z!"},
    {"LNGEMAILNOTADDED", "It was not possible to add the email address X to the Outlook Contact Y!"},
    {"LNGEMAILSHOW", "Show toolbar for email"},
    {"LNGEMAILSHOWEXLP", "Toolbar will be shown when you read email, so that one can see the senders online status, send chat messages, call them via Zindo or ZindoOut etc."},
    {"LNGERRINAPP", "There has been an error in this application."},
    {"LNGERRLINE", "Error on line"},
    {"LNGERRSENDREPORT", "Would you like to send an email with an error report?"},
    {"LNGERRSYSTEMERROR", "The system error message was:"},
    {"LNGERRTHISERROR", "This error has occured:"},
    {"LNGEXPORTCONTACTSTOZINDO", "Export Outlook Contacts to Zindo"},
    {"LNGFINDZINDOEXPL", "Select XXX's Zindo Name from your Zindo Contacts:"},
    {"LNGFINDZINDOEXPL2", "If XXX is not in your Contacts, enter Zindo Name ."},
    {"LNGFINDZINDOEXPL3", "Search Zindo for"},
    {"LNGFINDZINDOID", "Find Zindo Name for"},
    {"LNGHOMEPHONE", "Home"},
    {"LNGINCLUDEBODY", "Include body"},
    {"LNGINCOMINGCALLS", "Incoming calls"},
    {"LNGINVISIBLE", "Invisible"},
    {"LNGJOURNALFOLDER", "Journal folder"},
    {"LNGJOURNALING", "Journaling"},
    {"LNGLANGUAGE", "Language"},
    {"LNGLOGTOJOURNAL", "When a new Zindo call is made, create journal item log"},
    {"LNGMESSAGEHISTORY", "View Chat History"},
    {"LNGMOBILE", "Mobile"},
    {"LNGNOEMAIL", "E-mail address missing. Use Search for Zindo users in Zindo"},
    {"LNGNONE", "None"},
    {"LNGNOTAVAILABLE", "Not available"},
    {"LNGNOZINDOCONNECTION", "Unable to connect to Zindo! Would you like to try again?"},
    {"LNGO2KNEEDED", "You need Outlook 2000 or later to run this application."},
    {"LNGOK", "OK"},
    {"LNGONLINE", "Online"},
    {"LNGONLINESTATUS", "Status"},
    {"LNGOPENCONTACT", "Open Outlook Contact for"},
    {"LNGOPENCONTACTONINCOMINGCALL", "Open contact on incoming call"},
    {"LNGOTHER", "Other"},
    {"LNGOUTGOINGCALLS", "Outgoing calls"},
    {"LNGPHONE", "Phone"},
    {"LNGPRIMARYPHONE", "Primary"},
    {"LNGRUNZINDO", "Open Zindo"},
    {"LNGSAVE", "Save"},
    {"LNGSEARCHZINDO", "Search Zindo"},
    {"LNGSEARCHZINDODIR", "Search for e-mail addresses in Zindo Directory"},
    {"LNGSEARCHZINDODIRXPL", "Searches for all found email addresses in the Zindo Directory. If a match is found the corresponding Outlook Contact is updated with the Zindo name."},
    {"LNGSELECTOUTLOOKCONTACTTOADDEMAIL", "Please select the Outlook contact to which you want to add the email address X!"},
    {"LNGSENDINVITATION", "Send invitation"},
    {"LNGSENDINVITATIONASGROUPCHAT", "Start group chat when sending meeting invitation"},
    {"LNGSENDMESSAGE", "Chat with"},
    {"LNGSETTINGS", "Configure"},
    {"LNGSHOWCALENDARINGEXPL", "Show Zindo for Outlook Toolbar in the Calendar and when opening meetings"},
    {"LNGSIGNATURES", "Signatures"},
    {"LNGSIGNZINDONEW", "Add signature to new emails"},
    {"LNGSIGNZINDOREPLY", "Add signature to replies and forwards"},
    {"LNGSTARTCONFERENCECALL", "Start conference call"},
    {"LNGSTATUSOFFLINE", "Offline"},
    {"LNGSUBJECTTOTOPIC", "Use subject to set chat topic"},
    {"LNGSUBROUTINE", "Sub routine"},
    {"LNGTO", "To"},
    {"LNGTTYTDDPHONE", "TTYTDD"},
    {"LNGZINDOCONFERENCE", "Zindo Conference Call"},
    {"LNGZINDOCONFERENCEEXPL", "Choose the participants in this conference call and which Zindo Out numbers to use"},
    {"LNGZINDOME", "Zindo Me"},
    {"LNGZINDOMEETINGOPTIONS", "Zindo Meeting options"},
};

// The keys nothing reads; they are carried with texts of their own.
const std::vector<std::string> kUnreadKeys = {
    "LNGADDCONTACTFOLDER", "LNGADDTOZINDOFRIENDS", "LNGADVANCED", "LNGATMEETINGSTART",
    "LNGBEFOREMEETING", "LNGBOLD", "LNGCALLWITHZINDO", "LNGCANCELALL",
    "LNGCOMMINICATINGWITHZINDO", "LNGCONTACTFOLDERSEXPL", "LNGCOPY", "LNGCUT",
    "LNGFOUNDZINDOUSER", "LNGHYPERLINK", "LNGINSERTIMAGE", "LNGITALIC",
    "LNGJUSTIFYCENTER", "LNGJUSTIFYLEFT", "LNGJUSTIFYRIGHT", "LNGLOCATION",
    "LNGMATCH", "LNGMEETINGABOUTTOSTART", "LNGMEETINGOPTIONS", "LNGMINUTESBEFORE",
    "LNGNAME", "LNGNEW", "LNGNEWJOURNALTEMPLATE", "LNGNOCHATHISTORY",
    "LNGNOZINDOUSERFOUND", "LNGOPENAPPOINTMENT", "LNGOPENMULTICHAT", "LNGOTHERSETTINGS",
    "LNGOUTLOOKCONTACTMATCHEDWITHZINDO", "LNGOUTLOOKCONTACTSCREATED", "LNGPASTE", "LNGREDO",
    "LNGSEARCHINGFOR", "LNGSELECTALL", "LNGSELECTNONE", "LNGSENDCHATREMINDERS",
    "LNGSTARTTIME", "LNGSUBJECT", "LNGUNABLETOFINDZINDOUSERS", "LNGUNDERLINE",
    "LNGUNDO", "LNGUNINSTALL", "LNGUNMATCHEDCONTACTS", "LNGWELCOME",
    "LNGZINDOFRIENDS", "LNGZINDONAME", "LNGZINDOUSERADDED",
};

using Fields = std::vector<std::string>;

// Keeps empty pieces, so n separators give n + 1 parts: "a\t\t" split at a tab gives "a", "" and
// "". Rows with empty cells therefore keep their columns. The separator must not be empty, or the
// search would never move on.
std::vector<std::string> SplitAt(const std::string& text, const std::string& sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    auto at = text.find(sep, start);
    // Without a further separator the count is npos, and substr then takes the rest of the text.
    parts.push_back(text.substr(start, at == std::string::npos ? at : at - start));
    if (at == std::string::npos) return parts;
    start = at + sep.size();
  }
}

// Without the resource the result is an empty string, which the size check in HasTheResourceFormat
// turns into a failure.
std::string RawTable() {
  auto bytes = runtime::FindResource("CUSTOM/101");
  if (!bytes) return {};
  // The length is passed explicitly, since UTF-16 text is full of zero bytes that would end a C
  // string.
  return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// Rows of the embedded table, read independently of the loader.
std::vector<Fields> Rows() {
  // Splits at CR LF only, because a cell may contain a bare LF.
  auto pieces = SplitAt(runtime::Utf16LeToUtf8(RawTable()), "\r\n");
  // What stands behind the last CR LF is the closing NUL and not a row. An empty table still gives
  // one piece, so there is something to remove.
  pieces.pop_back();
  std::vector<Fields> rows;
  for (const auto& p : pieces) rows.push_back(SplitAt(p, "\t"));
  return rows;
}

// A repeated key would silently overwrite the earlier row here, so duplicates have to be looked
// for in Rows() instead.
std::map<std::string, Fields> ByKey() {
  std::map<std::string, Fields> m;
  for (auto& r : Rows()) m[r[0]] = r;
  return m;
}

// The text a language shows for a row: its cell, or English when the cell is empty.
std::string Shown(const Fields& row, std::size_t column) {
  // The same rule the loader follows, written a second time so that the loader can be tested
  // against it. The row must have its fields: asking the map for an absent key gives an empty row
  // that cannot be indexed.
  return row[column].empty() ? row[kEnglish] : row[column];
}

TEST(PhraseTable, HasTheResourceFormat) {
  const std::string raw = RawTable();
  // Two bytes of BOM and six at the end are inspected below; on a shorter string the position
  // raw.size() - 6 could wrap around.
  ASSERT_GE(raw.size(), 8u);
  EXPECT_EQ(raw.substr(0, 2), "\xFF\xFE");
  // The explicit 6 is needed because the literal contains NULs. In UTF-16LE each of the three
  // characters takes two bytes, low byte first.
  EXPECT_EQ(raw.substr(raw.size() - 6), std::string("\r\0\n\0\0\0", 6));  // CR LF, then one NUL

  auto rows = Rows();
  // Stops here on a wrong count, which also protects front() below from an empty list.
  ASSERT_EQ(rows.size(), 147u);
  EXPECT_EQ(rows.front()[0], "LNGABOUT");
  // Keys are compared after folding their case, because the phrase collection ignores case and
  // would refuse the second of two such keys.
  std::set<std::string> folded;
  for (const auto& row : rows) {
    // An assertion and not an expectation, since field 15 and the English field are read next.
    ASSERT_EQ(row.size(), 16u) << row[0];
    EXPECT_EQ(row[15], "") << row[0];
    // English is what the other languages fall back to, so a gap here would have nothing to
    // replace it.
    EXPECT_FALSE(row[kEnglish].empty()) << row[0];
    EXPECT_TRUE(folded.insert(runtime::FoldCase(row[0])).second) << "duplicate " << row[0];
    // CR belongs to the row ends; within a cell only LF may occur.
    for (const auto& cell : row) EXPECT_EQ(cell.find('\r'), std::string::npos) << row[0];
  }
}

TEST(PhraseTable, EnglishTextsAreTheSystemsOwn) {
  auto rows = ByKey();
  // The comparison is exact down to the blanks, such as the two before "Z!" in LNGEMAILADDED. A
  // correction to an English text in the table therefore has to be made in this list as well.
  for (const auto& [key, english] : kEnglishTexts) {
    ASSERT_TRUE(rows.count(key)) << key;
    EXPECT_EQ(rows[key][kEnglish], english) << key;
  }
  // The keys of both lists together must be the keys of the table, no more and no fewer. A new row
  // therefore has to be entered in one of the lists.
  std::set<std::string> expected(kUnreadKeys.begin(), kUnreadKeys.end());
  for (const auto& entry : kEnglishTexts) expected.insert(entry.first);
  std::set<std::string> actual;
  for (const auto& entry : rows) actual.insert(entry.first);
  EXPECT_EQ(actual, expected);
  // For the unread keys only the names are compared above; this is the one whose English text is
  // checked too.
  EXPECT_EQ(rows["LNGCONTACTFOLDERSEXPL"][kEnglish],
            "These folders will be used to match email addresses in email against contact information.");
}

TEST(PhraseTable, EmptyCellsAreOnlyWhereExpected) {
  // Gaps are sorted into two kinds: rows that have only English and Swedish are counted, and any
  // other empty cell is listed by key and language.
  int englishAndSwedishOnly = 0;
  std::vector<std::string> otherGaps;
  for (const auto& row : Rows()) {
    std::vector<std::size_t> empty;
    for (std::size_t col = 1; col <= 14; ++col)
      if (row[col].empty()) empty.push_back(col);
    if (empty.empty()) continue;
    // Twelve of 14 columns empty with English and Swedish filled means that precisely the other
    // twelve are missing.
    if (empty.size() == 12 && !row[kEnglish].empty() && !row[kSwedish].empty()) {
      ++englishAndSwedishOnly;
      continue;
    }
    // A row with gaps of another pattern adds one item for each empty column, for example
    // "LNGSENDINVITATION/French" for column 5.
    for (auto col : empty) otherGaps.push_back(row[0] + "/" + kLanguages[col - 1]);
  }
  EXPECT_EQ(englishAndSwedishOnly, 7);
  // Filling this cell or emptying another one changes the list, so a new gap in a translation has
  // to be accepted here by hand.
  EXPECT_EQ(otherGaps, std::vector<std::string>{"LNGSENDINVITATION/French"});
}

TEST(PhraseTable, JapaneseFolderExplanationEndsWithABareLineFeed) {
  auto rows = ByKey();
  // The text is read from the split rows, so an LF at its end has already come through a split at
  // CR LF.
  const std::string& cell = rows["LNGCONTACTFOLDERSEXPL"][kJapanese];
  // Both the last character and the one before it are read below.
  ASSERT_GE(cell.size(), 2u);
  EXPECT_EQ(cell.back(), '\n');
  EXPECT_NE(cell[cell.size() - 2], '\r');
}

// The dispatcher tells commands apart by their texts, the status menu and page by theirs.
TEST(PhraseTable, CommandAndStatusTextsDifferInEveryLanguage) {
  // The second value is what is added to the phrase before the comparison. The two entries with
  // "..." are compared with their dots, so "Options..." would clash with "Options" from one of
  // those two.
  const std::vector<std::pair<std::string, std::string>> commands = {
      {"LNGFINDZINDOID", ""}, {"LNGEDITZINDONUMBER", ""}, {"LNGSENDINVITATION", ""},
      {"LNGMESSAGEHISTORY", ""}, {"LNGOPENCONTACT", ""}, {"LNGCREATECONTACT", ""},
      {"LNGSENDMESSAGE", ""}, {"LNGCALL", ""}, {"LNGZINDOMEETINGOPTIONS", "..."},
      {"LNGSTARTCONFERENCECALL", "..."}, {"LNGADDEMAILTOEXISTINGCONTACT", ""}};
  const std::vector<std::pair<std::string, std::string>> statuses = {
      {"LNGSTATUSOFFLINE", ""}, {"LNGONLINE", ""}, {"LNGZINDOME", ""}, {"LNGAWAY", ""},
      {"LNGNOTAVAILABLE", ""}, {"LNGDONTDISTURB", ""}, {"LNGINVISIBLE", ""}};
  auto rows = ByKey();
  // Commands and statuses are compared only within their own group; a command may share its text
  // with a status.
  for (const auto* group : {&commands, &statuses}) {
    for (std::size_t col = 1; col <= 14; ++col) {
      // Starts empty for each column and each group, since equal texts in two different languages
      // do no harm.
      std::map<std::string, std::string> seen;
      for (const auto& [key, suffix] : *group) {
        // Uses the text as shown, so a clash that arises only through the English fallback is
        // found too. Folding makes "Online" and "online" the same text.
        auto text = runtime::FoldCase(Shown(rows[key], col) + suffix);
        // emplace leaves an existing entry alone, so on a clash it->second is the key that had the
        // text first and the message can name both.
        auto [it, fresh] = seen.emplace(text, key);
        EXPECT_TRUE(fresh) << kLanguages[col - 1] << ": " << key << " equals " << it->second;
      }
    }
  }
}

// Callers replace these marks; every language must keep them.
TEST(PhraseTable, PlaceholdersSurviveTranslation) {
  // Moves on by the whole length of the mark after a hit, so "XXX" counts once and not again from
  // its second letter. The mark must not be empty.
  auto count = [](const std::string& s, const std::string& what) {
    int n = 0;
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) ++n;
    return n;
  };
  // Blanks and punctuation belong to the marks: " X " is not found in a word that merely contains
  // an X, and a translation that drops the blanks around the mark fails.
  const std::vector<std::pair<std::string, std::vector<std::string>>> marks = {
      {"LNGADDEMAILTOEXISTINGCONTACT", {" X "}},
      {"LNGEMAILADDED", {" X ", " Y ", " Z!"}},
      {"LNGEMAILNOTADDED", {" X ", "Y!"}},
      {"LNGFINDZINDOEXPL", {"XXX"}},
      {"LNGFINDZINDOEXPL2", {"XXX"}},
      {"LNGSELECTOUTLOOKCONTACTTOADDEMAIL", {"X"}}};
  auto rows = ByKey();
  // The count has to be exactly 1, so a mark that is lost and a mark that is repeated both fail.
  // Empty cells are judged by their English text.
  for (const auto& [key, needed] : marks)
    for (std::size_t col = 1; col <= 14; ++col)
      for (const auto& mark : needed)
        EXPECT_EQ(count(Shown(rows[key], col), mark), 1) << key << " " << kLanguages[col - 1] << " \"" << mark << "\"";
}

// Settings for the loads from the embedded table. The unnamed namespace keeps this type apart from
// others of the same name in the program. The loader writes its collection through the returned
// reference.
struct FakeSettings : PhraseHolder {
  std::string Language;
  runtime::CollectionPtr objPhrases;
  const std::string& PhraseLanguage() const override { return Language; }
  runtime::CollectionPtr& PhraseCollection() override { return objPhrases; }
};

// Loads from the resource as it is registered and does not replace it. What it does set, the
// settings source, the reporter and the loaded language, is cleared again after each test.
class PhraseTableLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = std::make_shared<FakeSettings>();
    SetPhraseHolderSource([this] { return PhraseHolderPtr(settings_); });
    // Makes the first Load of a test start without a remembered language, as the new settings
    // object has no phrases yet.
    strLoadedLanguage().clear();
    runtime::SetReporter([this](const std::string& d, long n, int, const std::string& p) {
      // Joins procedure, number and description into one line, so that Load can print the first
      // report as it is.
      reports_.push_back(p + ": " + std::to_string(n) + " " + d);
    });
    common::SetLogger({});
  }
  void TearDown() override {
    // The source and the reporter capture this and must not outlive the fixture.
    SetPhraseHolderSource({});
    runtime::SetReporter({});
    strLoadedLanguage().clear();
  }
  // Sets the language and runs the loader. A failed assertion returns from this helper only, so
  // the calling test goes on and is still marked as failed.
  void Load(const std::string& language) {
    settings_->Language = language;
    subReadPhrases();
    // The text after << is evaluated only on failure, when there is a report for front() to
    // return.
    ASSERT_TRUE(reports_.empty()) << reports_.front();
  }
  std::shared_ptr<FakeSettings> settings_;
  std::vector<std::string> reports_;
};

// Every getter with its key, to walk them all.
const std::vector<std::pair<std::string, std::string (*)()>> kGetters = {
#define ZINDO_GETTER_ENTRY(key) {#key, &modLangs::fnc##key},
    ZINDO_PHRASE_GETTER_KEYS(ZINDO_GETTER_ENTRY)
#undef ZINDO_GETTER_ENTRY
};

TEST_F(PhraseTableLoad, EnglishTexts) {
  Load("English");
  // The same 147 as the rows of the table: keys that nothing reads are loaded as well.
  EXPECT_EQ(settings_->objPhrases->Count(), 147);
  EXPECT_EQ(modLangs::fncLNGCALL(), "Call");
  EXPECT_EQ(modLangs::fncLNGSETTINGS(), "Configure");
  EXPECT_EQ(modLangs::fncLNGCONTACTS(), "Outlook Contacts");
  EXPECT_EQ(modLangs::fncPhrase("LNGADDCONTACTS"), "Create new Outlook-contacts");
  // Ties the list of getters to a fixed number. Adding a key to ZINDO_PHRASE_GETTER_KEYS or
  // removing one means changing it here.
  EXPECT_EQ(kGetters.size(), 89u);
}

// Compares two independent readings of the same resource: the getters over the loader, and the
// rows split by this test. With 14 languages and 89 getters that makes 1246 comparisons.
TEST_F(PhraseTableLoad, EveryGetterReadsItsCellInEveryLanguage) {
  auto rows = ByKey();
  for (std::size_t col = 1; col <= 14; ++col) {
    // Each round names another language, so the collection is replaced 14 times and a getter that
    // held on to an old text would be caught.
    Load(kLanguages[col - 1]);
    for (const auto& [key, getter] : kGetters) {
      // Without this check, rows[key] would add an empty row for an unknown key and Shown would
      // read past its end.
      ASSERT_TRUE(rows.count(key)) << key;
      EXPECT_EQ(getter(), Shown(rows[key], col)) << key << " " << kLanguages[col - 1];
    }
  }
}

TEST_F(PhraseTableLoad, LanguageSpecificCells) {
  Load("French");
  // The French cell of this row is the one gap listed in EmptyCellsAreOnlyWhereExpected, so the
  // English text appears.
  EXPECT_EQ(modLangs::fncLNGSENDINVITATION(), "Send invitation");
  Load("Swedish");
  // The expected text comes from the table and is not repeated here. The next line makes sure that
  // it is a translation and not the English fallback.
  EXPECT_EQ(modLangs::fncLNGCALL(), ByKey()["LNGCALL"][kSwedish]);
  EXPECT_NE(modLangs::fncLNGCALL(), "Call");
  Load("Japanese");
  // The line feed at the end of the cell has to survive the loader too, which must not trim the
  // texts.
  EXPECT_EQ(modLangs::fncPhrase("LNGCONTACTFOLDERSEXPL").back(), '\n');
}

TEST_F(PhraseTableLoad, UnknownLanguageGivesEveryKey) {
  // The small "s" is enough to miss the column. The load still succeeds without a report, as Load
  // itself asserts.
  Load("Chinese - simplified");
  // The keys appear even where an English text exists, so a wrong language name shows up at once
  // in the user interface.
  for (const auto& [key, getter] : kGetters) EXPECT_EQ(getter(), key);
  // The entries are all there; only their texts are replaced by the keys.
  EXPECT_EQ(settings_->objPhrases->Count(), 147);
}

}  // namespace
