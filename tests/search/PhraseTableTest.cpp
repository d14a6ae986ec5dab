// The search program's phrase table: 67 rows of 8-bit text, 13 language columns, and the texts
// the program shows exactly as they are meant.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "SearchPhraseSource.h"
#include "forms/Resources.h"
#include "runtime/Encoding.h"

namespace {

// In the order of the table's rows: key i is compared with row i. A new phrase needs its key at
// the same place here, and the row counts and the filled columns below change with it.
const std::vector<std::string> kKeys = {
    "LNGADDTOZINDOFRIENDS", "LNGADVANCED", "LNGASSISTANTPHONE", "LNGASSUMECOUNTRY", "LNGBUSINESSPHONE",
    "LNGCALL", "LNGCALLWITHZINDO", "LNGCANCEL", "LNGCANCELALL", "LNGCARPHONE", "LNGCHECKPERM",
    "LNGCLEARCITYCODEZERO", "LNGCOMMINICATINGWITHZINDO", "LNGCOMPANYMAIN", "LNGCONTACTS", "LNGCREATECONTACT",
    "LNGCREATECONTACTFORUNKNOWNCALLER", "LNGCREATEJOURNALONINCOMINGCALL", "LNGEDITZINDONUMBER", "LNGEMAIL",
    "LNGERRINAPP", "LNGERRLINE", "LNGERRSENDREPORT", "LNGERRSYSTEMERROR", "LNGERRTHISERROR", "LNGFINDZINDOID",
    "LNGFOUNDZINDOUSER", "LNGHOMEPHONE", "LNGINCOMINGCALLS", "LNGJOURNALFOLDER", "LNGJOURNALING", "LNGLANGUAGE",
    "LNGLOGTOJOURNAL", "LNGMATCH", "LNGMESSAGEHISTORY", "LNGMOBILE", "LNGNAME", "LNGNEWJOURNALTEMPLATE",
    "LNGNOCHATHISTORY", "LNGNOEMAIL", "LNGNONE", "LNGNOZINDOCONNECTION", "LNGNOZINDOUSERFOUND", "LNGO2KNEEDED",
    "LNGOK", "LNGONLINESTATUS", "LNGOPENCONTACT", "LNGOPENCONTACTONINCOMINGCALL", "LNGOTHER", "LNGOTHERSETTINGS",
    "LNGOUTGOINGCALLS", "LNGPHONE", "LNGPRIMARYPHONE", "LNGSEARCHINGFOR", "LNGSEARCHZINDO", "LNGSELECTALL",
    "LNGSELECTNONE", "LNGSENDMESSAGE", "LNGSETTINGS", "LNGSETTINGSTT", "LNGZINDOFRIENDS", "LNGZINDONAME",
    "LNGSUBROUTINE", "LNGTTYTDDPHONE", "LNGUNABLETOFINDZINDOUSERS", "LNGUNMATCHEDCONTACTS", "LNGWELCOME"};

// Positions within a row, where 0 is the key and the languages run from 1 to 13.
enum Column { kDutch = 3, kEnglish = 4, kFrench = 5, kGerman = 6, kPortuguese = 10, kRussian = 11, kSpanish = 12, kSwedish = 13 };

// Cuts at each separator and keeps empty pieces, so n separators give n + 1 pieces: "a\t\tb" gives
// "a", "" and "b". An empty cell therefore still holds its column's place. sep must not be empty,
// or start would never move on.
std::vector<std::string> SplitOn(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + sep.size();
  }
}

class PhraseTable : public ::testing::Test {
 protected:
  // Reads the table as the program gets it and leaves the bytes undecoded, so the tests see the
  // code page text itself.
  void SetUp() override {
    runtime::Bytes data = forms::LoadResData(101, "CUSTOM");
    bytes.assign(data.begin(), data.end());
    std::vector<std::string> lines = SplitOn(bytes, "\r\n");
    // The closing CR LF leaves one empty piece at the end. It is checked and then dropped, or the
    // table would seem to have a 68th row.
    ASSERT_EQ(lines.back(), "") << "the last row ends with CR LF";
    lines.pop_back();
    for (const auto& line : lines) rows.push_back(SplitOn(line, "\t"));
  }
  // A missing key throws, which fails the test and names the key. The reference points into rows
  // and holds as long as rows is not changed.
  const std::vector<std::string>& RowOf(const std::string& key) const {
    for (const auto& r : rows)
      if (r[0] == key) return r;
    throw std::runtime_error("no row " + key);
  }
  std::string bytes;
  std::vector<std::vector<std::string>> rows;
};

TEST_F(PhraseTable, RowsKeysAndFilledColumns) {
  // Has to stop the test: with more rows than keys, kKeys[i] would read past the end.
  ASSERT_EQ(rows.size(), 67u);
  std::map<int, int> filled;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 14u) << rows[i][0];
    EXPECT_EQ(rows[i][0], kKeys[i]);
    // Adds 1 for a filled cell and 0 for an empty one. Adding 0 still creates the entry, so wholly
    // empty columns appear in the comparison below.
    for (int c = 1; c <= 13; ++c) filled[c] += !rows[i][c].empty();
    // Russian letters stand as question marks: nothing else of a word survives the code page.
    for (char ch : rows[i][kRussian]) EXPECT_TRUE(ch == '?' || ch == ' ') << rows[i][0];
  }
  // The complete columns are Dutch, English, Portuguese and Swedish, with 67 each. The others
  // leave gaps, and those with 0 have no text at all.
  const std::map<int, int> expected = {{1, 0},   {2, 0},  {3, 67}, {4, 67},  {5, 35},  {6, 35}, {7, 0},
                                       {8, 0},   {9, 0},  {10, 67}, {11, 10}, {12, 35}, {13, 67}};
  EXPECT_EQ(filled, expected);
}

// The texts the program shows, as UTF-8; the table holds them in Windows-1252.
struct Texts {
  std::string key;
  // Column number to expected text; an empty text requires the cell to be empty.
  std::map<int, std::string> cells;
};

TEST_F(PhraseTable, TextsTheProgramReads) {
  const std::string nbsp = "\xC2\xA0";
  // Blanks count, doubled and trailing ones too. Some literals are split after an escape because a
  // hex escape takes in every hex digit that follows: "\x99" directly before "est" would swallow
  // the e.
  const std::vector<Texts> table = {
      {"LNGCANCEL", {{kDutch, "Cancel"}, {kEnglish, "Cancel"}, {kFrench, "Annulez"}, {kGerman, "Abbrechen"},
                     {kPortuguese, "Cancela"}, {kRussian, "??????"}, {kSpanish, "Cancelar"}, {kSwedish, "Avbryt"}}},
      {"LNGERRINAPP",
       {{kDutch, "Er is een fout opgetreden in deze apllicatie"}, {kEnglish, "There has been an error in this application."},
        {kFrench, "Une erreur s\xE2\x80\x99" "est produit dans l\xE2\x80\x99" "application"}, {kGerman, "Programm-Fehler."},
        {kPortuguese, "Houve um erro nesta aplica\xC3\xA7\xC3\xA3o"}, {kRussian, "?????? ?????????"},
        {kSpanish, "Se encontr\xC3\xB3 un error en esta aplicaci\xC3\xB3n."},
        {kSwedish, "Det har upst\xC3\xA5tt ett fel i den h\xC3\xA4r applikationen."}}},
      {"LNGERRLINE", {{kDutch, "Online fout"}, {kEnglish, "Error on line"}, {kFrench, "Erreur dans la ligne"},
                      {kGerman, "Fehler in Zeile"}, {kPortuguese, "Erro na lina"}, {kRussian, "?????? ?????"},
                      {kSpanish, "Error en linea"}, {kSwedish, "Fel p\xC3\xA5 rad"}}},
      {"LNGERRSENDREPORT",
       {{kDutch, "Verstuur email"}, {kEnglish, "Would you like to send an email with an error report?"},
        {kFrench, "Envoyez un courriel"}, {kGerman, "E-Mail senden"}, {kPortuguese, "Envie Email"},
        {kRussian, "?????????"}, {kSpanish, "Enviar correo electr\xC3\xB3nico"},
        {kSwedish, "Vill du skicka ett e-brev med en felrapport?"}}},
      {"LNGERRSYSTEMERROR",
       {{kDutch, "De systeem foutmelding was"}, {kEnglish, "The system error message was:"},
        {kFrench, "Le message d\xE2\x80\x99" "erreur syst\xC3\xA8me \xC3\xA9tait "},
        {kGerman, "Die System-Fehlermeldung  lautet:"}, {kPortuguese, "A mensagem de erro de sistema era:"},
        {kRussian, "????????? ???? ???????"}, {kSpanish, "El mensaje de error del sistema fue"},
        {kSwedish, "Systemets felmeddelande var:"}}},
      {"LNGERRTHISERROR",
       {{kDutch, "Deze foutmelding is opgetreden" + nbsp + nbsp + nbsp + " "}, {kEnglish, "This error has occured:"},
        {kFrench, "L\xE2\x80\x99" "erreur suivant s\xE2\x80\x99" "est produit"},
        {kGerman, "Folgender Fehler ist  aufgetreten:"}, {kPortuguese, "Este erro ocorreu:"},
        {kRussian, "????????? ??????"}, {kSpanish, "Ha ocurrido el siguiente error"},
        {kSwedish, "Detta fel har intr\xC3\xA4" "ffat:"}}},
      {"LNGFINDZINDOID", {{kDutch, "Vind Zindo-naam"}, {kEnglish, "Find Zindo Name"}, {kFrench, ""}, {kGerman, ""},
                          {kPortuguese, "Localizar nome do Zindo"}, {kRussian, ""}, {kSpanish, ""},
                          {kSwedish, "Hitta Zindo namn"}}},
      {"LNGNONE", {{kDutch, "Geen"}, {kEnglish, "None"}, {kFrench, "Aucun"}, {kGerman, "Keine" + nbsp},
                   {kPortuguese, "Nenhum"}, {kRussian, ""}, {kSpanish, "Nada"}, {kSwedish, "Ingen"}}},
      {"LNGSEARCHINGFOR", {{kDutch, "Zoeken naar"}, {kEnglish, "Searching for"}, {kFrench, ""}, {kGerman, ""},
                           {kPortuguese, "Procurando por"}, {kRussian, ""}, {kSpanish, ""},
                           {kSwedish, "S\xC3\xB6ker efter"}}},
      {"LNGSUBROUTINE", {{kDutch, "Sub Routine (or procedure)"}, {kEnglish, "Sub routine"}, {kFrench, "Sous-routine"},
                         {kGerman, "Unterroutine"}, {kPortuguese, "Subrotina"}, {kRussian, "????????????"},
                         {kSpanish, nbsp + "Sub rutina"}, {kSwedish, "Subrutin"}}},
  };
  for (const auto& t : table) {
    const auto& row = RowOf(t.key);
    // The expected text is converted, not the cell decoded, so the comparison is made on the very
    // bytes of the table.
    for (const auto& [column, text] : t.cells)
      EXPECT_EQ(row[column], runtime::Utf8ToCp1252(text)) << t.key << " column " << column;
  }
  // Single bytes of the code page, not UTF-8 sequences.
  EXPECT_EQ(RowOf("LNGERRINAPP")[kFrench].substr(12, 1), "\x92");
  // A0 alone is the no-break space in Windows-1252; as UTF-8 it would be C2 A0.
  EXPECT_EQ(RowOf("LNGNONE")[kGerman], "Keine\xA0");
}

// Encodes the source again and compares it with the resource byte by byte, so a change to one that
// is not carried over to the other fails here.
TEST_F(PhraseTable, BuiltFromTheCheckedSource) {
  // Binary mode keeps the line ends as they are in the file.
  std::ifstream in(ZINDO_SEARCH_PHRASES_SOURCE, std::ios::binary);
  // The extra parentheses keep this from being read as a function declaration.
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  searchphrases::Table table = searchphrases::Parse(source, 67);
  // front() is evaluated only when the check fails, and then there is an error to show.
  EXPECT_TRUE(table.errors.empty()) << table.errors.front();
  EXPECT_EQ(searchphrases::Encode(table), bytes);
}

TEST(PhraseSource, RefusesBrokenTables) {
  std::string header = "KEY";
  for (auto name : searchphrases::kLanguageNames) header += "\t" + std::string(name);
  header += "\n";
  // Makes a row with every field present, so a case breaks only the rule it is about. The index 12
  // counts languages from 0 and is therefore Swedish, column 13 of a finished row.
  auto row = [](const std::string& key, const std::string& english, const std::string& swedish = "") {
    std::string r = key;
    for (std::size_t i = 0; i < searchphrases::kLanguages; ++i)
      r += "\t" + (i == searchphrases::kEnglish ? english : i == 12 ? swedish : std::string());
    return r + "\n";
  };
  struct Case {
    std::string source;
    // A piece of the first error reported.
    std::string error;  // "" when sound
  };
  // The first row shows that comments and empty lines may come before the header. "lngok" clashes
  // with "LNGOK", so keys are compared without case. D0 9E D0 9A are Cyrillic letters, which the
  // code page cannot hold.
  const std::vector<Case> cases = {
      {"# comment\n\n" + header + row("LNGOK", "OK"), ""},
      {header + row("LNGOK", "OK", "Avbryt \xC3\xA5"), ""},
      {row("LNGOK", "OK"), "header"},
      {header + "LNGOK\tOK\n", "fields"},
      {header + row("LNGOK", ""), "no English"},
      {header + row("LNGOK", "OK") + row("lngok", "OK"), "twice"},
      {header + row("LNGOK", "OK", "\xD0\x9E\xD0\x9A"), "Windows-1252"},
      {header + row("LNGOK", "O\rK"), "line end"},
  };
  for (const auto& c : cases) {
    auto table = searchphrases::Parse(c.source);
    if (c.error.empty()) {
      EXPECT_TRUE(table.errors.empty()) << c.source << table.errors.front();
    } else {
      // Must stop the test before front() is called on an empty list.
      ASSERT_FALSE(table.errors.empty()) << c.source;
      EXPECT_NE(table.errors.front().find(c.error), std::string::npos) << table.errors.front();
    }
  }
  // One row where two are asked for is an error. The cases above pass no count, and there a single
  // row is accepted.
  EXPECT_FALSE(searchphrases::Parse(header + row("LNGOK", "OK"), 2).errors.empty());
  // The header is left out, the LF becomes CR LF and å shrinks from C3 A5 to the single byte E5.
  // Four tabs lead to English in column 4 and nine more to Swedish in column 13.
  EXPECT_EQ(searchphrases::Encode(searchphrases::Parse(header + row("LNGOK", "OK", "\xC3\xA5"))),
            "LNGOK\t\t\t\tOK\t\t\t\t\t\t\t\t\t\xE5\r\n");
}

}  // namespace
