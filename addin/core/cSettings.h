#pragma once
// The add-in's one settings object: every option, kept as user properties of the settings item
// in the top folder of the default store; the phrases, the friends list, the online status and
// the call state; and the back-end object whose events it handles.
#include <cstdint>
#include <memory>
#include <string>

#include "addin/contacts/cContacsToMonitor.h"
#include "addin/contacts/cOutlookFreeBusy.h"
#include "addin/core/cOutlookFolder.h"
#include "addin/core/cZindoUser.h"
#include "addin/core/modGenericLanguages.h"
#include "addin/settings/cCountries.h"
#include "outlook/Outlook.h"
#include "runtime/Collection.h"
#include "runtime/Object.h"
#include "runtime/Signal.h"

namespace addin {

inline constexpr const char* kSettingsSubject = "Zindo for Outlook Settings";
inline constexpr const char* kBackEndProgId = "ZindoOBE.ZindoComm";

class cSettings : public runtime::Object, public PhraseHolder {
 public:
  cSettings();
  ~cSettings() override;
  std::string TypeName() const override { return "cSettings"; }

  bool CreateJournalItems = false;
  bool CreateJournalIncomingCalls = false;
  bool CreateContactForUnkownCaller = false;
  bool OpenContactOnIncomingCall = false;
  cOutlookFolderPtr objJournalFolder;
  cCountriesPtr objCountries;  // the country list the calling page offers
  std::string NewItemTemplate;
  std::string DefaultPrefix = "+1";
  bool AssumeCountry = false;
  std::string CountryName;
  bool ClearCityZero = false;
  cZindoFriendsPtr Users;
  runtime::CollectionPtr objPhrases;
  std::string Language;
  cContactFoldersPtr colContactItems;  // the folders the contact indexes watch
  bool blnInstall = false;
  bool ZindoInCall = false;
  std::string OnlineStatus = "OFFLINE";
  bool AnalyzeEmailBody = false;
  bool ShowEmailToolbar = false;
  bool SubjectToTopic = false;
  bool SignBigIcon = false;
  bool SignNew = false;
  bool SignReplies = false;
  std::string SignColor;
  bool ShowCalendar = false;
  bool SetZindoStatus = false;
  std::int16_t MeetingZindoStatus = 0;
  std::shared_ptr<cOutlookFreeBusy> FreeBusyStatus;  // the busy-time table
  bool SendInvitationsGroupChat = false;
  bool InvitationSendBody = false;
  bool AutoAddZindoNames = false;
  bool SearchZindoDir = false;
  bool AutoCreateContacts = false;
  bool ZindoFriendsCached = false;

  const runtime::ObjectPtr& objZindoBE() const { return objZindoBE_; }
  // Replaces the back-end object; its events then come to this object. Nothing drops it.
  void objZindoBE(runtime::ObjectPtr backEnd);

  void GetSettings();
  outlook::ItemPtr fncGetSettingsItem();
  void SaveSettings();
  std::string ZindoHandle();

  // Back-end events.
  void objZindoBE_ZindoCommError(const std::string& ErrorDescription);
  void objZindoBE_ZindoFoundUser(const runtime::ObjectPtr& FoundUser);
  void objZindoBE_ZindoUserStatusUpdate(const runtime::ObjectPtr& ZindoFriends, bool SearchCompleted);
  void objZindoBE_NewCall(const std::string& strPhoneNumber);
  void objZindoBE_InCallStatusChange();
  void objZindoBE_OnlineStatusChanged();

  // PhraseHolder.
  const std::string& PhraseLanguage() const override { return Language; }
  runtime::CollectionPtr& PhraseCollection() override { return objPhrases; }

 private:
  // Creates the back-end and connects it; false when the add-in has been shut down.
  bool CreateBackEnd();
  std::shared_ptr<cSettings> Self();

  runtime::ObjectPtr objZindoBE_;
  runtime::Connection beEvents_;
  std::string strCachedZindoName_;  // as saved in the settings item
  std::string strZindoHandle_;      // the own name once read
};
using cSettingsPtr = std::shared_ptr<cSettings>;

}  // namespace addin
