#pragma once
// The baseline of the contact benchmarks: a plain SQLite scan of a folder's rows that decodes
// each row and touches the cells a contact read needs, with nothing of the object layers.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "outlook/Store.h"

namespace benchscan {

// Rows read; -1 when the database could not be read.
inline long ScanFolder(const std::string& path, std::int64_t folder) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT entry, data FROM items WHERE folder=? ORDER BY position, id", -1, &s, nullptr);
  sqlite3_bind_int64(s, 1, folder);
  long rows = 0;
  while (sqlite3_step(s) == SQLITE_ROW) {
    std::string entry(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    auto blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(s, 1));
    runtime::Bytes bytes(blob, blob + sqlite3_column_bytes(s, 1));
    outlook::ItemData d = outlook::DecodeItem(bytes);
    for (const char* p : {"FullName", "Email1Address", "Email2Address", "Email3Address", "RadioTelephoneNumber",
                          "BusinessTelephoneNumber", "MobileTelephoneNumber"}) {
      auto it = d.props.find(p);
      if (it != d.props.end()) benchmark::DoNotOptimize(it->second);
    }
    benchmark::DoNotOptimize(entry);
    ++rows;
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return rows;
}

}  // namespace benchscan
