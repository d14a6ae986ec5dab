// What outside senders write that the add-in reads for the toolbar: a mail's body and HTML
// (numbers and Zindo links), and the names and addresses of a meeting's attendees. The input
// is a flags byte, then body, HTML, a name and its addresses, separated by NUL bytes. Every
// row the analysis makes is one of the kinds it offers, with a one-line value.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzHome.h"
#include "addin/contacts/modAnalyzeBody.h"
#include "addin/contacts/modAnalyzeCommon.h"
#include "addin/core/GlobalVariables.h"
#include "addin/core/cSettings.h"
#include "addin/core/modGenericLanguages.h"
#include "addin/core/modMain.h"
#include "addin/windows/cToolBarItem.h"
#include "addin/windows/cToolbarRow.h"
#include "outlook/Outlook.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"

namespace {

std::vector<std::string> Fields(std::string_view bytes, std::size_t n) {
  std::vector<std::string> out;
  while (out.size() + 1 < n) {
    std::size_t at = bytes.find('\0');
    if (at == std::string_view::npos) break;
    out.emplace_back(bytes.substr(0, at));
    bytes.remove_prefix(at + 1);
  }
  out.emplace_back(bytes);
  out.resize(n);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::PrivateHome();
  // The mail program whose version the invitation row depends on.
  static std::shared_ptr<outlook::Profile> profile = outlook::Profile::Open(fuzz::PrivateHome() + "/profile.db");
  static const bool ready = [] {
    addin::gouaOutlook = profile->App();
    addin::modMain::subInstallHooks();
    addin::gcSettings = std::make_shared<addin::cSettings>();
    addin::gcSettings->Language = "English";
    addin::modGenericLanguages::subReadPhrases();
    return true;
  }();
  (void)ready;
  std::vector<std::string> errors;
  runtime::SetReporter([&](const std::string& d, long n, int, const std::string& p) {
    errors.push_back(p + ":" + std::to_string(n) + ":" + d);
  });
  if (size == 0) return 0;
  const std::uint8_t flags = data[0];
  auto f = Fields(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), 4);

  addin::cSettingsPtr settings = addin::gcSettings;
  settings->AssumeCountry = flags & 1;
  settings->DefaultPrefix = flags & 2 ? "+44" : "";
  settings->SearchZindoDir = false;
  auto toolbar = std::make_shared<addin::cToolBarItem>();
  addin::gcToolBarItem = toolbar;
  addin::gcolFoundUsers.reset();

  addin::modAnalyzeBody::subAnalyzeBody(f[0]);
  addin::modAnalyzeBody::subAnalyzeBody(addin::modAnalyzeCommon::fncGetHTMLBody(runtime::LCase(f[1])));
  const std::string name = addin::modAnalyzeCommon::fncCleanName(f[2], f[3]);
  fuzz::Check(name == runtime::Trim(name) && name.find('\'') == std::string::npos);
  addin::modAnalyzeCommon::subAddFindInvite(name, f[3]);
  addin::modAnalyzeCommon::fncJoinFoundUsers();

  if (toolbar->colRows()) {
    for (const runtime::Variant& v : toolbar->colRows()->Snapshot()) {
      auto row = v.As<addin::cToolbarRow>();
      fuzz::Check(row != nullptr);
      // Numbers and link targets end at a line break.
      if (row->Icon != "FIND.BMP" && row->Icon != "ZINDOLOGO.BMP")
        fuzz::Check(row->Value.find_first_of("\r\n") == std::string::npos);
    }
  }
  fuzz::Check(errors.empty());
  addin::gcToolBarItem.reset();
  addin::gcolFoundUsers.reset();
  addin::modAnalyzeBody::gcolFoundNumbers.reset();
  runtime::Err().Clear();
  return 0;
}
