#pragma once
// SqliteDatabase: one connection to an SQLite database file, with the few
// table operations the evaluation database needs: create, drop, look up and
// fill tables whose columns are described by DatabaseColumnInfo.
//
// Table and column names are always quoted as identifiers and every value is
// a bound parameter, so a name or value never changes what a statement does.
// Rows are written in batches: the first row after a commit opens a
// transaction, CommitBatch makes the batch durable at once. The file is kept
// in write-ahead-log mode, so a process killed in the middle of a batch
// leaves the file with every committed batch and nothing of the open one.
//
// Not thread-safe: one thread uses a connection.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ZUtils {

// Kind of value of a column; the numbers are those of the evaluation columns.
enum class DatabaseColumnType : int32_t {
  Long = 1,      // integer
  Double = 2,    // real
  String = 3,    // text
  DateTime = 4,  // 64-bit integer
};

// A column of a table: its name, its type number and, for a row, its value.
// A type number outside DatabaseColumnType makes a column without declared
// type whose value is NULL.
struct DatabaseColumnInfo {
  DatabaseColumnInfo(std::wstring columnName, int32_t columnType);

  void SetValueLong(uint32_t v) { value = static_cast<int64_t>(v); }
  void SetValueDouble(double v) { value = v; }
  void SetValueString(const std::wstring& v) { value = v; }
  void SetValueDateTime(int64_t v) { value = v; }

  std::wstring name;
  int32_t type;
  std::variant<std::monostate, int64_t, double, std::wstring> value;  // monostate: NULL
};

using DatabaseColumnList = std::vector<DatabaseColumnInfo>;

struct DatabaseUtils {
  // Replaces every character that cannot stand in a name (NUL and the other
  // control characters) with '_'. Quotes, blanks and any other text stay:
  // names are quoted wherever they are used.
  static void MakeValidName(std::wstring& name);
};

class SqliteDatabase {
 public:
  SqliteDatabase() = default;
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;
  // Closes an open connection (committing its open batch).
  ~SqliteDatabase();

  // The connection string is the database file's name; a change takes effect
  // at the next Open.
  const std::wstring& GetConnectionString() const { return connectionString_; }
  void SetConnectionString(const std::wstring& fileName) { connectionString_ = fileName; }

  // Opens the file of the connection string, creating it when missing. False
  // (with GetLastError) when the name is empty, the file cannot be opened,
  // cannot be written or is no SQLite database; such a file is left as it
  // is. True when open. A statement meeting a lock of another connection
  // waits up to kBusyTimeoutMs for it before it fails.
  static constexpr int kBusyTimeoutMs = 5000;
  // The page cache's size: 64 pages of 4 KiB, enough for the last pages of
  // a few dozen tables and a batch of some hundred rows (a larger batch
  // writes its first full pages to the log before its commit).
  static constexpr int kPageCacheKiB = 256;
  bool Open();
  bool IsOpen() const { return db_ != nullptr; }
  // Commits the open batch, then closes. Nothing when not open.
  void Close();

  // Name matching follows SQLite: letters A-Z match either case.
  bool TableExists(const std::wstring& table);
  // The table's column names in their order; empty when there is no table.
  std::vector<std::wstring> GetColumnNames(const std::wstring& table);
  // Creates the table with one column per entry (names and types only), in
  // a transaction of its own; commits an open batch first. False when it
  // exists already or the columns are refused (a name twice, an empty list).
  bool CreateTable(const std::wstring& table, const DatabaseColumnList& columns);
  // Drops the table if it exists; commits an open batch first.
  bool DropTable(const std::wstring& table);
  // Appends `columns` (names and types) to the table's columns, in a
  // transaction of its own; commits an open batch first. The rows it holds
  // read NULL in them.
  bool AddColumns(const std::wstring& table, const DatabaseColumnList& columns);
  // The names of the file's tables.
  std::vector<std::wstring> GetTableNames();
  // The distinct whole numbers `column` of `table` holds, in ascending
  // order; empty when it holds none or there is no such table or column.
  std::vector<int64_t> GetDistinctIntegers(const std::wstring& table, const std::wstring& column);
  // Deletes the rows of `table` whose `column` holds one of `values`, in the
  // open batch (opening one when none is open), so that CommitBatch makes
  // the deletion durable together with the rows written with it. False, the
  // batch rolled back, when the statement fails.
  bool DeleteRows(const std::wstring& table, const std::wstring& column, const std::vector<int64_t>& values);

  // Adds one row with the columns' values to the open batch, opening one
  // when none is open. When the row is refused (no such table or column, a
  // full disk, ...) the whole batch is rolled back: false, with GetLastError
  // and GetDiscardedRowCount telling what was lost.
  bool InsertRow(const std::wstring& table, const DatabaseColumnList& columns);
  // Commits the open batch. True when there was none; false (the batch
  // rolled back, GetLastError set) when the commit fails.
  bool CommitBatch();
  // Rows in the open batch.
  std::size_t GetBatchRowCount() const { return batchRows_; }
  // Rows of earlier inserts lost with the last rolled-back batch.
  std::size_t GetDiscardedRowCount() const { return discardedRows_; }

  // SQLite's text of the last failure.
  const std::wstring& GetLastError() const { return lastError_; }
  // Whether the last failure was the file's, not a statement's: it is
  // locked, read-only, full, damaged or cannot be reached, so no later
  // write will do better.
  bool LastErrorConcernsTheFile() const;

 private:
  bool Execute(const char* sql);
  bool BeginBatch();
  void RollbackBatch();
  // Runs `sql`, which returns no rows, from `statement`, prepared at the
  // first run: a run begins and commits a batch once in every simulation
  // second, and parsing each anew took 15 to 20 microseconds of it.
  bool RunPrepared(sqlite3_stmt*& statement, const char* sql);
  void FinalizeStatements();
  void SetError(const char* what);
  sqlite3_stmt* InsertStatement(const std::wstring& table, const DatabaseColumnList& columns);

  std::wstring connectionString_;
  sqlite3* db_ = nullptr;
  bool inBatch_ = false;
  std::size_t batchRows_ = 0;
  std::size_t discardedRows_ = 0;
  std::wstring lastError_;
  int lastErrorCode_ = 0;  // SQLite's primary result code of the last failure
  // A prepared insert into `table` of the columns `names`, in order.
  struct PreparedInsert {
    std::wstring table;
    std::vector<std::wstring> names;
    sqlite3_stmt* statement = nullptr;
  };
  // One per table and column list used since the tables last changed: a
  // run writes a handful of tables, so a row finds its statement by
  // comparing names, without building the statement's text again.
  std::vector<PreparedInsert> inserts_;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
};

}  // namespace ZUtils
