/*
 * Edits the e-mail toolbar options and the signature, including its colour. The colour table
 * drives both the picture list and the combo box, and its names serve as entry keys, so a colour
 * is stored by name and not by position. subSetCaptions has to fill the combo box before
 * subGetSettings can select the stored colour. Two options depend on the toolbar check box: they
 * are enabled from the stored value on loading and by the click handler afterwards.
 */
#include "addin/settings/uscEmail.h"

#include "addin/core/modErroHandling.h"
#include "addin/core/modLangs.h"
#include "runtime/Error.h"

namespace addin {

void uscEmail::DesignPage() {
  ImageList1 = Add<forms::ImageList>("ImageList1");
  // Pictures follow the order of kSignatureColors, so the nth picture belongs to the nth colour.
  for (const char* color : kSignatureColors) ImageList1->Add(fncDesignPicture(color));
  btnEmailCaption = AddHeading("btnEmailCaption", 120, 120);
  AddIcon("imgShowEmail", 240, 600);
  chkShowEmail = AddCheck("chkShowEmail", 600, 600);
  lblShowEmailExpl = AddExplanation("lblShowEmailExpl", 720, 720, 5175, 615);
  AddIcon("imgAnalyzeBody", 240, 1560);
  chkAnalyzeBody = AddCheck("chkAnalyzeBody", 600, 1560);
  lblAnalyzeBodyExpl = AddExplanation("lblAnalyzeBodyExpl", 720, 1680, 5175, 855);
  chkSubjectToTopic = AddCheck("chkSubjectToTopic", 600, 2640);
  lblSignatures = AddHeading("lblSignatures", 120, 3120);
  AddIcon("imgSignature", 240, 3600);
  chkZindoSignNew = AddCheck("chkZindoSignNew", 705, 3600, 5070);
  chkSignZindoReply = AddCheck("chkSignZindoReply", 705, 3960, 5070);
  chkLargeSignature = AddCheck("chkLargeSignature", 720, 4320, 5055);
  cmbSignatureColor = Add<forms::ImageCombo>("cmbSignatureColor");
  cmbSignatureColor->Move(720, 4680, 1815, 330);
  cmbSignatureColor->Locked(true);

  // Weak for the same reason as in the settings window: the page's own subscriptions must not keep
  // it alive.
  std::weak_ptr<uscEmail> weak = std::static_pointer_cast<uscEmail>(shared_from_this());
  On(chkShowEmail->Click, [weak] {
    if (auto self = weak.lock()) self->chkShowEmail_Click();
  });
  auto colorPicked = [weak] {
    if (auto self = weak.lock()) self->cmbSignatureColor_Change();
  };
  // Both events lead to the same handler, so a colour choice is noticed whichever of them reports
  // it.
  On(cmbSignatureColor->Change, colorPicked);
  On(cmbSignatureColor->Click, colorPicked);
}

void uscEmail::subSetCaptions() {
  modErroHandling::subLog("Setting captions of the e-mail settings page");
  btnEmailCaption->Caption(modLangs::fncLNGEMAIL());
  chkShowEmail->Caption(modLangs::fncLNGEMAILSHOW());
  lblShowEmailExpl->Caption(modLangs::fncLNGEMAILSHOWEXLP());
  chkAnalyzeBody->Caption(modLangs::fncLNGANALYZEBODY());
  lblAnalyzeBodyExpl->Caption(modLangs::fncLNGANALYZEBODYEXPL());
  chkSubjectToTopic->Caption(modLangs::fncLNGSUBJECTTOTOPIC());
  lblSignatures->Caption(modLangs::fncLNGSIGNATURES());
  chkZindoSignNew->Caption(modLangs::fncLNGSIGNZINDONEW());
  chkSignZindoReply->Caption(modLangs::fncLNGSIGNZINDOREPLY());
  chkLargeSignature->Caption(modLangs::fncLNGBIGICON());
  // Attached before the entries that refer to its pictures by number.
  cmbSignatureColor->ImageList(ImageList1);
  cmbSignatureColor->Clear();
  // Gives "green" picture 1 and "yellow" picture 12. The entry text is empty, so a colour is shown
  // by its picture, and the key stays the same in every language.
  int intImage = 0;
  for (const char* color : kSignatureColors) cmbSignatureColor->Add(color, "", ++intImage);
}

void uscEmail::subGetSettings() {
  auto self = Self();
  runtime::Trap("uscEmail.subGetSettings", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Reading the e-mail settings");
    auto settings = Settings();
    SetCheck(*chkShowEmail, settings->ShowEmailToolbar);
    Step(2);
    // Set from the stored value directly, so the two boxes are right on loading without relying on
    // a click event.
    chkAnalyzeBody->Enabled(settings->ShowEmailToolbar);
    chkSubjectToTopic->Enabled(settings->ShowEmailToolbar);
    Step(3);
    SetCheck(*chkAnalyzeBody, settings->AnalyzeEmailBody);
    SetCheck(*chkSubjectToTopic, settings->SubjectToTopic);
    SetCheck(*chkZindoSignNew, settings->SignNew);
    SetCheck(*chkSignZindoReply, settings->SignReplies);
    SetCheck(*chkLargeSignature, settings->SignBigIcon);
    Step(4);
    // Compares keys, so a stored "blue" selects the third entry. An unknown name selects nothing.
    for (const auto& item : cmbSignatureColor->Items())
      if (item->Key() == settings->SignColor) {
        cmbSignatureColor->SelectedItem(item);
        break;
      }
  });
}

// Options that are disabled are saved too, so turning the toolbar off doesn't lose the choices
// that depend on it.
void uscEmail::subSaveSettings() {
  auto self = Self();
  runtime::Trap("uscEmail.subSaveSettings", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Saving the e-mail settings");
    auto settings = Settings();
    settings->AnalyzeEmailBody = Checked(*chkAnalyzeBody);
    settings->ShowEmailToolbar = Checked(*chkShowEmail);
    settings->SubjectToTopic = Checked(*chkSubjectToTopic);
    settings->SignNew = Checked(*chkZindoSignNew);
    settings->SignReplies = Checked(*chkSignZindoReply);
    settings->SignBigIcon = Checked(*chkLargeSignature);
    Step(2);
    // Without a chosen colour the stored one stays: an empty key would give the signature no
    // picture.
    if (auto item = cmbSignatureColor->SelectedItem()) settings->SignColor = item->Key();
  });
}

// Changes only whether the two boxes can be used. Their check marks stay and return to use when
// the toolbar is turned on again.
void uscEmail::chkShowEmail_Click() {
  const bool blnShow = Checked(*chkShowEmail);
  chkAnalyzeBody->Enabled(blnShow);
  chkSubjectToTopic->Enabled(blnShow);
}

// Moves the focus off the combo box once a colour is picked. The colour itself is read later, in
// subSaveSettings.
void uscEmail::cmbSignatureColor_Change() { chkZindoSignNew->SetFocus(); }

}  // namespace addin
