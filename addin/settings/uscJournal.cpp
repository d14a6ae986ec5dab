/*
 * Edits the journal options and the folder for journal entries. The two check boxes reach the
 * settings object when the page is saved, but the folder takes another path: cmdPickFolder_Click
 * puts a chosen folder into the settings object at once. The text box only displays the folder's
 * path and is never read back.
 */
#include "addin/settings/uscJournal.h"

#include "addin/core/cOutlookFolder.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modLangs.h"
#include "outlook/Outlook.h"
#include "runtime/Error.h"

namespace addin {

void uscJournal::DesignPage() {
  chkJournalLabel = AddHeading("chkJournalLabel", 120, 120);
  AddIcon("imgJournal", 240, 600);
  chkLNGLOGTOJOURNAL = AddCheck("chkLNGLOGTOJOURNAL", 705, 600, 5070);
  chkCreateJournalOnIncomingCalll = AddCheck("chkCreateJournalOnIncomingCalll", 705, 960, 5070);
  lblJournalFolder = AddExplanation("lblJournalFolder", 600, 1320, 5175, 255);
  txtJournalFolder = Add<forms::TextBox>("txtJournalFolder");
  txtJournalFolder->Move(720, 1680, 4815, 315);
  // Locked because a path alone is not enough: the settings hold a folder object, which comes from
  // the picker.
  txtJournalFolder->Locked(true);
  txtJournalFolder->BackColor(forms::vbInfoBackground);
  cmdPickFolder = Add<forms::CommandButton>("cmdPickFolder");
  cmdPickFolder->Move(5520, 1680, 375, 315);
  cmdPickFolder->Caption("...");
  // A weak pointer, so the button's handler doesn't keep the page alive.
  std::weak_ptr<uscJournal> weak = std::static_pointer_cast<uscJournal>(shared_from_this());
  On(cmdPickFolder->Click, [weak] {
    if (auto self = weak.lock()) self->cmdPickFolder_Click();
  });
}

void uscJournal::subSetCaptions() {
  modErroHandling::subLog("Setting captions of the journal settings page");
  chkJournalLabel->Caption(modLangs::fncLNGJOURNALING());
  chkLNGLOGTOJOURNAL->Caption(modLangs::fncLNGLOGTOJOURNAL());
  chkCreateJournalOnIncomingCalll->Caption(modLangs::fncLNGCREATEJOURNALONINCOMINGCALL());
  lblJournalFolder->Caption(modLangs::fncLNGJOURNALFOLDER());
}

void uscJournal::subGetSettings() {
  auto self = Self();
  runtime::Trap("uscJournal.subGetSettings", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Reading the journal settings");
    auto settings = Settings();
    SetCheck(*chkLNGLOGTOJOURNAL, settings->CreateJournalItems);
    SetCheck(*chkCreateJournalOnIncomingCalll, settings->CreateJournalIncomingCalls);
    Step(2);
    // Checked after the two options are shown, so a missing folder doesn't stop them from being
    // loaded.
    if (!settings->objJournalFolder) runtime::Raise(91);
    txtJournalFolder->Text(settings->objJournalFolder->Path);
  });
}

// Has no Trap of its own, so an error goes to the caller; the settings window calls it inside
// Ignore or Trap. The folder isn't written here because the picker has already done so.
void uscJournal::subSaveSettings() {
  modErroHandling::subLog("Saving the journal settings");
  auto settings = Settings();
  settings->CreateJournalItems = Checked(*chkLNGLOGTOJOURNAL);
  settings->CreateJournalIncomingCalls = Checked(*chkCreateJournalOnIncomingCalll);
}

void uscJournal::cmdPickFolder_Click() {
  // Holds the page object while the picker is open. The object can outlive its window, which is
  // why Alive is still asked afterwards.
  auto self = Self();
  runtime::Trap("uscJournalin.cmdPickFolder_Click", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Picking the journal folder");
    // The picker fills a new object, so the folder in use stays untouched unless a path comes
    // back.
    auto folder = std::make_shared<cOutlookFolder>();
    folder->GetOutlookPathInfo(Parent(), outlook::olJournalItem);
    if (!Alive()) return;  // the window went while the picker was open
    Step(2);
    if (!folder->Path.empty()) {
      txtJournalFolder->Text(folder->Path);
      // Replaces the whole folder object, not just its path, so the settings and the text box show
      // the same choice.
      Settings()->objJournalFolder = folder;
    } else {
      txtJournalFolder->Text("");
    }
  });
}

}  // namespace addin
