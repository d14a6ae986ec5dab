/*
 * Puts a callto link for the user's own name into a new mail, in the form its editor can hold.
 * subAddSignature asks fncToSign first, then branches on the editor type: plain and rich text are
 * rewritten through the wrapper object, while HTML and Word mails go to their own routines. The
 * name, the look of the picture and the choice to sign come from the shared settings object, whose
 * absence raises 91.
 */
#include "addin/windows/modRedemption.h"

#include "addin/core/GlobalVariables.h"
#include "addin/core/cSettings.h"
#include "addin/core/modAssistant.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modOutlookCode.h"
#include "runtime/Classes.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

#ifndef ZINDO_SIGNATURE_HOST
#define ZINDO_SIGNATURE_HOST "https://images.zindo.example"
#endif

namespace addin::modRedemption {

using modErroHandling::subLog;
using runtime::Variant;

namespace {

constexpr const char* kCallto = "Callto://";

std::shared_ptr<cSettings> Settings() {
  std::shared_ptr<cSettings> settings = gcSettings;
  if (!settings) runtime::Raise(91);
  return settings;
}

// The own name goes into markup: characters that would end the attribute or open a tag are
// written as entities.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  // One pass reads only the input, so the ampersands of entities already written to the output are
  // not escaped a second time.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

void AddTextParagraph(const runtime::ObjectPtr& objDocument, const std::string& strText) {
  runtime::ObjectPtr paragraphs = runtime::GetProperty(objDocument, "Paragraphs").Obj();
  runtime::ObjectPtr first = runtime::CallMethod(paragraphs, "Item", {Variant(std::int32_t(1))}).Obj();
  runtime::ObjectPtr range = runtime::GetProperty(first, "Range").Obj();
  // Word puts a paragraph added with a range in front of that range, so the text becomes the new
  // first paragraph.
  runtime::ObjectPtr added = runtime::CallMethod(paragraphs, "Add", {Variant(range)}).Obj();
  runtime::PutProperty(runtime::GetProperty(added, "Range").Obj(), "Text", Variant(strText));
}

}  // namespace

std::string fncSignatureHost() { return ZINDO_SIGNATURE_HOST; }

std::string fncGetSignatureImageUrl() {
  std::shared_ptr<cSettings> settings = Settings();
  // With SignBigIcon off and SignColor "blue" the file name is zindome_btn_small_blue.gif.
  return fncSignatureHost() + "/graphics/zindome_btn_" + (settings->SignBigIcon ? "" : "small_") +
         settings->SignColor + ".gif";
}

bool fncToSign(const outlook::InspectorPtr& ouiInspector) {
  subLog("Checking whether to add a signature to a new inspector window");
  outlook::ItemPtr item;
  // An inspector that cannot give its item counts as nothing to sign, without a report.
  runtime::Ignore([&] { item = ouiInspector ? ouiInspector->CurrentItem() : nullptr; });
  runtime::Err().Clear();
  if (!item) return false;
  bool result = false;
  runtime::Trap("fncToSign", [&](runtime::Steps& Step) {
    Step(2);
    // Only the first eight letters count, so "IPM.Note.Custom" passes as a mail, while
    // "IPM.Appointment" gives "ipm.appo" and is refused. A Size other than 0 rules the item out as
    // well.
    if (runtime::LCase(runtime::Left(item->MessageClass(), 8)) != "ipm.note" || item->Size() != 0) return;
    Step(3);
    std::shared_ptr<cSettings> settings = Settings();
    // An empty subject is taken as a new mail and a filled one as a reply, each with its own
    // setting. A raise before this point leaves the answer false.
    result = item->Subject().empty() ? settings->SignNew : settings->SignReplies;
  });
  return result;
}

void subAddSignature(const outlook::InspectorPtr& ouiInspector) {
  if (!fncToSign(ouiInspector)) return;
  // Kept by hand because the message in the catch block shows how far the work got.
  int intStep = 2;
  runtime::ObjectPtr objSafe;
  try {
    subLog("Adding signature to new inspector");
    objSafe = runtime::CreateObject(kSafeInspector);
    runtime::PutProperty(objSafe, "Item", Variant(ouiInspector));
    intStep = 3;
    switch (ouiInspector->EditorType()) {
      case outlook::olEditorText:
      case outlook::olEditorRTF: {
        const std::string strLead = ouiInspector->EditorType() == outlook::olEditorText ? "\r\n\r\n" : "\r\n";
        intStep = 4;
        const std::string strName = Settings()->ZindoHandle();
        const std::string strText = runtime::CStr(runtime::GetProperty(objSafe, "Text"));
        runtime::PutProperty(objSafe, "Text", Variant(strLead + kCallto + strName + strText));
        break;
      }
      case outlook::olEditorHTML:
        intStep = 5;
        if (ouiInspector->WindowState() != outlook::olMinimized) subAddHtmlSignature(ouiInspector->CurrentItem());
        break;
      case outlook::olEditorWord:
        intStep = 6;
        subFixWordSignature(ouiInspector->CurrentItem(), runtime::GetProperty(objSafe, "WordEditor").Obj());
        break;
      default:
        break;
    }
  } catch (const runtime::Error& e) {
    // The wrapper is released before the message is shown, so it is not held during that call.
    objSafe.reset();
    outlook::ApplicationPtr app = gouaOutlook;
    modAssistant::subShowMessage(app, "Failed to add signature!\r\n" + e.Description + "\r\n" + std::to_string(intStep));
  }
  objSafe.reset();
  runtime::Err().Clear();
}

void subAddHtmlSignature(const outlook::ItemPtr& ouiMail) {
  if (!ouiMail) runtime::Raise(91);
  std::string strSignature = std::string("<a href='callto://ZZZ'><img src='") + fncGetSignatureImageUrl() +
                             "' border='0'></a>";
  // Before the trap: a missing wrapper only costs the signature.
  runtime::ObjectPtr objSafe = runtime::CreateObject(kSafeMailItem);
  // The save comes before the name is checked, so the mail stays saved even when no signature is
  // added.
  ouiMail->Save();
  runtime::PutProperty(objSafe, "Item", Variant(ouiMail));
  std::string strBody = runtime::CStr(runtime::GetProperty(objSafe, "HTMLBody"));
  runtime::Trap("subAddHtmlSignature", [&](runtime::Steps& Step) {
    Step(3);
    const std::string strName = Settings()->ZindoHandle();
    // A body that already contains the name is left alone, which keeps a second call from signing
    // the mail twice.
    if (strName.empty() || strBody.find(strName) != std::string::npos) return;
    Step(4);
    subLog("Adding signature to new html-based email");
    strSignature = runtime::Replace(strSignature, "ZZZ", HtmlEscape(strName));
    Step(5);
    // The same subject test as in fncToSign chooses the place. A reply gets the signature before
    // its first horizontal rule written in capitals, so above the quoted mail, and stays unchanged
    // without one; a new mail gets it at the end of the body.
    if (!ouiMail->Subject().empty()) {
      const std::size_t pos = strBody.find("<HR");
      if (pos != std::string::npos) strBody.insert(pos, strSignature);
    } else {
      strBody = runtime::Replace(strBody, "</body>", strSignature + "</body>");
      strBody = runtime::Replace(strBody, "</BODY>", strSignature + "</BODY>");
    }
    Step(6);
    ouiMail->Set("HTMLBody", Variant(strBody));
  });
}

void subFixWordSignature(const outlook::ItemPtr& ouiMail, const runtime::ObjectPtr& objDocument) {
  runtime::Trap("subFixWordSignature", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Adding signature to word email editor");
    const std::string strName = Settings()->ZindoHandle();
    const std::string strText = std::string("\r\n\r\n") + kCallto + strName;
    Step(2);
    if (!ouiMail) runtime::Raise(91);
    // Outlook 9 has no BodyFormat property, so its mails are treated as plain text without asking.
    const long lngFormat = modOutlookCode::fncOutlookVersion() == 9
                               ? outlook::olFormatPlain
                               : runtime::CLng(ouiMail->Get("BodyFormat"));
    Step(3);
    if (lngFormat == outlook::olFormatPlain || lngFormat == outlook::olFormatRichText) {
      AddTextParagraph(objDocument, strText);
      return;
    }
    Step(4);
    runtime::ObjectPtr objShape;
    const bool added = runtime::Ignore([&] {
      runtime::ObjectPtr shapes = runtime::GetProperty(objDocument, "InlineShapes").Obj();
      // Link off and save with document on: the picture is stored in the document itself.
      objShape = runtime::CallMethod(shapes, "AddPicture",
                                     {Variant(fncGetSignatureImageUrl()), Variant(false), Variant(true)})
                     .Obj();
    });
    if (!added) {
      // The error is copied before Clear wipes it, because its number decides: a bad file name
      // falls back to the text link, while any other error is raised again for the trap.
      const runtime::ErrState failure = runtime::Err();
      runtime::Err().Clear();
      if (failure.Number != kErrWordBadFileName) runtime::Raise(failure.Number, failure.Source, failure.Description);
      // Word cannot fetch the picture: the text link instead.
      runtime::Ignore([&] { AddTextParagraph(objDocument, strText); });
      runtime::Err().Clear();
      return;
    }
    Step(5);
    runtime::ObjectPtr links = runtime::GetProperty(objDocument, "Hyperlinks").Obj();
    runtime::CallMethod(links, "Add", {Variant(objShape), Variant(std::string(kCallto) + strName), Variant("")});
  });
}

}  // namespace addin::modRedemption
