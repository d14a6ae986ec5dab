/*
 * Passes one message at a time between programs through a small file in the temporary folder. A
 * writer completes the line under a name of its own and renames it into place; a reader splits
 * that line at the TAB into code and value. Reading and deleting swallow errors and clear the
 * shared error object, while a failing write reaches the caller or the trap, as chosen at
 * construction.
 */
#include "common/cSearchingMessage.h"

#include <unistd.h>

#include <cstdio>

#include "common/Hooks.h"
#include "common/modScriptingReplacements.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Strings.h"
#include "win32/Files.h"

namespace common {

namespace {
constexpr const char* kFileName = "ZindoSearchingMsg.txt";
}

std::string cSearchingMessage::FilePath() {
  return modScriptingReplacements::fncGetTempPath() + kFileName;
}

void cSearchingMessage::DeleteFile() {
  runtime::Ignore([] {
    std::string path = FilePath();
    if (modScriptingReplacements::fncFileExists(path)) win32::Kill(path);
  });
  runtime::Err().Clear();
}

void cSearchingMessage::ReadFromFile() {
  std::string path = FilePath();
  if (!modScriptingReplacements::fncFileExists(path)) {
    // A missing file counts as no message and resets both fields, unlike a failed read, which
    // keeps them.
    CurrMessage = kNoMessage;
    MessageValueValue.clear();
    runtime::Err().Clear();
    return;
  }
  std::string line;
  bool read = runtime::Ignore([&] {
    int n = win32::FreeFile();
    win32::Open(path, win32::OpenMode::Input, n);
    struct Closer {
      int n;
      ~Closer() { runtime::Ignore([&] { win32::Close(n); }); }
    } closer{n};
    line = win32::LineInput(n);
  });
  if (read) {
    runtime::ArrayPtr parts = runtime::Split(line, runtime::vbTab);
    // Code and value convert in separate steps, so a bad code does not stop the value from being
    // taken.
    runtime::Ignore([&] {
      // A 16-bit code, widened; anything else leaves the code as it was.
      CurrMessage = runtime::CInt((*parts)(0));
    });
    runtime::Ignore([&] { MessageValueValue = runtime::CStr((*parts)(1)); });
  }
  runtime::Err().Clear();
}

void cSearchingMessage::Write(std::int32_t Message, const std::string& ValueToSend) {
  std::string path = FilePath();
  // The process id keeps two writing programs from sharing one unfinished file.
  std::string temp = path + "." + std::to_string(::getpid()) + ".new";
  int n = win32::FreeFile();
  win32::Open(temp, win32::OpenMode::Output, n);
  try {
    win32::Print(n, std::to_string(Message) + runtime::vbTab + ValueToSend);
  } catch (...) {
    runtime::Ignore([&] { win32::Close(n); });
    std::remove(temp.c_str());
    throw;
  }
  // Closing comes before the rename, so the text is complete when the file appears under its final
  // name.
  win32::Close(n);
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    runtime::Raise(75);
  }
}

void cSearchingMessage::WriteToFile(std::int32_t Message, const std::string& ValueToSend) {
  if (!blnReportErrors_) {
    Write(Message, ValueToSend);
    return;
  }
  runtime::Trap("cSearchingmessage.WriteToFile", [&](runtime::Steps& step) {
    step(1);
    subLog("");
    step(2);
    Write(Message, ValueToSend);
  });
}

}  // namespace common
