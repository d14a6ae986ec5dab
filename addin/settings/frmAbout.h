#pragma once
// The About window: the add-in's title, its version and a short notice. Modeless; OK or the
// close box unloads it, and each opening loads it anew in the current language.
#include <memory>
#include <string>

#include "forms/Controls.h"
#include "forms/Forms.h"

namespace addin {

class frmAbout : public forms::Form {
 public:
  frmAbout() : forms::Form("frmAbout") {}

  std::shared_ptr<forms::Label> lblTitle;
  std::shared_ptr<forms::Label> lblVersion;
  std::shared_ptr<forms::TextBox> Text1;
  std::shared_ptr<forms::ButtonPlus> cmdOK;

  void cmdOK_Click();

 protected:
  void Design() override;
  void Form_Load() override;
};

// "Version " and the add-in's major, minor and revision numbers, points between.
std::string fncVersionText();

// Makes the window loadable by its name.
void RegisterAboutForm();

}  // namespace addin
