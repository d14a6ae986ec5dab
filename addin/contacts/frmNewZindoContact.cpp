/*
 * Adds the address in strFullName to an existing Outlook contact that the user picks by name, then
 * reports whether and in which slot it was stored. The string members must be set before
 * Form_Load, which writes the captions and then fills the combo. The contacts are fetched once
 * into colContacts and shared from there: fncFindBestMatch scores them, and cmdOK_Click searches
 * them again for the chosen entry. The full name is the only link between a combo row and its
 * contact.
 */
#include "addin/contacts/frmNewZindoContact.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "addin/contacts/modFindMatches.h"
#include "addin/contacts/modRedemption.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/cOutlookFolder.h"
#include "addin/core/modAssistant.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modGenericLanguages.h"
#include "addin/core/modLangs.h"
#include "addin/contacts/modDesignPictures.h"
#include "forms/Resources.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"


namespace addin {

using modErroHandling::subLog;
using runtime::Variant;

namespace {

const std::string kCrLf = "\r\n";

}  // namespace

frmNewZindoContact::frmNewZindoContact() : forms::Form("frmNewZindoContact") {
  // The members the dispatcher sets, also reachable by name.
  using Field = std::pair<const char*, std::string*>;
  // The accessors point straight at this form's strings, so a value set by name is what Form_Load
  // shows and cmdOK_Click stores; they are valid only while the form lives.
  for (auto [name, member] : std::initializer_list<Field>{
           {"strHandle", &strHandle}, {"strFullName", &strFullName}, {"strExplanation", &strExplanation}}) {
    DefineProperty(name, [member = member](auto&) { return Variant(*member); },
                   [member = member](auto&, const Variant& v) { *member = runtime::CStr(v); });
  }
}

void frmNewZindoContact::Design() {
  BorderStyle(forms::vbFixedDialog);
  MinButton(false);
  MaxButton(false);
  ShowInTaskbar(false);
  StartUpPosition(forms::vbStartUpOwner);
  Width(6030);
  Height(2070);
  Caption("Dialog Caption");
  imgContact = Add<forms::ImageList>("imgContact");
  imgContact->Add(fncDesignPicture("ZINDOME.BMP"));
  lblZindoUserAdded = Add<forms::ButtonPlus>("lblZindoUserAdded");
  lblZindoUserAdded->Move(120, 120, 5775, 735);
  lblZindoUserAdded->Frameless(true);
  lblZindoUserAdded->CaptionAlign(0);
  cmbOutlookContacts = Add<forms::ImageCombo>("cmbOutlookContacts");
  cmbOutlookContacts->Move(240, 960, 5655, 330);
  cmbOutlookContacts->ImageList(imgContact);
  cmdOK = Add<forms::CommandButton>("cmdOK");
  cmdOK->Move(2880, 1440, 1455, 495);
  cmdOK->Caption("LNGOK");
  cmdOK->Default(true);
  cmdCancel = Add<forms::CommandButton>("cmdCancel");
  cmdCancel->Move(4440, 1440, 1455, 495);
  cmdCancel->Caption("LNGCANCEL");
  cmdCancel->Cancel(true);

  // A weak pointer avoids a cycle from form to control to handler and back to the form; an event
  // that comes after the form is gone does nothing.
  std::weak_ptr<frmNewZindoContact> weak = std::static_pointer_cast<frmNewZindoContact>(shared_from_this());
  auto handler = [weak](void (frmNewZindoContact::*member)()) {
    return [weak, member] {
      if (auto self = weak.lock()) ((*self).*member)();
    };
  };
  On(cmdOK->Click, handler(&frmNewZindoContact::cmdOK_Click));
  On(cmdCancel->Click, handler(&frmNewZindoContact::cmdCancel_Click));
}

void frmNewZindoContact::Form_Load() {
  subSetCaptions();
  subFillCombo();
  gblnRebuildToolbar = true;
}

void frmNewZindoContact::subSetCaptions() {
  modGenericLanguages::subSetFormCharSet(*this);
  cmdCancel->Caption(modLangs::fncLNGCANCEL());
  cmdOK->Caption(modLangs::fncLNGOK());
  lblZindoUserAdded->Caption(strExplanation);
}

void frmNewZindoContact::subFillCombo() {
  auto self = std::static_pointer_cast<frmNewZindoContact>(shared_from_this());
  runtime::Trap("frmNewZindoContact.subFillCombo", [&](runtime::Steps& Step) {
    Step(1);
    colContacts = modRedemption::fncGetUniqueContacts(true);
    // With an empty collection in place of null the later steps need no special case: the combo
    // stays empty and OK just closes the dialog.
    if (!colContacts) colContacts = runtime::NewCollection();
    Step(2);
    std::vector<std::string> names;
    for (const Variant& v : colContacts->Snapshot())
      if (auto entry = v.As<cOutlookContact>()) names.push_back(entry->FullName);
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return runtime::SortLess(a, b); });
    cmbOutlookContacts->Clear();
    // The name serves as key and text alike, which relies on the collection holding each name
    // once. Image 1 is the single picture added in Design.
    for (const std::string& name : names) cmbOutlookContacts->Add(name, name, 1);
    Step(3);
    const std::int16_t intBest = fncFindBestMatch();
    // Position 0 means that nobody fitted; the user then starts without a selection.
    if (intBest > 0) cmbOutlookContacts->SelectedItem(cmbOutlookContacts->Item(intBest));
  });
}

// Works in two passes because the combo is sorted and colContacts is not: the first finds the best
// name in the collection, the second finds that name's 1-based position in the combo. The combo
// must therefore be filled before the call. The result is 0 when nothing matches.
std::int16_t frmNewZindoContact::fncFindBestMatch() {
  std::int16_t intPosition = 0;
  runtime::Trap("fncFindBestMatch", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Finding best match for " + strFullName);
    Step(2);
    const std::string strMatch = runtime::LCase(runtime::Trim(strFullName));
    std::int16_t intBest = 0;
    std::string strBestName;
    bool blnFound = false;
    if (colContacts) {
      for (const Variant& v : colContacts->Snapshot()) {
        auto entry = v.As<cOutlookContact>();
        if (!entry) continue;
        const std::int16_t intScore =
            modFindMatches::fncGetScore(strMatch, runtime::LCase(runtime::Trim(entry->FullName)));
        // Only a strictly better score replaces the best so far, so the first of equals stays:
        // scores of 30, 70 and 70 pick the second contact. Since intBest starts at 0, a score of 0
        // never wins.
        if (intScore <= intBest) continue;
        strBestName = entry->FullName;
        blnFound = true;
        // 100 is taken as the top score, so the remaining contacts need not be compared.
        if (intScore == 100) break;
        intBest = intScore;
      }
    }
    Step(3);
    // Nobody scoring above 0 is no match, even for a contact without a name.
    if (!blnFound) return;
    for (int i = 1; i <= cmbOutlookContacts->Count(); ++i) {
      if (cmbOutlookContacts->Item(i)->Text() == strBestName) {
        intPosition = static_cast<std::int16_t>(i);
        return;
      }
    }
  });
  return intPosition;
}

// The early returns leave only the trapped lambda, so the Unload after it still runs and the
// dialog closes even when nothing was added.
void frmNewZindoContact::cmdOK_Click() {
  auto self = std::static_pointer_cast<frmNewZindoContact>(shared_from_this());
  runtime::Trap("frmNewZindoContact.cmdOK_Click", [&](runtime::Steps& Step) {
    Step(1);
    // Without a chosen entry nothing is added (not even to a contact without a name).
    auto item = cmbOutlookContacts->SelectedItem();
    if (!item || !colContacts) return;
    cOutlookContactPtr found;
    // Goes back from the chosen text to its index entry; the first one with that full name is
    // used.
    for (const Variant& v : colContacts->Snapshot()) {
      auto entry = v.As<cOutlookContact>();
      if (entry && entry->FullName == item->Text()) {
        found = entry;
        break;
      }
    }
    if (!found) return;
    Step(2);
    outlook::ItemPtr contact = found->GetContact();
    if (!contact) return;
    const std::int16_t intSlot = modRedemption::fncAddEmailToContact(contact, strFullName);
    Step(3);
    std::string strText;
    // Outlook contacts have three e-mail fields, so 1 to 3 is the slot that took the address. Any
    // other result is reported as not added.
    if (intSlot >= 1 && intSlot <= 3) {
      // The placeholders are matched together with the blanks around them, so that an X or Y
      // within a word is not replaced. Each inserted value starts on a line of its own.
      strText = runtime::Replace(modLangs::fncLNGEMAILADDED(), " X ", kCrLf + strFullName + " ");
      strText = runtime::Replace(strText, " Y ", kCrLf + found->FullName + " ");
      strText = runtime::Replace(strText, " Z!", std::to_string(intSlot) + "!");
    } else {
      strText = runtime::Replace(modLangs::fncLNGEMAILNOTADDED(), " X ", kCrLf + strFullName + " ");
      strText = runtime::Replace(strText, "Y!", kCrLf + found->FullName + "!");
    }
    modAssistant::subShowMessage(gouaOutlook, strText);
  });
  Unload();
}

void frmNewZindoContact::cmdCancel_Click() { Unload(); }

}  // namespace addin
