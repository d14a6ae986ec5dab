// The request and result files between the back-end and the search program, as found in the
// temporary folder: the first half of the bytes is read as the request file, the second as the
// result file. What was read writes back and reads again as the same lines and records.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzHome.h"
#include "common/cEmailsToSearch.h"
#include "common/cSearchResults.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"

namespace {

void Put(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> Lines(const common::cEmailsToSearch& request) {
  std::vector<std::string> out;
  for (const runtime::Variant& v : request.Coll->Snapshot()) out.push_back(runtime::CStr(v));
  return out;
}

std::vector<std::string> Records(const common::cSearchResults& results) {
  std::vector<std::string> out;
  for (const runtime::Variant& v : results.Coll->Snapshot()) {
    auto user = v.As<common::cUser>();
    fuzz::Check(user && !user->Email.empty());
    out.push_back(user->ToString());
  }
  return out;
}

// A line break inside a line (only CR ends one) is written as a blank.
std::vector<std::string> AsWritten(std::vector<std::string> lines) {
  for (std::string& line : lines)
    for (char& c : line)
      if (c == '\n') c = ' ';
  return lines;
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::PrivateHome();
  long reported = 0;
  runtime::SetReporter([&](const std::string&, long number, int, const std::string&) { reported = number; });
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string_view requestBytes = bytes.substr(0, size / 2), resultBytes = bytes.substr(size / 2);

  const std::string requestPath = common::cEmailsToSearch::FilePath();
  Put(requestPath, requestBytes);
  common::cEmailsToSearch request;
  request.ReadFromFile(true);
  fuzz::Check(!Exists(requestPath));
  request.SaveToFile();
  common::cEmailsToSearch again;
  again.ReadFromFile(true);
  fuzz::Check(Lines(again) == AsWritten(Lines(request)));
  common::cEmailsToSearch parsed;
  parsed.FromString(request.ToString());
  std::vector<std::string> withEnd = Lines(request);
  if (!withEnd.empty()) withEnd.emplace_back();  // the CR LF after the last line leaves an empty piece
  fuzz::Check(Lines(parsed) == withEnd);

  const std::string resultPath = common::cSearchResults::FilePath();
  Put(resultPath, resultBytes);
  common::cSearchResults results;
  results.ReadFromFile();
  // A second record for an address is reported and ends the reading; the file then stays.
  if (reported == 457) {
    std::remove(resultPath.c_str());
    runtime::Err().Clear();
    return 0;
  }
  fuzz::Check(reported == 0 && !Exists(resultPath));
  std::vector<std::string> records = Records(results);
  results.SaveToFile();
  common::cSearchResults reread;
  reread.ReadFromFile();
  fuzz::Check(Records(reread) == AsWritten(records));
  runtime::Err().Clear();
  return 0;
}
