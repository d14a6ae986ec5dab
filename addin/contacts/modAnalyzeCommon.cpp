/*
 * Turns the toolbar's current mail into call, chat, find and contact rows. The mail is read
 * through the Redemption wrapper, and the sender, the To and Cc recipients and the body add their
 * rows in that order, with submenus opened around the recipients and the body. An address is
 * treated as an Exchange directory entry, as a contact from the e-mail index, or as a stranger who
 * gets find and invite rows. Zindo names met on the way gather in gcolFoundUsers, which is emptied
 * at the start of a mail and read at the end for the group chat row.
 */
#include "addin/contacts/modAnalyzeCommon.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "addin/contacts/modAnalyzeBody.h"
#include "addin/contacts/modAnalyzeMeeting.h"
#include "addin/contacts/modRedemption.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/cOutlookFolder.h"
#include "addin/core/cSettings.h"
#include "addin/core/cZindoUser.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modLangs.h"
#include "addin/core/modObjects.h"
#include "addin/core/modOutlookCode.h"
#include "addin/windows/cToolBarItem.h"
#include "redemption/Redemption.h"
#include "runtime/Classes.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace addin::modAnalyzeCommon {

namespace L = modLangs;
using modErroHandling::subLog;
using modObjects::Must;
using modObjects::TextOf;
using runtime::CallMethod;
using runtime::GetProperty;
using runtime::ObjectPtr;
using runtime::Variant;

namespace {

// Reads one MAPI property through the wrapper's Fields method, which is given the tag as a signed
// 32-bit number.
std::string FieldText(const ObjectPtr& obj, std::uint32_t tag) {
  return runtime::CStr(CallMethod(obj, "Fields", {Variant(static_cast<std::int32_t>(tag))}));
}

// A row through the toolbar; the toolbar trims the value in place, so it gets a copy.
void AddRow(const cToolBarItemPtr& toolbar, const std::string& strAction, std::string strValue,
            const std::string& strIcon, const std::string& strExtraData, const std::string& strDisplay) {
  toolbar->subAddPhoneNumber(strAction, strValue, strIcon, strExtraData, strDisplay);
}

// The six directory phone rows of an Exchange entry.
struct ExchangeRow {
  // A function instead of a text, so the phrase is fetched when a row is built and not when this
  // table is initialised.
  std::string (*phrase)();
  const char* suffix;
  std::uint32_t tag;
};
const ExchangeRow kExchangeRows[] = {
    {L::fncLNGBUSINESSPHONE, "", redemption::PR_BUSINESS_TELEPHONE_NUMBER},
    {L::fncLNGBUSINESSPHONE, " 2", redemption::PR_BUSINESS2_TELEPHONE_NUMBER},
    {L::fncLNGASSISTANTPHONE, "", redemption::PR_ASSISTANT_TELEPHONE_NUMBER},
    {L::fncLNGHOMEPHONE, "", redemption::PR_HOME_TELEPHONE_NUMBER},
    {L::fncLNGHOMEPHONE, " 2", redemption::PR_HOME2_TELEPHONE_NUMBER},
    {L::fncLNGMOBILE, "", redemption::PR_MOBILE_TELEPHONE_NUMBER},
};

cOutlookContactPtr IndexEntry(const std::string& strAddress) {
  runtime::CollectionPtr index = gcolContactsByEmail;
  const std::string strKey = runtime::LCase(strAddress);
  if (!index || strKey.empty() || !index->Exists(strKey)) return nullptr;
  return (*index)[strKey].As<cOutlookContact>();
}

// VB's Split: "" gives no parts.
std::vector<std::string> SplitText(const std::string& strText, const std::string& strDelimiter) {
  std::vector<std::string> parts;
  if (strText.empty()) return parts;
  std::size_t from = 0;
  // Each pass cuts off the text before the next delimiter and goes on behind it, so a trailing
  // delimiter leaves an empty last part. The delimiter must not be empty, or the position would
  // never advance.
  for (;;) {
    const std::size_t at = strText.find(strDelimiter, from);
    if (at == std::string::npos) break;
    parts.push_back(strText.substr(from, at - from));
    from = at + strDelimiter.size();
  }
  parts.push_back(strText.substr(from));
  return parts;
}

}  // namespace

void subAnalyzeEmail() {
  cToolBarItemPtr toolbar = gcToolBarItem;
  cSettingsPtr settings = gcSettings;
  if (!toolbar) return;
  ObjectPtr objSafeMail, objRecipient, objSender;
  subLog("Analyzing the current e-mail");
  runtime::Trap("cToolBarItem.subAnalyzeEmail", [&](runtime::Steps& Step) {
    Step(1);
    outlook::ItemPtr item = Must(toolbar->mvarouiCurrItem);
    // Outlook 11 and later tell a header-only mail by MarkForDownload, earlier versions by
    // RemoteStatus. A nonzero value ends the analysis before a row is added or the quick buttons
    // are set.
    const char* strHeaderState = modOutlookCode::fncOutlookVersion() >= 11 ? "MarkForDownload" : "RemoteStatus";
    if (runtime::CLng(item->Get(strHeaderState)) != 0) return;  // only the header is here
    Step(2);
    // Starts blank so that the name noted for the previous mail is not carried over.
    toolbar->objZindoUser = std::make_shared<cZindoUser>();
    Step(3);
    if (modRedemption::fncRedemptionAvailable()) {
      Step(4);
      // Emptied for each mail; otherwise the group chat row would still list people from the item
      // before.
      gcolFoundUsers = runtime::NewCollection();
      objSafeMail = runtime::CreateObject(kSafeMailItem);
      runtime::PutProperty(objSafeMail, "Item", Variant(item));
      objSender = GetProperty(objSafeMail, "Sender").Obj();
      Step(5);
      if (!objSender) {
        if (toolbar->cmbZindoNumber) toolbar->cmbZindoNumber->SetEnabled(false);
        if (toolbar->mvarofbCurrCommandBar && toolbar->mvarofbCurrCommandBar->CommandBar)
          toolbar->mvarofbCurrCommandBar->CommandBar->SetVisible(false);
      } else {
        ObjectPtr objRecipients = GetProperty(objSafeMail, "Recipients").Obj();
        const long lngCount = objRecipients ? runtime::CLng(GetProperty(objRecipients, "Count")) : 0;
        Step(6);
        // A mail the user sent gets no sender rows. With more than one recipient the sender's rows
        // carry the sender's name, because no submenu is opened here to say whose they are.
        if (!fncIsToMe(objSafeMail, objSender)) {
          subAddRecipientInfo(objSender, lngCount > 1, false);
          if (cOutlookContactPtr entry = IndexEntry(TextOf(objSender, "Address")); entry && !entry->Handle.empty()) {
            // A new object instead of the index entry's own data, so that later changes to
            // objZindoUser do not reach the index.
            auto user = std::make_shared<cZindoUser>();
            user->Handle = entry->Handle;
            user->FullName = entry->FullName;
            user->Email = entry->EmailAddress;
            toolbar->objZindoUser = user;
          }
        }
        Step(7);
        // The toolbar's Zindo rows note each recipient's name in objZindoUser; the recipients
        // get a blank one each, and the sender's comes back for the quick buttons.
        cZindoUserPtr objSenderUser = toolbar->objZindoUser;
        for (long i = 1; i <= lngCount; ++i) {
          objRecipient = CallMethod(objRecipients, "Item", {Variant(static_cast<std::int32_t>(i))}).Obj();
          const long lngType = runtime::CLng(GetProperty(objRecipient, "Type"));
          // Type 1 is To and type 2 is Cc; other recipients, such as Bcc, get no submenu.
          if (lngType != 1 && lngType != 2) continue;
          ObjectPtr objEntry = GetProperty(objRecipient, "AddressEntry").Obj();
          if (fncIsToMe(objSafeMail, objEntry)) continue;
          // The submenu has to be open before the recipient's rows are added and closed after
          // them, or the next rows would fall under the wrong person.
          toolbar->subAddSubMenu((lngType == 2 ? L::fncLNGCC() : L::fncLNGTO()) + ": " +
                                 fncCleanName(TextOf(objRecipient, "Name"), TextOf(objRecipient, "Address")));
          toolbar->objZindoUser = std::make_shared<cZindoUser>();
          subAddRecipientInfo(objEntry, false, false);
          toolbar->subClearSubMenus();
        }
        toolbar->objZindoUser = objSenderUser;
        Step(8);
        if (settings && settings->AnalyzeEmailBody) {
          toolbar->subAddSubMenu(L::fncLNGBODY() + ":");
          modAnalyzeBody::subAnalyzeBody(TextOf(objSafeMail, "Body"));
          std::string strHTML;
          // The plain text has been searched by now, so a failed read of HTMLBody only skips the
          // HTML pass. The error is cleared so that it does not linger.
          runtime::Ignore([&] { strHTML = TextOf(objSafeMail, "HTMLBody"); });
          runtime::Err().Clear();
          // Lower case lets the search for "<body" match however the tag is written, and the link
          // search works on lower-cased text too.
          if (!strHTML.empty()) modAnalyzeBody::subAnalyzeHTMLBody(fncGetHTMLBody(runtime::LCase(strHTML)));
        }
        Step(9);
        toolbar->subClearSubMenus();
        // A group chat takes at least two names: with only "ann" collected there is no row, with
        // "ann" and "bob" the row's value is "ann, bob".
        if (gcolFoundUsers && gcolFoundUsers->Count() >= 2) {
          const std::string strSubject = toolbar->mvarouiCurrItem ? toolbar->mvarouiCurrItem->Subject() : std::string();
          AddRow(toolbar, L::fncLNGSENDMESSAGE(), fncJoinFoundUsers(), "ZINDOSTARTCHAT.BMP", strSubject, "");
        }
        Step(10);
        toolbar->subSetDefaultEmailValue();
        if (toolbar->mvarofbCurrCommandBar && toolbar->mvarofbCurrCommandBar->CommandBar)
          toolbar->mvarofbCurrCommandBar->CommandBar->SetVisible(true);
        // lngCount takes in every recipient of the mail, the user and Bcc recipients included, not
        // just those given a submenu.
        if (lngCount > 1) AddRow(toolbar, L::fncLNGSTARTCONFERENCECALL() + "...", "", "CONFERENCE.BMP", "", "");
      }
    }
    Step(11);
    // Also reached when Redemption is not available or the mail has no sender.
    toolbar->subSetQuickCallButtons();
  });
}

// Picks one of three sets of rows: directory numbers for an Exchange entry, numbers and Zindo rows
// for an indexed contact, or find, invite and create rows for anyone else. The caller first opens
// the submenu the rows belong in and, where names must stay apart, puts a blank user in
// objZindoUser. A null entry adds nothing.
void subAddRecipientInfo(const ObjectPtr& objEntry, bool blnShowName, bool blnShowStatus) {
  cToolBarItemPtr toolbar = gcToolBarItem;
  cSettingsPtr settings = gcSettings;
  runtime::Trap("subAddRecipientInfo", [&](runtime::Steps& Step) {
    Step(1);
    if (!objEntry) return;
    Must(toolbar);
    const std::string strEntryName = TextOf(objEntry, "Name");
    const std::string strAddress = TextOf(objEntry, "Address");
    subLog("Adding the rows of " + strEntryName);
    Step(2);
    const std::string strName = blnShowName ? fncCleanName(strEntryName, strAddress) : std::string();
    Step(3);
    // An Exchange entry is finished in this branch: it is not looked up in the contact index, and
    // no Zindo name is collected for the group chat.
    if (TextOf(objEntry, "Type") == "EX") {
      for (const ExchangeRow& row : kExchangeRows)
        AddRow(toolbar, strName + row.phrase() + row.suffix, FieldText(objEntry, row.tag), "ZINDOOUT.BMP", "", "");
      toolbar->intConttactType = 3;
      return;
    }
    Step(4);
    outlook::ItemPtr contact;
    // An indexed address whose contact cannot be fetched is handled like an unknown one.
    if (cOutlookContactPtr entry = IndexEntry(strAddress)) contact = entry->GetContact();
    if (!contact) {
      Step(5);
      subAddFindInvite(strEntryName, strAddress);
      const std::string strAdd = L::fncLNGADDEMAILTOEXISTINGCONTACT();
      AddRow(toolbar, strAdd, strAddress, "1993", "", runtime::Replace(strAdd, " X ", " '" + strAddress + "' "));
      AddRow(toolbar, L::fncLNGCREATECONTACT(), strEntryName, "1993", strAddress + "|" + strEntryName, "");
      return;
    }
    Step(6);
    toolbar->intConttactType = 2;
    // The contact's radio telephone field is where its Zindo name is stored.
    const std::string strZindoName = contact->Text("RadioTelephoneNumber");
    const std::string strFullName = contact->Text("FullName");
    toolbar->subAddPhoneNumbers(contact, strName, strAddress);
    if (!strZindoName.empty()) {
      toolbar->subAddZindoRows(strZindoName);
      subAddFoundZindoUser(strZindoName);
      // The status is written into the caption of the submenu the caller opened, for example "Ann
      // Lee (?)" while no status is known. Users who are not among the cached friends leave the
      // caption as it was.
      if (blnShowStatus && settings && settings->Users && settings->Users->colUsers &&
          settings->Users->colUsers->Exists(strZindoName)) {
        cZindoUserPtr buddy = Must((*settings->Users->colUsers)[strZindoName].As<cZindoUser>());
        std::string strLabel = buddy->FullName;
        if (strLabel.empty()) strLabel = fncCleanName(strEntryName, strAddress);
        if (toolbar->objCurrSubMenu)
          toolbar->objCurrSubMenu->SetCaption(buddy->OnlineStatus.empty() ? strLabel + " (?)"
                                                                          : strLabel + " (" + buddy->OnlineStatus + ")");
      }
    } else {
      subAddFindInvite(strFullName, strAddress);
    }
    AddRow(toolbar, L::fncLNGOPENCONTACT(), strFullName, "1993", strAddress, "");
  });
}

void subAddFindInvite(const std::string& strName, const std::string& strAddresses) {
  cToolBarItemPtr toolbar = gcToolBarItem;
  cSettingsPtr settings = gcSettings;
  subLog("Adding the find and invite rows of " + strName);
  runtime::Trap("subAddFindInvite", [&](runtime::Steps& Step) {
    Step(1);
    Must(toolbar);
    AddRow(toolbar, L::fncLNGFINDZINDOID(), strName, "FIND.BMP", strAddresses, "");
    Step(2);
    // An invitation needs an address to go to and Outlook 10 or later.
    if (!strAddresses.empty() && modOutlookCode::fncOutlookVersion() >= 10)
      AddRow(toolbar, L::fncLNGSENDINVITATION(), strAddresses, "ZINDOLOGO.BMP", strName, L::fncLNGSENDINVITATION());
    Step(3);
    if (settings && settings->SearchZindoDir) {
      // One directory search per address; an empty list yields no parts and so starts no search.
      for (const std::string& strAddress : SplitText(strAddresses, "\t"))
        CallMethod(Must(settings->objZindoBE()), "SearchForUser", {Variant(strAddress)});
    }
  });
}

void subAddFoundZindoUser(const std::string& strName) {
  runtime::Trap("subAddFoundZindoUser", [&](runtime::Steps& Step) {
    Step(1);
    // Names beginning with "+" are kept out of the group chat list.
    if (strName.empty() || runtime::Left(strName, 1) == "+") return;
    if (!gcolFoundUsers) gcolFoundUsers = runtime::NewCollection();
    runtime::CollectionPtr found = gcolFoundUsers;
    // The name is also the key, so a person met twice counts once. The test for two or more users
    // relies on this.
    if (found->Exists(strName)) return;
    Step(2);
    auto user = std::make_shared<cZindoUser>();
    user->Handle = strName;
    found->Add(Variant(user), strName);
  });
}

std::string fncJoinFoundUsers() {
  std::string strJoined;
  runtime::Trap("fncJoinFoundUsers", [&](runtime::Steps& Step) {
    Step(1);
    runtime::CollectionPtr found = gcolFoundUsers;
    if (!found || found->Count() == 0) return;
    Step(2);
    std::string strAll;
    // For "ann" and "bob" this builds "ann, bob, " with 10 characters; cutting the last 2 leaves
    // "ann, bob".
    for (const Variant& v : found->Snapshot()) strAll += Must(v.As<cZindoUser>())->Handle + ", ";
    // The last separator goes, blank included.
    if (runtime::Len(runtime::Trim(strAll)) > 2) strJoined = runtime::Left(strAll, runtime::Len(strAll) - 2);
  });
  return strJoined;
}

std::string fncCleanName(const std::string& strName, const std::string& strAddress) {
  std::string strClean = runtime::Replace(strName, "(" + strAddress + ")", "");
  strClean = runtime::Replace(strClean, "'", "");
  return runtime::Trim(strClean);
}

// Compares the entry with the mailbox that received the mail, by address and then by name, and
// last with the user's own address. A null entry is not the user.
bool fncIsToMe(const ObjectPtr& objSafeMail, const ObjectPtr& objEntry) {
  bool blnToMe = false;
  runtime::Trap("fncIsToMe", [&](runtime::Steps& Step) {
    Step(1);
    if (!objEntry) return;
    const std::string strAddress = TextOf(objEntry, "Address");
    const std::string strName = TextOf(objEntry, "Name");
    Step(2);
    // An unknown mailbox name or address matches nobody, not every entry that lacks one.
    const std::string strMailboxAddress = FieldText(objSafeMail, redemption::PR_RECEIVED_BY_EMAIL_ADDRESS);
    const std::string strMailboxName = FieldText(objSafeMail, redemption::PR_RECEIVED_BY_NAME);
    if (!strMailboxAddress.empty() && strAddress == strMailboxAddress) {
      blnToMe = true;
    } else if (!strMailboxName.empty() && strName == strMailboxName) {
      blnToMe = true;
    } else {
      Step(3);
      // Covers items on which neither received-by property identifies the entry.
      const std::string strOwn = modRedemption::fncGetCurrentUserEmail();
      blnToMe = !strOwn.empty() && strAddress == strOwn;
    }
  });
  return blnToMe;
}

std::string fncGetHTMLBody(const std::string& strHTML) {
  std::string strBody = strHTML;
  runtime::Trap("fncGetHTMLBody", [&](runtime::Steps& Step) {
    Step(1);
    // Expects lower-cased text. Without a body tag the whole text is returned, which suits a bare
    // fragment.
    const long lngPos = runtime::InStr(strHTML, "<body");
    if (lngPos == 0) return;
    Step(2);
    // Positions count from 1: in "<body>hi" the tag starts at 1 and ">" is at 6, so the result
    // starts at 7 with "hi". If the tag is never closed, InStr gives 0 and the whole text is kept.
    strBody = runtime::Mid(strHTML, runtime::InStr(lngPos, strHTML, ">") + 1);
  });
  return strBody;
}

}  // namespace addin::modAnalyzeCommon
