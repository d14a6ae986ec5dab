#pragma once
// What every settings page shares: its size, its late-bound members (SetCharSet, subSetCaptions,
// subGetSettings, subSaveSettings), and the look of its headings and explanation texts. A page
// reads the settings object when it is created and writes it back when it is left.
#include <cstdint>
#include <memory>
#include <string>

#include "addin/core/cSettings.h"
#include "forms/Controls.h"
#include "forms/Forms.h"

namespace addin {

// The program identifier of a page is this and the page's name.
inline constexpr const char* kPageProgIdPrefix = "Zindo_for_Outlook.";

class uscPage : public forms::UserControl {
 public:
  explicit uscPage(std::string className);

  // Every control's font character set; controls without a font are passed over.
  void SetCharSet(std::int16_t intCharSet);
  virtual void subSetCaptions() {}
  virtual void subGetSettings() = 0;
  virtual void subSaveSettings() = 0;

 protected:
  void Design() override;
  // The caption step, then the settings.
  void UserControl_Initialize() override;
  // Each page's own controls.
  virtual void DesignPage() = 0;

  std::shared_ptr<forms::ButtonPlus> AddHeading(const std::string& name, int left, int top);
  std::shared_ptr<forms::ButtonPlus> AddExplanation(const std::string& name, int left, int top,
                                                    int width, int height);
  std::shared_ptr<forms::CheckBox> AddCheck(const std::string& name, int left, int top,
                                            int width = 5175);
  std::shared_ptr<forms::PictureBox> AddIcon(const std::string& name, int left, int top);

  // The settings object; none raises 91.
  static cSettingsPtr Settings();
  static bool Checked(const forms::CheckBox& box) { return box.Value() == forms::vbChecked; }
  static void SetCheck(forms::CheckBox& box, bool blnValue);
  // A holder of the page for the length of a handler.
  std::shared_ptr<uscPage> Self() { return std::static_pointer_cast<uscPage>(shared_from_this()); }
};

// A small blank picture named after what it stands for (the page's design pictures).
gdi::PicturePtr fncDesignPicture(const std::string& strName);

// Makes the six pages known by their program identifiers.
void RegisterSettingsPages();

}  // namespace addin
