#pragma once
// The export of the Outlook contacts that have no Zindo name yet to the Zindo client: one
// vCard 2.1 file in the temporary folder, handed to the client's "/import". The file is
// ASCII: values that are not plain ASCII go quoted-printable in UTF-8.
#include <string>

#include "runtime/Collection.h"
#include "runtime/Object.h"

namespace addin {

// One card of the export file.
class cVCFContact : public runtime::Object {
 public:
  cVCFContact();
  std::string TypeName() const override { return "cVCFContact"; }

  std::string Name;
  std::string NickName;  // not written
  std::string PhoneHome;
  std::string PhoneOffice;
  runtime::CollectionPtr PhoneMobiles;  // texts keyed by the number
  runtime::CollectionPtr Emails;        // texts keyed by the address
  std::string EntryID;

  // The card's lines, each ended by CR LF, as vCard 2.1 that reads back value for value;
  // strRevised is the REV time stamp. No birthday is known, so no BDAY is written.
  std::string fncToVCF(const std::string& strRevised) const;
};
using cVCFContactPtr = std::shared_ptr<cVCFContact>;

namespace modContactsSync {

inline constexpr const char* kExportFileName = "OutlookContacts.vcf";

// Writes the cards and starts the client with " /import " and the quoted file path. An old
// file that cannot be deleted, no card, or no client path recorded end it quietly.
void subExportVCFFiles();


}  // namespace modContactsSync
}  // namespace addin
