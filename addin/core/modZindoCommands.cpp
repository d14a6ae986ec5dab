/*
 * Turns a click on a toolbar row into a contact dialog, a chat, a call or another action by
 * comparing the row's text with phrases of the loaded language. Chats, calls and directory
 * searches first pass fncVerifyConnection and then go to the back-end object held by the settings,
 * while opening and creating contacts goes through the mail program's items. Shared state sits in
 * globals such as gcSettings, gouaOutlook and gcolContactsByEmail, which the routines copy into
 * locals before use. A failure inside runtime::Ignore is dropped and the code goes on.
 */
#include "addin/core/modZindoCommands.h"

#include "addin/contacts/frmConference.h"
#include "addin/contacts/frmMatchUsers.h"
#include "addin/contacts/frmNewZindoContact.h"
#include "addin/contacts/modRedemption.h"
#include "addin/contacts/modSendInvitation.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/cOutlookFolder.h"
#include "addin/core/cSettings.h"
#include "addin/core/modAssistant.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modJournal.h"
#include "addin/core/modLangs.h"
#include "addin/windows/cToolBarItem.h"
#include "com/Com.h"
#include "common/cEmailsToSearch.h"
#include "common/modScriptingReplacements.h"
#include "forms/Forms.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace addin::modZindoCommands {

using modErroHandling::subLog;
using runtime::CallMethod;
using runtime::GetProperty;
using runtime::ObjectPtr;
using runtime::Variant;

namespace {

const std::string kCrLf = "\r\n";

// What the dispatcher reads of the toolbar: its current contact, its current item and the
// kind of person behind that item.
struct ToolbarState {
  outlook::ItemPtr ouiContactItem;
  ObjectPtr mvarouiCurrItem;
  long intConttactType = 0;
};

// Takes one snapshot of the toolbar, so a command keeps its contact and item even if the selection
// changes while a dialog is open. Without a toolbar the pointers stay null and the type 0. The
// cast also gives null when the current contact is not an OutlookItem, so callers test it before
// use.
ToolbarState ReadToolbar() {
  ToolbarState state;
  if (auto toolbar = gcToolBarItem) {
    state.ouiContactItem = std::dynamic_pointer_cast<outlook::OutlookItem>(ObjectPtr(toolbar->ouiContactItem));
    state.mvarouiCurrItem = ObjectPtr(toolbar->mvarouiCurrItem);
    state.intConttactType = static_cast<long>(toolbar->intConttactType);
  }
  return state;
}

}  // namespace

// Compares strAction with the phrases from top to bottom and runs the first match; a text that
// matches none does nothing. The phrases are read at the time of the click, so the row's text must
// come from the language loaded then. A return inside the lambda only ends the trapped body.
void subDoZindoCommand(std::string strAction, std::string strValue, const std::string& strIcon,
                       const std::string& strExtraData) {
  cSettingsPtr settings = gcSettings;
  outlook::ApplicationPtr app = gouaOutlook;
  const ToolbarState toolbar = ReadToolbar();
  runtime::Trap("modZindoCommands.subDoZindoCommand", [&](runtime::Steps& Step) {
    using namespace modLangs;
    Step(1);
    subLog("Executing the commmand " + strAction);
    Step(2);
    // Phone-number rows call whatever their caption says.
    if (strIcon == "ZINDOCALLNOW.BMP" || strIcon == "ZINDOOUT.BMP") {
      // From here on the row counts as a call and reaches the call branch below. Only this path
      // prepares the number; a call row with another icon passes strValue on unchanged.
      strAction = fncLNGCALL();
      strValue = fncPreparePhoneNumber(strValue);
    }
    Step(3);
    if (strAction == fncLNGFINDZINDOID() || strAction == fncLNGEDITZINDONUMBER()) {
      Step(4);
      std::string strHandle;
      // The same contact field that subCreateContact fills with the Zindo name; without a current
      // contact the dialog starts with an empty handle.
      if (toolbar.ouiContactItem) strHandle = toolbar.ouiContactItem->Text("RadioTelephoneNumber");
      auto dialog = forms::Default<frmMatchUsers>();
      dialog->strEmail = strExtraData;
      dialog->strName = strValue;
      dialog->strHandle = strHandle;
      dialog->Show(forms::vbModal);
    } else if (strAction == fncLNGSENDINVITATION()) {
      Step(5);
      modSendInvitation::subSendInvitation(strValue, strExtraData);
    } else if (strAction == fncLNGMESSAGEHISTORY()) {
      Step(6);
      modAssistant::subShowMessage(app, "Not yet implemented");
    } else if (strAction == fncLNGOPENCONTACT()) {
      Step(7);
      subOpenContact(strExtraData);
    } else if (strAction == fncLNGCREATECONTACT()) {
      Step(8);
      subCreateContact(strExtraData, "");
    } else if (strAction == fncLNGSENDMESSAGE()) {
      Step(9);
      if (!fncVerifyConnection(true)) return;
      if (!settings) runtime::Raise(91);
      ObjectPtr be = settings->objZindoBE();
      std::string strChat = strValue;
      // The topic follows the name after a bar: "ann" on an item with the subject "Budget" is sent
      // as "ann|Budget". Other contact types send the name alone.
      if (toolbar.intConttactType == 2 && settings->SubjectToTopic)
        strChat.append(1, '|').append(runtime::CStr(GetProperty(toolbar.mvarouiCurrItem, "Subject")));
      CallMethod(be, "StartChat", {Variant(strChat)});
    } else if (strAction == fncLNGCALL()) {
      Step(10);
      if (!fncVerifyConnection(true)) return;
      if (!settings) runtime::Raise(91);
      ObjectPtr be = settings->objZindoBE();
      CallMethod(be, "StartCall", {Variant(strValue)});
      Step(11);
      // The settings are compared again because the global may have been replaced during the call;
      // the journal entry is then skipped. Otherwise the extra data identifies the person if there
      // is any, else the toolbar's contact does, and with neither nothing is logged.
      if (gcSettings != settings || !settings->CreateJournalItems) return;
      if (!strExtraData.empty()) modJournal::subLogCall(nullptr, strValue, strExtraData);
      else if (toolbar.ouiContactItem) modJournal::subLogCall(toolbar.ouiContactItem, strValue, "");
    } else if (strAction == fncLNGZINDOMEETINGOPTIONS() + "...") {
      Step(12);
    } else if (strAction == fncLNGSTARTCONFERENCECALL() + "...") {
      Step(13);
      // A failure while the recipients are read or the dialog is shown stays here and does not
      // reach the surrounding Trap, so it is not reported as a failed command.
      runtime::Ignore([&] {
        auto dialog = forms::Default<frmConference>();
        dialog->objRecips = modRedemption::fncGetRecips(toolbar.mvarouiCurrItem);
        dialog->Show(forms::vbModal);
      });
      runtime::Err().Clear();
    } else if (strAction == fncLNGADDEMAILTOEXISTINGCONTACT()) {
      Step(14);
      // "X" is the phrase's placeholder; the value replaces it on a line of its own.
      const std::string strExplanation =
          runtime::Replace(fncLNGSELECTOUTLOOKCONTACTTOADDEMAIL(), "X", kCrLf + strValue);
      auto dialog = forms::Default<frmNewZindoContact>();
      dialog->strExplanation = strExplanation;
      dialog->strFullName = strValue;
      dialog->Show(forms::vbModal);
    }
  });
}

namespace {
// A plain range test, which unlike std::isdigit is defined for negative char values and does not
// depend on the locale.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number in international form ("+44 …", "0044 …") carries its country code already.
bool IsInternational(const std::string& strNumber) {
  return strNumber.starts_with("+") || strNumber.starts_with("00");
}

// Where the country code of an international number without blanks ends, or 0.
std::size_t CountryCodeEnd(const std::string& strNumber) {
  const std::size_t lngStart = strNumber.starts_with("+") ? 1 : strNumber.starts_with("00") ? 2 : 0;
  // Takes at most three digits after the "+" or "00". "+49(0)89" gives 3 and "0044(0)20" gives 4,
  // in both cases the position of the bracket. With no digit after the mark the result is 0.
  std::size_t lngEnd = lngStart;
  while (lngStart > 0 && lngEnd < strNumber.size() && lngEnd - lngStart < 3 && IsDigit(strNumber[lngEnd])) ++lngEnd;
  return lngEnd > lngStart ? lngEnd : 0;
}
}  // namespace

// Works in a fixed order: bracketed zero, separators, international check, prefix, trunk zero.
// With the prefix "+49" and both settings on, "089/123-456" becomes "089123456", then
// "+49089123456" and finally "+4989123456". Raises 91 without settings.
std::string fncPreparePhoneNumber(const std::string& strNumber) {
  cSettingsPtr settings = gcSettings;
  if (!settings) runtime::Raise(91);
  std::string strResult = runtime::Replace(strNumber, "-", "");
  // "+49 (0)89 …": the national trunk zero written in brackets after the country code.
  if (settings->ClearCityZero) {
    // Must run before the brackets are stripped, since "(0)" would then look like an ordinary
    // digit. "+49 (0)89 123" is compacted to "+49(0)89123" and becomes "+4989123". Without a match
    // strResult keeps its blanks until the loop below.
    const std::string strCompact = runtime::Replace(strResult, " ", "");
    const std::size_t lngEnd = CountryCodeEnd(strCompact);
    if (lngEnd > 0 && strCompact.compare(lngEnd, 3, "(0)") == 0)
      strResult = strCompact.substr(0, lngEnd) + strCompact.substr(lngEnd + 3);
  }
  for (const char* separator : {"(", ")", "/", "\\", " "}) strResult = runtime::Replace(strResult, separator, "");

  // Every digit of an international number belongs to its country, area or subscriber number.
  if (IsInternational(strResult)) return strResult;
  std::string strPrefix;
  // Only a number that starts with a digit gets the prefix, so an empty text stays empty.
  if (settings->AssumeCountry && !strResult.empty() && IsDigit(strResult[0])) strPrefix = settings->DefaultPrefix;
  strResult = strPrefix + strResult;

  // The national trunk zero: the first digit of the national number, right after the prefix.
  const std::size_t lngTrunk = strPrefix.size();
  // The length includes the prefix, so very short numbers without one, such as "0123", keep their
  // zero. One zero at most is removed.
  if (settings->ClearCityZero && runtime::Len(strResult) > 5 && lngTrunk < strResult.size() && strResult[lngTrunk] == '0')
    strResult.erase(lngTrunk, 1);
  return strResult;
}

bool fncVerifyConnection(bool blnPrompt) {
  cSettingsPtr settings = gcSettings;
  outlook::ApplicationPtr app = gouaOutlook;
  subLog("Verifying zindo connection");
  bool blnConnected = false;
  // Ignore returns false when its body failed, which here covers missing settings and a back-end
  // that cannot be asked. Both count as disconnected.
  const bool blnAsked = runtime::Ignore([&] {
    if (!settings) runtime::Raise(91);
    blnConnected = runtime::CBool(GetProperty(settings->objZindoBE(), "Connected"));
  });
  runtime::Err().Clear();
  if (blnAsked && blnConnected) return true;

  // A reconnect that fails asks again, until the user answers No.
  while (blnPrompt && settings && gcSettings == settings) {
    // The loop condition compares gcSettings before each question, so settings that were replaced
    // meanwhile end the loop.
    std::string strQuestion;
    if (!runtime::Ignore([&] { strQuestion = modLangs::fncLNGNOZINDOCONNECTION(); })) break;
    if (modAssistant::fncAskQuestion(app, strQuestion) != 6) break;
    const bool blnReconnected = runtime::Ignore([&] {
      // The old back-end is let go before its successor is created. If creating or connecting
      // fails, the error is dropped and the question comes up again.
      settings->objZindoBE(nullptr);
      settings->objZindoBE(com::CreateTyped(kBackEndProgId));
      ObjectPtr be = settings->objZindoBE();
      CallMethod(be, "Connect");
    });
    if (blnReconnected) break;
  }
  runtime::Err().Clear();
  return false;
}

// Has no Trap of its own, so errors go to the caller: 91 for a missing index, 13 for an entry of
// another type. A contact that has merely disappeared is only logged.
void subOpenContact(const std::string& strEmail) {
  runtime::CollectionPtr index = gcolContactsByEmail;
  subLog("Trying to open the contact item for email " + strEmail);
  if (!index) runtime::Raise(91);
  // A row may outlive its contact: deleted, or re-indexed without this address.
  if (!modScriptingReplacements::fncExistsInCollection(index, strEmail)) {
    subLog("No contact holds " + strEmail + " any more; nothing to open");
    return;
  }
  auto entry = index->Item(Variant(strEmail)).As<cOutlookContact>();
  if (!entry) runtime::Raise(13);
  if (outlook::ItemPtr contact = entry->GetContact()) contact->Display();
  else subLog("The contact of " + strEmail + " is gone from the store; nothing to open");
}

void subCreateContact(const std::string& strText, const std::string& strZindoName) {
  runtime::ArrayPtr parts = runtime::Split(strText, "|");
  const std::string strEmail = runtime::CStr((*parts)(0));
  const std::string strFullName = runtime::CStr((*parts)(1));
  outlook::ApplicationPtr app = gouaOutlook;
  runtime::Trap("cToolbarRow.subCreateContact", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Creating new contact from");
    Step(2);
    if (!app) runtime::Raise(91);
    outlook::ItemPtr contact = app->CreateItem(outlook::olContactItem);
    contact->SetText("FullName", strFullName);
    contact->SetText("Email1Address", strEmail);
    if (!strZindoName.empty()) contact->SetText("RadioTelephoneNumber", strZindoName);
    Step(3);
    contact->Display();
  });
}

// strEmail is both input and output: for an indexed address the caller's string is overwritten,
// for an unknown one it stays and is searched as given.
void subFindUserByEmail(std::string& strEmail, const std::string& strFullName) {
  cSettingsPtr settings = gcSettings;
  outlook::ApplicationPtr app = gouaOutlook;
  runtime::CollectionPtr index = gcolContactsByEmail;
  runtime::Trap("subFindUserByEmail", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Searching for user by email");
    if (!fncVerifyConnection(true)) return;
    Step(2);
    std::string strName = strFullName;
    if (modScriptingReplacements::fncExistsInCollection(index, strEmail)) {
      auto entry = index->Item(Variant(strEmail)).As<cOutlookContact>();
      if (!entry) runtime::Raise(13);
      // The name in the index replaces the one passed in, and the addresses are then collected
      // under it. The result may be empty, hence the test that follows.
      strName = entry->FullName;
      strEmail = modRedemption::fncGetEmailsFromAllContacts(strName);
    }
    Step(3);
    if (strEmail.empty()) {
      modAssistant::subShowMessage(app, modLangs::fncLNGNOEMAIL());
      return;
    }
    Step(4);
    auto request = std::make_shared<common::cEmailsToSearch>();
    request->subAddRequest(strName, strEmail);
    // The request is saved before DoSearch is called, because the call itself carries only the
    // language and not the name or addresses.
    request->SaveToFile();
    Step(5);
    if (!settings) runtime::Raise(91);
    ObjectPtr be = settings->objZindoBE();
    CallMethod(be, "DoSearch", {Variant(settings->Language)});
  });
}

// Status 5 and any other unlisted value take the default, whose name differs from that of -1 only
// in letter case.
std::string fncStatusBitmap(std::int32_t intStatus) {
  switch (intStatus) {
    case 0:
    case 7: return "ZindoOffLine.bmp";
    case 1: return "ZindoOnline.bmp";
    case 2: return "ZindoAway.bmp";
    case 3: return "ZindoNotAvailable.bmp";
    case 4: return "ZindoDontDisturb.bmp";
    case 6: return "ZindoMe.bmp";
    case -1: return "ZindoUnknown.bmp";
    default: return "ZINDOUNKNOWN.BMP";
  }
}

std::string fncGetZindoPath() {
  std::string strPath;
  runtime::Ignore([&] {
    ObjectPtr shell = modScriptingReplacements::fncGetShell();
    // The registry path has no trailing backslash, so RegRead reads a value named ZindoPath and
    // not a key's default. "C:\Zindo\Zindo.exe" comes back as "C:\Zindo\Zindo"; a failed read
    // leaves the result empty.
    strPath = runtime::Replace(
        runtime::CStr(CallMethod(shell, "RegRead", {Variant("HKCU\\Software\\Zindo\\Phone\\ZindoPath")})), ".exe", "");
  });
  runtime::Err().Clear();
  return strPath;
}

}  // namespace addin::modZindoCommands
