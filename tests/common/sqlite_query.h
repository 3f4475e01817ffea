#pragma once
// Reads an SQLite file back through a connection of its own, as another
// program would, so tests see only what was really committed to the file.

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zolvan::testing {

using SqlRows = std::vector<std::vector<std::string>>;

// The rows of `sql` on the file, every value as text ("NULL" for none);
// a failure gives one row {"ERROR", <SQLite's message>}.
inline SqlRows QuerySqliteFile(const std::filesystem::path& file, const std::string& sql) {
  SqlRows rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    rows.push_back({"ERROR", sqlite3_errmsg(db)});
    sqlite3_close(db);
    return rows;
  }
  auto collect = [](void* target, int count, char** values, char**) {
    std::vector<std::string> row;
    for (int i = 0; i < count; ++i) row.emplace_back(values[i] ? values[i] : "NULL");
    static_cast<SqlRows*>(target)->push_back(std::move(row));
    return 0;
  };
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), collect, &rows, &message) != SQLITE_OK) {
    rows.assign(1, {"ERROR", message ? message : ""});
    sqlite3_free(message);
  }
  sqlite3_close(db);
  return rows;
}

}  // namespace zolvan::testing
