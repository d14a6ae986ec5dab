/*
 * Sets up a toolbar bound to an inbox explorer, so that a test can build a mail, show it and
 * compare the resulting rows and menus as plain strings. Known puts people into the e-mail index,
 * Person and Mail build the message, and Show runs the analysis. Rows, Menu and SubMenus then read
 * what the toolbar holds. Several results and switches are globals, so SetUp and TearDown both
 * reset them to keep the tests independent.
 */
#pragma once
// The mail, body and meeting analysis on a bound toolbar: the windows fixture, the security
// wrapper over the test profile, an e-mail index filled by hand, and readers for the rows and
// submenus the analysis made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "addin/contacts/modAnalyzeBody.h"
#include "addin/contacts/modAnalyzeCommon.h"
#include "addin/contacts/modAnalyzeMeeting.h"
#include "addin/contacts/modRedemption.h"
#include "addin/core/cOutlookFolder.h"
#include "addin/windows/WindowsFixture.h"
#include "addin/windows/cToolbarRow.h"
#include "redemption/Redemption.h"

namespace addintest {

// The recording back-end that also hears directory searches.
class SearchingBackEnd : public ToolbarBackEnd {
 public:
  // Weak, so the fixture does not keep a back-end alive that the add-in has dropped.
  static inline std::weak_ptr<SearchingBackEnd> latestSearching;
  SearchingBackEnd() {
    // Searches are added to the same commands list as the other recorded commands and return an
    // empty Variant, so no result is ever delivered through the return value.
    DefineMethod("SearchForUser", [this](std::vector<Variant>& a) {
      commands.push_back("SearchForUser(" + runtime::CStr(a.at(0)) + ")");
      return Variant();
    });
  }
};

class AnalysisTest : public WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    // Registered after the base SetUp and before the settings and toolbar are made, so that a
    // back-end created from here on is the searching kind. The base classes' pointers are set too,
    // because their helpers look the back-end up there.
    runtime::RegisterClass(addin::kBackEndProgId, [] {
      auto be = std::make_shared<SearchingBackEnd>();
      SearchingBackEnd::latestSearching = be;
      ToolbarBackEnd::latest = be;
      FakeBackEnd::last = be;
      be->connected = true;
      return runtime::ObjectPtr(be);
    });
    redemption::Register(profile->Context());
    // Tests switch the wrapper off or make its HTML body fail. Both switches outlive a test, as
    // does what modRedemption remembers, so all are put back here.
    redemption::SetAbsent(false);
    redemption::Fault() = {};
    addin::modRedemption::ResetForTests();
    settings = NewSettings();
    settings->GetSettings();
    UnloadForms();
    shown.clear();
    // Starting with no friends and an empty index means that only people added through Known count
    // as known.
    settings->Users = std::make_shared<addin::cZindoFriends>();
    addin::gcolContactsByEmail = runtime::NewCollection();
    explorer = OpenExplorer(outlook::olFolderInbox);
    toolbar = BoundToolbar(explorer);
    toolbar->blnButtonsEnabled(true);
  }

  void TearDown() override {
    // An error reported anywhere during the test fails it here, even if its rows came out right.
    EXPECT_EQ(reports, std::vector<std::string>{});
    addin::gcolFoundUsers.reset();
    addin::modAnalyzeBody::gcolFoundNumbers.reset();
    addin::modAnalyzeMeeting::gintAttendeeCount = 0;
    addin::modRedemption::ResetForTests();
    redemption::Fault() = {};
    // The toolbar is released before the explorer it is bound to, and both before the base class
    // takes its surroundings down.
    toolbar.reset();
    explorer.reset();
    WindowsTest::TearDown();
  }

  // A contact with a Zindo name and phones, entered in the e-mail index under its address.
  outlook::ItemPtr Known(const std::string& fullName, const std::string& zindoName, const std::string& address,
                         std::vector<std::pair<std::string, std::string>> phones = {}) {
    auto item = Contact(fullName, zindoName, std::move(phones));
    // The index entry is written by hand and keyed by the lower-case address, while EmailAddress
    // keeps the spelling given. An empty zindoName makes a known contact without a Handle, for
    // whom the toolbar still offers a search.
    auto entry = std::make_shared<addin::cOutlookContact>();
    entry->EmailAddress = address;
    entry->FullName = fullName;
    entry->EntryID = item->EntryID();
    entry->StoreID = item->Folder()->StoreID();
    entry->Handle = zindoName;
    addin::gcolContactsByEmail->Add(Variant(entry), runtime::LCase(address));
    return item;
  }

  // The type decides the submenu: 1 is To, 2 is Cc and 3 is Bcc, which gets none. For an Exchange
  // person, set entryType and fields on the result.
  static outlook::AddressData Person(const std::string& name, const std::string& address, int type = 1) {
    outlook::AddressData a;
    a.name = name;
    a.address = address;
    a.recipientType = type;
    return a;
  }

  // A received mail of the user's mailbox.
  outlook::ItemPtr Mail(std::optional<outlook::AddressData> sender, std::vector<outlook::AddressData> recipients,
                        const std::string& body = "", const std::string& html = "") {
    auto item = Default(outlook::olFolderInbox)->GetItems()->Add(outlook::olMailItem);
    item->SetSubject("Planning");
    item->SetBody(body);
    // The property is left unset for a plain mail rather than stored as an empty text.
    if (!html.empty()) item->Data().props["HTMLBody"] = Variant(html);
    item->Data().sender = std::move(sender);
    item->Data().recipients = std::move(recipients);
    // These two values tell the analysis who the user is: a sender or recipient with this name or
    // address is taken as herself.
    item->Data().mapi[redemption::PR_RECEIVED_BY_NAME] = Variant("Ann Lee");
    item->Data().mapi[redemption::PR_RECEIVED_BY_EMAIL_ADDRESS] = Variant("ann.lee@corp.example");
    item->Save();
    return item;
  }

  // The toolbar showing the item, as its selection does.
  void Show(const outlook::ItemPtr& item) {
    // The item has to be set first, since GetCurrentValues works on the current one.
    toolbar->ouiCurrItem(item);
    toolbar->GetCurrentValues();
  }

  // Every row as "action|value|icon|extra data".
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    // A toolbar without a row collection reads as having no rows, so tests can compare with an
    // empty list.
    if (!toolbar->colRows()) return out;
    for (const Variant& v : toolbar->colRows()->Snapshot()) {
      auto row = v.As<addin::cToolbarRow>();
      out.push_back(row->Action + "|" + row->Value + "|" + row->Icon + "|" + row->ExtraData);
    }
    return out;
  }
  bool HasRow(const std::string& row) const {
    // The whole string must match, extra data included. To show that a kind of row is absent,
    // search the Rows() strings for a part instead.
    auto rows = Rows();
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  }

  // The dropdown as captions; a submenu as "caption: [child; child]".
  std::vector<std::string> Menu() const {
    std::vector<std::string> out;
    for (const auto& c : toolbar->cmbZindoNumber->Controls()->All()) {
      if (c->Type() == office::msoControlPopup) {
        auto popup = office::AsPopup(Variant(c));
        // The colon is added to whatever the caption is, so the submenu "Message Body:" reads as
        // "Message Body:: [...]". Only one level of children is listed.
        std::string text = c->Caption() + ": [";
        bool first = true;
        for (const auto& child : popup->Controls()->All()) {
          text += (first ? "" : "; ") + child->Caption();
          first = false;
        }
        out.push_back(text + "]");
      } else {
        out.push_back(c->Caption());
      }
    }
    return out;
  }
  // Only the submenus, by caption.
  std::vector<std::string> SubMenus() const {
    std::vector<std::string> out;
    for (const auto& c : toolbar->cmbZindoNumber->Controls()->All())
      if (c->Type() == office::msoControlPopup) out.push_back(c->Caption());
    return out;
  }

  // Null when no back-end has been created or the last one is gone.
  std::shared_ptr<SearchingBackEnd> Searching() { return SearchingBackEnd::latestSearching.lock(); }

  addin::cSettingsPtr settings;
  outlook::ExplorerPtr explorer;
  addin::cToolBarItemPtr toolbar;
};

}  // namespace addintest
