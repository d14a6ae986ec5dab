/*
 * Runs the search as a chain of events. Form_Load reads the people, fills the list and colSMTP and
 * starts the first request; subStartSearch writes a request and switches the timer on; the timer
 * polls the message file and passes an answer to objZindoBE_ZindoFoundUser, which starts the next
 * request or saves and unloads. intSearchCount is the shared position, counted from 0, while
 * colSMTP counts from 1. Cancelling, unloading and a finished message from the file all lead to
 * subFinishSearch.
 */
#include "search/frmZindoProgress.h"

#include "forms/MsgBox.h"
#include "gdi/Picture.h"
#include "loop/Loop.h"
#include "runtime/App.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "search/cSettings.h"
#include "search/modAPI.h"
#include "search/modErroHandling.h"
#include "search/modLangs.h"
#include "search/modMain.h"

namespace searching {

namespace {

using modErroHandling::subLog;

// The object behind a reference, or the run time's "Object variable not set".
template <class T>
T& Obj(const std::shared_ptr<T>& p) {
  if (!p) runtime::Raise(91);
  return *p;
}

gdi::PicturePtr ProgramIcon() { return std::make_shared<gdi::Picture>(gdi::vbPicTypeIcon, 0, "ZindoSearching.ico"); }

}  // namespace

frmZindoProgress::frmZindoProgress() : forms::Form("frmZindoProgress") {
  // The captions set here and in Design are phrase keys; subSetCaptions and subStartSearch put in
  // the texts once the phrases are loaded.
  Caption("LNGFINDZINDOID");
  BorderStyle(forms::vbFixedSingle);
  MinButton(false);
  MaxButton(false);
  // The taskbar button comes from the window's extended style, set once the window is shown.
  ShowInTaskbar(false);
  StartUpPosition(forms::vbStartUpScreen);
  ClientSize(6225, 3525);
  Icon(ProgramIcon());
}

// Needs a form owned by a shared_ptr. The handlers hold the result in a local, so the form
// outlives an Unload that drops the last outside reference while they still run.
std::shared_ptr<frmZindoProgress> frmZindoProgress::Self() {
  return std::static_pointer_cast<frmZindoProgress>(shared_from_this());
}

void frmZindoProgress::Design() {
  ImageList1 = Add<forms::ImageList>("ImageList1");
  ImageList1->Add(ProgramIcon());

  lstContacts = Add<forms::ListView>("lstContacts");
  lstContacts->Move(120, 120, 5895, 1815);
  lstContacts->View(forms::lvwReport);
  lstContacts->AddColumn("LNGCONTACT", 2000);
  lstContacts->AddColumn("LNGRESULT", 1440);
  lstContacts->SmallIcons(ImageList1);

  lblSearchingFor = Add<forms::Label>("lblSearchingFor");
  lblSearchingFor->Move(120, 2160, 5415, 255);
  lblSearchingFor->Caption("LNGSEARCHINGFOR");
  lblSearchingFor->Visible(false);

  uscProgress = Add<forms::ProgressBar>("uscProgress");
  uscProgress->Move(120, 2520, 5895, 255);
  uscProgress->Min(0);
  uscProgress->Max(100);

  cmdCancel = Add<forms::CommandButton>("cmdCancel");
  cmdCancel->Move(4830, 3000, 1095, 375);
  cmdCancel->Caption("LNGCANCEL");
  On(cmdCancel->Click, [this] { cmdCancel_Click(); });

  timProgress = Add<forms::Timer>("timProgress");
  // Stays off until subStartSearch has written a request, as there is nothing to poll for before.
  timProgress->Enabled(false);
  On(timProgress->Tick, [this] { timProgress_Timer(); });
}

// The order matters: the captions need the phrases, the taskbar helper activates only a visible
// window, and the first request needs both objMessage and the loaded items.
void frmZindoProgress::Form_Load() {
  auto self = Self();
  runtime::Trap("Form_Load", [&](runtime::Steps& step) {
    step(1);
    subLog("");
    gcSettings() = std::make_shared<cSettings>();
    // The whole command line is the language name; an empty one means English.
    std::string language = runtime::App::Command();
    gcSettings()->Language = language.empty() ? "English" : language;
    gcSettings()->GetSettings();
    step(2);
    objMessage = std::make_shared<common::cSearchingMessage>();
    subSetCaptions();
    Show();
    modAPI::subEnsureVisibleTaskBar(self, "");
    step(3);
    colEmails = std::make_shared<common::cEmailsToSearch>();
    colEmails->ReadFromFile(false);
    step(4);
    subLoadItems();
    subStartSearch();
  });
}

void frmZindoProgress::subSetCaptions() {
  Caption(runtime::CStr(modLangs::fncLNGFINDZINDOID()));
  Obj(cmdCancel).Caption(runtime::CStr(modLangs::fncLNGCANCEL()));
  // The table has no texts of the design's column keys; its own words for the two columns
  // read better than the keys.
  runtime::Ignore([&] {
    // Both headings share one Ignore, so a failure at the first also skips the second, and the
    // design's keys stay in place.
    Obj(lstContacts).ColumnHeaders().at(0)->Text(runtime::CStr(modLangs::fncPhrase("LNGNAME")));
    Obj(lstContacts).ColumnHeaders().at(1)->Text(runtime::CStr(modLangs::fncPhrase("LNGZINDONAME")));
  });
  runtime::Err().Clear();
}

void frmZindoProgress::subLoadItems() {
  auto self = Self();
  runtime::Trap("frmZindoProgress.subLoadItems", [&](runtime::Steps& step) {
    step(1);
    subLog("Loading items to listbox");
    Obj(lstContacts).SmallIcons(ImageList1);
    colSMTP = std::make_shared<common::cSearchResults>();
    for (const runtime::Variant& line : Obj(Obj(colEmails).Coll).Snapshot()) {
      step(2);
      // A line holds a name, a '|' and the addresses parted by tabs. "Ann|a1, tab, a2" gives one
      // list item and two entries in colSMTP, both with the full name Ann.
      runtime::ArrayPtr parts = runtime::Split(runtime::CStr(line), "|");
      std::string name = runtime::CStr((*parts)(0));
      // subStartSearch finds this item again through the user's FullName, so both must come from
      // the same name.
      lstContacts->Add(name, name, 1);
      step(3);
      runtime::ArrayPtr emails = runtime::Split(runtime::CStr((*parts)(1)), runtime::vbTab);
      for (long i = emails->LBound(); i <= emails->UBound(); ++i) {
        std::string email = runtime::CStr((*emails)(i));
        // Doubled or trailing tabs leave empty pieces, which are no addresses.
        if (email.empty()) continue;
        auto user = std::make_shared<common::cUser>();
        user->Email = email;
        user->FullName = name;
        // The addresses of one line are added one after the other; the skipping in
        // objZindoBE_ZindoFoundUser depends on this order.
        colSMTP->Coll->Add(runtime::Variant(user), email);
      }
    }
  });
}

void frmZindoProgress::subStartSearch() {
  auto self = Self();
  runtime::Trap("frmZindoProgress.subStartSearch", [&](runtime::Steps& step) {
    step(1);
    subLog("Starting search for email number " + std::to_string(intSearchCount));
    step(2);
    // With no address to look up, the program finishes at once instead of waiting for an answer.
    if (Obj(Obj(colSMTP).Coll).Count() == 0) {
      subFinishSearch();
      return;
    }
    step(3);
    // intSearchCount counts from 0 and the collection from 1, so count 0 takes item 1.
    objCurrUser = colSMTP->Coll->Item(runtime::Variant(static_cast<std::int32_t>(intSearchCount) + 1)).As<common::cUser>();
    objListItem = Obj(lstContacts).Item(Obj(objCurrUser).FullName);
    objListItem->Bold(true);
    step(4);
    Obj(lblSearchingFor).Caption(runtime::CStr(modLangs::fncLNGSEARCHINGFOR()) + " " + objCurrUser->Email);
    lblSearchingFor->Visible(true);
    step(5);
    Obj(objMessage).WriteToFile(common::cSearchingMessage::kSearchRequest, objCurrUser->Email);
    // Set anew for each request, so every address gets the full kAnswerWait.
    lngRequestedAt = loop::Current().Monotonic();
    step(6);
    Obj(timProgress).Interval(100);
    timProgress->Enabled(true);
  });
}

void frmZindoProgress::timProgress_Timer() {
  auto self = Self();
  runtime::Trap("timProgress_Timer", [&](runtime::Steps& step) {
    step(1);
    subLog("");
    step(2);
    if (blnStartNext) {
      subStartSearch();
      blnStartNext = false;
    }
    step(3);
    // The value climbs by 10 per tick and doubles as the poll counter: after 100 has been shown it
    // stands at 110, and the next tick resets it and reads the file. That is one read in 11 ticks,
    // and the bar never receives more than its maximum of 100.
    if (intProgress > 100) {
      intProgress = 0;
      Obj(objMessage).ReadFromFile();
      switch (objMessage->CurrMessage) {
        case common::cSearchingMessage::kAnswer: objZindoBE_ZindoFoundUser(objMessage->MessageValueValue); break;
        case common::cSearchingMessage::kFinished: subFinishSearch(); break;
        default:
          // Any other message means no answer yet. The wait is checked only at a poll, so the
          // time-out comes at the first poll after kAnswerWait has passed.
          if (objCurrUser && loop::Current().Monotonic() - lngRequestedAt >= kAnswerWait) {
            subLog("No answer for " + objCurrUser->Email + " within " + std::to_string(kAnswerWait / 1000) +
                   " s: taken as not found");
            // An empty handle is the sign for "not found", the same as an answer without a value.
            objZindoBE_ZindoFoundUser("");
          }
          break;
      }
    }
    step(4);
    Obj(uscProgress).Value(intProgress);
    forms::DoEvents();
    intProgress = static_cast<std::int16_t>(intProgress + 10);
  });
}

void frmZindoProgress::StepForward() {
  // Raises the overflow error at 32767 instead of letting the 16-bit counter wrap to a negative
  // position.
  if (intSearchCount == INT16_MAX) runtime::Raise(6);
  ++intSearchCount;
}

// Records one answer and moves on. Take entries Ann a1, Ann a2 and Bob b1 with count 0: a handle
// for a1 skips a2 (count 1), then the step below makes it 2 and item 3, Bob, is searched. Without
// a handle only the later step is taken, and a2 is tried next.
void frmZindoProgress::objZindoBE_ZindoFoundUser(const std::string& strFoundHandle) {
  auto self = Self();
  runtime::Trap("objZindoBE_ZindoFoundUser", [&](runtime::Steps& step) {
    step(1);
    subLog("Reacting to user found event");
    auto entry = [&](long position) { return colSMTP->Coll->Item(runtime::Variant(static_cast<std::int32_t>(position))).As<common::cUser>(); };
    if (!strFoundHandle.empty()) {
      step(2);
      Obj(objCurrUser).Handle = strFoundHandle;
      Obj(objListItem).SubItems(1, strFoundHandle);
      // The contact is found: its further addresses need no search.
      while (NextPosition() <= Obj(Obj(colSMTP).Coll).Count() && Obj(entry(NextPosition())).FullName == objCurrUser->FullName)
        StepForward();
    } else {
      step(3);
      // Without a current list item there is no row to mark, and the position is not moved.
      if (!objListItem) return;
      // A later address of the same contact writes to the same row, so a handle found then
      // replaces this text.
      objListItem->SubItems(1, runtime::CStr(modLangs::fncLNGNONE()));
    }
    step(4);
    Obj(objListItem).Bold(false);
    if (NextPosition() <= Obj(Obj(colSMTP).Coll).Count()) {
      step(5);
      StepForward();
      subStartSearch();
    } else {
      step(6);
      subLog("Trying to save searching results!");
      // The results are saved before the finished message is written, so whoever reacts to the
      // message finds the file complete.
      colSMTP->SaveToFile();
      Obj(objMessage).WriteToFile(common::cSearchingMessage::kFinished, "");
      Unload();
    }
    step(7);
    forms::DoEvents();
  });
}

void frmZindoProgress::subFinishSearch() {
  auto self = Self();
  // Still null when the end comes before subLoadItems has run.
  if (colSMTP) colSMTP->SaveToFile();
  // Every end leaves the finished message, also one that comes before the window's load made
  // its message object.
  if (!objMessage) objMessage = std::make_shared<common::cSearchingMessage>();
  objMessage->WriteToFile(common::cSearchingMessage::kFinished, "");
  // Cleared before Unload, because Form_Unload calls this method again; that second pass then has
  // no results to save.
  colSMTP.reset();
  objCurrUser.reset();
  Unload();
  runtime::End();
}

void frmZindoProgress::subShowCritical(const std::string& strText) {
  auto self = Self();
  forms::MsgBox(strText, forms::vbCritical, modErroHandling::kTitle);
  subFinishSearch();
}

void frmZindoProgress::cmdCancel_Click() {
  auto self = Self();
  // Stopped first, so no tick polls or starts another request during the finish. The timer is null
  // until Design has run.
  if (timProgress) timProgress->Enabled(false);
  // A finish that fails is reported; the program ends in any case.
  runtime::Trap("cmdCancel_Click", [&](runtime::Steps& step) {
    step(1);
    subFinishSearch();
  });
  runtime::End();
}

// Cancel is left as it is, so the handler never holds the window open.
void frmZindoProgress::Form_Unload(int& Cancel) {
  (void)Cancel;
  auto self = Self();
  runtime::Trap("Form_Unload", [&](runtime::Steps& step) {
    step(1);
    subFinishSearch();
  });
  runtime::End();
}

}  // namespace searching
