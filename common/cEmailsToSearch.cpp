/*
 * Keeps search requests as text lines in Coll and moves them between memory, one string and the
 * request file. The field separators are blanked when a request is added, and line breaks once
 * more when the file is written. The two free functions also serve the result file.
 */
#include "common/cEmailsToSearch.h"

#include "common/Hooks.h"
#include "common/modScriptingReplacements.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "win32/Files.h"

namespace common {

using win32::OpenedFile;

std::string cEmailsToSearch::FilePath() {
  return modScriptingReplacements::fncGetTempPath() + "EmailsToSearch.txt";
}

std::string fncFieldText(std::string text, std::string_view separators) {
  for (char& c : text)
    if (separators.find(c) != std::string_view::npos) c = ' ';
  return text;
}

void subReadLines(const std::string& strPath, const std::function<void(const std::string&)>& onLine) {
  // The end is tested before each read, so an empty file gives no call of onLine.
  OpenedFile file(strPath, win32::OpenMode::Input);
  while (!win32::Eof(file.Number())) onLine(win32::LineInput(file.Number()));
  file.Close();
}

void cEmailsToSearch::subAddRequest(const std::string& strName, const std::string& strEmails) {
  // TAB is blanked in the name but kept in the addresses, where it separates them: "Ann|Lee" with
  // "a@x", TAB, "b@x" becomes "Ann Lee|a@x", TAB, "b@x".
  Coll->Add(runtime::Variant(fncFieldText(strName, "|\t\r\n") + "|" + fncFieldText(strEmails, "|\r\n")));
}

std::string cEmailsToSearch::ToString() const {
  std::string text;
  for (const runtime::Variant& line : Coll->Snapshot()) text += runtime::CStr(line) + runtime::vbCrLf;
  return text;
}

void cEmailsToSearch::FromString(const std::string& TextToParse) {
  runtime::Trap("cEmailsToSearch.FromString", [&](runtime::Steps& step) {
    step(1);
    subLog("Parsing the list of emails to search");
    step(2);
    // Filled apart and assigned last, so a failure while splitting leaves the former Coll in
    // place.
    auto coll = runtime::NewCollection();
    runtime::ArrayPtr pieces = runtime::Split(TextToParse, runtime::vbCrLf);
    for (long i = pieces->LBound(); i <= pieces->UBound(); ++i) coll->Add((*pieces)(i));
    Coll = coll;
  });
}

void cEmailsToSearch::ReadFromFile(bool blnRemove) {
  runtime::Trap("cEmailsToSearch.ReadFromFile", [&](runtime::Steps& step) {
    step(1);
    std::string path = FilePath();
    subLog("Reading the emails to search from file " + path);
    step(2);
    // Replaced before the file is looked for, so a missing file leaves an empty list and not the
    // former one.
    Coll = runtime::NewCollection();
    if (!modScriptingReplacements::fncFileExists(path)) return;
    step(3);
    subReadLines(path, [&](const std::string& line) { Coll->Add(runtime::Variant(line)); });
    step(4);
    // subReadLines has closed the file by now, and a failed read never gets here, so the file then
    // stays.
    if (blnRemove) win32::Kill(path);
  });
}

void cEmailsToSearch::SaveToFile() {
  runtime::Trap("cEmailsToSearch.SaveToFile", [&](runtime::Steps& step) {
    step(1);
    std::string path = FilePath();
    subLog("Saving the emails to search to file " + path);
    step(2);
    // A file that cannot be replaced is left as it is, without a report.
    if (modScriptingReplacements::fncFileExists(path) && !runtime::Ignore([&] { win32::Kill(path); })) {
      runtime::Err().Clear();
      return;
    }
    step(3);
    // Held by pointer because the file is opened inside the lambda but has to stay open for the
    // writing below.
    std::unique_ptr<OpenedFile> file;
    if (!runtime::Ignore([&] { file = std::make_unique<OpenedFile>(path, win32::OpenMode::Output); })) {
      runtime::Err().Clear();
      return;
    }
    step(4);
    // Lines from FromString or put into Coll directly have not passed subAddRequest, so line
    // breaks are blanked here too; "|" and TAB stay as separators.
    for (const runtime::Variant& line : Coll->Snapshot()) win32::Print(file->Number(), fncFieldText(runtime::CStr(line), "\r\n"));
    step(5);
    file->Close();
  });
}

}  // namespace common
