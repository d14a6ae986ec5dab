#include "addin/contacts/modHandleIncoming.h"

#include <memory>

#include "addin/contacts/modRedemption.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/cOutlookFolder.h"
#include "addin/core/cSettings.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modJournal.h"
#include "addin/core/modMain.h"
#include "addin/settings/frmSettings.h"
#include "common/modScriptingReplacements.h"
#include "forms/Forms.h"
#include "outlook/Outlook.h"
#include "runtime/Error.h"

namespace addin::modHandleIncoming {

namespace {

// The index entry of the caller; only a build that read phone numbers has the caller's keys.
// A number is found by its digits, whatever separators the contact or the client put in it.
cOutlookContactPtr FindCaller(const std::string& strCaller) {
  if (!modRedemption::gblnReadPhoneNumbers) return nullptr;
  const bool blnNumber = strCaller.front() == '+';
  const runtime::CollectionPtr index = blnNumber ? gcolContactsByPhone : gcolContactsByZindoName;
  const std::string strKey = blnNumber ? modRedemption::fncPhoneKey(strCaller) : strCaller;
  if (strKey.empty() || !modScriptingReplacements::fncExistsInCollection(index, strKey)) return nullptr;
  return index->Item(runtime::Variant(strKey)).As<cOutlookContact>();
}

void CloseSettingsWindow() {
  for (const forms::FormPtr& form : forms::LoadedForms())
    if (auto settingsWindow = std::dynamic_pointer_cast<frmSettings>(form)) settingsWindow->subUnload();
}

}  // namespace

void subHandleIncoming(const std::string& strCaller) {
  cSettingsPtr settings = gcSettings;
  outlook::ApplicationPtr app = gouaOutlook;
  runtime::Trap("modHandleIncoming.subHandleIncoming", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Reacing to incoming phone call " + strCaller);
    Step(2);
    if (strCaller.empty()) return;
    if (!settings || !app) runtime::Raise(91);
    Step(3);
    outlook::ItemPtr ouiContact;
    if (cOutlookContactPtr entry = FindCaller(strCaller)) {
      Step(4);
      ouiContact = entry->GetContact();
      // Deleted since the index was built: the caller is now one the store does not know.
      if (!ouiContact)
        modErroHandling::subLog("The contact of " + strCaller + " (" + entry->FullName +
                                ") is gone from the store; taken as an unknown caller");
    }
    if (!ouiContact) {
      Step(5);
      if (!settings->CreateContactForUnkownCaller) return;
      ouiContact = app->CreateItem(outlook::olContactItem);
      if (strCaller.front() == '+') {
        ouiContact->SetText("BusinessTelephoneNumber", strCaller);
        ouiContact->SetText("FileAs", kUnknownCaller);
      } else {
        ouiContact->SetText("RadioTelephoneNumber", strCaller);
        ouiContact->SetText("FileAs", strCaller);
      }
      // A contact that is neither shown nor journaled is not kept.
      if (settings->CreateJournalIncomingCalls || settings->OpenContactOnIncomingCall) ouiContact->Save();
    }
    if (settings->OpenContactOnIncomingCall) {
      Step(6);
      CloseSettingsWindow();
      modMain::subUnloadForms();
      ouiContact->Display();
    }
    if (settings->CreateJournalIncomingCalls) {
      Step(7);
      modJournal::subLogCall(ouiContact, strCaller, "");
    }
  });
}

}  // namespace addin::modHandleIncoming
