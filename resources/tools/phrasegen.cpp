// Build step: checks the editable phrase table and writes the add-in's phrase resource.
//   phrasegen <source.tsv> <output.bin> [--rows N]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "PhraseSource.h"

// Returns 2 for a wrong call, 1 for a failed read, check or write, and 0 once the output is in
// place.
int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 5 && std::string(argv[3]) == "--rows")) {
    std::cerr << "usage: phrasegen <source.tsv> <output.bin> [--rows N]\n";
    return 2;
  }
  std::size_t rows = argc == 5 ? std::strtoul(argv[4], nullptr, 10) : 0;
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot read\n";
    return 1;
  }
  std::stringstream source;
  source << in.rdbuf();
  auto table = phrasegen::Parse(source.str(), rows);
  // Any error stops the run before the output path is touched, so the earlier resource stays.
  if (!table.errors.empty()) {
    for (const auto& e : table.errors) std::cerr << argv[1] << ": " << e << "\n";
    return 1;
  }
  const std::string out = argv[2];
  // The bytes go to a temporary name first, so an open or write error noticed below returns with
  // the old output still whole.
  const std::string tmp = out + ".tmp";
  {
    // The stream lives in its own block, so it is flushed and closed before the rename.
    std::ofstream o(tmp, std::ios::binary | std::ios::trunc);
    auto bytes = phrasegen::Encode(table);
    o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!o) {
      std::cerr << tmp << ": cannot write\n";
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), out.c_str()) != 0) {
    std::cerr << out << ": cannot replace\n";
    return 1;
  }
  return 0;
}
