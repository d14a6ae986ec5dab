// The message file between the back-end and the search program, as found in the temporary
// folder: any bytes read as a message, and what was read writes back as the same message.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzHome.h"
#include "common/cSearchingMessage.h"
#include "runtime/Error.h"
#include "runtime/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::PrivateHome();
  std::string path = common::cSearchingMessage::FilePath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  common::cSearchingMessage read;
  read.CurrMessage = -7;  // kept when the file holds no code
  read.ReadFromFile();
  fuzz::Check(runtime::IsValidUtf8(read.MessageValueValue));
  fuzz::Check(read.MessageValueValue.find('\r') == std::string::npos &&
              read.MessageValueValue.find('\t') == std::string::npos);

  common::cSearchingMessage writer;
  writer.WriteToFile(read.CurrMessage, read.MessageValueValue);
  common::cSearchingMessage again;
  again.ReadFromFile();
  fuzz::Check(again.CurrMessage == read.CurrMessage &&
              again.MessageValueValue == read.MessageValueValue);
  common::cSearchingMessage::DeleteFile();
  runtime::Err().Clear();
  return 0;
}
