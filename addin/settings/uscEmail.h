#pragma once
// The e-mail page: the e-mail toolbar and its analysis, and the call-me signature.
#include <array>

#include "addin/settings/uscPage.h"

namespace addin {

// The signature colours in the order of the colour list; SignColor holds one of them.
inline constexpr std::array<const char*, 12> kSignatureColors = {
    "green", "black", "blue", "brownish", "darkgrey", "lightgrey",
    "orange", "pink", "purple", "red", "white", "yellow"};

class uscEmail : public uscPage {
 public:
  uscEmail() : uscPage("uscEmail") {}
  std::shared_ptr<forms::ButtonPlus> btnEmailCaption, lblShowEmailExpl, lblAnalyzeBodyExpl, lblSignatures;
  std::shared_ptr<forms::CheckBox> chkShowEmail, chkAnalyzeBody, chkSubjectToTopic, chkZindoSignNew,
      chkSignZindoReply, chkLargeSignature;
  std::shared_ptr<forms::ImageCombo> cmbSignatureColor;
  std::shared_ptr<forms::ImageList> ImageList1;

  void subSetCaptions() override;
  void subGetSettings() override;
  void subSaveSettings() override;

 protected:
  void DesignPage() override;

 private:
  void chkShowEmail_Click();
  void cmbSignatureColor_Change();
};

}  // namespace addin
