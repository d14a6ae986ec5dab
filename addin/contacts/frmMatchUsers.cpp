/*
 * Ties a person to one of the cached friends by writing the friend's handle into the
 * RadioTelephoneNumber field of an Outlook contact. The three string members, also settable by
 * name, must be filled before Form_Load reads them. Design builds the controls and wires their
 * events; Form_Load sets the texts and has subLoadResults fill the combo and preselect an entry.
 * The key of the selected entry is copied to txtUserName, and cmdOK_Click saves what stands in
 * that box, not the selection itself. The last function registers the contact dialogs by class
 * name.
 */
#include "addin/contacts/frmMatchUsers.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

#include "addin/contacts/frmConference.h"
#include "addin/contacts/frmNewZindoContact.h"
#include "addin/contacts/modFindMatches.h"
#include "addin/contacts/modRedemption.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/cOutlookFolder.h"
#include "addin/core/cSettings.h"
#include "addin/core/cZindoUser.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modGenericLanguages.h"
#include "addin/core/modLangs.h"
#include "addin/core/modZindoCommands.h"
#include "addin/windows/cToolBarItem.h"
#include "addin/contacts/modDesignPictures.h"
#include "forms/Resources.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"


namespace addin {

using modErroHandling::subLog;
using runtime::Variant;

namespace {

// The status pictures of the friends, in the order of fncGetIcon; a picture missing from this
// build's resources leaves a blank one, so the numbering stays.
constexpr const char* kStatusPictures[] = {"ZINDOONLINE.BMP", "ZINDOAWAY.BMP", "ZINDONOTAVAILABLE.BMP",
                                           "ZINDODONTDISTURB.BMP", "ZINDOOFFLINE.BMP", "ZINDOINVISIBLE.BMP",
                                           "ZINDOUNKNOWN.BMP"};

// The distinct e-mail addresses of a contact.
std::vector<std::string> ContactAddresses(const outlook::ItemPtr& contact) {
  std::vector<std::string> addresses;
  if (auto col = modRedemption::fncGetEmailsFromContact(contact))
    for (const Variant& v : col->Snapshot()) addresses.push_back(runtime::CStr(v));
  return addresses;
}

// Null when there is no toolbar item or it has no contact; callers take both cases as "no contact
// known" and go on without one.
outlook::ItemPtr ToolbarContact() {
  auto toolbar = gcToolBarItem;
  return toolbar ? toolbar->ouiContactItem : nullptr;
}

// Missing settings raise error 91, so this is called from within a Trap. A missing user list is no
// error and gives an empty result, and entries that are not a cZindoUser are skipped.
std::vector<cZindoUserPtr> CachedFriends() {
  std::vector<cZindoUserPtr> users;
  auto settings = gcSettings;
  if (!settings) runtime::Raise(91);
  if (!settings->Users || !settings->Users->colUsers) return users;
  for (const Variant& v : settings->Users->colUsers->Snapshot())
    if (auto user = v.As<cZindoUser>()) users.push_back(user);
  return users;
}

}  // namespace

frmMatchUsers::frmMatchUsers() : forms::Form("frmMatchUsers") {
  // The members the dispatcher sets, also reachable by name.
  using Field = std::pair<const char*, std::string*>;
  // The accessors keep raw pointers to this form's own strings, so they must not be used after the
  // form is gone. The init-capture is needed because a structured binding cannot be captured
  // directly before C++20.
  for (auto [name, member] : std::initializer_list<Field>{
           {"strEmail", &strEmail}, {"strName", &strName}, {"strHandle", &strHandle}}) {
    DefineProperty(name, [member = member](auto&) { return Variant(*member); },
                   [member = member](auto&, const Variant& v) { *member = runtime::CStr(v); });
  }
}

void frmMatchUsers::Design() {
  BorderStyle(forms::vbFixedDialog);
  MinButton(false);
  MaxButton(false);
  StartUpPosition(forms::vbStartUpOwner);
  Width(7230);
  Height(2430);
  Caption("LNGFINDZINDOID");
  ImageList1 = Add<forms::ImageList>("ImageList1");
  // The order of adding is what gives each picture its 1-based position, and fncGetIcon returns
  // those positions.
  for (const char* picture : kStatusPictures) ImageList1->Add(fncDesignPicture(picture));
  lblFindExpl = Add<forms::Label>("lblFindExpl");
  lblFindExpl->Move(120, 120, 6975, 375);
  lblFindExpl->Caption("LNGFINDZINDOEXPL");
  Picture1 = Add<forms::PictureBox>("Picture1");
  Picture1->Move(120, 480, 255, 255);
  Picture1->BorderStyle(0);
  Picture1->Picture(fncDesignPicture("ZINDOLOGO.BMP"));
  cmbZindoFriends = Add<forms::ImageCombo>("cmbZindoFriends");
  cmbZindoFriends->Move(480, 480, 6615, 330);
  lblFindExpl2 = Add<forms::Label>("lblFindExpl2");
  lblFindExpl2->Move(120, 720, 6975, 375);
  lblFindExpl2->Caption("LNGFINDZINDOEXPL2");
  txtUserName = Add<forms::TextBox>("txtUserName");
  txtUserName->Move(480, 1080, 2055, 285);
  lblFindZindoExpl3 = Add<forms::Label>("lblFindZindoExpl3");
  lblFindZindoExpl3->Move(240, 1440, 6855, 375);
  lblFindZindoExpl3->Caption("LNGFINDZINDOEXPL3");
  lblFindZindoExpl3->Visible(false);
  // The directory search through this button is kept in the layout but never offered.
  cmdFind = Add<forms::CommandButton>("cmdFind");
  cmdFind->Move(120, 1800, 1935, 495);
  cmdFind->Caption("LNGSEARCHZINDO");
  cmdFind->Visible(false);
  cmdOK = Add<forms::CommandButton>("cmdOK");
  cmdOK->Move(4080, 1800, 1455, 495);
  cmdOK->Caption("LNGOK");
  cmdOK->Default(true);
  cmdCancel = Add<forms::CommandButton>("cmdCancel");
  cmdCancel->Move(5640, 1800, 1455, 495);
  cmdCancel->Caption("LNGCANCEL");
  cmdCancel->Cancel(true);

  // The handlers hold the form weakly: the form owns the controls and the controls own the
  // handlers, so a strong pointer here would keep the form alive in a cycle. shared_from_this also
  // needs an existing owner, so this cannot move to the constructor.
  std::weak_ptr<frmMatchUsers> weak = std::static_pointer_cast<frmMatchUsers>(shared_from_this());
  auto handler = [weak](void (frmMatchUsers::*member)()) {
    return [weak, member] {
      if (auto self = weak.lock()) ((*self).*member)();
    };
  };
  On(cmbZindoFriends->Click, handler(&frmMatchUsers::cmbZindoFriends_Click));
  // Click and Change share one handler, so the text box follows the combo whichever event reports
  // the new choice.
  On(cmbZindoFriends->Change, handler(&frmMatchUsers::cmbZindoFriends_Click));
  On(cmdOK->Click, handler(&frmMatchUsers::cmdOK_Click));
  On(cmdCancel->Click, handler(&frmMatchUsers::cmdCancel_Click));
  On(cmdFind->Click, handler(&frmMatchUsers::cmdFind_Click));
}

void frmMatchUsers::Form_Load() {
  modGenericLanguages::subSetFormCharSet(*this);
  const std::string strTrimmed = runtime::Trim(strName);
  // An empty strHandle means the person has no Zindo name yet and gives the "find" title;
  // otherwise the dialog is titled as an edit of the existing one.
  Caption((strHandle.empty() ? modLangs::fncLNGFINDZINDOID() : modLangs::fncLNGEDITZINDONUMBER()) + " " + strTrimmed);
  lblFindExpl->Caption(runtime::Replace(modLangs::fncLNGFINDZINDOEXPL(), "XXX", strTrimmed));
  lblFindExpl2->Caption(runtime::Replace(modLangs::fncLNGFINDZINDOEXPL2(), "XXX", strTrimmed));
  lblFindZindoExpl3->Caption(modLangs::fncLNGFINDZINDOEXPL3() + " " + strEmail);
  cmdFind->Caption(modLangs::fncLNGSEARCHZINDO() + "...");
  cmdOK->Caption(modLangs::fncLNGOK());
  cmdCancel->Caption(modLangs::fncLNGCANCEL());
  subLoadResults();
  // Set on loading, so it stays set even when the user cancels.
  gblnRebuildToolbar = true;
}

void frmMatchUsers::subLoadResults() {
  // Holds the form for the length of the call, so the members used in the trapped steps outlive an
  // unload in between.
  auto self = std::static_pointer_cast<frmMatchUsers>(shared_from_this());
  runtime::Trap("frmMatchUsers.subLoadResults", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Loading match results");
    cmbZindoFriends->ImageList(ImageList1);
    cmbZindoFriends->Clear();
    Step(2);
    struct Entry {
      std::string key, text;
      int image;
    };
    std::vector<Entry> entries;
    for (const cZindoUserPtr& user : CachedFriends()) {
      // The handle is the combo key and the value finally saved, so a friend without one cannot be
      // offered.
      if (user->Handle.empty()) continue;
      entries.push_back({user->Handle, user->GetName(false) + " (" + user->Handle + ")", fncGetIcon(user->OnlineCode)});
    }
    Step(3);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return runtime::SortLess(a.text, b.text); });
    Step(4);
    // The contact's own addresses replace the strEmail that was handed in, joined by commas.
    // Form_Load has already shown the old value, so the label is written again.
    if (auto contact = ToolbarContact()) {
      strEmail = runtime::Join(ContactAddresses(contact), ", ");
      lblFindZindoExpl3->Caption(modLangs::fncLNGFINDZINDOEXPL3() + " " + strEmail);
    }
    Step(5);
    int intSelect = 0;
    for (const Entry& entry : entries) {
      // A friend whose entry cannot be made (a Zindo name already listed) is left out.
      forms::ComboItemPtr item;
      runtime::Ignore([&] { item = cmbZindoFriends->Add(entry.key, entry.text, entry.image); });
      if (item && entry.key == strHandle && intSelect == 0) intSelect = item->Index();
    }
    runtime::Err().Clear();
    Step(6);
    // The name is matched only for a person without a handle. With one, just that exact friend is
    // preselected, or nobody if the friend is not listed.
    if (strHandle.empty()) intSelect = fncFindBestMatch(strName);
    Step(7);
    // Combo positions start at 1, so 0 stands for no match and leaves the selection alone.
    if (intSelect >= 1 && intSelect <= cmbZindoFriends->Count())
      cmbZindoFriends->SelectedItem(cmbZindoFriends->Item(intSelect));
  });
}

std::int16_t frmMatchUsers::fncFindBestMatch(const std::string& strToMatch) {
  std::int16_t intPosition = 0;
  runtime::Trap("fncFindBestMatch", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Finding best match for " + strToMatch);
    const std::string strMatch = runtime::LCase(runtime::Trim(strToMatch));
    Step(2);
    std::int16_t intBest = 0;
    std::string strBestHandle;
    for (const cZindoUserPtr& user : CachedFriends()) {
      const std::int16_t intScore =
          modFindMatches::fncGetScore(strMatch, runtime::LCase(runtime::Trim(user->GetName(false))));
      // A tie goes to the later friend, and a score of 0 still counts while nothing better is
      // known: scores of 0, 40 and 40 pick the third friend.
      if (intScore >= intBest) {
        strBestHandle = user->Handle;
        intBest = intScore;
      }
    }
    Step(3);
    for (int i = 1; i <= cmbZindoFriends->Count(); ++i) {
      const std::string& strText = cmbZindoFriends->Item(i)->Text();
      // Takes the handle back out of the text built by subLoadResults. In "Ann Lee (ann.lee1)" the
      // " (" is found at 8, Mid from 10 gives "ann.lee1)", and dropping the last character leaves
      // "ann.lee1".
      const long lngOpen = runtime::InStr(strText, " (");
      if (lngOpen == 0) continue;
      const std::string strTail = runtime::Mid(strText, lngOpen + 2);
      if (runtime::Left(strTail, runtime::Len(strTail) - 1) == strBestHandle) {
        intPosition = static_cast<std::int16_t>(i);
        return;
      }
    }
  });
  return intPosition;
}

// Turns an online code into a 1-based position in kStatusPictures: 0 and 7 share the offline
// picture at 5, and -1 gives the unknown one at 7. Codes not listed, such as 5, give 0, which is
// no position in the list.
std::int16_t frmMatchUsers::fncGetIcon(std::int32_t intOnlineCode) {
  switch (intOnlineCode) {
    case 0:
    case 7:
      return 5;
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
      return static_cast<std::int16_t>(intOnlineCode);
    case -1:
      return 7;
    default:
      return 0;
  }
}

void frmMatchUsers::cmbZindoFriends_Click() {
  auto item = cmbZindoFriends->SelectedItem();
  // Without a selection the box is emptied, and cmdOK_Click then does nothing.
  txtUserName->Text(item ? item->Key() : std::string());
}

void frmMatchUsers::cmdOK_Click() {
  auto self = std::static_pointer_cast<frmMatchUsers>(shared_from_this());
  // Returns before the trap and the Unload, so with an empty box the dialog stays open.
  if (txtUserName->Text().empty()) return;
  runtime::Trap("frmMatchUsers.cmdOK_Click", [&](runtime::Steps& Step) {
    Step(1);
    outlook::ItemPtr contact;
    bool blnNew = false;
    // The contact is looked for in three stages: the e-mail index, then the toolbar's contact, and
    // only then a new item. An index entry of another type leaves contact null and so falls
    // through to the next stage.
    if (auto index = gcolContactsByEmail; index && index->Exists(strEmail)) {
      Step(2);
      if (auto entry = index->Item(Variant(strEmail)).As<cOutlookContact>()) contact = entry->GetContact();
    }
    if (!contact) contact = ToolbarContact();
    if (!contact) {
      Step(3);
      auto app = gouaOutlook;
      if (!app) runtime::Raise(91);
      contact = app->CreateItem(outlook::olContactItem);
      // A new item knows nothing of the person yet, so it gets the address and name here; a
      // contact that already exists keeps its own.
      contact->SetText("Email1Address", strEmail);
      contact->SetText("FullName", strName);
      blnNew = true;
    }
    Step(4);
    contact->SetText("RadioTelephoneNumber", txtUserName->Text());
    contact->Save();
    Step(5);
    // The dialog is hidden first so that it does not stand over the new contact's window. That
    // window opens non-modally, and only for a contact created here.
    Hide();
    if (blnNew) contact->Display(false);
  });
  Unload();
}

void frmMatchUsers::cmdCancel_Click() { Unload(); }

void frmMatchUsers::cmdFind_Click() {
  // strEmail and strName are still read after Unload, so the form must be kept alive until the
  // search has been started.
  auto self = std::static_pointer_cast<frmMatchUsers>(shared_from_this());
  Unload();
  std::string strAddress = strEmail;
  modZindoCommands::subFindUserByEmail(strAddress, strName);
}

// Has to run before one of these dialogs is loaded by name. The names given here for frmMatchUsers
// and frmNewZindoContact are the same ones their constructors pass to the base class.
void RegisterContactsForms() {
  forms::RegisterFormClass<frmMatchUsers>("frmMatchUsers");
  forms::RegisterFormClass<frmConference>("frmConference");
  forms::RegisterFormClass<frmNewZindoContact>("frmNewZindoContact");
}

}  // namespace addin
