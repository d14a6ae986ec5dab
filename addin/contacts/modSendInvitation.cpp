/*
 * Builds the invitation mail and opens it for the user. subSendInvitation takes the user's name
 * from the mail program and the Zindo name from the back-end, fills the HTML template with both,
 * and lets fncInvitationTo join the addresses into recipients. Each text is escaped for the place
 * it goes to: markup in the body, quoting in the To line.
 */
#include "addin/contacts/modSendInvitation.h"

#include "addin/core/GlobalVariables.h"
#include "addin/core/cSettings.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modOutlookCode.h"
#include "forms/Resources.h"
#include "runtime/Convert.h"
#include "runtime/Encoding.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace addin::modSendInvitation {

namespace {

// The names go into an HTML document: a name holding markup characters must stay text.
std::string HtmlText(const std::string& strText) {
  std::string strOut;
  strOut.reserve(strText.size());
  for (char c : strText) {
    switch (c) {
      // One pass over the characters, so the ampersands written here are not escaped a second
      // time: "A<B" becomes "A&lt;B".
      case '&': strOut += "&amp;"; break;
      case '<': strOut += "&lt;"; break;
      case '>': strOut += "&gt;"; break;
      case '"': strOut += "&quot;"; break;
      default: strOut += c;
    }
  }
  return strOut;
}

// A display name as a recipient line carries it: on one line, and quoted when it holds a
// character that would end or split the name ("Weber, Jonas").
std::string DisplayName(const std::string& strName) {
  std::string strLine = strName;
  // Line breaks and tabs turn into blanks before the trim, so a name made only of them ends up
  // empty and fncInvitationTo writes the bare address.
  for (char& c : strLine)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  strLine = runtime::Trim(strLine);
  if (strLine.find_first_of("()<>[]:;@\\,.\"") == std::string::npos) return strLine;
  std::string strQuoted = "\"";
  for (char c : strLine) {
    // Within the quotes a backslash or quote mark needs a backslash before it, or the quoted name
    // would end early: Jo "JJ" becomes "Jo \"JJ\"".
    if (c == '\\' || c == '"') strQuoted += '\\';
    strQuoted += c;
  }
  return strQuoted + "\"";
}

}  // namespace

std::string fncInvitationTo(const std::string& strAddresses, const std::string& strName) {
  const std::string strDisplay = DisplayName(strName);
  std::string strTo;
  const runtime::ArrayPtr parts = runtime::Split(strAddresses, "\t");
  for (const runtime::Variant& part : parts->items()) {
    const std::string strAddress = runtime::Trim(runtime::CStr(part));
    // Empty pieces are skipped, so two TABs in a row make no empty recipient: A, TAB, TAB, B with
    // the name Jo gives "Jo <A>; Jo <B>".
    if (strAddress.empty()) continue;
    if (!strTo.empty()) strTo += "; ";
    strTo += strDisplay.empty() ? strAddress : strDisplay + " <" + strAddress + ">";
  }
  return strTo;
}

std::string fncInvitationBody(const std::string& strUserName, const std::string& strZindoName) {
  const runtime::Bytes template_ =
      forms::LoadResData(runtime::Variant(kInvitationResource), runtime::Variant(kInvitationResourceType));
  std::string strBody = runtime::Cp1252ToUtf8(template_);
  strBody = runtime::Replace(strBody, "XXXZZZ", HtmlText(strUserName));
  return runtime::Replace(strBody, "YYY", HtmlText(strZindoName));
}

void subSendInvitation(const std::string& strAddresses, const std::string& strName) {
  cSettingsPtr settings = gcSettings;
  outlook::ApplicationPtr app = gouaOutlook;
  runtime::Trap("subSendInvitation", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Sending invitation to " + strName);
    Step(2);
    // Error 91 (object not set) ends the step here, before any mail item is made.
    if (!settings || !app) runtime::Raise(91);
    const std::string strUserName = modOutlookCode::fncGetCurrentUserName();
    const std::string strZindoName = runtime::CStr(runtime::GetProperty(settings->objZindoBE(), "CurrentUserHandle"));
    const std::string strBody = fncInvitationBody(strUserName, strZindoName);
    Step(3);
    outlook::ItemPtr mail = app->CreateItem(outlook::olMailItem);
    mail->SetText("HTMLBody", strBody);
    // The subject is plain text, so the name goes in without HtmlText; entities would show up
    // literally.
    mail->SetText("Subject", runtime::Replace("Message from XXXZZZ and Zindo", "XXXZZZ", strUserName));
    mail->SetText("To", fncInvitationTo(strAddresses, strName));
    Step(4);
    mail->Display(false);
  });
}

}  // namespace addin::modSendInvitation
