#pragma once
// The one toolbar object of all Outlook windows: bound to the Zindo bar of the window used last
// and to the item shown there. It owns the bar's six controls and the menus behind them, fills
// the dropdown with rows for the item, and shows the same rows in the window's Actions menu
// and in the explorer's context menu.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "addin/core/cZindoUser.h"
#include "addin/windows/cOfficeCommandbar.h"
#include "addin/windows/cToolbarRow.h"
#include "office/CommandBars.h"
#include "outlook/Outlook.h"
#include "runtime/Collection.h"
#include "runtime/Object.h"
#include "runtime/Signal.h"

namespace addin {

inline constexpr const char* kToolbarCaption = "Zindo for Outlook";
// Built-in ids the menu entries are placed by.
inline constexpr int kIdActionsMenu = 30131;
inline constexpr int kIdActionsMenuAlt = 30141;
inline constexpr int kIdActionsEntry = 30173;
inline constexpr int kIdContextEntry = 568;
inline constexpr int kFaceBlank = 1, kFaceAbout = 487, kFaceExport = 682;
inline constexpr const char* kTagCallActive = "END";
inline constexpr double kCaptionTwips = 2250;

class cToolBarItem : public runtime::Object {
 public:
  using Button = office::CommandBarButtonPtr;
  using Popup = office::CommandBarPopupPtr;

  cToolBarItem();
  ~cToolBarItem() override;
  std::string TypeName() const override { return "cToolBarItem"; }

  // ---- members ------------------------------------------------------------------------------
  outlook::ItemPtr mvarouiCurrItem;
  Popup cmbZindoNumber;     // the dropdown of rows; the toolbar counts as built while set
  Popup cmbActionNumbers;   // "Zindo for Outlook" in the window's Actions menu
  Popup cmbContectNumbers;  // "Zindo for Outlook" in the explorer's context menu
  Popup objCurrSubMenu;     // the dropdown's submenu receiving rows; Nothing: the top level
  cOfficeCommandbarPtr mvarofbCurrCommandBar;
  runtime::CollectionPtr colUniqeRows;  // copies of the rows, keyed by caption
  cZindoUserPtr objZindoUser;
  outlook::ItemPtr ouiContactItem;
  office::CommandBarControlsPtr objControlHolder;
  std::int32_t intConttactType = 0;

  // The buttons whose clicks arrive here.
  const Button& cmdChat() const { return cmdChat_.button; }
  const Button& cmdDefaultAction() const { return cmdDefaultAction_.button; }
  const Button& cmdContactExport() const { return cmdContactExport_.button; }
  const Button& cmdAboutZXB() const { return cmdAboutZXB_.button; }
  const Button& cmdCall() const { return cmdCall_.button; }
  const Button& cmdZindo() const { return cmdZindo_.button; }
  const Button& cmdSettings() const { return cmdSettings_.button; }
  const Button& cmdRunZindo() const { return cmdRunZindo_.button; }
  const Popup& objMainPopup() const { return objMainPopup_; }
  const Popup& objStatusPopup() const { return objStatusPopup_; }
  // The seven status entries in menu order: offline, online, Zindo me, away, not available,
  // do not disturb, invisible.
  const Button& StatusEntry(int index) const { return objStatus_[static_cast<std::size_t>(index)].button; }
  const runtime::CollectionPtr& colRows() const { return colRows_; }

  // ---- binding ------------------------------------------------------------------------------
  void ofbCurrCommandBar(office::CommandBarPtr bar);
  void ouiCurrItem(outlook::ItemPtr item);
  const std::string& strEntryID() const { return strEntryID_; }
  bool blnInInspector() const { return blnInInspector_; }
  void blnInInspector(bool v) { blnInInspector_ = v; }
  void blnButtonsEnabled(bool v);
  bool blnButtonsEnabled() const { return blnButtonsEnabled_; }
  void subAddButtons();
  void subClearButtons();
  void SaveToolbarSetting(const runtime::ObjectPtr& ouiSettingsItem);
  void RemoveToolbar();

  // ---- rows ---------------------------------------------------------------------------------
  void GetCurrentValues();
  // strValue is trimmed in the caller's variable too.
  void subAddPhoneNumber(const std::string& strAction, std::string& strValue, const std::string& strIconFileName,
                         const std::string& strExtraData, const std::string& strDisplay = {});
  void subAddPhoneNumbers(const outlook::ItemPtr& ouiContact, const std::string& strPrefix,
                          const std::string& strEmail);
  void subAddZindoNumber(const std::string& strHandle, const std::string& strExtraInfo);
  void subAddZindoRows(const std::string& strRadioPhone);
  void subAddSubMenu(const std::string& strCaption);
  void subClearSubMenus();

  // ---- default action, quick buttons, status ------------------------------------------------
  void subSetDefaultContactValue();
  void subSetDefaultEmailValue();
  void subSetZindoDefault();
  void subSetDropdownCaption(const std::string& strToSet);
  void subSetQuickCallButtons();
  void subDisableActionButtons();
  void subSetOnlineStatus();

  // ---- menu entries -------------------------------------------------------------------------
  void subAddActionZindoButton();
  void subAddContextZindoButton(const outlook::ExplorerPtr& oue);

  // ---- clicks -------------------------------------------------------------------------------
  void cmdZindo_Click(const Button& Ctrl, bool& CancelDefault);
  void cmdRunZindo_Click(const Button& Ctrl, bool& CancelDefault);
  void cmdSettings_Click(const Button& Ctrl, bool& CancelDefault);
  void cmdContactExport_Click(const Button& Ctrl, bool& CancelDefault);
  void cmdAboutZXB_Click(const Button& Ctrl, bool& CancelDefault);
  void cmdDefaultAction_Click(const Button& Ctrl, bool& CancelDefault);
  void cmdCall_Click(const Button& Ctrl, bool& CancelDefault);
  void cmdChat_Click(const Button& Ctrl, bool& CancelDefault);
  void objStatusOffline_Click(const Button& Ctrl, bool& CancelDefault);
  void objStatusOnline_Click(const Button& Ctrl, bool& CancelDefault);
  void objStatusZindoMe_Click(const Button& Ctrl, bool& CancelDefault);
  void objStatusAway_Click(const Button& Ctrl, bool& CancelDefault);
  void objStatusNotAvail_Click(const Button& Ctrl, bool& CancelDefault);
  void objStatusDontDist_Click(const Button& Ctrl, bool& CancelDefault);
  void objStatusInvisible_Click(const Button& Ctrl, bool& CancelDefault);

 private:
  using Handler = void (cToolBarItem::*)(const Button&, bool&);
  struct EventButton {
    Button button;
    runtime::Connection sink;
  };
  std::shared_ptr<cToolBarItem> Self();
  // Points an event member at a button (Nothing clears it) and hears its clicks.
  void Hook(EventButton& member, Button button, Handler handler);
  void Hook(EventButton& member, const office::CommandBarControlPtr& control, Handler handler);
  // What a fill of a mail's rows read, and what it left on the bars. A bar update that finds
  // both as they were would build the same rows again, so it keeps them.
  struct FillStamp {
    std::uint64_t inputs = 0;
    std::uint64_t outputs = 0;
  };
  std::optional<std::uint64_t> FillInputs() const;
  std::uint64_t FillOutputs() const;
  bool FillIsCurrent() const;
  bool RebindControls();
  void BuildControls();
  void CopyFirstRowToDefault(bool blnCaption);
  void StatusClicked(int index);
  static runtime::ObjectPtr BackEnd();

  EventButton cmdZindo_, cmdChat_, cmdDefaultAction_, cmdContactExport_, cmdAboutZXB_, cmdCall_,
      cmdSettings_, cmdRunZindo_;
  EventButton objStatus_[7];
  Popup objMainPopup_;
  Popup objStatusPopup_;
  Popup objActionSubMenu_;
  Popup objContextSubMenu_;
  runtime::CollectionPtr colRows_;
  bool blnButtonsEnabled_ = false;
  bool blnInInspector_ = false;
  std::string strEntryID_;
  std::optional<FillStamp> lastFill_;
};
using cToolBarItemPtr = std::shared_ptr<cToolBarItem>;

}  // namespace addin
