#pragma once
// The calls the toolbar makes into the add-in's other subsystems: the command dispatcher, the
// analysis of mails and meetings, the contact index and the contact export. Each subsystem
// installs its routine when the add-in starts (or a test its stand-in); a link that nobody
// installed does nothing, answers empty, or (the dispatcher's connection test) not connected.
#include <cstdint>
#include <functional>
#include <string>

namespace addin::modToolbarLinks {

struct Links {
  // Runs a row's command: action, value, icon, extra data (by reference, as the row holds them).
  std::function<void(std::string&, std::string&, std::string&, std::string&)> subDoZindoCommand;
  // True when the back-end is connected; with prompting asks whether to reconnect.
  std::function<bool(bool blnPrompt)> fncVerifyConnection;
  // The bitmap resource name of an online-status code.
  std::function<std::string(std::int32_t intStatus)> fncStatusBitmap;
  // Rows for the toolbar's current mail, meeting or other item.
  std::function<void()> subAnalyzeEmail;
  std::function<void()> subAnalyzeMeeting;
  // The find and invite rows of a person without a Zindo name (TAB-joined addresses).
  std::function<void(const std::string& strName, const std::string& strAddresses)> subAddFindInvite;
  // Every address the e-mail index holds for a full name, TAB-joined.
  std::function<std::string(const std::string& strFullName)> fncGetEmailsFromAllContacts;
  std::function<void()> subExportVCFFiles;
};
Links& Get();

// The calls, each through its link.
void subDoZindoCommand(std::string& strAction, std::string& strValue, std::string& strIcon,
                       std::string& strExtraData);
bool fncVerifyConnection(bool blnPrompt);
std::string fncStatusBitmap(std::int32_t intStatus);
void subAnalyzeEmail();
void subAnalyzeMeeting();
void subAddFindInvite(const std::string& strName, const std::string& strAddresses);
std::string fncGetEmailsFromAllContacts(const std::string& strFullName);
void subExportVCFFiles();

}  // namespace addin::modToolbarLinks
