/*
 * Shows the calendar options and the status list, and copies them to and from the settings object.
 * DesignPage creates the controls and pictures, subSetCaptions fills the status list, and
 * subGetSettings then selects an entry in it, so the captions have to come before the settings.
 * subSaveSettings reads the controls back. The status is kept as a position in the list, which
 * ties the order of pictures, texts and stored values together.
 */
#include "addin/settings/uscCalendaring.h"

#include "addin/core/modErroHandling.h"
#include "addin/core/modLangs.h"
#include "runtime/Error.h"

namespace addin {

void uscCalendaring::DesignPage() {
  ImageList1 = Add<forms::ImageList>("ImageList1");
  // Added in the same order as the texts in subSetCaptions. Changing one order without the other
  // would put the wrong picture beside a status.
  for (const char* status : {"away", "invisible", "notavailable", "dontdisturb"})
    ImageList1->Add(fncDesignPicture(status));
  btnCalendarCaption = AddHeading("btnCalendarCaption", 120, 120);
  AddIcon("imgShowCalendar", 240, 600);
  chkShowCalendar = AddCheck("chkShowCalendar", 600, 600);
  lblShowCalendarExpl = AddExplanation("lblShowCalendarExpl", 840, 840, 5055, 735);
  AddIcon("imgChangeStatus", 240, 1680);
  chkChangeStatus = AddCheck("chkChangeStatus", 600, 1680);
  imgStatuses = Add<forms::ImageCombo>("imgStatuses");
  imgStatuses->Move(840, 2040, 3495, 330);
  imgStatuses->Locked(true);
  chkSendInvitationAsChat = AddCheck("chkSendInvitationAsChat", 600, 2760);
  // This check and the body check below are hidden, yet they are still loaded and saved. Their
  // stored values therefore pass through the page unchanged.
  chkSendInvitationAsChat->Visible(false);
  chkIncludeBody = AddCheck("chkIncludeBody", 600, 3120);
  chkIncludeBody->Visible(false);
}

void uscCalendaring::subSetCaptions() {
  auto self = Self();
  runtime::Trap("uscCalendaring.subSetCaptions", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Setting captions of the calendar settings page");
    btnCalendarCaption->Caption(modLangs::fncLNGCALENDAR());
    chkShowCalendar->Caption(modLangs::fncLNGCALENDAR());
    lblShowCalendarExpl->Caption(modLangs::fncLNGSHOWCALENDARINGEXPL());
    chkChangeStatus->Caption(modLangs::fncLNGCHANGESTATUS());
    chkSendInvitationAsChat->Caption(modLangs::fncLNGSENDINVITATIONASGROUPCHAT());
    chkIncludeBody->Caption(modLangs::fncLNGINCLUDEBODY());
    Step(2);
    // The picture list is attached before the entries are added, because each entry refers to a
    // picture by number. Clearing first keeps a second call from doubling the list.
    imgStatuses->ImageList(ImageList1);
    imgStatuses->Clear();
    // Incremented before use, so picture numbers start at 1: away gets 1, invisible 2, not
    // available 3 and do not disturb 4.
    int intImage = 0;
    for (const std::string& text : {modLangs::fncLNGAWAY(), modLangs::fncLNGINVISIBLE(),
                                    modLangs::fncLNGNOTAVAILABLE(), modLangs::fncLNGDONTDISTURB()})
      imgStatuses->Add(text, text, ++intImage);
  });
}

void uscCalendaring::subGetSettings() {
  auto self = Self();
  runtime::Trap("uscCalendaring.subGetSettings", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Reading the calendar settings");
    auto settings = Settings();
    SetCheck(*chkShowCalendar, settings->ShowCalendar);
    SetCheck(*chkChangeStatus, settings->SetZindoStatus);
    SetCheck(*chkSendInvitationAsChat, settings->SendInvitationsGroupChat);
    SetCheck(*chkIncludeBody, settings->InvitationSendBody);
    Step(2);
    // The stored status is a list position, not a text, so it survives a change of language.
    // Reordering the entries would change what a stored value means.
    imgStatuses->SelectedItem(imgStatuses->Item(settings->MeetingZindoStatus));
  });
}

void uscCalendaring::subSaveSettings() {
  auto self = Self();
  runtime::Trap("uscCalendaring.subSaveSettings", [&](runtime::Steps& Step) {
    Step(1);
    modErroHandling::subLog("Saving the calendar settings");
    auto settings = Settings();
    settings->ShowCalendar = Checked(*chkShowCalendar);
    settings->SetZindoStatus = Checked(*chkChangeStatus);
    Step(2);
    auto item = imgStatuses->SelectedItem();
    // With no status selected the save stops here. The two values above are already written, while
    // the status and the two hidden options keep what they had.
    if (!item) runtime::Raise(91);
    settings->MeetingZindoStatus = static_cast<std::int16_t>(item->Index());
    Step(3);
    settings->SendInvitationsGroupChat = Checked(*chkSendInvitationAsChat);
    settings->InvitationSendBody = Checked(*chkIncludeBody);
  });
}

}  // namespace addin
