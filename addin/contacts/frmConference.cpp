/*
 * Shows the people of a conference, one row each with a check box and a list of numbers, and
 * starts the call to those left checked. Loading turns objRecips into rows: a row is added, filled
 * from the address entry or the matching contact, and taken back if it has no number. A row is one
 * index shared by four control arrays, with intLastRow as the last in use, so the arrays must grow
 * and shrink together. On OK the chosen numbers are joined into one list and passed to
 * modZindoCommands. objRecips has to be set before the form loads.
 */
#include "addin/contacts/frmConference.h"

#include <cmath>
#include <utility>
#include <vector>

#include "addin/contacts/modAnalyzeCommon.h"
#include "addin/contacts/modRedemption.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/cOutlookFolder.h"
#include "addin/core/cSettings.h"
#include "addin/core/cZindoUser.h"
#include "addin/core/modAssistant.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modGenericLanguages.h"
#include "addin/core/modLangs.h"
#include "addin/core/modZindoCommands.h"
#include "addin/contacts/modDesignPictures.h"
#include "forms/Resources.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace addin {

using modErroHandling::subLog;
using runtime::GetProperty;
using runtime::Variant;

namespace {

// Height of one row. Eight rows take 3200 and fit the 3495 of picExternal, nine take 3600 and do
// not, which is why subAddRecips starts scrolling at nine.
constexpr int kRowStep = 400;

// The phone numbers of an Exchange entry, by their MAPI tags.
std::vector<std::pair<std::int32_t, std::string>> ExchangeNumbers() {
  using namespace modLangs;
  // The order matters: the numbers are listed this way, and the first one found becomes the row's
  // preselected choice.
  return {{0x3A08001E, fncLNGBUSINESSPHONE()}, {0x3A1B001E, fncLNGBUSINESSPHONE() + " 2"},
          {0x3A2E001E, fncLNGASSISTANTPHONE()}, {0x3A09001E, fncLNGHOMEPHONE()},
          {0x3A2F001E, fncLNGHOMEPHONE() + " 2"}, {0x3A1C001E, fncLNGMOBILE()}};
}

// The phone fields of a contact, in the order the rows list them.
std::vector<std::pair<const char*, std::string>> ContactNumbers() {
  using namespace modLangs;
  return {{"BusinessTelephoneNumber", fncLNGBUSINESSPHONE()}, {"MobileTelephoneNumber", fncLNGMOBILE()},
          {"HomeTelephoneNumber", fncLNGHOMEPHONE()},         {"CarTelephoneNumber", fncLNGCARPHONE()},
          {"AssistantTelephoneNumber", fncLNGASSISTANTPHONE()}, {"Business2TelephoneNumber", fncLNGBUSINESSPHONE() + " 2"},
          {"CompanyMainTelephoneNumber", fncLNGCOMPANYMAIN()}, {"Home2TelephoneNumber", fncLNGHOMEPHONE() + " 2"},
          {"OtherTelephoneNumber", fncLNGOTHER()},           {"PrimaryTelephoneNumber", fncLNGPRIMARYPHONE()},
          {"TTYTDDTelephoneNumber", fncLNGTTYTDDPHONE()}};
}

}  // namespace

frmConference::frmConference() : forms::Form("frmConference") {
  DefineProperty(
      "objRecips", [this](auto&) { return Variant(objRecips); },
      [this](auto&, const Variant& v) {
        // A value that is not an object raises 13, type mismatch, and the recipients set before
        // stay.
        if (v.IsObject()) objRecips = v.As<runtime::Collection>();
        else runtime::Raise(13);
      });
  // Defined without a setter, so it can be read by name but not changed.
  DefineProperty("intLastRow", [this](auto&) { return Variant(intLastRow); });
}

void frmConference::Design() {
  BorderStyle(forms::vbFixedDialog);
  MinButton(false);
  MaxButton(false);
  ShowInTaskbar(false);
  StartUpPosition(forms::vbStartUpOwner);
  Width(7515);
  Height(4755);
  // The captions set here are text keys; Form_Load replaces them with the wording from modLangs.
  Caption("LNGZINDOCONFERENCE");
  ImageList1 = Add<forms::ImageList>("ImageList1");
  // The order of these two is relied on: subAddNumber gives a handle image 1 and a phone number
  // image 2, and cmdOK_Click tells the two apart by that image.
  ImageList1->Add(fncDesignPicture("ZINDOLOGO.BMP"));
  ImageList1->Add(fncDesignPicture("ZINDOCALLNOW.BMP"));
  Image1 = Add<forms::Image>("Image1");
  Image1->Move(120, 120, 360, 360);
  Image1->Picture(fncDesignPicture("CONFERENCE.BMP"));
  lblConferenceExpl = Add<forms::ButtonPlus>("lblConferenceExpl");
  lblConferenceExpl->Move(600, 0, 6735, 495);
  lblConferenceExpl->Frameless(true);
  lblConferenceExpl->CaptionAlign(0);
  lblConferenceExpl->Caption("LNGZINDOCONFERENCEEXPL");
  picExternal = Add<forms::PictureBox>("picExternal");
  picExternal->Move(120, 600, 7095, 3495);
  picInternal = Add<forms::PictureBox>("picInternal", picExternal);
  // Far taller than picExternal, which contains it and clips it; scrolling slides this inner
  // picture up and down.
  picInternal->Move(0, 0, 7095, 48000);
  VScroll1 = Add<forms::VScrollBar>("VScroll1");
  VScroll1->Move(7200, 600, 255, 3495);
  cmdOK = Add<forms::CommandButton>("cmdOK");
  cmdOK->Move(4440, 4200, 1455, 495);
  cmdOK->Caption("LNGOK");
  cmdOK->Default(true);
  cmdCancel = Add<forms::CommandButton>("cmdCancel");
  cmdCancel->Move(6000, 4200, 1455, 495);
  cmdCancel->Caption("LNGCANCEL");
  cmdCancel->Cancel(true);

  // Element 0 of the four arrays is made at design time and serves as the first row. Further rows
  // are loaded at run time and placed relative to the row before.
  auto chk = AddElement<forms::CheckBox>("chkAttendeeName", 0, picInternal);
  chk->Move(480, 120, 2415, 255);
  chk->Value(forms::vbChecked);
  auto combo = AddElement<forms::ImageCombo>("imgPhoneNumber", 0, picInternal);
  combo->Move(3000, 120, 3855, 330);
  auto status = AddElement<forms::ButtonPlus>("imgOnlineStatus", 0, picInternal);
  status->Move(0, 0, 495, 495);
  status->Frameless(true);
  auto line = AddElement<forms::Line>("linPhoneDivider", 0, picInternal);
  line->X1(0), line->Y1(480), line->X2(7080), line->Y2(480);
  line->Visible(false);

  // The handlers hold the form weakly, so its own connections do not keep it alive, and an event
  // that comes after its end does nothing.
  std::weak_ptr<frmConference> weak = std::static_pointer_cast<frmConference>(shared_from_this());
  auto handler = [weak](void (frmConference::*member)()) {
    return [weak, member] {
      if (auto self = weak.lock()) ((*self).*member)();
    };
  };
  On(VScroll1->Change, handler(&frmConference::VScroll1_Change));
  On(cmdOK->Click, handler(&frmConference::cmdOK_Click));
  On(cmdCancel->Click, handler(&frmConference::cmdCancel_Click));
}

void frmConference::Form_Load() {
  // Too few rows make subAddRecips unload the form during its own load; this keeps the object
  // alive until the method is done.
  auto self = std::static_pointer_cast<frmConference>(shared_from_this());
  runtime::Trap("frmConference.Form_Load", [&](runtime::Steps& Step) {
    Step(1);
    modGenericLanguages::subSetFormCharSet(*this);
    Caption(modLangs::fncLNGZINDOCONFERENCE());
    lblConferenceExpl->Caption(modLangs::fncLNGZINDOCONFERENCEEXPL());
    cmdOK->Caption(modLangs::fncLNGOK());
    cmdCancel->Caption(modLangs::fncLNGCANCEL());
    Step(2);
    imgPhoneNumber(0)->ImageList(ImageList1);
    // Means that no row is in use, although the controls of row 0 exist. It must be set before the
    // recipients are added, since subAddRow counts on from it.
    intLastRow = -1;
    Step(3);
    subAddRecips();
    Step(4);
    gblnRebuildToolbar = true;
  });
  // Outside the trap, so the recipients are released after a failed load as well.
  objRecips.reset();
}

void frmConference::subAddRecips() {
  runtime::Trap("subAddRecips", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Adding recipients to controls");
    Step(2);
    if (objRecips) {
      const std::string strOwn = modRedemption::fncGetCurrentUserEmail();
      for (const Variant& v : objRecips->Snapshot()) {
        const runtime::ObjectPtr entry = v.IsObject() ? v.Obj() : nullptr;
        if (!entry) continue;
        // Leaves out the user's own entry. Just the entry's address is put in lower case here, so
        // strOwn must already be lower case to match.
        if (runtime::LCase(runtime::CStr(GetProperty(entry, "Address"))) == strOwn) continue;
        // The row comes first because subAddRecipientInfo writes to whatever row intLastRow names,
        // and removes that row when it finds nothing to call.
        subAddRow();
        subAddRecipientInfo(entry);
      }
    }
    Step(3);
    const int intRows = intLastRow + 1;
    if (intRows >= 9) {
      picInternal->Height(intRows * kRowStep);
      const int intHeight = picInternal->Height();
      // The range is what sticks out below the frame: nine rows give 3600 - 3495 = 105, just
      // enough to bring the last row into view.
      VScroll1->Max(intHeight - picExternal->Height());
      VScroll1->SmallChange(static_cast<int>(std::lround(intHeight / 10.0)));
      VScroll1->LargeChange(static_cast<int>(std::lround(intHeight / 4.0)));
    } else if (intRows >= 3) {
      // Three to eight rows fit, so the form shrinks to them instead of scrolling. Three rows give
      // pictures of 1200, a form of 3000 and buttons at 2000.
      VScroll1->Visible(false);
      picExternal->BorderStyle(0);
      picInternal->BorderStyle(0);
      picExternal->Height(intRows * kRowStep);
      picInternal->Height(intRows * kRowStep);
      Height(intRows * kRowStep + 1800);
      cmdOK->Top(Height() - 1000);
      cmdCancel->Top(Height() - 1000);
    } else {
      Step(4);
      modAssistant::subShowMessage(gouaOutlook, "Not enough phone numbers found to make a conference call!");
      Unload();
    }
  });
}

void frmConference::subAddRow() {
  runtime::Trap("subAddRow", [&](runtime::Steps& Step) {
    Step(1);
    // From -1 the count goes to 0, and from 1 or more to the next row. At 0 it moves on only if
    // row 0 has numbers: that row cannot be unloaded, so when its person had none it is used again
    // for the next one.
    if (intLastRow != 0) ++intLastRow;
    else if (imgPhoneNumber(0)->Count() > 0) ++intLastRow;
    Step(2);
    if (intLastRow == 0) {
      // Row 0 used again: nothing of the person it showed before may stay with it.
      chkAttendeeName(0)->Tag("");
      imgOnlineStatus(0)->Picture(nullptr);
      return;
    }
    Step(3);
    const int i = intLastRow;
    auto chk = chkAttendeeName.Load(i);
    // Placed one step below the row before, which makes row 3 start at 120 + 3 * 400 = 1320.
    chk->Top(chkAttendeeName(i - 1)->Top() + kRowStep);
    chk->Visible(true);
    chk->Value(forms::vbChecked);
    chk->Tag("");
    auto combo = imgPhoneNumber.Load(i);
    combo->Top(imgPhoneNumber(i - 1)->Top() + kRowStep);
    combo->Visible(true);
    combo->Text(std::to_string(i));
    auto status = imgOnlineStatus.Load(i);
    status->Top(imgOnlineStatus(i - 1)->Top() + kRowStep);
    status->Visible(true);
    status->Picture(nullptr);
    auto line = linPhoneDivider.Load(i);
    line->Y1(linPhoneDivider(i - 1)->Y1() + kRowStep);
    line->Y2(linPhoneDivider(i - 1)->Y2() + kRowStep);
  });
}

void frmConference::subAddRecipientInfo(const runtime::ObjectPtr& objEntry) {
  runtime::Trap("subAddRecipientInfo", [&](runtime::Steps& Step) {
    Step(1);
    if (!objEntry) return;
    const std::string strName = runtime::CStr(GetProperty(objEntry, "Name"));
    const std::string strAddress = runtime::CStr(GetProperty(objEntry, "Address"));
    subLog("Adding information for user " + strName);
    Step(2);
    chkAttendeeName(intLastRow)->Caption(modAnalyzeCommon::fncCleanName(strName, strAddress));
    Step(3);
    // An Exchange entry carries its numbers itself, read by tag. For other types they come from
    // the contact indexed under the address in lower case.
    if (runtime::CStr(GetProperty(objEntry, "Type")) == "EX") {
      for (const auto& [tag, label] : ExchangeNumbers()) {
        const Variant value = GetProperty(objEntry, "Fields", {Variant(tag)});
        // A missing field becomes an empty text, which subAddNumber skips.
        subAddNumber(label, value.IsEmpty() || value.IsNull() ? std::string() : runtime::CStr(value), true);
      }
    } else {
      Step(4);
      cOutlookContactPtr entry;
      const std::string strKey = runtime::LCase(strAddress);
      if (auto index = gcolContactsByEmail; index && index->Exists(strKey))
        entry = index->Item(Variant(strKey)).As<cOutlookContact>();
      outlook::ItemPtr contact = entry ? entry->GetContact() : nullptr;
      if (!contact) {
        // Nobody to call: the row goes back, and the row before it keeps its own choice.
        subRemoveRow();
        return;
      }
      const std::string strHandle = contact->Text("RadioTelephoneNumber");
      // Added before the phone numbers, so a contact with a handle has it preselected.
      subAddNumber("", strHandle, false);
      for (const auto& [field, label] : ContactNumbers()) subAddNumber(label, contact->Text(field), true);
      Step(5);
      // The status picture needs a handle that is among the known users; if anything on that path
      // is missing the picture stays empty.
      if (!strHandle.empty()) {
        auto settings = gcSettings;
        auto users = settings && settings->Users ? settings->Users->colUsers : nullptr;
        if (users && users->Exists(strHandle)) {
          if (auto user = users->Item(Variant(strHandle)).As<cZindoUser>()) {
            const std::string strBitmap = modZindoCommands::fncStatusBitmap(user->OnlineCode);
            imgOnlineStatus(intLastRow)->Picture(forms::LoadResPicture(Variant(strBitmap)));
          }
        }
      }
      Step(6);
      // cmdOK_Click collects these addresses for the call. Rows from Exchange entries keep an
      // empty tag and add none.
      chkAttendeeName(intLastRow)->Tag(entry->EmailAddress);
    }
    Step(7);
    auto combo = imgPhoneNumber(intLastRow);
    // A row without numbers is given back; otherwise its first number is chosen, so that OK works
    // without a further click.
    if (combo->Count() == 0) subRemoveRow();
    else combo->SelectedItem(combo->Item(1));
  });
}

void frmConference::subAddNumber(const std::string& strLabel, const std::string& strNumber, bool blnPhone) {
  const std::string strTrimmed = runtime::Trim(strNumber);
  if (strTrimmed.empty()) return;
  // A number the row already lists is left out.
  runtime::Ignore([&] {
    // The key is the number as given behind an underscore, such as "_+31 30 123 4567"; cmdOK_Click
    // cuts off that first character to get the number back. A second entry with the same key
    // raises, and the error is ignored.
    imgPhoneNumber(intLastRow)->Add("_" + strNumber, strLabel + " " + strNumber, blnPhone ? 2 : 1);
  });
  runtime::Err().Clear();
}

void frmConference::subRemoveRow() {
  // Row 0 holds the design-time controls and stays, with intLastRow still 0; subAddRow then fills
  // it anew.
  if (intLastRow <= 0) return;
  const int i = intLastRow;
  chkAttendeeName.Unload(i);
  imgPhoneNumber.Unload(i);
  imgOnlineStatus.Unload(i);
  linPhoneDivider.Unload(i);
  --intLastRow;
}

// The picture moves against the scroll value: at 105 its top is at -105, which shows what lay 105
// lower.
void frmConference::VScroll1_Change() { picInternal->Top(-VScroll1->Value()); }

void frmConference::cmdOK_Click() {
  auto self = std::static_pointer_cast<frmConference>(shared_from_this());
  runtime::Trap("frmConferenc.cmdOK_Click", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Figuring out who to call etc");
    Step(2);
    std::string strNumbers;
    std::string strEmails;
    for (int i = 0; i <= intLastRow; ++i) {
      if (chkAttendeeName(i)->Value() != forms::vbChecked) continue;
      // A row without a chosen entry has nothing to call.
      auto item = imgPhoneNumber(i)->SelectedItem();
      if (!item) continue;
      // A phone number goes as a single call's would: as stored ("+31 30 123 4567") no client
      // can dial it.
      std::string strTarget = runtime::Mid(item->Key(), 2);
      // Handles, with image 1, are passed on unchanged.
      if (item->Image() == 2) strTarget = modZindoCommands::fncPreparePhoneNumber(strTarget);
      strNumbers += strTarget + ", ";
      const std::string& strTag = chkAttendeeName(i)->Tag();
      if (!strTag.empty()) strEmails += strTag + ", ";
    }
    Step(3);
    // A lone target of one character makes 3 with its separator and starts no call.
    if (runtime::Len(strNumbers) > 3) {
      // Removes the last separator, turning "a, b, " into "a, b". The address list may be shorter
      // than the list of numbers, so the two do not pair up by position.
      strNumbers.resize(strNumbers.size() - 2);
      if (!strEmails.empty()) strEmails.resize(strEmails.size() - 2);
      modZindoCommands::subDoZindoCommand(modLangs::fncLNGCALL(), strNumbers, "", strEmails);
    }
  });
  // Stands outside the trap, so the form closes whether or not the call could be started.
  Unload();
}

void frmConference::cmdCancel_Click() { Unload(); }

}  // namespace addin
