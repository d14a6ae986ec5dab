/*
 * Builds the add-in's bar in the host window and keeps its rows, default action, call and chat
 * buttons in line with the current Outlook item. A bar handed to ofbCurrCommandBar is either
 * rebound to the six controls already on it or filled anew, and GetCurrentValues then clears the
 * old rows and adds new ones by message class. A row can appear in three places at once: the
 * dropdown, the Actions menu and the context menu. Clicks come back through Hook and are passed to
 * the back-end object held by the settings. Two fingerprints taken after a mail fill let the
 * context menu skip a refill when nothing has changed. Host failures are mostly swallowed step by
 * step, so a member may be empty at any time and is checked before use.
 */
#include "addin/windows/cToolBarItem.h"

#include <array>
#include <cmath>
#include <functional>
#include <span>
#include <string_view>

#include "addin/contacts/modAnalyzeCommon.h"
#include "addin/contacts/modAnalyzeMeeting.h"
#include "addin/contacts/modContactsSync.h"
#include "addin/contacts/modRedemption.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/cSettings.h"
#include "addin/core/modErroHandling.h"
#include "addin/core/modLangs.h"
#include "addin/core/modObjects.h"
#include "addin/core/modOutlookCode.h"
#include "addin/core/modZindoCommands.h"
#include "addin/windows/modCustomToolbarButtons.h"
#include "addin/windows/modOutlookTools.h"
#include "forms/Forms.h"
#include "office/Host.h"
#include "outlook/Store.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace addin {

using modCustomToolbarButtons::subLoadButtonImage;
using modErroHandling::subLog;
using modObjects::Must;
using office::CommandBarControlPtr;
using office::CommandBarControlsPtr;
using office::CommandBarPtr;
using runtime::Variant;
namespace L = modLangs;

namespace {

// One status choice: its caption as a function, so the phrase is fetched when the menu is built,
// its image file, and the keyword that is sent to the back-end and compared with the stored
// status.
struct StatusEntry {
  std::string (*phrase)();
  const char* face;
  const char* keyword;
};
// The position is the status index. It must match the two handler arrays, objStatus_, the indexes
// passed to StatusClicked and the order of the buttons in the status popup; moving one entry alone
// would send the wrong keyword.
const std::array<StatusEntry, 7> kStatusEntries = {{
    {&L::fncLNGSTATUSOFFLINE, "ZINDOOFFLINE.BMP", "OFFLINE"},
    {&L::fncLNGONLINE, "ZINDOONLINE.BMP", "ONLINE"},
    {&L::fncLNGZINDOME, "ZINDOME.BMP", "ZINDOME"},
    {&L::fncLNGAWAY, "ZINDOAWAY.BMP", "AWAY"},
    {&L::fncLNGNOTAVAILABLE, "ZINDONOTAVAILABLE.BMP", "NA"},
    {&L::fncLNGDONTDISTURB, "ZINDODONTDISTURB.BMP", "DND"},
    {&L::fncLNGINVISIBLE, "ZINDOINVISIBLE.BMP", "INVISIBLE"},
}};
// Index of the ONLINE entry above, which StatusClicked treats differently from the others.
constexpr int kStatusOnline = 1;

// A contact's phone properties in row order, each with its action.
struct PhoneRow {
  std::string (*phrase)();
  const char* suffix;
  const char* property;
};
// The order here is the order of the rows. The " 2" suffix keeps the second business and home
// numbers apart from the first, since they share a phrase and rows are told apart by caption.
const std::array<PhoneRow, 11> kPhoneRows = {{
    {&L::fncLNGBUSINESSPHONE, "", "BusinessTelephoneNumber"},
    {&L::fncLNGMOBILE, "", "MobileTelephoneNumber"},
    {&L::fncLNGHOMEPHONE, "", "HomeTelephoneNumber"},
    {&L::fncLNGCARPHONE, "", "CarTelephoneNumber"},
    {&L::fncLNGASSISTANTPHONE, "", "AssistantTelephoneNumber"},
    {&L::fncLNGBUSINESSPHONE, " 2", "Business2TelephoneNumber"},
    {&L::fncLNGCOMPANYMAIN, "", "CompanyMainTelephoneNumber"},
    {&L::fncLNGHOMEPHONE, " 2", "Home2TelephoneNumber"},
    {&L::fncLNGOTHER, "", "OtherTelephoneNumber"},
    {&L::fncLNGPRIMARYPHONE, "", "PrimaryTelephoneNumber"},
    {&L::fncLNGTTYTDDPHONE, "", "TTYTDDTelephoneNumber"},
}};

// A popup that is still on its bar; a deleted one counts as absent.
bool Live(const office::CommandBarPopupPtr& popup) { return popup && popup->IsLive(); }

// A popup that is live and whose bar is still there (its window may have closed).
bool OnABar(const office::CommandBarPopupPtr& popup) {
  bool blnOnABar = false;
  // Asking a popup for its parent can fail once its window is gone. The failure leaves the result
  // false, and the error state is cleared so that callers do not see it.
  runtime::Ignore([&] { blnOnABar = Live(popup) && popup->Parent()->IsLive(); });
  runtime::Err().Clear();
  return blnOnABar;
}

// Adds a control at the end of the collection, or in front of the given position when one is
// passed. The last argument marks it as temporary, so the host drops it when it closes instead of
// saving it with its bars.
CommandBarControlPtr AddControl(const CommandBarControlsPtr& controls, int type, const Variant& before = Variant()) {
  return Must(controls)->Add(Variant(std::int32_t(type)), Variant(std::int32_t(office::kCustomId)), Variant(), before,
                             Variant(true));
}

// Compares case as it stands. An empty head matches every text.
bool StartsWith(const std::string& text, const std::string& head) {
  return runtime::Left(text, runtime::Len(head)) == head;
}

// One step whose failure is skipped.
template <class F>
void Skip(F&& f) {
  runtime::Ignore(std::forward<F>(f));
}

// The add-in's popup on a bar: the one it holds when that is there, else one it left there
// before (a toolbar object of an earlier start, or one that served another window since).
office::CommandBarPopupPtr ZindoPopupOn(const CommandBarPtr& bar, const office::CommandBarPopupPtr& held) {
  // The held popup is accepted only when it sits on this very bar; one held from another window's
  // bar falls through to the search.
  if (OnABar(held) && held->Parent() == bar) return held;
  // The caption alone is not enough to claim a control: built-in ones and those that are not
  // popups are passed over.
  for (const auto& control : bar->Controls()->All())
    if (control->IsLive() && !control->BuiltIn() && control->Caption() == kToolbarCaption)
      if (auto popup = std::dynamic_pointer_cast<office::CommandBarPopup>(control)) return popup;
  return nullptr;
}

// The window may be an explorer or another window type, so CommandBars is fetched by name instead
// of through a typed interface.
office::CommandBarsPtr BarsOfWindow(const runtime::ObjectPtr& window) {
  return Must(std::dynamic_pointer_cast<office::CommandBars>(runtime::GetProperty(Must(window), "CommandBars").Obj()));
}

// A fingerprint of what a fill of the rows read or left: FNV-1a over numbers, long texts
// through the standard hash first.
class Stamp {
 public:
  // The length goes in ahead of the hash, so two texts must agree in both to leave the same mark.
  Stamp& Text(std::string_view text) { return Number(text.size()).Number(std::hash<std::string_view>{}(text)); }
  Stamp& Bytes(std::span<const std::uint8_t> bytes) {
    return Text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  Stamp& Number(std::uint64_t value) {
    // Feeds eight bytes, lowest first, whatever the size of the number: 0x0102 goes in as 02, 01
    // and then six zeros. The fixed width keeps neighbouring values from running into one another.
    for (int i = 0; i < 8; ++i, value >>= 8) hash_ = (hash_ ^ (value & 0xFF)) * kPrime;
    return *this;
  }
  Stamp& Pointer(const void* p) { return Number(reinterpret_cast<std::uintptr_t>(p)); }
  // Covers which collection it is and how many entries it has, not what the entries hold. A null
  // collection counts as a null pointer and zero.
  Stamp& Count(const runtime::CollectionPtr& c) { return Pointer(c.get()).Number(c ? static_cast<std::uint64_t>(c->Count()) : 0); }
  std::uint64_t Value() const { return hash_; }

 private:
  static constexpr std::uint64_t kPrime = 1099511628211ull;
  std::uint64_t hash_ = 14695981039346656037ull;
};

}  // namespace

cToolBarItem::cToolBarItem() = default;
cToolBarItem::~cToolBarItem() = default;

// Needs an object already owned by a shared_ptr, so it cannot be used in the constructor. Methods
// keep the result in a local to stay alive while host calls run that might release the toolbar.
std::shared_ptr<cToolBarItem> cToolBarItem::Self() {
  return std::static_pointer_cast<cToolBarItem>(shared_from_this());
}

// Null when there are no settings. The local copy keeps the settings alive while the property is
// read.
runtime::ObjectPtr cToolBarItem::BackEnd() {
  std::shared_ptr<cSettings> settings = gcSettings;
  return settings ? settings->objZindoBE() : nullptr;
}

// Points a member at a button and wires its click to a handler. The old sink is dropped first, so
// the former button stops calling in; passing an empty button therefore just unhooks the member.
// The sink holds a weak pointer, because a strong one would make the toolbar own itself through
// its own member.
void cToolBarItem::Hook(EventButton& member, Button button, Handler handler) {
  member.sink.reset();
  member.button = std::move(button);
  if (!member.button) return;
  std::weak_ptr<cToolBarItem> weak = Self();
  member.sink = member.button->OnClick([weak, handler](const Button& ctrl, bool& cancel) {
    // The toolbar stays alive while its handler runs, even when the shut-down releases it.
    if (auto self = weak.lock()) ((*self).*handler)(ctrl, cancel);
  });
}

void cToolBarItem::Hook(EventButton& member, const CommandBarControlPtr& control, Handler handler) {
  Hook(member, office::AsButton(Variant(control)), handler);
}

// ---- binding --------------------------------------------------------------------------------

void cToolBarItem::ofbCurrCommandBar(CommandBarPtr bar) {
  // Takes over a bar, or lets go of the current one when given null. Position and other bar
  // properties travel from the old bar to the new one by way of the cOfficeCommandbar object, and
  // the controls are added last.
  auto self = Self();
  if (bar) {
    // A bar whose controls cannot be read is of no use: it goes.
    if (!runtime::Ignore([&] { bar->Controls()->Count(); })) {
      runtime::Ignore([&] { bar->Delete(); });
      bar.reset();
    }
    runtime::Err().Clear();
  }
  const bool ok = runtime::Trap("ofbCurrCommandBar", [&](runtime::Steps& Step) {
    Step(2);
    if (!bar) {
      // The dropdown is what the other methods test to see whether there is a toolbar; with it
      // empty, GetCurrentValues and blnButtonsEnabled do no work on rows.
      cmbZindoNumber.reset();
      return;
    }
    Step(3);
    // Only the first bar takes its properties from the stored settings item; later bars inherit
    // them from the bar before.
    if (!mvarofbCurrCommandBar) {
      auto kept = std::make_shared<cOfficeCommandbar>();
      mvarofbCurrCommandBar = kept;
      std::shared_ptr<cSettings> settings = Must(gcSettings);
      kept->FromOutlookProps(settings->fncGetSettingsItem());
    }
    Step(4);
    cOfficeCommandbarPtr kept = Must(mvarofbCurrCommandBar);
    // Must run before the bar is replaced below, as it reads the properties from the old bar that
    // SetBarProps then puts on the new one.
    if (kept->CommandBar) kept->GetBarProps();
    Step(5);
    kept->CommandBar = bar;
    kept->SetBarProps();
  });
  // The trapped block also ends normally for a null bar, so the bar has to be tested as well as
  // the result.
  if (!ok || !bar) return;
  runtime::Ignore([&] { subAddButtons(); });
  runtime::Err().Clear();
}

// Remembers the item but does not rebuild the rows; that takes a call to GetCurrentValues. The
// entry ID is kept up only while there is a dropdown.
void cToolBarItem::ouiCurrItem(outlook::ItemPtr item) {
  runtime::Trap("cToolBarItem.ouiCurrItem", [&](runtime::Steps& Step) {
    Step(1);
    mvarouiCurrItem = item;
  });
  if (!cmbZindoNumber) return;
  if (!item) {
    strEntryID_.clear();
    return;
  }
  runtime::Ignore([&] { strEntryID_ = item->EntryID(); });
  runtime::Err().Clear();
}

// Switching off takes the rows' buttons away, resets the caption and blanks the default action.
// Switching on merely enables the dropdown again: the rows come back with the next fill.
void cToolBarItem::blnButtonsEnabled(bool v) {
  auto self = Self();
  blnButtonsEnabled_ = v;
  Popup dropdown = cmbZindoNumber;
  if (!dropdown) return;
  if (!v) {
    runtime::Ignore([&] {
      // Works on a snapshot, and the first row that cannot be removed ends the loop without
      // stopping the caption and button resets below.
      if (colRows_)
        for (const Variant& entry : colRows_->Snapshot())
          if (!runtime::Ignore([&] { Must(entry.As<cToolbarRow>())->RemoveButton(); })) break;
      runtime::Err().Clear();
      subSetDropdownCaption(kToolbarCaption);
      subDisableActionButtons();
      Must(cmdDefaultAction())->SetFaceId(kFaceBlank);
    });
  }
  runtime::Ignore([&] { dropdown->SetEnabled(v); });
  runtime::Err().Clear();
}

// Decides between reusing the controls on the bar and building them. The Actions menu entry is set
// up first, so it is there even if the bar's own controls turn out to be unreadable.
void cToolBarItem::subAddButtons() {
  auto self = Self();
  runtime::Trap("cToolBarItem.subAddButtons", [&](runtime::Steps& Step) {
    Step(1);
    if (!mvarofbCurrCommandBar) return;
    Step(2);
    subAddActionZindoButton();
    Step(3);
    long lngCount = 0;
    const bool readable = runtime::Ignore([&] {
      objControlHolder = Must(mvarofbCurrCommandBar->CommandBar)->Controls();
      lngCount = Must(objControlHolder)->Count();
    });
    runtime::Err().Clear();
    if (!readable || !objControlHolder) return;
    Step(4);
    // Six is the number of top-level controls BuildControls puts on the bar: logo button, main
    // menu, default action, dropdown, call and chat. If one of them, or a menu entry below them,
    // is not of the expected kind, rebinding fails and the controls are built instead.
    if (lngCount == 6 && RebindControls()) return;
    Step(5);
    subClearButtons();
    Step(6);
    BuildControls();
  });
}

// Attaches the members to controls found by position, counted from 1. The positions mirror the
// order in which BuildControls adds them, so the two must be changed together. Returns false on
// the first failure, which may leave some members already bound.
bool cToolBarItem::RebindControls() {
  const bool ok = runtime::Ignore([&] {
    CommandBarControlsPtr controls = Must(objControlHolder);
    Hook(cmdZindo_, controls->Item(1), &cToolBarItem::cmdZindo_Click);
    objMainPopup_ = office::AsPopup(Variant(controls->Item(2)));
    Hook(cmdDefaultAction_, controls->Item(3), &cToolBarItem::cmdDefaultAction_Click);
    cmbZindoNumber = office::AsPopup(Variant(controls->Item(4)));
    Hook(cmdCall_, controls->Item(5), &cToolBarItem::cmdCall_Click);
    Hook(cmdChat_, controls->Item(6), &cToolBarItem::cmdChat_Click);
    // Inside the main menu the status popup comes first, followed by settings, run, export and
    // about as items 2 to 5.
    CommandBarControlsPtr menu = Must(objMainPopup_)->Controls();
    objStatusPopup_ = office::AsPopup(Variant(menu->Item(1)));
    CommandBarControlsPtr status = Must(objStatusPopup_)->Controls();
    static const std::array<Handler, 7> handlers = {
        &cToolBarItem::objStatusOffline_Click, &cToolBarItem::objStatusOnline_Click,
        &cToolBarItem::objStatusZindoMe_Click, &cToolBarItem::objStatusAway_Click,
        &cToolBarItem::objStatusNotAvail_Click, &cToolBarItem::objStatusDontDist_Click,
        &cToolBarItem::objStatusInvisible_Click};
    // Members count from 0 and controls from 1, so offline is entry 0 and item 1, and invisible is
    // entry 6 and item 7.
    for (int i = 0; i < 7; ++i) Hook(objStatus_[i], status->Item(i + 1), handlers[static_cast<std::size_t>(i)]);
    Hook(cmdSettings_, menu->Item(2), &cToolBarItem::cmdSettings_Click);
    Hook(cmdRunZindo_, menu->Item(3), &cToolBarItem::cmdRunZindo_Click);
    Hook(cmdContactExport_, menu->Item(4), &cToolBarItem::cmdContactExport_Click);
    Hook(cmdAboutZXB_, menu->Item(5), &cToolBarItem::cmdAboutZXB_Click);
  });
  runtime::Err().Clear();
  return ok;
}

void cToolBarItem::BuildControls() {
  CommandBarControlsPtr holder = objControlHolder;
  CommandBarControlPtr first;
  // The first button doubles as a test of the bar: if even this cannot be added, nothing else is
  // tried and the members stay as they were.
  runtime::Ignore([&] { first = AddControl(holder, office::msoControlButton); });
  runtime::Err().Clear();
  if (!first) return;
  // From here each step that fails is skipped; a member whose control could not be added is
  // left empty rather than pointing at another window's control.
  Skip([&] { Hook(cmdZindo_, first, &cToolBarItem::cmdZindo_Click); });
  Skip([&] { Must(cmdZindo())->SetWidth(16); });
  Skip([&] { Must(cmdZindo())->SetStyle(office::msoButtonIcon); });
  Skip([&] { subLoadButtonImage(cmdZindo(), "ZINDOLOGO.BMP", true); });

  // Emptied before the add because a failed add skips the assignment, and the old popup would
  // otherwise stay in the member. The status popup and the dropdown are treated the same way.
  objMainPopup_.reset();
  Skip([&] { objMainPopup_ = office::AsPopup(Variant(AddControl(holder, office::msoControlPopup))); });
  Skip([&] { Must(objMainPopup_)->SetWidth(10); });
  Skip([&] { Must(objMainPopup_)->SetCaption(" "); });

  objStatusPopup_.reset();
  Skip([&] {
    objStatusPopup_ = office::AsPopup(Variant(AddControl(Must(objMainPopup_)->Controls(), office::msoControlPopup)));
  });
  Skip([&] { Must(objStatusPopup_)->SetCaption(L::fncLNGONLINESTATUS()); });
  Skip([&] { Must(objStatusPopup_)->SetVisible(true); });
  // Same order as kStatusEntries, since one index picks both the handler and the caption.
  static const std::array<Handler, 7> handlers = {
      &cToolBarItem::objStatusOffline_Click, &cToolBarItem::objStatusOnline_Click,
      &cToolBarItem::objStatusZindoMe_Click, &cToolBarItem::objStatusAway_Click,
      &cToolBarItem::objStatusNotAvail_Click, &cToolBarItem::objStatusDontDist_Click,
      &cToolBarItem::objStatusInvisible_Click};
  for (std::size_t i = 0; i < kStatusEntries.size(); ++i) {
    EventButton& entry = objStatus_[i];
    // Unhooks the old button outside the skipped step, so a failed add leaves the entry empty. The
    // steps after it then fail on the empty button and are skipped too.
    Hook(entry, Button(), handlers[i]);
    Skip([&] {
      Hook(entry, AddControl(Must(objStatusPopup_)->Controls(), office::msoControlButton), handlers[i]);
    });
    Skip([&] { Must(entry.button)->SetCaption(kStatusEntries[i].phrase()); });
    Skip([&] { Must(entry.button)->SetStyle(office::msoButtonIconAndCaption); });
    Skip([&] { subLoadButtonImage(entry.button, kStatusEntries[i].face, true); });
  }

  Hook(cmdDefaultAction_, Button(), &cToolBarItem::cmdDefaultAction_Click);
  Skip([&] { Hook(cmdDefaultAction_, AddControl(holder, office::msoControlButton), &cToolBarItem::cmdDefaultAction_Click); });
  Skip([&] { Must(cmdDefaultAction())->SetWidth(20); });
  Skip([&] { Must(cmdDefaultAction())->SetStyle(office::msoButtonIcon); });
  Skip([&] { Must(cmdDefaultAction())->SetBeginGroup(true); });

  // The row methods add their buttons to this popup, and its caption shows the current contact.
  cmbZindoNumber.reset();
  Skip([&] { cmbZindoNumber = office::AsPopup(Variant(AddControl(holder, office::msoControlPopup))); });
  Skip([&] { Must(cmbZindoNumber)->SetWidth(150); });
  Skip([&] { Must(cmbZindoNumber)->SetCaption(kToolbarCaption); });

  Hook(cmdCall_, Button(), &cToolBarItem::cmdCall_Click);
  Skip([&] { Hook(cmdCall_, AddControl(holder, office::msoControlButton), &cToolBarItem::cmdCall_Click); });
  Skip([&] { Must(cmdCall())->SetWidth(20); });
  Skip([&] { Must(cmdCall())->SetStyle(office::msoButtonIcon); });
  Skip([&] { Must(cmdCall())->SetBeginGroup(true); });
  Skip([&] { Must(cmdCall())->SetEnabled(true); });

  Hook(cmdChat_, Button(), &cToolBarItem::cmdChat_Click);
  Skip([&] { Hook(cmdChat_, AddControl(holder, office::msoControlButton), &cToolBarItem::cmdChat_Click); });
  Skip([&] { Must(cmdChat())->SetWidth(20); });
  Skip([&] { Must(cmdChat())->SetStyle(office::msoButtonIcon); });
  Skip([&] { Must(cmdChat())->SetEnabled(true); });

  // Call and chat start with greyed images and empty tooltips until subSetQuickCallButtons finds
  // someone to reach.
  subDisableActionButtons();

  // One entry of the main menu. A non-zero faceId selects a face built into the host; zero means
  // the image file in face is loaded.
  struct MenuEntry {
    EventButton* member;
    Handler handler;
    std::string (*phrase)();
    const char* face;
    int faceId;
  };
  // The order gives items 2 to 5 of the main menu, after the status popup, and RebindControls
  // relies on it.
  const std::array<MenuEntry, 4> entries = {{
      {&cmdSettings_, &cToolBarItem::cmdSettings_Click, &L::fncLNGSETTINGS, "ZINDOSETTINGS.BMP", 0},
      {&cmdRunZindo_, &cToolBarItem::cmdRunZindo_Click, &L::fncLNGRUNZINDO, "ZINDOLOGO.BMP", 0},
      {&cmdContactExport_, &cToolBarItem::cmdContactExport_Click, &L::fncLNGEXPORTCONTACTSTOZINDO, "", kFaceExport},
      {&cmdAboutZXB_, &cToolBarItem::cmdAboutZXB_Click, &L::fncLNGABOUT, "", kFaceAbout},
  }};
  for (const MenuEntry& e : entries) {
    Hook(*e.member, Button(), e.handler);
    Skip([&] { Hook(*e.member, AddControl(Must(objMainPopup_)->Controls(), office::msoControlButton), e.handler); });
    Skip([&] { Must(e.member->button)->SetStyle(office::msoButtonIconAndCaption); });
    Skip([&] { Must(e.member->button)->SetCaption(e.phrase()); });
    if (e.faceId)
      Skip([&] { Must(e.member->button)->SetFaceId(e.faceId); });
    else
      Skip([&] { subLoadButtonImage(e.member->button, e.face, true); });
  }
  runtime::Err().Clear();
}

// Removes the rows from wherever they were placed, starts fresh collections and refreshes the
// status buttons. The toolbar's own fixed controls stay.
void cToolBarItem::subClearButtons() {
  auto self = Self();
  // Drops the fingerprints first: from here on the rows no longer match them, and FillIsCurrent
  // must say no until a mail fill has finished.
  lastFill_.reset();
  // A menu popup whose window went (closed, or the host rebuilt its menu) is no longer there
  // to clear. Each step runs whatever the one before did: a step that stopped the clear would
  // leave the old rows and their captions for the next item.
  for (Popup* menu : {&cmbContectNumbers, &cmbActionNumbers})
    if (*menu && !OnABar(*menu)) menu->reset();
  // Lifts the protection that subAddContextZindoButton leaves on the context menu, so that its
  // popup can be emptied.
  Skip([&] {
    if (cmbContectNumbers) cmbContectNumbers->Parent()->SetProtection(office::msoBarNoProtection);
  });
  // The rows go with their collection, which is replaced below: taking them out one by one
  // would renumber the rest every time.
  if (runtime::CollectionPtr rows = colRows_) {
    const std::vector<Variant> all = rows->Snapshot();
    // Goes from the last row to the first, so that taking one out does not shift the positions of
    // those still to go.
    for (auto row = all.rbegin(); row != all.rend(); ++row)
      Skip([&] { Must(row->As<cToolbarRow>())->RemoveButton(); });
  }
  // Both collections are replaced together. A caption left behind in colUniqeRows would make
  // subAddPhoneNumber refuse the same row for the next item.
  colRows_ = runtime::NewCollection();
  colUniqeRows = runtime::NewCollection();
  // Clears what removing the rows does not reach, such as submenus. Each popup has its own skipped
  // step, so one that fails does not keep the others filled.
  for (const Popup& menu : {cmbZindoNumber, cmbContectNumbers, cmbActionNumbers})
    Skip([&] { modCustomToolbarButtons::subClearPopup(menu); });
  Skip([&] { subSetOnlineStatus(); });
  runtime::Err().Clear();
}

void cToolBarItem::SaveToolbarSetting(const runtime::ObjectPtr& ouiSettingsItem) {
  if (cOfficeCommandbarPtr kept = mvarofbCurrCommandBar) kept->ToOutlookProps(ouiSettingsItem);
}

void cToolBarItem::RemoveToolbar() {
  // A missing keeper or a missing bar ends up as an ignored failure here, and the keeper is
  // released either way.
  runtime::Ignore([&] { Must(Must(mvarofbCurrCommandBar)->CommandBar)->Delete(); });
  runtime::Err().Clear();
  mvarofbCurrCommandBar.reset();
}

// ---- rows -----------------------------------------------------------------------------------

void cToolBarItem::GetCurrentValues() {
  auto self = Self();
  if (!cmbZindoNumber) return;
  runtime::Ignore([&] { subClearButtons(); });
  runtime::Err().Clear();
  // Swaps the bar for one belonging to the active window and puts the controls on it. The new bar
  // is set on the keeper directly, without the property transfer of ofbCurrCommandBar. The flag is
  // cleared even when a step failed, so a request is tried once and not on each fill.
  if (gblnRebuildToolbar) {
    Skip([&] { Must(Must(mvarofbCurrCommandBar)->CommandBar)->Delete(); });
    Skip([&] {
      outlook::ApplicationPtr app = Must(gouaOutlook);
      Must(mvarofbCurrCommandBar)->CommandBar = modOutlookTools::fncGetToolbar(app->ActiveWindow());
    });
    Skip([&] { subAddButtons(); });
    gblnRebuildToolbar = false;
    runtime::Err().Clear();
  }
  // Empty during the fill; the contact branch sets it as its last step, so it stays empty for
  // other classes and for a contact fill that broke off.
  ouiContactItem.reset();
  outlook::ItemPtr item = mvarouiCurrItem;
  if (!item) return;
  std::string strClass;
  runtime::Ignore([&] { strClass = item->MessageClass(); });
  runtime::Err().Clear();
  if (strClass.empty()) return;
  runtime::Ignore([&] {
    CommandBarPtr bar = mvarofbCurrCommandBar ? mvarofbCurrCommandBar->CommandBar : nullptr;
    // Compares the first 11 characters in upper case, so a custom form class such as
    // IPM.Contact.Client is taken as a contact too.
    if (runtime::UCase(runtime::Left(strClass, 11)) == "IPM.CONTACT") {
      // cmdChat_Click reads this value: with 1 it starts a chat without adding a subject.
      intConttactType = 1;
      objZindoUser = std::make_shared<cZindoUser>();
      if (!bar) return;
      bar->SetEnabled(true);
      objZindoUser->FullName = item->Text("FullName");
      const std::string strZindoName = item->Text("RadioTelephoneNumber");
      // Adds the call rows ahead of the chat row below, which lets subAddZindoRows see that the
      // name is already used as a caption.
      subAddPhoneNumbers(item, "", "");
      if (!strZindoName.empty()) {
        subAddZindoRows(strZindoName);
        Must(objZindoUser)->Handle = strZindoName;
        // A copy, because subAddPhoneNumber trims the value it is given in place.
        std::string strValue = strZindoName;
        subAddPhoneNumber(L::fncLNGEDITZINDONUMBER(), strValue, "FIND.BMP", "", "");
      } else {
        const std::string strFullName = item->Text("FullName");
        // Without a stored handle there is nobody to call, so the contact's name and mail
        // addresses are used to offer find or invite rows.
        modAnalyzeCommon::subAddFindInvite(strFullName, modRedemption::fncGetEmailsFromAllContacts(strFullName));
      }
      subSetDefaultContactValue();
      ouiContactItem = item;
    } else if (runtime::UCase(runtime::Left(strClass, 8)) == "IPM.NOTE") {
      if (!bar) return;
      bar->SetEnabled(true);
      modAnalyzeCommon::subAnalyzeEmail();
      // Taken once the fill is complete, so the stamps include the changes the fill itself made.
      // If the inputs cannot be stamped, lastFill_ stays empty and the next check leads to a
      // refill. Contact and meeting fills are not stamped.
      if (std::optional<std::uint64_t> inputs = FillInputs()) lastFill_ = FillStamp{*inputs, FillOutputs()};
    } else {
      modAnalyzeMeeting::subAnalyzeMeeting();
    }
  });
  runtime::Err().Clear();
}

// Adds one row and places its button in the dropdown, the Actions menu and the context menu, as
// far as these exist. The value is trimmed in the caller's variable as well. A row whose caption
// is already there is dropped, so the first one added wins.
void cToolBarItem::subAddPhoneNumber(const std::string& strAction, std::string& strValue,
                                     const std::string& strIconFileName, const std::string& strExtraData,
                                     const std::string& strDisplay) {
  auto self = Self();
  subLog("Adding the action " + strAction + " with the value " + strValue);
  runtime::Trap("cToolbarItem.subAddPhoneNumber", [&](runtime::Steps& Step) {
    Step(2);
    if (!colRows_) {
      colRows_ = runtime::NewCollection();
      colUniqeRows = runtime::NewCollection();
    }
    Step(3);
    strValue = runtime::Trim(strValue);
    Step(4);
    std::string strCaption;
    if (!strValue.empty()) {
      // An explicit display text wins. Otherwise action and value are joined: with the action
      // "Mobile" and the value " 555 ", trimmed above, the caption is "Mobile 555".
      strCaption = !strDisplay.empty() ? strDisplay : runtime::Trim(strAction + " " + strValue);
    } else {
      // A call needs a number.
      if (strIconFileName == "ZINDOCALLNOW.BMP" || strIconFileName == "ZINDOOUT.BMP") return;
      // Rows with other icons make sense without a value and show just the action.
      strCaption = strAction;
    }
    Step(5);
    if (strCaption.empty() || Must(colUniqeRows)->Exists(strCaption)) return;
    Step(6);
    auto row = std::make_shared<cToolbarRow>();
    row->Action = strAction;
    row->Value = strValue;
    row->ButtonCaption = strCaption;
    row->Icon = strIconFileName;
    Step(7);
    // With a submenu open the row goes there, otherwise straight into the dropdown. If the chosen
    // popup is no longer live the row gets no button here but still carries on to the other menus
    // and the collections.
    if (!objCurrSubMenu) {
      if (Live(cmbZindoNumber)) row->AddButton(cmbZindoNumber->Controls());
    } else if (Live(objCurrSubMenu)) {
      row->AddButton(objCurrSubMenu->Controls());
    }
    Step(8);
    row->ExtraData = strExtraData;
    Step(9);
    if (Live(cmbActionNumbers)) {
      if (objActionSubMenu_) {
        // A failure in this menu is dropped on the spot, so the context menu and the collections
        // below still get the row.
        runtime::Ignore([&] { row->AddButton(Must(objActionSubMenu_)->Controls()); });
        runtime::Err().Clear();
      } else {
        row->AddButton(cmbActionNumbers->Controls());
      }
    }
    Step(10);
    runtime::Ignore([&] {
      if (!cmbContectNumbers) return;
      if (objContextSubMenu_)
        row->AddButton(objContextSubMenu_->Controls());
      else
        row->AddButton(cmbContectNumbers->Controls());
    });
    runtime::Err().Clear();
    Step(11);
    // The caption is the key that the duplicate check above looks for. This collection holds a
    // copy, while colRows_ holds the row that owns the buttons and is used for clicks and removal.
    colUniqeRows->Add(Variant(row->Clone()), strCaption);
    Must(colRows_)->Add(Variant(row));
  });
}

// Adds the handle's call row first and then the phone rows. Order matters, because
// CopyFirstRowToDefault takes whatever stands first in the dropdown. The address goes along as
// each row's extra data.
void cToolBarItem::subAddPhoneNumbers(const outlook::ItemPtr& ouiContact, const std::string& /*strPrefix*/,
                                      const std::string& strEmail) {
  Must(ouiContact);
  subAddZindoNumber(ouiContact->Text("RadioTelephoneNumber"), strEmail);
  for (const PhoneRow& phone : kPhoneRows) {
    std::string strValue = ouiContact->Text(phone.property);
    // Empty properties need no test here: with this icon subAddPhoneNumber drops a row that has no
    // value.
    subAddPhoneNumber(phone.phrase() + phone.suffix, strValue, "ZINDOOUT.BMP", strEmail, "");
  }
}

void cToolBarItem::subAddZindoNumber(const std::string& strHandle, const std::string& strExtraInfo) {
  auto self = Self();
  subLog("Adding Zindo handle " + strHandle);
  runtime::Trap("cToolBarItem.subAddZindoNumber", [&](runtime::Steps& Step) {
    Step(1);
    if (runtime::Trim(strHandle).empty()) return;
    Step(2);
    std::shared_ptr<cSettings> settings = Must(gcSettings);
    runtime::CollectionPtr users = Must(Must(settings->Users)->colUsers);
    std::string strValue = strHandle;
    // A handle in the friends list gets the friend's name as caption and the image for their
    // current status. An unknown one gets the image for status -1 and a caption made of the call
    // phrase and the handle.
    if (users->Exists(strHandle)) {
      cZindoUserPtr buddy = Must((*users)[strHandle].As<cZindoUser>());
      subAddPhoneNumber(L::fncLNGCALL(), strValue, modZindoCommands::fncStatusBitmap(buddy->OnlineCode), strExtraInfo,
                        buddy->GetName(false));
    } else {
      Step(3);
      subAddPhoneNumber(L::fncLNGCALL(), strValue, modZindoCommands::fncStatusBitmap(-1), strExtraInfo, "");
    }
  });
}

// Makes the person behind the handle the current user and adds the chat row. subSetZindoDefault
// and subSetQuickCallButtons later read the objZindoUser set here.
void cToolBarItem::subAddZindoRows(const std::string& strRadioPhone) {
  auto self = Self();
  runtime::Trap("cToolbarItem.subAddZindoRows", [&](runtime::Steps& Step) {
    Step(1);
    std::shared_ptr<cSettings> settings = Must(gcSettings);
    runtime::CollectionPtr users = Must(Must(settings->Users)->colUsers);
    if (users->Exists(strRadioPhone)) {
      // Saved before objZindoUser is replaced, as the address belongs to the current item and is
      // put on the copy afterwards.
      const std::string strEmail = objZindoUser ? objZindoUser->Email : std::string();
      cZindoUserPtr buddy = Must((*users)[strRadioPhone].As<cZindoUser>());
      // A copy: the cached friends list keeps its own record.
      auto copy = std::make_shared<cZindoUser>();
      copy->Parse(buddy->ToString());
      copy->Email = strEmail;
      objZindoUser = copy;
    } else {
      Step(2);
      if (!objZindoUser) objZindoUser = std::make_shared<cZindoUser>();
      // For someone who is not a friend the existing record is kept, along with the full name
      // GetCurrentValues may have set, and just gains the handle.
      objZindoUser->Handle = strRadioPhone;
    }
    Step(3);
    std::string strValue = strRadioPhone;
    // A friend's call row already shows the friend's name: a row is known by its caption, so
    // the chat row names its action as well.
    std::string strDisplay = objZindoUser->GetName(false);
    // If the call row already shows "Ann" and the phrase is "Send message", this row becomes "Send
    // message Ann". Under the bare name the duplicate check would drop it.
    if (colUniqeRows && colUniqeRows->Exists(strDisplay)) strDisplay = L::fncLNGSENDMESSAGE() + " " + strDisplay;
    subAddPhoneNumber(L::fncLNGSENDMESSAGE(), strValue, "ZINDOSTARTCHAT.BMP", "", strDisplay);
  });
}

// Opens a submenu of the same caption in each of the three menus, and rows added afterwards go
// into it. Each menu has its own skipped step, so a missing one does not hold up the others. Call
// subClearSubMenus when the group is finished, or later rows land in it too.
void cToolBarItem::subAddSubMenu(const std::string& strCaption) {
  Skip([&] {
    objCurrSubMenu = office::AsPopup(Variant(AddControl(Must(cmbZindoNumber)->Controls(), office::msoControlPopup)));
    objCurrSubMenu->SetCaption(strCaption);
    objCurrSubMenu->SetTooltipText("Testing tooltip");
  });
  Skip([&] {
    if (!cmbActionNumbers) return;
    objActionSubMenu_ = office::AsPopup(Variant(AddControl(cmbActionNumbers->Controls(), office::msoControlPopup)));
    objActionSubMenu_->SetCaption(strCaption);
  });
  Skip([&] {
    if (!cmbContectNumbers) return;
    objContextSubMenu_ = office::AsPopup(Variant(AddControl(cmbContectNumbers->Controls(), office::msoControlPopup)));
    objContextSubMenu_->SetCaption(strCaption);
  });
  runtime::Err().Clear();
}

// Closes the group opened by subAddSubMenu. The loop runs over the members' addresses, so the
// reset empties the members themselves and the next rows go to the top level again.
void cToolBarItem::subClearSubMenus() {
  for (Popup* menu : {&objCurrSubMenu, &objActionSubMenu_, &objContextSubMenu_}) {
    if (!*menu) continue;
    Skip([&] {
      // A submenu that received no rows, for example because they were all duplicates, is taken
      // off the menu.
      if ((*menu)->Controls()->Count() == 0) (*menu)->Delete(Variant(true));
    });
    menu->reset();
  }
  runtime::Err().Clear();
}

// ---- default action, quick buttons, status --------------------------------------------------

void cToolBarItem::CopyFirstRowToDefault(bool blnCaption) {
  CommandBarControlPtr first = Must(cmbZindoNumber)->Controls()->Item(1);
  Button action = Must(cmdDefaultAction());
  action->SetEnabled(first->Enabled());
  // Strips the call phrase so the dropdown shows just the target: with the phrase "Call", "Call
  // 555" becomes "555".
  if (blnCaption) subSetDropdownCaption(runtime::Replace(first->Caption(), L::fncLNGCALL() + " ", ""));
  const std::string strTag = first->Tag();
  // The tag tells where the picture came from: a number means a built-in face, copied from the
  // button, and other text is taken as an image file name.
  if (runtime::IsNumeric(Variant(strTag)))
    action->SetFaceId(office::AsButton(Variant(first))->FaceId());
  else
    subLoadButtonImage(action, strTag, true);
}

void cToolBarItem::subSetDefaultContactValue() {
  auto self = Self();
  runtime::Trap("subSetDefaultContactValue", [&](runtime::Steps& Step) {
    Step(1);
    outlook::ItemPtr item = mvarouiCurrItem;
    if (!item) return;
    Step(2);
    // With a handle the default comes from objZindoUser, which subAddZindoRows has filled by then.
    // Without one the first row is used, if there is any.
    if (!item->Text("RadioTelephoneNumber").empty()) {
      subSetZindoDefault();
    } else if (Must(cmbZindoNumber)->Controls()->Count() >= 1) {
      Step(3);
      CopyFirstRowToDefault(true);
    }
    Step(4);
    subSetQuickCallButtons();
  });
}

// Unlike the contact version it leaves the quick call and chat buttons alone. An empty dropdown
// leaves caption and default button unchanged.
void cToolBarItem::subSetDefaultEmailValue() {
  auto self = Self();
  runtime::Trap("subSetDefaultEmailValue", [&](runtime::Steps& Step) {
    Step(1);
    if (Must(cmbZindoNumber)->Controls()->Count() >= 1) {
      Step(2);
      CopyFirstRowToDefault(true);
    }
  });
}

void cToolBarItem::subSetZindoDefault() {
  auto self = Self();
  runtime::Trap("subSetZindoDefault", [&](runtime::Steps& Step) {
    Step(1);
    cZindoUserPtr user = Must(objZindoUser);
    subSetDropdownCaption(user->GetName(false));
    Step(2);
    subLoadButtonImage(cmdDefaultAction(), modZindoCommands::fncStatusBitmap(user->OnlineCode), true);
  });
}

// Pads short captions with spaces up to about kCaptionTwips, so the dropdown does not shrink with
// a short name. A blank text leaves the old caption in place.
void cToolBarItem::subSetDropdownCaption(const std::string& strToSet) {
  runtime::Ignore([&] {
    if (runtime::Trim(strToSet).empty()) return;
    // The starting value is the full width, so if the form cannot measure the text no padding is
    // added.
    double dblWidth = kCaptionTwips;
    runtime::Ignore([&] { dblWidth = forms::DefaultForm("frmDummy")->TextWidth(strToSet); });
    runtime::Err().Clear();
    const long lngWidth = runtime::CLng(Variant(dblWidth));
    std::string strCaption = strToSet;
    if (lngWidth < kCaptionTwips) {
      // Five spaces are added for every 225 twips missing. A text 450 twips too short gives n = 2
      // and so ten spaces.
      const long n = runtime::CLng(Variant((kCaptionTwips - static_cast<double>(lngWidth)) / 225.0));
      strCaption += runtime::Space(5 * n);
    }
    Must(cmbZindoNumber)->SetCaption(strCaption);
  });
  runtime::Err().Clear();
}

// Sets images, tooltips and tags of the two quick buttons from objZindoUser and the back-end's
// call state. Tooltip and tag are more than display: the click handlers read them to decide what
// to do.
void cToolBarItem::subSetQuickCallButtons() {
  auto self = Self();
  runtime::Ignore([&] {
    Button call = Must(cmdCall());
    Button chat = Must(cmdChat());
    runtime::ObjectPtr be = BackEnd();
    cZindoUserPtr user = objZindoUser;
    if (user && !user->Handle.empty()) {
      const std::string strName = user->GetName(false);
      // cmdCall_Click dials only if the tooltip starts with this phrase, and cmdChat_Click tests
      // its own phrase likewise. Changing the wording here alone would make the buttons do
      // nothing.
      call->SetTooltipText(L::fncLNGCALL() + " " + strName);
      call->SetEnabled(true);
      call->SetTag(user->Handle);
      chat->SetEnabled(true);
      chat->SetTooltipText(L::fncLNGSENDMESSAGE() + " " + strName);
      chat->SetTag(user->Handle);
      if (runtime::CBool(runtime::GetProperty(be, "InCall"))) {
        subLoadButtonImage(call, "CALLEND.BMP", true);
        // Replaces the handle set above: during a call the button hangs up instead of dialling.
        call->SetTag(kTagCallActive);
      } else {
        subLoadButtonImage(call, "ZINDOCALLNOW.BMP", true);
      }
      subLoadButtonImage(chat, "ZINDOSTARTCHAT.BMP", true);
    } else {
      // A tooltip without the call phrase is what stops a click from dialling; the tag of one
      // blank is not empty and would not stop it.
      call->SetTooltipText(" ");
      call->SetTag(" ");
      if (!be) {
        subLoadButtonImage(call, "ZINDOCALLNOWDIS.BMP", true);
      } else if (runtime::CBool(runtime::GetProperty(be, "Connected")) &&
                 runtime::CBool(runtime::GetProperty(be, "InCall"))) {
        subLoadButtonImage(call, "CALLEND.BMP", true);
        call->SetTag(kTagCallActive);
      } else {
        subLoadButtonImage(call, "ZINDOCALLNOWDIS.BMP", true);
      }
      chat->SetTooltipText("");
      subLoadButtonImage(chat, "ZINDOSTARTCHATDIS.BMP", true);
    }
  });
  runtime::Err().Clear();
}

// Changes just pictures and tooltips, without disabling the controls. The empty tooltips make the
// click handlers ignore requests to dial or chat.
void cToolBarItem::subDisableActionButtons() {
  runtime::Ignore([&] {
    subLoadButtonImage(Must(cmdCall()), "ZINDOCALLNOWDIS.BMP", true);
    subLoadButtonImage(Must(cmdChat()), "ZINDOSTARTCHATDIS.BMP", true);
    cmdCall()->SetTooltipText("");
    cmdChat()->SetTooltipText("");
  });
  runtime::Err().Clear();
}

// Greys out the status now in force and enables the others: with AWAY stored, only entry 3 is
// disabled. If the status cannot be read the text stays empty and the seven entries are all
// enabled.
void cToolBarItem::subSetOnlineStatus() {
  std::string strStatus;
  runtime::Ignore([&] { strStatus = Must(gcSettings)->OnlineStatus; });
  for (std::size_t i = 0; i < kStatusEntries.size(); ++i) {
    bool blnEnabled = strStatus != kStatusEntries[i].keyword;
    // Being logged out counts as offline too, though it has no entry of its own.
    if (i == 0) blnEnabled = strStatus != "OFFLINE" && strStatus != "LOGGEDOUT";
    Skip([&] { Must(objStatus_[i].button)->SetEnabled(blnEnabled); });
  }
  runtime::Err().Clear();
}

// Sends the chosen keyword to the back-end and greys the chosen entry. For ONLINE the entries are
// marked before the call; for the others afterwards, so a call that fails with an exception leaves
// their marks as they were.
void cToolBarItem::StatusClicked(int index) {
  auto self = Self();
  auto mark = [&] {
    for (int i = 0; i < 7; ++i)
      if (Button entry = objStatus_[i].button) entry->SetEnabled(i != index);
  };
  if (index == kStatusOnline) mark();
  runtime::CallMethod(BackEnd(), "ChangeOnlineStatus", {Variant(kStatusEntries[static_cast<std::size_t>(index)].keyword)});
  if (index != kStatusOnline) mark();
}

// The number each of these handlers passes is the position of its status in kStatusEntries.
void cToolBarItem::objStatusOffline_Click(const Button&, bool&) { StatusClicked(0); }
void cToolBarItem::objStatusOnline_Click(const Button&, bool&) { StatusClicked(1); }
void cToolBarItem::objStatusZindoMe_Click(const Button&, bool&) { StatusClicked(2); }
void cToolBarItem::objStatusAway_Click(const Button&, bool&) { StatusClicked(3); }
void cToolBarItem::objStatusNotAvail_Click(const Button&, bool&) { StatusClicked(4); }
void cToolBarItem::objStatusDontDist_Click(const Button&, bool&) { StatusClicked(5); }
void cToolBarItem::objStatusInvisible_Click(const Button&, bool&) { StatusClicked(6); }

// ---- what a fill depends on -----------------------------------------------------------------

std::optional<std::uint64_t> cToolBarItem::FillInputs() const {
  // A rebuild asked for, or an add the host is to refuse, makes a refill differ.
  if (gblnRebuildToolbar || office::GetHost().failAddOnCall != 0) return std::nullopt;
  // From here on, whatever can alter the rows of a mail goes into the stamp. A new setting that
  // affects them must be added too, or the context menu would go on showing rows built under the
  // old value.
  Stamp s;
  outlook::ItemPtr item = mvarouiCurrItem;
  s.Pointer(item.get());
  // The encoded content is included because an edited item can keep its identity and its size.
  if (item) s.Text(item->EntryID()).Number(static_cast<std::uint64_t>(item->Size())).Bytes(outlook::EncodeItem(item->Data()));
  s.Count(gcolContactsByEmail).Count(gcolContactsByPhone).Count(gcolContactsByZindoName).Count(gcolContactsByFullName);
  s.Number(static_cast<std::uint64_t>(modOutlookCode::fncOutlookVersion())).Number(gblnConnectedAsAddin);
  s.Number(static_cast<std::uint64_t>(office::GetHost().version));
  std::shared_ptr<cSettings> settings = gcSettings;
  s.Pointer(settings.get());
  // Without settings there is no back-end or friends list to add, and the stamp so far is
  // complete.
  if (!settings) return s.Value();
  const cSettings& o = *settings;
  for (bool b : {o.CreateJournalItems, o.CreateJournalIncomingCalls, o.CreateContactForUnkownCaller,
                 o.OpenContactOnIncomingCall, o.AssumeCountry, o.ClearCityZero, o.blnInstall, o.ZindoInCall,
                 o.AnalyzeEmailBody, o.ShowEmailToolbar, o.SubjectToTopic, o.SignBigIcon, o.SignNew, o.SignReplies,
                 o.ShowCalendar, o.SetZindoStatus, o.SendInvitationsGroupChat, o.InvitationSendBody,
                 o.AutoAddZindoNames, o.SearchZindoDir, o.AutoCreateContacts, o.ZindoFriendsCached})
    s.Number(b);
  for (const std::string* text : {&o.NewItemTemplate, &o.DefaultPrefix, &o.CountryName, &o.Language, &o.OnlineStatus,
                                  &o.SignColor})
    s.Text(*text);
  s.Number(static_cast<std::uint64_t>(o.MeetingZindoStatus)).Count(o.objPhrases).Pointer(o.colContactItems.get());
  s.Pointer(o.Users.get());
  // The list's text goes in besides its address, so a friend who changes inside the same list
  // object still alters the stamp.
  if (o.Users) s.Text(o.Users->ToString());
  runtime::ObjectPtr be = o.objZindoBE();
  s.Pointer(be.get());
  // The quick buttons follow the back-end's call state; a back-end that cannot say leaves
  // nothing to compare.
  if (be && !runtime::Ignore([&] {
        s.Number(runtime::CBool(runtime::GetProperty(be, "InCall")));
        s.Number(runtime::CBool(runtime::GetProperty(be, "Connected")));
      })) {
    runtime::Err().Clear();
    return std::nullopt;
  }
  return s.Value();
}

// Stamps the state a fill leaves behind: the controls held, the collections, the current user and
// the item. Together with the inputs it shows whether the rows on screen are still those of the
// last fill.
std::uint64_t cToolBarItem::FillOutputs() const {
  Stamp s;
  // Any change on the bars since counts, whoever made it: the rows are then built again.
  s.Number(office::ChangeCount());
  s.Pointer(mvarofbCurrCommandBar ? mvarofbCurrCommandBar->CommandBar.get() : nullptr);
  for (const Popup* menu : {&cmbZindoNumber, &cmbActionNumbers, &cmbContectNumbers, &objCurrSubMenu, &objActionSubMenu_,
                            &objContextSubMenu_, &objMainPopup_, &objStatusPopup_})
    s.Pointer(menu->get());
  for (const EventButton* member : {&cmdZindo_, &cmdChat_, &cmdDefaultAction_, &cmdContactExport_, &cmdAboutZXB_,
                                    &cmdCall_, &cmdSettings_, &cmdRunZindo_})
    s.Pointer(member->button.get());
  for (const EventButton& entry : objStatus_) s.Pointer(entry.button.get());
  s.Count(colRows_).Count(colUniqeRows).Count(gcolFoundUsers);
  s.Pointer(objZindoUser.get());
  if (objZindoUser) s.Text(objZindoUser->ToString());
  s.Number(static_cast<std::uint64_t>(intConttactType)).Pointer(ouiContactItem.get()).Pointer(mvarouiCurrItem.get());
  s.Text(strEntryID_).Number(blnButtonsEnabled_).Number(blnInInspector_);
  return s.Value();
}

// True only if a stamped fill exists and both stamps come out the same again. Inputs that cannot
// be determined, or a failure on the way, count as not current, which costs a refill but does not
// leave stale rows.
bool cToolBarItem::FillIsCurrent() const {
  if (!lastFill_) return false;
  bool blnCurrent = false;
  runtime::Ignore([&] {
    std::optional<std::uint64_t> inputs = FillInputs();
    blnCurrent = inputs && *inputs == lastFill_->inputs && FillOutputs() == lastFill_->outputs;
  });
  runtime::Err().Clear();
  return blnCurrent;
}

// ---- menu entries ---------------------------------------------------------------------------

void cToolBarItem::subAddActionZindoButton() {
  auto self = Self();
  const bool ok = runtime::Ignore([&] {
    outlook::ApplicationPtr app = Must(gouaOutlook);
    office::CommandBarsPtr bars = BarsOfWindow(app->ActiveWindow());
    CommandBarControlPtr actions = bars->FindControl(Variant(), Variant(std::int32_t(kIdActionsMenu)));
    // The menu may be known under a second id, which is tried when the first is absent or hidden.
    if (!actions || !actions->Visible()) actions = bars->FindControl(Variant(), Variant(std::int32_t(kIdActionsMenuAlt)));
    Popup actionsMenu = actions ? office::AsPopup(Variant(actions)) : nullptr;
    CommandBarControlPtr existing;
    if (actionsMenu) {
      for (const auto& control : actionsMenu->Controls()->All()) {
        if (control->Caption() == kToolbarCaption) {
          existing = control;
          break;
        }
      }
    }
    CommandBarControlPtr entry = bars->FindControl(Variant(), Variant(std::int32_t(kIdActionsEntry)));
    // A popup with the add-in's caption from an earlier run is taken over, so repeated calls do
    // not add a second one.
    if (existing) {
      cmbActionNumbers = office::AsPopup(Variant(existing));
      return;
    }
    Popup popup;
    if (entry) {
      // The popup is placed in front of this entry and takes over its separator line, so the group
      // still begins at the same place.
      entry->SetBeginGroup(false);
      popup = office::AsPopup(Variant(AddControl(Must(actionsMenu)->Controls(), office::msoControlPopup,
                                                 Variant(std::int32_t(entry->Index())))));
      popup->SetBeginGroup(true);
    } else if (actionsMenu) {
      popup = office::AsPopup(Variant(AddControl(actionsMenu->Controls(), office::msoControlPopup)));
    } else {
      return;
    }
    popup->SetWidth(300);
    popup->SetCaption(kToolbarCaption);
    cmbActionNumbers = popup;
  });
  // After a failure the member may belong to another window's menu; emptying it keeps rows from
  // being added there.
  if (!ok) cmbActionNumbers.reset();
  runtime::Err().Clear();
}

// Puts the add-in's popup on the context menu of the given explorer and fills it if the rows are
// out of date. The menu's protection is lifted for the work and set again at the end.
void cToolBarItem::subAddContextZindoButton(const outlook::ExplorerPtr& oue) {
  auto self = Self();
  CommandBarPtr bar;
  // Says whether the closing steps go on after one of them fails. It is set for a popup that was
  // reused or placed before the known entry, and stays false for one simply appended.
  bool blnSkipFailures = false;
  const bool ok = runtime::Ignore([&] {
    office::CommandBarsPtr bars = BarsOfWindow(oue);
    for (const auto& b : bars->All()) {
      if (b->Name() == office::kContextMenuName) {
        bar = b;
        break;
      }
    }
    if (!bar) return;
    bar->SetProtection(office::msoBarNoProtection);
    runtime::Ignore([&] { bar->SetVisible(true); });
    runtime::Err().Clear();
    // The menu keeps its popup until the host rebuilds it: one popup, refilled, not one more
    // empty one on every update.
    if (Popup existing = ZindoPopupOn(bar, cmbContectNumbers)) {
      cmbContectNumbers = existing;
      blnSkipFailures = true;
      return;
    }
    CommandBarControlPtr entry = bar->FindControl(Variant(), Variant(std::int32_t(kIdContextEntry)));
    if (!entry) {
      cmbContectNumbers = office::AsPopup(Variant(AddControl(bar->Controls(), office::msoControlPopup)));
      return;
    }
    blnSkipFailures = true;
    Skip([&] { entry->SetBeginGroup(false); });
    // Emptied first, so that a failed add does not leave a popup from an earlier menu in the
    // member.
    cmbContectNumbers.reset();
    Skip([&] {
      cmbContectNumbers = office::AsPopup(
          Variant(AddControl(bar->Controls(), office::msoControlPopup, Variant(std::int32_t(entry->Index())))));
    });
    Skip([&] { Must(cmbContectNumbers)->SetBeginGroup(true); });
  });
  if (!ok || !bar) {
    runtime::Err().Clear();
    return;
  }
  bool blnStopped = false;
  // Runs one closing step. Unless failures are to be skipped, the first one that fails turns the
  // remaining steps into no-ops.
  auto step = [&](auto&& f) {
    if (blnStopped) return;
    if (!runtime::Ignore(f) && !blnSkipFailures) blnStopped = true;
  };
  step([&] { Must(cmbContectNumbers)->SetCaption(kToolbarCaption); });
  step([&] { Must(cmbContectNumbers)->SetVisible(true); });
  step([&] {
    // The popup must already be in cmbContectNumbers at this point, since the fill adds its rows
    // to whatever popup that member holds.
    if (!FillIsCurrent()) GetCurrentValues();
  });
  step([&] { bar->SetVisible(true); });
  step([&] { bar->SetProtection(office::msoBarNoCustomize); });
  step([&] {
    // A popup that does not show is let go, so later fills do not add rows to it.
    if (!Must(cmbContectNumbers)->Visible()) cmbContectNumbers.reset();
  });
  runtime::Err().Clear();
}

// ---- clicks ---------------------------------------------------------------------------------

void cToolBarItem::cmdZindo_Click(const Button&, bool&) {
  auto self = Self();
  // The application is brought up only after the connection check succeeds.
  if (modZindoCommands::fncVerifyConnection(true)) runtime::CallMethod(BackEnd(), "ActivateApp");
}

void cToolBarItem::cmdRunZindo_Click(const Button& Ctrl, bool& CancelDefault) {
  cmdZindo_Click(Ctrl, CancelDefault);
  CancelDefault = true;
}

void cToolBarItem::cmdSettings_Click(const Button&, bool&) {
  auto self = Self();
  // Shown modally, so the call does not return until the settings form is closed; the local
  // reference keeps the toolbar alive that long.
  forms::LoadForm("frmSettings")->Show(forms::vbModal);
}

void cToolBarItem::cmdAboutZXB_Click(const Button&, bool&) {
  auto self = Self();
  forms::LoadForm("frmAbout")->Show(forms::vbModeless);
}

void cToolBarItem::cmdContactExport_Click(const Button&, bool&) {
  auto self = Self();
  modContactsSync::subExportVCFFiles();
}

// Performs the first row of the dropdown, the one CopyFirstRowToDefault shows on this button, by
// passing the click to the matching row.
void cToolBarItem::cmdDefaultAction_Click(const Button&, bool& CancelDefault) {
  auto self = Self();
  runtime::Trap("cmdDefaultAction_Click", [&](runtime::Steps& Step) {
    Step(1);
    CommandBarControlsPtr controls = Must(cmbZindoNumber)->Controls();
    if (controls->Count() >= 1) {
      CommandBarControlPtr first = controls->Item(1);
      // If a submenu stands first there is no single action to run, and the click does nothing.
      if (first->TypeName() != "CommandBarPopup" && colRows_) {
        Step(2);
        for (const Variant& entry : colRows_->Snapshot()) {
          cToolbarRowPtr row = entry.As<cToolbarRow>();
          // The control is matched to its row by the caption the row was placed with; rows without
          // a button are passed over.
          if (row && row->ofbButton() && row->PlacedCaption() == first->Caption()) {
            row->ofbButton_Click(office::AsButton(Variant(first)), CancelDefault);
            break;
          }
        }
      }
    }
    Step(3);
    CancelDefault = true;
  });
}

// The button has two roles, told apart by its tag: with kTagCallActive it hangs up, otherwise it
// dials the handle in the tag.
void cToolBarItem::cmdCall_Click(const Button& Ctrl, bool& CancelDefault) {
  auto self = Self();
  Button call = Must(cmdCall());
  if (call->Tag() == kTagCallActive) {
    runtime::CallMethod(BackEnd(), "HangUpActiveCall");
    subLoadButtonImage(call, "ZINDOCALLNOW.BMP", true);
    // With the tag emptied a further click neither hangs up nor dials, until
    // subSetQuickCallButtons sets a handle again.
    call->SetTag("");
  } else if (Ctrl && StartsWith(Ctrl->TooltipText(), L::fncLNGCALL()) && !call->Tag().empty()) {
    runtime::CallMethod(BackEnd(), "StartCall", {Variant(call->Tag())});
  }
  CancelDefault = true;
}

void cToolBarItem::cmdChat_Click(const Button& Ctrl, bool& CancelDefault) {
  auto self = Self();
  runtime::Trap("cmdChat_Click", [&](runtime::Steps& Step) {
    Step(1);
    // Leaves at once when no chat partner is set, and CancelDefault then keeps the value it came
    // with.
    if (!Ctrl || !StartsWith(Ctrl->TooltipText(), L::fncLNGSENDMESSAGE())) return;
    Step(2);
    const std::string strTag = Must(cmdChat())->Tag();
    if (!strTag.empty()) {
      outlook::ItemPtr item = mvarouiCurrItem;
      // For a contact, or with no item, the handle is sent alone. Otherwise the subject is
      // attached as the topic: handle "ann" and subject "Budget" give "ann|Budget".
      if (intConttactType == 1 || !item)
        runtime::CallMethod(BackEnd(), "StartChat", {Variant(strTag)});
      else
        runtime::CallMethod(BackEnd(), "StartChat", {Variant(strTag + "|" + item->Subject())});
    }
    Step(3);
    CancelDefault = true;
  });
}

}  // namespace addin
