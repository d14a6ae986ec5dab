/*
 * Lists the watched contact folders and edits three contact options. The folder list is for
 * display only: subGetSettings fills it from the settings object, and subSaveSettings writes back
 * the check boxes alone. The captions given in DesignPage are phrase keys, which subSetCaptions
 * translates in one pass over the controls.
 */
#include "addin/settings/uscContacts.h"

#include "addin/contacts/cContacsToMonitor.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modGenericLanguages.h"
#include "addin/core/modOutlookCode.h"
#include "runtime/Error.h"

namespace addin {

// Each caption set here is a lookup key as well as a placeholder, so its spelling must match a
// phrase.
void uscContacts::DesignPage() {
  lblContactsFolders = AddHeading("lblContactsFolders", 120, 120);
  lblContactsFolders->Caption("LNGCONTACTFOLDERS");
  // The key that holds the folder list's explanation.
  lblContactsFoldersExpl = AddExplanation("lblContactsFoldersExpl", 120, 400, 5775, 495);
  lblContactsFoldersExpl->Caption("LNGCONTACTFOLDERSEXPL");
  lstContactFolders = Add<forms::ListBox>("lstContactFolders");
  lstContactFolders->Move(120, 960, 5775, 840);
  AddIcon("imgAutoAddZindoNames", 240, 2160);
  chkAutoAddZindoNames = AddCheck("chkAutoAddZindoNames", 600, 2160);
  chkAutoAddZindoNames->Caption("LNGAUTOADDZINDONAMES");
  lblAutoAddZindoNames = AddExplanation("lblAutoAddZindoNames", 600, 2400, 5295, 615);
  lblAutoAddZindoNames->Caption("LNGAUTOADDZINDONAMESEXPL");
  AddIcon("imgSearchZindoDir", 240, 3120);
  chkLNGSEARCHZINDODIR = AddCheck("chkLNGSEARCHZINDODIR", 600, 3120);
  chkLNGSEARCHZINDODIR->Caption("LNGSEARCHZINDODIR");
  lblSearchZindoDirExpl = AddExplanation("lblSearchZindoDirExpl", 600, 3360, 5295, 855);
  lblSearchZindoDirExpl->Caption("LNGSEARCHZINDODIRXPL");
  AddIcon("imgAddContacts", 240, 4320);
  chkAddNewContactsForZindoUser = AddCheck("chkAddNewContactsForZindoUser", 600, 4320);
  chkAddNewContactsForZindoUser->Caption("LNGADDCONTACTS");
  lblAddNewcontactsExpl = AddExplanation("lblAddNewcontactsExpl", 600, 4560, 5295, 855);
  lblAddNewcontactsExpl->Caption("LNGADDCONTACTSEXPL");
}

// Goes through the page's control collection, so a control added in DesignPage with a phrase key
// as its caption needs no line of its own here.
void uscContacts::subSetCaptions() { modGenericLanguages::subTranslateCaptions(Controls()); }

void uscContacts::subGetSettings() {
  auto self = Self();
  runtime::Trap("uscContacts.subGetSettings", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Listing the watched contact folders");
    auto settings = Settings();
    // Emptied first so that reading the settings again doesn't list the folders twice.
    lstContactFolders->Clear();
    // With no collection or an empty one the list stays empty and Outlook is not needed, so a
    // missing application object is an error only when there are folders to show.
    if (cContactFoldersPtr watched = settings->colContactItems; watched && watched->Count() > 0) {
      outlook::ApplicationPtr app = gouaOutlook;
      if (!app) runtime::Raise(91);
      // Fetched once and used for every folder path in the loop.
      auto ns = app->GetNamespace("MAPI");
      for (const cContacsToMonitorPtr& monitor : watched->All()) {
        // An empty entry and an entry without a folder are treated alike: both raise an error
        // instead of adding a blank row.
        outlook::FolderPtr folder = monitor ? monitor->Folder() : nullptr;
        if (!folder) runtime::Raise(91);
        lstContactFolders->AddItem(modOutlookCode::fncGetFolderPath(folder, ns));
      }
    }
    Step(2);
    modErroHandling::subLog("Reading the contact settings");
    // The control names and setting names differ here, so keep these pairs in step with
    // subSaveSettings: adding contacts goes with AutoCreateContacts, the directory search with
    // SearchZindoDir.
    SetCheck(*chkAddNewContactsForZindoUser, settings->AutoCreateContacts);
    SetCheck(*chkLNGSEARCHZINDODIR, settings->SearchZindoDir);
    SetCheck(*chkAutoAddZindoNames, settings->AutoAddZindoNames);
  });
}

// Leaves colContactItems alone, because nothing on this page changes which folders are watched.
void uscContacts::subSaveSettings() {
  auto self = Self();
  runtime::Trap("uscContacts.subSaveSettings", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Saving the contact settings");
    auto settings = Settings();
    settings->AutoAddZindoNames = Checked(*chkAutoAddZindoNames);
    settings->SearchZindoDir = Checked(*chkLNGSEARCHZINDODIR);
    settings->AutoCreateContacts = Checked(*chkAddNewContactsForZindoUser);
  });
}

}  // namespace addin
