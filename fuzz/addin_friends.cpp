// The add-in's saved friends list: the text kept in chunks on its settings item and the
// friends file in the temporary folder. Any text reads as a list; the list writes and reads
// back as itself, through the file and through the chunks.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "FuzzHome.h"
#include "addin/core/cZindoUser.h"
#include "addin/core/modOutlookCode.h"
#include "outlook/Outlook.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"

namespace {

namespace C = addin::modOutlookCode;

const runtime::ObjectPtr& SettingsItem() {
  static std::shared_ptr<outlook::Profile> profile =
      outlook::Profile::Open(fuzz::PrivateHome() + "/profile.db");
  static runtime::ObjectPtr item = [] {
    auto top = profile->AddMailbox("Mailbox - Ann Lee", "Ann Lee", "ann@example.com");
    outlook::ItemPtr post = top->GetItems()->Add();
    post->Save();
    return runtime::ObjectPtr(post);
  }();
  return item;
}

std::string Reread(const std::string& text) {
  auto list = std::make_shared<addin::cZindoFriends>();
  list->FromString(text);
  return list->ToString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::PrivateHome();
  runtime::SetReporter([](const std::string&, long, int, const std::string&) {});
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const std::string saved = Reread(bytes);
  fuzz::Check(Reread(saved) == saved);

  {
    std::ofstream out(addin::cZindoFriends::FilePath(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  auto fromFile = std::make_shared<addin::cZindoFriends>();
  fromFile->ReadFromFile();
  runtime::Err().Clear();
  fromFile->FromString(fromFile->ToString());
  fromFile->SaveToFile();
  auto again = std::make_shared<addin::cZindoFriends>();
  again->ReadFromFile();
  fuzz::Check(again->ToString() == fromFile->ToString());

  if (runtime::IsValidUtf8(bytes)) {
    fuzz::Check(C::subFixLongProperty(SettingsItem(), bytes, "ZindoUsers", true));
    fuzz::Check(C::fncGetLongProperty(SettingsItem(), "ZindoUsers") == bytes);
  }
  runtime::Err().Clear();
  return 0;
}
