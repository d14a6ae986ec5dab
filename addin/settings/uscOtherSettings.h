#pragma once
// The language page.
#include <array>

#include "addin/settings/uscPage.h"

namespace addin {

// The languages of the phrase table, in the list's sorted order.
inline constexpr std::array<const char*, 14> kLanguageNames = {
    "Chinese - Simplified", "Chinese - Traditional", "Dutch", "English", "French", "German",
    "Italian", "Japanese", "Korean", "Polish", "Portuguese - Brazilian", "Russian", "Spanish",
    "Swedish"};

class uscOtherSettings : public uscPage {
 public:
  uscOtherSettings() : uscPage("uscOtherSettings") {}
  std::shared_ptr<forms::ButtonPlus> lblLanguage;
  std::shared_ptr<forms::ComboBox> cmbLanguage;

  void subSetCaptions() override;
  void subGetSettings() override;
  // The phrases change only with the window's OK.
  void subSaveSettings() override;

 protected:
  void DesignPage() override;
};

}  // namespace addin
