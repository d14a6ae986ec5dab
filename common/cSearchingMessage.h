#pragma once
// The one-message file between the back-end and the search program: a code, a TAB and a
// value on one line ended by CR LF, in the user's temporary folder.
#include <cstdint>
#include <string>

namespace common {

class cSearchingMessage {
 public:
  static constexpr std::int32_t kNoMessage = 0;
  static constexpr std::int32_t kAnswer = 1;
  static constexpr std::int32_t kFinished = 2;
  static constexpr std::int32_t kSearchRequest = 3;

  // The back-end logs and reports a failing write itself; the search program lets it reach
  // its caller.
  explicit cSearchingMessage(bool blnReportErrors = false) : blnReportErrors_(blnReportErrors) {}

  std::string MessageValueValue;
  std::int32_t CurrMessage = 0;

  // Reads the file; never fails. A step that cannot be done leaves the values of the last
  // successful read.
  void ReadFromFile();
  // Replaces the file by one holding this message. The new file is written beside the old one
  // and renamed over it, so a reader never sees a missing or half-written file.
  void WriteToFile(std::int32_t Message, const std::string& ValueToSend);

  // The message file's full path.
  static std::string FilePath();
  // Deletes the message file when it exists; never fails.
  static void DeleteFile();

 private:
  void Write(std::int32_t Message, const std::string& ValueToSend);
  bool blnReportErrors_;
};

}  // namespace common
