/*
 * Loads and saves the add-in's settings and owns the link to the Zindo back-end. The values live
 * in one item, found by its subject in the parent folder of the default Contacts folder.
 * GetSettings reads them, then the phrases and users, then creates the back-end and, where a
 * feature needs them, the contact indexes. Back-end events arrive through the subscription made in
 * the objZindoBE setter and update the status, toolbar, user cache and contacts. Many of these
 * calls can shut the add-in down, so the longer methods hold a reference to the object and compare
 * it with gcSettings before they go on.
 */
#include "addin/core/cSettings.h"
#include "addin/settings/cCountries.h"

#include "addin/contacts/cOutlookFreeBusy.h"
#include "addin/contacts/modHandleIncoming.h"
#include "addin/contacts/modRedemption.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/modAssistant.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modMain.h"
#include "addin/core/modOutlookCode.h"
#include "addin/core/modZindoCommands.h"
#include "addin/windows/cToolBarItem.h"
#include "addin/windows/modCustomToolbarButtons.h"
#include "com/Com.h"
#include "common/modScriptingReplacements.h"
#include "forms/Forms.h"
#include "runtime/Classes.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace addin {

using modErroHandling::subLog;
using runtime::CallMethod;
using runtime::GetProperty;
using runtime::ObjectPtr;
using runtime::Variant;
using namespace modOutlookCode;

namespace {
const std::string kCrLf = "\r\n";
}

cSettings::cSettings()
    : objJournalFolder(std::make_shared<cOutlookFolder>()),
      Users(std::make_shared<cZindoFriends>()),
      colContactItems(std::make_shared<cContactFolders>()) {
  objCountries = std::make_shared<cCountries>();
  // A new settings object has no phrases yet, whatever an earlier one had loaded.
  modGenericLanguages::strLoadedLanguage().clear();
}

cSettings::~cSettings() {
  objJournalFolder.reset();
  // The event subscription ends before the back-end it belongs to is released.
  beEvents_.reset();
  objZindoBE_.reset();
  Users.reset();
  objCountries.reset();
  objPhrases.reset();
  colContactItems.reset();
}

// Works only while a shared_ptr owns the object, so not in the constructor or destructor. Methods
// keep the result in a local: when a shut-down empties gcSettings in mid-call, the object still
// lives until they return.
std::shared_ptr<cSettings> cSettings::Self() {
  return std::static_pointer_cast<cSettings>(shared_from_this());
}

void cSettings::objZindoBE(ObjectPtr backEnd) {
  // The old subscription goes first, so a replaced back-end can no longer call in. Passing null
  // only disconnects.
  beEvents_.reset();
  objZindoBE_ = std::move(backEnd);
  if (!objZindoBE_) return;
  // The subscription is a member of this object; a strong reference in its handler would form a
  // cycle and keep the settings alive for good.
  std::weak_ptr<cSettings> weak = Self();
  runtime::Ignore([&] {
    beEvents_ = com::Advise(objZindoBE_, [weak](std::string_view event, std::vector<Variant>& args) {
      auto self = weak.lock();  // held until the handler returns, whatever it shuts down
      if (!self) return;
      auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : Variant(); };
      // A failing handler must not throw into the back-end that raised the event, so its error is
      // dropped here and cleared after. Event names not listed are ignored.
      runtime::Ignore([&] {
        if (event == "ZindoCommError") self->objZindoBE_ZindoCommError(runtime::CatText(arg(0)));
        else if (event == "ZindoFoundUser") self->objZindoBE_ZindoFoundUser(arg(0).Obj());
        else if (event == "ZindoUserStatusUpdate")
          self->objZindoBE_ZindoUserStatusUpdate(arg(0).Obj(), runtime::CBool(arg(1)));
        else if (event == "NewCall") self->objZindoBE_NewCall(runtime::CatText(arg(0)));
        else if (event == "InCallStatusChange") self->objZindoBE_InCallStatusChange();
        else if (event == "OnlineStatusChanged") self->objZindoBE_OnlineStatusChanged();
      });
      runtime::Err().Clear();
    });
  });
  runtime::Err().Clear();
}

outlook::ItemPtr cSettings::fncGetSettingsItem() {
  auto self = Self();
  outlook::ItemPtr item;
  outlook::FolderPtr folder;
  std::string strLastError;
  // Runs one step, goes on after a failure and remembers its description; the last one is shown if
  // no item can be had in the end.
  auto skip = [&](auto&& f) {
    if (!runtime::Ignore(f)) strLastError = runtime::Err().Description;
  };
  auto lookUp = [&] {
    skip([&] {
      if (!folder) runtime::Raise(91);
      item = folder->GetItems()->Item(Variant(kSettingsSubject));
    });
  };
  skip([&] {
    outlook::ApplicationPtr app = gouaOutlook;
    if (!app) runtime::Raise(91);
    auto contacts = app->GetNamespace("MAPI")->GetDefaultFolder(outlook::olFolderContacts);
    folder = std::dynamic_pointer_cast<outlook::MAPIFolder>(contacts->Parent());
    if (!folder) runtime::Raise(91);
  });
  lookUp();
  // A lookup that gives nothing, or an item with another subject, counts as a first run. The flag
  // has two effects: an item is created below, and GetSettings later shows the settings form.
  if (!item || item->Subject() != kSettingsSubject) blnInstall = true;
  if (blnInstall) {
    skip([&] {
      if (!folder) runtime::Raise(91);
      outlook::ItemPtr created = folder->GetItems()->Add();
      created->SetSubject(kSettingsSubject);
      created->Save();
      created->Move(folder);
    });
    // The new item is looked up again instead of being returned directly, so the caller gets the
    // one the folder holds under that subject.
    lookUp();
  }
  runtime::Err().Clear();
  if (item) return item;
  modAssistant::subShowMessage(gouaOutlook, "Failed to find settings item in current folder!" + kCrLf + strLastError);
  // Without a settings item the add-in cannot run, so it is shut down here; callers just return on
  // null.
  modMain::subShutDown();
  return nullptr;
}

void cSettings::GetSettings() {
  auto self = Self();
  outlook::ItemPtr item = fncGetSettingsItem();
  if (!item) return;
  // Anything below may shut the add-in down; then nothing more is read or made.
  auto shutDown = [&] { return gcSettings != self; };
  // A return inside the lambda leaves only the Trap, which then still reports success; this flag
  // carries the early end out to the code after it.
  bool blnEnded = false;
  const bool ok = runtime::Trap("cSettings.GetSettings", [&](runtime::Steps& Step) {
    Step(2);
    subLog("Getting settings from Outlook item in subfolder");
    Step(3);
    objJournalFolder->GetFromOutlookProps(item, "Journal");
    if ((blnEnded = shutDown())) return;
    Step(4);
    NewItemTemplate = fncGetLongProperty(item, "NewItemTemplate");
    if ((blnEnded = shutDown())) return;
    Step(5);
    auto yesNo = [&](const char* key, const Variant& def) {
      return runtime::CBool(fncGetOutlookValue(item, key, kTypeBoolean, def));
    };
    auto text = [&](const char* key, const char* def) {
      return runtime::CatText(fncGetOutlookValue(item, key, kTypeText, Variant(def)));
    };
    CreateJournalItems = yesNo("blnCreateJournalItems", Variant(false));
    CreateJournalIncomingCalls = yesNo("blnCreateJournalIncomingCalls", Variant(false));
    CreateContactForUnkownCaller = false;
    OpenContactOnIncomingCall = yesNo("blnOpenContactOnIncomingCall", Variant(false));
    DefaultPrefix = text("strDefaultPrefix", "+1");
    AssumeCountry = yesNo("blnAssumeCountry", Variant(""));
    ClearCityZero = yesNo("blnClearCityZero", Variant(""));
    Language = text("strLanguage", "English");
    CountryName = text("strCountryName", "USA");
    // Kept apart from the live handle: ZindoHandle falls back on it when there is no connection.
    strCachedZindoName_ = text("strCachedZindoName", "");
    SignNew = yesNo("blnZindoSignNew", Variant(false));
    SignReplies = yesNo("blnZindoSignReplies", Variant(false));
    SignBigIcon = yesNo("blnSignBigIcon", Variant(false));
    SignColor = text("strSignColor", "green");
    AnalyzeEmailBody = yesNo("blnAnalyzeEmailBody", Variant(true));
    ShowEmailToolbar = yesNo("blnShowEmailToolbar", Variant(true));
    SubjectToTopic = yesNo("blnSubjectToTopic", Variant(true));
    ShowCalendar = yesNo("blnShowCalendar", Variant(false));
    SendInvitationsGroupChat = yesNo("blnSendInvitationsGroupChat", Variant(false));
    InvitationSendBody = yesNo("blnInvitationSendBody", Variant(false));
    SetZindoStatus = yesNo("blnSetZindoStatus", Variant(""));
    MeetingZindoStatus =
        runtime::CInt(fncGetOutlookValue(item, "intMeetingZindoStatus", kTypeInteger, Variant(std::int16_t(1))));
    SearchZindoDir = yesNo("blnSearchZindoDir", Variant(false));
    AutoAddZindoNames = yesNo("blnAutoAddZindoNames", Variant(true));
    AutoCreateContacts = yesNo("blnAutoCreateContacts", Variant(false));
    Step(6);
    // The object exists only when the user wants the status set, so code that uses it has to allow
    // for null.
    if (SetZindoStatus) FreeBusyStatus = std::make_shared<cOutlookFreeBusy>();
    Step(7);
    // A language stored as empty text would get past the default above; it is replaced before the
    // phrases are read, which comes next.
    if (Language.empty()) Language = "English";
    Step(8);
    modGenericLanguages::subReadPhrases();
    if ((blnEnded = shutDown())) return;
    Step(9);
    Users->FromString(fncGetLongProperty(item, "ZindoUsers"));
    if ((blnEnded = shutDown())) return;
    Step(11);
    // A back-end that is already there is kept, so loading the settings again does not connect a
    // second time. False from CreateBackEnd means that the add-in has been shut down.
    if (!objZindoBE_ && !CreateBackEnd()) {
      blnEnded = true;
      return;
    }
    Step(12);
    // The indexes are built once, and only if one of the four features is on. With all four off,
    // or with an e-mail index already present, this step is skipped.
    if (!gcolContactsByEmail && (ShowEmailToolbar || AutoAddZindoNames || SearchZindoDir || AutoCreateContacts)) {
      modRedemption::subGetAllContacts();
      if ((blnEnded = shutDown())) return;
    }
  });
  if (!ok || blnEnded || shutDown()) return;
  if (blnInstall) {
    // On a first run the settings form opens modeless, so loading does not wait for the user. A
    // form that fails to open is no reason to stop.
    runtime::Ignore([] {
      forms::FormPtr form = forms::DefaultForm("frmSettings");
      if (!form) runtime::Raise(364);
      form->Show(forms::vbModeless);
    });
    runtime::Err().Clear();
    // Must be cleared: while the flag is set, fncGetSettingsItem creates another item on each
    // call, even when it finds one.
    blnInstall = false;
  }
  item.reset();
}

// Tries typed creation first, then runs the back-end program and creates the object by name.
// Returns false after a shut-down, and the caller must then stop. Going through the objZindoBE
// setter both times also subscribes to the events.
bool cSettings::CreateBackEnd() {
  auto self = Self();
  runtime::Ignore([] { subLog("Creating new ZindoOBE.ZindoComm Object"); });
  const bool blnTyped = runtime::Ignore([&] { objZindoBE(com::CreateTyped(kBackEndProgId)); });
  runtime::Err().Clear();
  if (!blnTyped) {
    // Run once, the program registers itself; the creation by name below waits a bounded
    // time for that registration.
    runtime::Ignore([] { modScriptingReplacements::subExecute("ZindoOBE", "", ""); });
    runtime::Err().Clear();
    // Running the program can let other code in; if the settings were replaced or released
    // meanwhile, no back-end is made for this object.
    if (gcSettings != self) return false;
  }
  // Also reached when the typed creation raised no error but gave no object.
  if (!objZindoBE_) {
    runtime::Ignore([&] { objZindoBE(runtime::CreateObject(kBackEndProgId)); });
    runtime::Err().Clear();
  }
  if (!objZindoBE_) {
    modAssistant::subShowMessage(gouaOutlook, "Zindo for Outlook installation is not correct!" + kCrLf +
                                                  "Please restart your computer and try to re-install the application." +
                                                  kCrLf + "We apologize for the trouble!");
    modMain::subShutDown();
    return false;
  }
  // The local reference keeps the back-end alive during Connect, even if a shut-down releases the
  // member.
  ObjectPtr be = objZindoBE_;
  if (blnTyped) {
    // After a typed creation a failed Connect is ignored and the object is kept.
    runtime::Ignore([&] { CallMethod(be, "Connect"); });
    runtime::Err().Clear();
    return true;
  }
  try {
    CallMethod(be, "Connect");
  } catch (const runtime::Error& e) {
    // After a creation by name a failed Connect is reported. The step number 11 and the method
    // name are those of GetSettings, which calls this function in that step.
    modErroHandling::subErrorHandler(e.Description, e.Number, 11, "cSettings.GetSettings");
  }
  // Reporting the error may have shut the add-in down, so the result depends on whether this
  // object is still the current one.
  return gcSettings == self;
}

void cSettings::SaveSettings() {
  auto self = Self();
  outlook::ItemPtr item = fncGetSettingsItem();
  // fncGetSettingsItem has already told the user and shut the add-in down in this case.
  if (!item) return;
  runtime::Trap("cSettings.SaveSettings", [&](runtime::Steps& Step) {
    auto shutDown = [&] { return gcSettings != self; };
    Step(2);
    subLog("Saving settings to Outlook item in subfolder");
    Step(3);
    objJournalFolder->SaveToOutlookProps(item, "Journal");
    if (shutDown()) return;
    Step(4);
    // A long text that could not be written whole and not be put back either leaves the item
    // unsaved, so the stored settings stay as they were.
    bool blnWhole = subFixLongProperty(item, NewItemTemplate, "NewItemTemplate");
    Step(5);
    // A value that cannot be written is reported, and the add-in is then shut down: the rest
    // is not written, and the item not saved.
    auto put = [&](const char* key, const Variant& value, int type) {
      // Tested before each value, so after a shut-down the remaining calls in the list do nothing.
      if (!shutDown()) subSetOutlookValue(item, key, value, type);
    };
    put("blnCreateJournalItems", Variant(CreateJournalItems), kTypeBoolean);
    put("blnCreateJournalIncomingCalls", Variant(CreateJournalIncomingCalls), kTypeBoolean);
    put("blnAssumeCountry", Variant(AssumeCountry), kTypeBoolean);
    put("blnCreateContactForUnkownCaller", Variant(CreateContactForUnkownCaller), kTypeBoolean);
    put("blnOpenContactOnIncomingCall", Variant(OpenContactOnIncomingCall), kTypeBoolean);
    put("strDefaultPrefix", Variant(DefaultPrefix), kTypeText);
    put("blnClearCityZero", Variant(ClearCityZero), kTypeText);
    put("strLanguage", Variant(Language), kTypeText);
    put("strCountryName", Variant(CountryName), kTypeText);
    put("blnZindoSignNew", Variant(SignNew), kTypeBoolean);
    put("blnAnalyzeEmailBody", Variant(AnalyzeEmailBody), kTypeBoolean);
    put("blnShowEmailToolbar", Variant(ShowEmailToolbar), kTypeBoolean);
    put("blnSubjectToTopic", Variant(SubjectToTopic), kTypeBoolean);
    put("blnSignBigIcon", Variant(SignBigIcon), kTypeBoolean);
    put("blnZindoSignReplies", Variant(SignReplies), kTypeBoolean);
    put("strSignColor", Variant(SignColor), kTypeText);
    put("blnSetZindoStatus", Variant(SetZindoStatus), kTypeBoolean);
    put("blnShowCalendar", Variant(ShowCalendar), kTypeBoolean);
    put("intMeetingZindoStatus", Variant(MeetingZindoStatus), kTypeInteger);
    put("blnSendInvitationsGroupChat", Variant(SendInvitationsGroupChat), kTypeBoolean);
    put("blnInvitationSendBody", Variant(InvitationSendBody), kTypeBoolean);
    put("blnSearchZindoDir", Variant(SearchZindoDir), kTypeBoolean);
    put("blnAutoAddZindoNames", Variant(AutoAddZindoNames), kTypeBoolean);
    put("blnAutoCreateContacts", Variant(AutoCreateContacts), kTypeBoolean);
    Step(6);
    if (shutDown()) return;
    // The call stands on the left of && so that the users are written even when the template was
    // not; in the other order a false blnWhole would skip it.
    blnWhole = subFixLongProperty(item, Users->ToString(), "ZindoUsers") && blnWhole;
    Step(7);
    // Stores the name for a later session, where ZindoHandle can return it without a connection.
    put("strCachedZindoName", Variant(ZindoHandle()), kTypeText);
    Step(8);
    if (cToolBarItemPtr toolbar = gcToolBarItem) toolbar->SaveToolbarSetting(item);
    Step(9);
    if (shutDown()) return;
    // The properties set above reach the store only with this Save, so leaving earlier keeps the
    // stored settings as they were.
    if (blnWhole) item->Save();
  });
  item.reset();
}

std::string cSettings::ZindoHandle() {
  auto self = Self();
  // The name is looked up until one is found and then kept, so later calls do not touch the
  // back-end. With no connection and no cached name the result is empty, and the next call tries
  // again.
  if (strZindoHandle_.empty()) {
    ObjectPtr be = objZindoBE_;
    if (modZindoCommands::fncVerifyConnection(false)) {
      runtime::Ignore([&] {
        // The back-end's answer may carry its command word: "CURRENTUSERHANDLE jonas" is kept as
        // "jonas".
        strZindoHandle_ = runtime::Replace(runtime::CStr(GetProperty(be, "CurrentUserHandle")),
                                           "CURRENTUSERHANDLE ", "");
      });
    } else if (!strCachedZindoName_.empty()) {
      strZindoHandle_ = strCachedZindoName_;
    }
    runtime::Err().Clear();
  }
  return strZindoHandle_;
}

// ---- back-end events --------------------------------------------------------------------------

void cSettings::objZindoBE_InCallStatusChange() {
  auto self = Self();
  ObjectPtr be = objZindoBE_;
  ZindoInCall = runtime::CBool(GetProperty(be, "InCall"));
  cToolBarItemPtr toolbar = gcToolBarItem;
  // The call state is stored above even when there is no toolbar or button to show it.
  if (!toolbar || !toolbar->cmdCall()) return;
  office::CommandBarButtonPtr button = toolbar->cmdCall();
  modCustomToolbarButtons::subLoadButtonImage(button, ZindoInCall ? "CALLEND.BMP" : "ZINDOCALLNOW.BMP", false);
  // Image and tag change together: in a call the button shows the end-call image and has the tag
  // "END", otherwise the tag is empty.
  button->SetTag(ZindoInCall ? "END" : "");
}

// The caller goes to the incoming-call handling of the contact indexes once they exist.
void cSettings::objZindoBE_NewCall(const std::string& strPhoneNumber) {
  auto self = Self();
  modHandleIncoming::subHandleIncoming(strPhoneNumber);
}

void cSettings::objZindoBE_OnlineStatusChanged() {
  auto self = Self();
  ObjectPtr be = objZindoBE_;
  // If reading the property fails, the assignment does not happen and the former status stays.
  OnlineStatus = runtime::CStr(GetProperty(be, "OnlineStatus"));
}

void cSettings::objZindoBE_ZindoCommError(const std::string& ErrorDescription) {
  auto self = Self();
  outlook::ApplicationPtr app = gouaOutlook;
  modAssistant::subShowMessage(app, ErrorDescription);
}

void cSettings::objZindoBE_ZindoFoundUser(const ObjectPtr& FoundUser) {
  auto self = Self();
  // A local reference keeps this index alive for the whole handler, even if the global is replaced
  // or released meanwhile.
  runtime::CollectionPtr index = gcolContactsByEmail;
  runtime::Trap("objZindoBE_ZindoFoundUser", [&](runtime::Steps& Step) {
    Step(1);
    subLog("Found a Zindo Friend with email " + runtime::CStr(GetProperty(FoundUser, "Email")));
    Step(2);
    // With the directory search off, a found user is only logged and no contact is changed.
    if (!SearchZindoDir) return;
    Step(3);
    auto user = std::make_shared<cZindoUser>();
    user->FromString(runtime::CStr(GetProperty(FoundUser, "ToString")));
    // Filling the user from text may end in a shut-down; no contact is then touched.
    if (gcSettings != self) return;
    Step(4);
    outlook::ItemPtr contact;
    if (modScriptingReplacements::fncExistsInCollection(index, user->Email)) {
      auto entry = index->Item(Variant(user->Email)).As<cOutlookContact>();
      // An index entry of another type raises error 13, which the Trap catches.
      if (!entry) runtime::Raise(13);
      contact = entry->GetContact();
      if (!contact) {
        subLog("The contact of " + user->Email + " is gone from the store; its Zindo name is not kept");
        return;
      }
      // The radio telephone field of a contact is where the Zindo name is kept.
      contact->SetText("RadioTelephoneNumber", user->Handle);
    } else if (AutoCreateContacts) {
      Step(5);
      // Only an address that is not in the index gets here, so a user who is already a contact is
      // not entered twice.
      contact = user->ToOutlook();
      if (!contact) return;
    } else {
      return;
    }
    Step(6);
    // Both branches save here: the known contact with its new Zindo name, or the newly made one.
    contact->Save();
  });
}

void cSettings::objZindoBE_ZindoUserStatusUpdate(const ObjectPtr& ZindoFriends, bool SearchCompleted) {
  auto self = Self();
  runtime::Ignore([&] {
    subLog("Reacting to Zindo user update event");
    if (!Users) Users = std::make_shared<cZindoFriends>();
    ObjectPtr incoming = GetProperty(ZindoFriends, "colUsers").Obj();
    const long lngCount = runtime::CLng(GetProperty(incoming, "Count"));
    // Fewer users than cached means that some are gone, so the cache starts empty: with 5 cached
    // and 4 reported, all 4 are entered anew. Otherwise the entries are updated in place.
    if (lngCount < Users->colUsers->Count()) Users = std::make_shared<cZindoFriends>();
    if (!ZindoFriends || !incoming) return;
    // The loop works on this one list, even if Users is pointed at another while it runs.
    cZindoFriendsPtr cache = Users;
    // The collection counts from 1, so the last index is the count itself.
    for (long i = 1; i <= lngCount; ++i) {
      ObjectPtr their = CallMethod(incoming, "Item", {Variant(std::int32_t(i))}).Obj();
      const std::string handle = runtime::CStr(GetProperty(their, "Handle"));
      // A known user keeps its object and only gets new values, so code that holds the object sees
      // the update.
      cZindoUserPtr user = cache->colUsers->Exists(handle)
                               ? cache->colUsers->Item(Variant(handle)).As<cZindoUser>()
                               : std::make_shared<cZindoUser>();
      if (!user) runtime::Raise(13);
      user->FromString(runtime::CStr(GetProperty(their, "ToString")));
      if (gcSettings != self) return;
      // A new user has its handle only after FromString, so it is added here and not earlier. The
      // test keeps a handle that is already present from being added twice.
      if (!cache->colUsers->Exists(user->Handle)) cache->colUsers->Add(Variant(user), user->Handle);
    }
    // Set only when the back-end reports the search as complete and the loop got through; after an
    // error the flag stays as it was.
    if (SearchCompleted) ZindoFriendsCached = true;
  });
  runtime::Err().Clear();
}

}  // namespace addin
