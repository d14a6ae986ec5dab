// The call-me signature of new mails in each editor: plain and rich text, HTML (new mails and
// replies), and Word with its picture, its fall-back text and its failures.
#include "WindowsFixture.h"
#include "addin/windows/modRedemption.h"
#include "redemption/Redemption.h"
#include "word/Document.h"

namespace addintest {
namespace {

using addin::modRedemption::subAddSignature;

// Opens a mail in some body format, hands its inspector to the signing routine and compares the
// resulting body, HTML or Word document with the exact text expected. The fixture starts with new
// mails signed, replies not, and a connected back end. NewMail keeps its mail in a member, where
// the tests read the result; Word cases read the document that UseWord returned instead. The last
// test signs through the inspector events rather than by a direct call.
constexpr const char* kPicture = "https://images.zindo.example/graphics/zindome_btn_small_green.gif";

class SignatureTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    settings = Started();
    settings->SignNew = true;
    settings->SignReplies = false;
    BackEnd()->connected = true;  // the own name: ann.lee
    redemption::Register(profile->Context());
    // Reset here too, so a test that stopped early cannot leave the wrapper absent for the next
    // one.
    redemption::SetAbsent(false);
  }
  void TearDown() override {
    // The factory is set through a free function and would outlive the test, handing a later one
    // the document of an earlier UseWord.
    outlook::SetWordEditorFactory({});
    profile->SetWordEditor(false);
    WindowsTest::TearDown();
  }
  // A new mail in the given format, opened in its inspector.
  outlook::InspectorPtr NewMail(int format, const std::string& subject = "", const std::string& body = "Hello",
                                const std::string& html = "") {
    // Each call replaces the member, so expectations must follow the mail they are about.
    mail = profile->App()->CreateItem(outlook::olMailItem);
    mail->Set("BodyFormat", Variant(std::int32_t(format)));
    mail->SetSubject(subject);
    mail->SetBody(body);
    // Written last, so that setting the plain body cannot replace the HTML given.
    if (!html.empty()) mail->Set("HTMLBody", Variant(html));
    auto inspector = mail->GetInspector();
    return inspector;
  }
  // Word edits the mail: the inspector's document is this one.
  word::DocumentPtr UseWord(long addPictureError = 0) {
    profile->SetWordEditor(true);
    auto doc = word::Document::Create("Hello");
    doc->SetAddPictureError(addPictureError);
    // The lambda holds the document, and every inspector that asks gets this same one until the
    // factory is replaced or cleared.
    outlook::SetWordEditorFactory([doc](const outlook::InspectorPtr&) { return runtime::ObjectPtr(doc); });
    return doc;
  }
  addin::cSettingsPtr settings;
  outlook::ItemPtr mail;
};

TEST_F(SignatureTest, PlainAndRichTextGetTheLinkBeforeTheirText) {
  subAddSignature(NewMail(outlook::olFormatPlain));
  // The link runs straight into the old text with no break after it; the literal is split just to
  // show where the old text starts. Rich text gets one line break in front, plain text two.
  EXPECT_EQ(mail->Body(), "\r\n\r\nCallto://ann.lee" "Hello");
  subAddSignature(NewMail(outlook::olFormatRichText));
  EXPECT_EQ(mail->Body(), "\r\nCallto://ann.lee" "Hello");
  // Without an own name yet, plain text gets a bare link.
  auto fresh = Started();
  BackEnd()->connected = false;
  fresh->SignNew = true;
  subAddSignature(NewMail(outlook::olFormatPlain));
  EXPECT_EQ(mail->Body(), "\r\n\r\nCallto://" "Hello");
  EXPECT_TRUE(reports.empty());
}

TEST_F(SignatureTest, OnlyUnsavedMailsTheSettingsAskForAreSigned) {
  struct Case {
    const char* cls;
    const char* subject;
    bool saved;
    bool signNew, signReplies;
    bool signed_;
  };
  // An empty subject falls under SignNew, any other subject under SignReplies. With SignNew off
  // and SignReplies on, "RE: plans" is signed and the empty subject is not. The saved draft has
  // both settings on, so being saved is what rules it out.
  const Case cases[] = {
      {"IPM.Note", "", false, true, false, true},
      {"IPM.Note", "RE: plans", false, true, false, false},  // a reply, or a new mail with a subject
      {"IPM.Note", "RE: plans", false, false, true, true},
      {"IPM.Note", "", false, false, true, false},
      {"IPM.Note.Custom.Form", "", false, true, false, true},
      {"IPM.Note", "", true, true, true, false},  // a saved draft
  };
  for (const Case& c : cases) {
    settings->SignNew = c.signNew;
    settings->SignReplies = c.signReplies;
    // Added by class name, which NewMail offers no way to choose.
    mail = Default(outlook::olFolderDrafts)->GetItems()->AddOfClass(c.cls);
    mail->Set("BodyFormat", Variant(std::int32_t(outlook::olFormatPlain)));
    mail->SetSubject(c.subject);
    mail->SetBody("Hello");
    if (c.saved) mail->Save();
    subAddSignature(mail->GetInspector());
    EXPECT_EQ(mail->Body() != "Hello", c.signed_) << c.cls << " '" << c.subject << "' " << c.saved;
  }
  EXPECT_TRUE(reports.empty());
}

TEST_F(SignatureTest, HtmlNewMailsGetTheButtonBeforeTheBodyEndAndRepliesBeforeTheFirstRule) {
  const std::string button =
      std::string("<a href='callto://ann.lee'><img src='") + kPicture + "' border='0'></a>";
  struct Case {
    const char* subject;
    const char* before;
    std::string after;
  };
  // The tag is found in all lower or all upper case, so "</Body>" gets nothing. A body that
  // already holds the own name stays as it was. With two "<HR>" in a reply, the button goes before
  // the first.
  const Case cases[] = {
      {"", "<html><body>Hi</body></html>", "<html><body>Hi" + button + "</body></html>"},
      {"", "<HTML><BODY>Hi</BODY></HTML>", "<HTML><BODY>Hi" + button + "</BODY></HTML>"},
      {"", "<html><Body>Hi</Body></html>", "<html><Body>Hi</Body></html>"},  // another letter case
      {"", "<html><body>Regards, ann.lee</body></html>", "<html><body>Regards, ann.lee</body></html>"},
      {"RE: x", "<p>ok</p><HR>one<HR>two", "<p>ok</p>" + button + "<HR>one<HR>two"},
      {"RE: x", "<p>ok</p><hr>quoted", "<p>ok</p><hr>quoted"},
  };
  settings->SignReplies = true;
  for (const Case& c : cases) {
    auto inspector = NewMail(outlook::olFormatHTML, c.subject, "", c.before);
    subAddSignature(inspector);
    EXPECT_EQ(runtime::CStr(mail->Get("HTMLBody")), c.after) << c.before;
    // The mail was saved to Drafts on the way, also when nothing was added.
    EXPECT_TRUE(mail->IsSaved());
  }
  // A minimised window is left alone.
  auto inspector = NewMail(outlook::olFormatHTML, "", "", "<body>x</body>");
  inspector->SetWindowState(outlook::olMinimized);
  subAddSignature(inspector);
  EXPECT_EQ(runtime::CStr(mail->Get("HTMLBody")), "<body>x</body>");
  // Not even the save of the cases above took place, so the call stopped before it.
  EXPECT_FALSE(mail->IsSaved());
  EXPECT_TRUE(reports.empty());
}

TEST_F(SignatureTest, AnOwnNameIsWrittenIntoHtmlAsText) {
  auto fresh = Started();
  fresh->SignNew = true;
  // The name follows a keyword and a space; the link below carries just "o'neil<b>".
  BackEnd()->handle = "CURRENTUSERHANDLE o'neil<b>";
  BackEnd()->connected = true;
  subAddSignature(NewMail(outlook::olFormatHTML, "", "", "<body>x</body>"));
  const std::string html = runtime::CStr(mail->Get("HTMLBody"));
  // The address stands in single quotes, so a raw apostrophe would end it after the "o".
  EXPECT_NE(html.find("href='callto://o&#39;neil&lt;b&gt;'"), std::string::npos) << html;
  // The mail's own "<body>" does not match, as its "<b" is followed by "o".
  EXPECT_EQ(html.find("<b>"), std::string::npos);
}

TEST_F(SignatureTest, WordGetsTheTextOrThePictureWithItsLink) {
  struct Case {
    int format;
    long addPictureError;
    std::string dump;
    bool reported;
  };
  // Unlike the plain mail body above, Word gets a line break after the link too, and the same text
  // for plain and rich format.
  const std::string text = "\r\n\r\nCallto://ann.lee\r\nHello";
  const Case cases[] = {
      {outlook::olFormatPlain, 0, text, false},
      {outlook::olFormatRichText, 0, text, false},
      {outlook::olFormatHTML, 0, std::string("[picture ") + kPicture + " -> Callto://ann.lee]Hello", false},
      // Word cannot use the address: the text instead.
      {outlook::olFormatHTML, 5152, text, false},
      {outlook::olFormatHTML, 5, "Hello", true},
  };
  for (const Case& c : cases) {
    reports.clear();
    // A new document for each case, so no text carries over from the one before.
    auto doc = UseWord(c.addPictureError);
    subAddSignature(NewMail(c.format));
    EXPECT_EQ(doc->Dump(), c.dump) << c.format << " " << c.addPictureError;
    EXPECT_EQ(!reports.empty(), c.reported);
    if (c.reported) {
      // Searching back from position 0 makes this a prefix test: procedure and error number must
      // match, the rest is free.
      EXPECT_EQ(reports[0].rfind("subFixWordSignature:5:", 0), 0u) << reports[0];
    }
  }
}

TEST_F(SignatureTest, AMissingWrapperOnlyCostsTheSignature) {
  redemption::SetAbsent(true);
  responder->Expect(forms::vbOK, "Failed to add signature!");
  subAddSignature(NewMail(outlook::olFormatPlain));
  // Restored before the checks, so a failing one cannot keep the wrapper absent.
  redemption::SetAbsent(false);
  EXPECT_EQ(mail->Body(), "Hello");
  EXPECT_TRUE(reports.empty());
  EXPECT_NE(addin::gcSettings, nullptr);
}

TEST_F(SignatureTest, TheNewMailsInspectorSignsOnceWhenItIsActivated) {
  addin::gcToolBarItem = std::make_shared<addin::cToolBarItem>();
  auto tracker = std::make_shared<addin::cCalendarReactions>();
  addin::gcCalendarReactions = tracker;
  // Bound before the mail's inspector is opened, so the tracker is already listening when that
  // window appears.
  tracker->ouisMyInspectors(profile->App()->GetInspectors());
  auto inspector = NewMail(outlook::olFormatPlain);
  mail->Display();
  EXPECT_EQ(mail->Body(), "\r\n\r\nCallto://ann.lee" "Hello");
  // The sink let the inspector go: activating it again adds nothing.
  OpenExplorer();
  inspector->Activate();
  // A second signing would put the link in front twice, which comparing the whole body shows.
  EXPECT_EQ(mail->Body(), "\r\n\r\nCallto://ann.lee" "Hello");
}

}  // namespace
}  // namespace addintest
