// Phone numbers and Zindo links found in message texts, as call and chat rows.
#include "EmailAnalysisTest.h"

namespace addintest {
namespace {

namespace B = addin::modAnalyzeBody;

class BodyAnalysisTest : public AnalysisTest {
 protected:
  std::vector<std::string> RowsOf(const std::string& text, bool assumeCountry, bool html = false) {
    settings->AssumeCountry = assumeCountry;
    settings->DefaultPrefix = "+1";
    toolbar->subClearButtons();
    if (html)
      B::subAnalyzeHTMLBody(text);
    else
      B::subAnalyzeBody(text);
    return Rows();
  }
};

using Rows_ = std::vector<std::string>;

struct Case {
  const char* text;
  bool assumeCountry;
  Rows_ rows;
};

TEST_F(BodyAnalysisTest, NumbersInTextsBecomeCallRows) {
  const Case cases[] = {
      // Eight characters or fewer: nothing at all, not even a link.
      {"+1234567", false, {}},
      {"zindo:x", true, {}},
      // Without the country assumption only the first run after each "+" counts.
      {"Call me at +1 (555) 123-4567, thanks", false, {"Call|+1 (555) 123-4567|ZINDOOUT.BMP|"}},
      {"Local 555-1234567 only", false, {}},
      {"Mixed +44 20 7946 0958,123456789", false, {"Call|+44 20 7946 0958|ZINDOOUT.BMP|"}},
      {"One +49 30 1234567 two +33 1 23 45 67 89", false,
       {"Call|+49 30 1234567|ZINDOOUT.BMP|", "Call|+33 1 23 45 67 89|ZINDOOUT.BMP|"}},
      // With it every run of 7 or more on a line; local numbers get the prefix unchanged.
      {"Office 555-1234\r\nMobile +44 7700 900123", true,
       {"Call|+1555-1234|ZINDOOUT.BMP|", "Call|+44 7700 900123|ZINDOCALLNOW.BMP|"}},
      {"Split 555 12\r\n34 567 here", true, {}},
      // Trailing punctuation: ")." loses both; "()" keeps the opening parenthesis.
      {"Tel (555 123 4567). Next", true, {"Call|+1(555 123 4567|ZINDOOUT.BMP|"}},
      {"Tel 555 123 4567() next", true, {"Call|+1555 123 4567(|ZINDOOUT.BMP|"}},
      // Too long, dates, and the same number twice.
      {"Long 1234567890 1234567890 12345678 end", true, {}},
      {"Due 12.03.2026 or 2026/03/12 or 2026-03-12 at noon", true, {}},
      {"Call 555-1234 or 555-1234 again", true, {"Call|+1555-1234|ZINDOOUT.BMP|"}},
      // Digits in a link's path or query are no phone number.
      {"Map https://maps.example.com/place/+1/1234567 here", false, {}},
      {"Map <http://example.com/?id=5551234567> or +49 30 1234567", true,
       {"Call|+49 30 1234567|ZINDOCALLNOW.BMP|"}},
      {"See www.example.com/+4930123456 or +49 30 1234567", false, {"Call|+49 30 1234567|ZINDOOUT.BMP|"}},
      {"Ratio 3://4 then 555-1234567", true, {"Call|+1555-1234567|ZINDOOUT.BMP|"}},
  };
  for (const Case& c : cases) EXPECT_EQ(RowsOf(c.text, c.assumeCountry), c.rows) << c.text;
}

// An HTML body is read as the text it shows: markup inside a number, references for blanks and
// signs, cells that break the line.
TEST_F(BodyAnalysisTest, HtmlBodiesAreReadAsTheirText) {
  const Case cases[] = {
      {"<b>+44</b> 20 7946 0958", true, {"Call|+44 20 7946 0958|ZINDOCALLNOW.BMP|"}},
      {"<b>+44</b> 20 7946 0958", false, {"Call|+44 20 7946 0958|ZINDOOUT.BMP|"}},
      {"Tel:&nbsp;+44&#160;20&#xA0;7946 0958 &amp; more", false, {"Call|+44 20 7946 0958|ZINDOOUT.BMP|"}},
      {"<td>030 1234567</td><td>040 7654321</td>", true,
       {"Call|+1030 1234567|ZINDOOUT.BMP|", "Call|+1040 7654321|ZINDOOUT.BMP|"}},
      {"<p>Call\r\n+49 30\r\n1234567</p>", true, {"Call|+49 30 1234567|ZINDOCALLNOW.BMP|"}},
      {"<a href=\"https://maps.example.com/+1/1234567\">Map</a> <!-- +1 555 0100 --> ok", false, {}},
      {"<style>p { margin: +1234567890px }</style>Hello there", false, {}},
      {"<a href=\"callto://dora.king\">Dora</a>", false,
       {"Call|dora.king|ZindoUnknown.bmp|", "Chat with|dora.king|ZINDOSTARTCHAT.BMP|"}},
  };
  for (const Case& c : cases) EXPECT_EQ(RowsOf(c.text, c.assumeCountry, true), c.rows) << c.text;
}

TEST_F(BodyAnalysisTest, AMailsHtmlBodyOffersTheNumberItShows) {
  settings->AnalyzeEmailBody = true;
  settings->AssumeCountry = true;
  settings->DefaultPrefix = "+1";
  Show(Mail(Person("Bob Stone", "bob@example.com"), {Person("Ann Lee", "ann@example.com")}, "See below",
            "<html><body><b>+44</b> 20 7946 0958 <a href=\"https://example.com/+1/1234567\">map</a></body></html>"));
  const auto menu = Menu();
  EXPECT_NE(std::find(menu.begin(), menu.end(), "Message Body:: [Call +44 20 7946 0958]"), menu.end())
      << testing::PrintToString(menu);
}

TEST_F(BodyAnalysisTest, LinksBecomeCallAndChatRowsAndFoundUsers) {
  struct Case {
    const char* text;
    Rows_ rows;
  };
  const Case cases[] = {
      {"Reach zindo:bob.stone?call now",
       {"Call|bob.stone?call|ZindoUnknown.bmp|", "Chat with|bob.stone?call|ZINDOSTARTCHAT.BMP|"}},
      {"Or CALLTO://Carl.Jones/ today", {"Call|carl.jones|ZindoUnknown.bmp|", "Chat with|carl.jones|ZINDOSTARTCHAT.BMP|"}},
      {"<a href=\"callto://dora.king\">Dora</a>",
       {"Call|dora.king|ZindoUnknown.bmp|", "Chat with|dora.king|ZINDOSTARTCHAT.BMP|"}},
      // The name ends at any line break, not only at CR LF.
      {"Reach zindo:bob.stone\nthanks\rbye",
       {"Call|bob.stone|ZindoUnknown.bmp|", "Chat with|bob.stone|ZINDOSTARTCHAT.BMP|"}},
      {"Reach zindo:carl.jones\rthanks", {"Call|carl.jones|ZindoUnknown.bmp|", "Chat with|carl.jones|ZINDOSTARTCHAT.BMP|"}},
      // A blank after the marker, "&", five characters or fewer, the user's own name.
      {"Blank zindo: bob.stone here", {}},
      {"Query zindo:a&b=cdefgh here", {}},
      {"Short zindo:bobby here", {}},
      {"Own name zindo:ann.lee here", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(RowsOf(c.text, false), c.rows) << c.text;

  addin::gcolFoundUsers.reset();
  RowsOf("zindo:bob.stone and zindo:dora.king and zindo:bob.stone", false);
  EXPECT_EQ(addin::modAnalyzeCommon::fncJoinFoundUsers(), "bob.stone, dora.king");
}

TEST_F(BodyAnalysisTest, DateShapes) {
  struct Case {
    const char* text;
    bool date;
  };
  for (const Case& c : {Case{"12.03.2026", true}, Case{" 2026/03/12 ", true}, Case{"12.3.2026", false},
                        Case{"1.2.3.4567", false}, Case{"555.123.45", true}, Case{"5551234567", false}})
    EXPECT_EQ(B::fncLooksLikeDate(c.text), c.date) << c.text;
}

}  // namespace
}  // namespace addintest
