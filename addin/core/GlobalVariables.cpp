#include "addin/core/GlobalVariables.h"

#include "addin/core/cSettings.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modMain.h"
#include "addin/windows/cCalendarReactions.h"
#include "addin/windows/cToolBarItem.h"
#include "addin/windows/modOutlookTools.h"
#include "runtime/Error.h"

namespace addin {

bool gblnConnectedAsAddin = false;
outlook::ApplicationPtr gouaOutlook;
outlook::FolderPtr goufContacts;
std::string gstrContactsStoreID;
std::shared_ptr<cCalendarReactions> gcCalendarReactions;
std::shared_ptr<cToolBarItem> gcToolBarItem;
std::shared_ptr<cSettings> gcSettings;
bool gblnRebuildToolbar = false;
bool gblnRemovingAll = false;
runtime::CollectionPtr gcolContactsByEmail;
runtime::CollectionPtr gcolContactsByPhone;
runtime::CollectionPtr gcolContactsByZindoName;
runtime::CollectionPtr gcolContactsByFullName;
runtime::CollectionPtr gcolFoundUsers;


void subRemoveAll() {
  // Only the call that set the flag clears it: a nested call (the reporter's shut-down) must
  // not let a third call start the window clean-up over again.
  const bool blnOwner = !gblnRemovingAll;
  if (blnOwner) {
    gblnRemovingAll = true;
    runtime::Trap("subRemoveAll", [&](runtime::Steps& Step) {
      Step(3);
      modMain::subUnloadForm("frmDummy");
      modMain::subUnloadForms();
      Step(4);
      if (std::shared_ptr<cCalendarReactions> tracker = gcCalendarReactions) {
        Step(5);
        modOutlookTools::subRemoveWindowParts(tracker);
      }
    });
    // Released whatever the window clean-up did: a kept toolbar holds the windows' controls.
    { auto toolbar = std::move(gcToolBarItem); }
  }
  // Each release takes the global out first, so code that runs while an object ends finds
  // it gone already.
  { auto settings = std::move(gcSettings); }
  { auto tracker = std::move(gcCalendarReactions); }
  { auto contacts = std::move(goufContacts); }
  { auto app = std::move(gouaOutlook); }
  if (blnOwner) gblnRemovingAll = false;
}

}  // namespace addin
