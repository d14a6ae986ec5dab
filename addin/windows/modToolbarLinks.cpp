/*
 * Passes each toolbar call on to the routine held in one process-wide Links object, so the toolbar
 * needs no direct tie to the subsystems. A link is tested before the call because calling an empty
 * std::function throws.
 */
#include "addin/windows/modToolbarLinks.h"

namespace addin::modToolbarLinks {

Links& Get() {
  // Made on first use, so a subsystem can install its link at any point of start-up.
  static Links links;
  return links;
}

void subDoZindoCommand(std::string& strAction, std::string& strValue, std::string& strIcon,
                       std::string& strExtraData) {
  if (auto f = Get().subDoZindoCommand) f(strAction, strValue, strIcon, strExtraData);
}

bool fncVerifyConnection(bool blnPrompt) {
  auto f = Get().fncVerifyConnection;
  return f ? f(blnPrompt) : false;
}

std::string fncStatusBitmap(std::int32_t intStatus) {
  auto f = Get().fncStatusBitmap;
  return f ? f(intStatus) : std::string();
}

void subAnalyzeEmail() {
  if (auto f = Get().subAnalyzeEmail) f();
}

void subAnalyzeMeeting() {
  if (auto f = Get().subAnalyzeMeeting) f();
}

void subAddFindInvite(const std::string& strName, const std::string& strAddresses) {
  if (auto f = Get().subAddFindInvite) f(strName, strAddresses);
}

std::string fncGetEmailsFromAllContacts(const std::string& strFullName) {
  auto f = Get().fncGetEmailsFromAllContacts;
  return f ? f(strFullName) : std::string();
}

void subExportVCFFiles() {
  if (auto f = Get().subExportVCFFiles) f();
}

}  // namespace addin::modToolbarLinks
