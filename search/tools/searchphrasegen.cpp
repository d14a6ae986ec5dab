// Checks the search program's phrase source and writes its resource:
//   search_phrasegen <source.tsv> <output> [--rows N]
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "SearchPhraseSource.h"

// Returns 2 for a wrong command line, 1 when reading, checking or writing fails, else 0. The
// output is touched only after the whole source has passed Parse.
int main(int argc, char** argv) {
  if (argc != 3 && argc != 5) {
    std::cerr << "usage: search_phrasegen <source.tsv> <output> [--rows N]\n";
    return 2;
  }
  std::size_t rows = 0;
  if (argc == 5) {
    if (std::string(argv[3]) != "--rows") {
      std::cerr << "unknown option " << argv[3] << "\n";
      return 2;
    }
    rows = static_cast<std::size_t>(std::strtoul(argv[4], nullptr, 10));
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  searchphrases::Table table = searchphrases::Parse(source, rows);
  if (!table.errors.empty()) {
    for (const auto& e : table.errors) std::cerr << argv[1] << ": " << e << "\n";
    return 1;
  }
  std::string bytes = searchphrases::Encode(table);
  // Written beside the target and renamed at the end, so a failed write does not leave a
  // half-written resource under the real name.
  std::string temp = std::string(argv[2]) + ".tmp";
  {
    // Binary, because text mode on Windows would turn CR LF into CR CR LF. The enclosing block
    // closes the stream before the rename.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << "cannot write " << temp << "\n";
      return 1;
    }
  }
  if (std::rename(temp.c_str(), argv[2]) != 0) {
    std::cerr << "cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
