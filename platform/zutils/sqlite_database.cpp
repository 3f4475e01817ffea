/*
 * Keeps one SQLite connection and writes rows through it in batches. InsertRow and DeleteRows open
 * a transaction when none is open and share it until CommitBatch; inserts run from statements
 * cached by table and column names. Calls that change tables commit the open batch first and drop
 * the cached statements before they run their SQL. A failed insert, delete or commit rolls back
 * the whole batch and leaves the reason in lastError_.
 */
#include "platform/zutils/sqlite_database.h"

#include "platform/zutils/file_path.h"
#include "platform/zutils/text_conversion.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

namespace ZUtils {
namespace {

constexpr wchar_t kFirstPrintable = L' ';
constexpr wchar_t kDelete = 0x7F;

// "name" with every '"' doubled: SQLite reads it as one identifier whatever
// it contains.
std::string quoted(const std::wstring& name) {
  std::string text = "\"";
  // Working on bytes is enough, as no byte of a multi-byte UTF-8 character equals '"'. The name
  // a"b becomes "a""b".
  for (const char c : WideToUtf8(name)) {
    if (c == '"') text += '"';
    text += c;
  }
  text += '"';
  return text;
}

// The leading blank lets the result follow a quoted name directly. An unknown number adds nothing,
// which SQLite accepts as a column without a type.
const char* declaredType(int32_t type) {
  switch (static_cast<DatabaseColumnType>(type)) {
    case DatabaseColumnType::Long:
      return " INTEGER";
    case DatabaseColumnType::Double:
      return " REAL";
    case DatabaseColumnType::String:
      return " TEXT";
    case DatabaseColumnType::DateTime:
      // SQLite has no date type; this name gets NUMERIC affinity, so the 64-bit integers stored
      // there stay integers.
      return " DATETIME";
  }
  return "";
}

// The alternative the variant holds picks the binding, not column.type; a value never set falls
// through to NULL. Positions start at 1.
int bindValue(sqlite3_stmt* statement, int position, const DatabaseColumnInfo& column) {
  if (const auto* v = std::get_if<int64_t>(&column.value)) return sqlite3_bind_int64(statement, position, *v);
  if (const auto* v = std::get_if<double>(&column.value)) return sqlite3_bind_double(statement, position, *v);
  if (const auto* v = std::get_if<std::wstring>(&column.value)) {
    const std::string text = WideToUtf8(*v);
    // SQLITE_TRANSIENT makes SQLite copy the bytes, because `text` is gone before the statement is
    // stepped.
    return sqlite3_bind_text64(statement, position, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  return sqlite3_bind_null(statement, position);
}

}  // namespace

DatabaseColumnInfo::DatabaseColumnInfo(std::wstring columnName, int32_t columnType)
    : name(std::move(columnName)), type(columnType) {}

void DatabaseUtils::MakeValidName(std::wstring& name) {
  for (wchar_t& c : name)
    if (c < kFirstPrintable || c == kDelete) c = L'_';
}

namespace {
// The low byte of an extended result code is its primary code.
constexpr int kPrimaryCodeMask = 0xff;
}  // namespace

SqliteDatabase::~SqliteDatabase() { Close(); }

bool SqliteDatabase::Open() {
  // An open connection is kept even if the connection string has changed since; Close has to come
  // first for the new name to count.
  if (db_) return true;
  lastError_.clear();
  if (connectionString_.empty()) {
    lastError_ = L"no database file given";
    return false;
  }
  const std::string file = WideToFileName(connectionString_);
  const int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // Another reader or writer of the file holds its lock only briefly; a
  // statement waits that long before it fails as "database is locked".
  if (rc == SQLITE_OK) sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // A file without write permission opens read-only without a word; every
  // later write would fail one by one.
  const bool readOnly = rc == SQLITE_OK && sqlite3_db_readonly(db_, "main") == 1;
  if (readOnly) {
    lastError_ = L"the file is read-only";
    // SQLite reported no failure here, so the code is set by hand for LastErrorConcernsTheFile.
    lastErrorCode_ = SQLITE_READONLY;
  }
  // The first statement reads the file's header, so a file that is no
  // database fails here, before anything is written to it. The write-ahead
  // log keeps every committed batch when the process dies; NORMAL syncs at
  // checkpoints only, which still never leaves a damaged file. The
  // connection only appends rows, a step's batch at a time, and never reads
  // them back: what it needs of the page cache is the last pages of each
  // table and the pages a batch fills before its commit, so a cache of
  // kPageCacheKiB serves it as well as SQLite's 2 MB default did, whose
  // pages would only keep rows already written.
  if (rc != SQLITE_OK || readOnly || !Execute("PRAGMA journal_mode=WAL") || !Execute("PRAGMA synchronous=NORMAL") ||
      !Execute(("PRAGMA cache_size=-" + std::to_string(kPageCacheKiB)).c_str())) {
    // The read-only check and Execute have recorded their own errors. This must come before the
    // close, since SetError reads the message from db_.
    if (rc != SQLITE_OK) SetError("cannot open");
    // A failed sqlite3_open_v2 usually still hands back a handle that has to be released; closing
    // a null one does nothing.
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  return true;
}

void SqliteDatabase::Close() {
  if (!db_) return;
  // sqlite3_close refuses a connection with unfinalized statements, so the order is commit,
  // finalize, close. A failed commit does not stop the closing: CommitBatch has then rolled the
  // batch back.
  CommitBatch();
  FinalizeStatements();
  sqlite3_close(db_);
  db_ = nullptr;
}

bool SqliteDatabase::TableExists(const std::wstring& table) {
  if (!db_) return false;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1 COLLATE NOCASE", -1,
                         &statement, nullptr) != SQLITE_OK) {
    SetError("table lookup");
    return false;
  }
  const std::string name = WideToUtf8(table);
  sqlite3_bind_text64(statement, 1, name.data(), name.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  const bool exists = sqlite3_step(statement) == SQLITE_ROW;
  sqlite3_finalize(statement);
  return exists;
}

std::vector<std::wstring> SqliteDatabase::GetColumnNames(const std::wstring& table) {
  std::vector<std::wstring> names;
  if (!db_) return names;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT name FROM pragma_table_info(?1) ORDER BY cid", -1, &statement, nullptr) !=
      SQLITE_OK) {
    SetError("column lookup");
    return names;
  }
  const std::string name = WideToUtf8(table);
  sqlite3_bind_text64(statement, 1, name.data(), name.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    // SQLite owns this text and keeps it only until the next step or finalize, so it is converted
    // to a string of its own at once.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    names.push_back(Utf8ToWide(text ? text : ""));
  }
  sqlite3_finalize(statement);
  return names;
}

bool SqliteDatabase::CreateTable(const std::wstring& table, const DatabaseColumnList& columns) {
  // With the batch committed, the table is created in its own transaction, and a later rollback of
  // rows cannot take it away. If the commit fails, nothing is created.
  if (!db_ || !CommitBatch()) return false;
  if (columns.empty()) {
    lastError_ = L"a table needs at least one column";
    return false;
  }
  std::string sql = "CREATE TABLE " + quoted(table) + " (";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += quoted(columns[i].name) + declaredType(columns[i].type);
  }
  sql += ")";
  // Cached inserts were prepared against the old tables; they are prepared again when next needed.
  FinalizeStatements();
  return Execute(sql.c_str());
}

bool SqliteDatabase::DropTable(const std::wstring& table) {
  if (!db_ || !CommitBatch()) return false;
  FinalizeStatements();
  return Execute(("DROP TABLE IF EXISTS " + quoted(table)).c_str());
}

bool SqliteDatabase::AddColumns(const std::wstring& table, const DatabaseColumnList& columns) {
  if (!db_ || !CommitBatch()) return false;
  FinalizeStatements();
  // One script in one transaction: if the second of two columns is refused, the first is undone as
  // well.
  std::string sql = "BEGIN;";
  for (const DatabaseColumnInfo& column : columns)
    sql += " ALTER TABLE " + quoted(table) + " ADD COLUMN " + quoted(column.name) + declaredType(column.type) + ";";
  sql += " COMMIT;";
  if (Execute(sql.c_str())) return true;
  // The script stops at the failing statement, before its COMMIT, so the transaction may still be
  // open; autocommit being off shows that. Calling sqlite3_exec directly keeps the error Execute
  // recorded.
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

std::vector<std::wstring> SqliteDatabase::GetTableNames() {
  std::vector<std::wstring> names;
  if (!db_) return names;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid", -1, &statement,
                         nullptr) != SQLITE_OK) {
    SetError("table lookup");
    return names;
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    names.push_back(Utf8ToWide(text ? text : ""));
  }
  sqlite3_finalize(statement);
  return names;
}

std::vector<int64_t> SqliteDatabase::GetDistinctIntegers(const std::wstring& table, const std::wstring& column) {
  std::vector<int64_t> values;
  if (!db_) return values;
  const std::vector<std::wstring> columns = GetColumnNames(table);
  // Asked for a column the table lacks, SQLite would read the quoted name as
  // a text literal.
  if (std::none_of(columns.begin(), columns.end(), [&](const std::wstring& name) {
        return EqualsIgnoringAsciiCase(name, column);
      }))
    return values;
  // SQLite types each value, not the column, so the filter looks at the stored values: 3, 1, 3,
  // NULL and 2.5 give 1, 3.
  const std::string sql = "SELECT DISTINCT " + quoted(column) + " FROM " + quoted(table) + " WHERE typeof(" +
                          quoted(column) + ") = 'integer' ORDER BY 1";
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    SetError("value lookup");
    return values;
  }
  while (sqlite3_step(statement) == SQLITE_ROW) values.push_back(sqlite3_column_int64(statement, 0));
  sqlite3_finalize(statement);
  return values;
}

bool SqliteDatabase::DeleteRows(const std::wstring& table, const std::wstring& column,
                                const std::vector<int64_t>& values) {
  if (!db_) {
    lastError_ = L"database not open";
    return false;
  }
  // Nothing to delete counts as success and opens no batch.
  if (values.empty()) return true;
  if (!BeginBatch()) return false;
  std::string sql = "DELETE FROM " + quoted(table) + " WHERE " + quoted(column) + " IN (";
  // One placeholder per value: three values give IN (?, ?, ?), bound below at positions 1 to 3.
  for (std::size_t i = 0; i < values.size(); ++i) sql += i > 0 ? ", ?" : "?";
  sql += ")";
  sqlite3_stmt* statement = nullptr;
  // From here rc carries the first failure past the remaining steps, so the one test for
  // SQLITE_DONE covers prepare, bind and step.
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
  for (std::size_t i = 0; i < values.size() && rc == SQLITE_OK; ++i)
    rc = sqlite3_bind_int64(statement, static_cast<int>(i + 1), values[i]);
  if (rc == SQLITE_OK) rc = sqlite3_step(statement);
  // Recorded before the rollback, whose own statement would replace the error held by the
  // connection.
  if (rc != SQLITE_DONE) SetError("delete from table");
  sqlite3_finalize(statement);
  // Deleted rows are not added to batchRows_, which counts inserted rows only.
  if (rc == SQLITE_DONE) return true;
  RollbackBatch();
  return false;
}

bool SqliteDatabase::InsertRow(const std::wstring& table, const DatabaseColumnList& columns) {
  if (!db_) {
    lastError_ = L"database not open";
    return false;
  }
  if (!BeginBatch()) return false;
  if (columns.empty()) {
    lastError_ = L"a row needs at least one column";
  } else if (sqlite3_stmt* statement = InsertStatement(table, columns)) {
    int rc = SQLITE_OK;
    for (std::size_t i = 0; i < columns.size() && rc == SQLITE_OK; ++i)
      rc = bindValue(statement, static_cast<int>(i + 1), columns[i]);
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    if (rc != SQLITE_DONE) SetError("insert into table");
    // The statement stays in the cache, so it must be reset before the next row can bind to it. A
    // reset keeps the bindings; clearing them releases the copied texts.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    if (rc == SQLITE_DONE) {
      ++batchRows_;
      return true;
    }
  } else {
    // InsertStatement returns null without recording anything, but the connection still holds the
    // error of the failed prepare.
    SetError("insert into table");
  }
  // Every refused row ends here and takes the earlier ones with it: if the 11th row of a batch
  // fails, GetDiscardedRowCount gives 10.
  RollbackBatch();
  return false;
}

bool SqliteDatabase::CommitBatch() {
  if (!db_ || !inBatch_) return true;
  if (RunPrepared(commit_, "COMMIT")) {
    inBatch_ = false;
    batchRows_ = 0;
    return true;
  }
  // A commit that fails, for instance on a lock, can leave the transaction open; it is ended here
  // so that the next BEGIN can succeed.
  RollbackBatch();
  return false;
}

bool SqliteDatabase::Execute(const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) return true;
  // For example, the extended code 266 (a failed read) becomes 10, SQLITE_IOERR, which
  // LastErrorConcernsTheFile can compare.
  lastErrorCode_ = rc & kPrimaryCodeMask;
  lastError_ = Utf8ToWide(message ? message : sqlite3_errmsg(db_));
  // sqlite3_exec allocated the message and the caller must free it, after the copy above; null is
  // accepted.
  sqlite3_free(message);
  return false;
}

bool SqliteDatabase::RunPrepared(sqlite3_stmt*& statement, const char* sql) {
  // The failure as Execute reports it: SQLite's code and message.
  const auto failed = [&] {
    lastErrorCode_ = sqlite3_errcode(db_) & kPrimaryCodeMask;
    lastError_ = Utf8ToWide(sqlite3_errmsg(db_));
  };
  // `statement` refers to begin_ or commit_, so the first run fills the member and later runs only
  // step and reset it. It becomes null again after a failed prepare, so the next call tries anew.
  if (!statement && sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
    failed();
    sqlite3_finalize(statement);
    statement = nullptr;
    return false;
  }
  const int rc = sqlite3_step(statement);
  if (rc != SQLITE_DONE) failed();
  // Without the reset the statement would count as still running after its step.
  sqlite3_reset(statement);
  return rc == SQLITE_DONE;
}

bool SqliteDatabase::BeginBatch() {
  if (inBatch_) return true;
  if (!RunPrepared(begin_, "BEGIN")) return false;
  inBatch_ = true;
  batchRows_ = 0;
  return true;
}

void SqliteDatabase::RollbackBatch() {
  // Copied before the count is cleared. It describes the last rollback only, so one without
  // inserted rows sets it to 0.
  discardedRows_ = batchRows_;
  batchRows_ = 0;
  if (!inBatch_) return;
  inBatch_ = false;
  // Some failures (a full disk, an I/O error) have rolled back already.
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteDatabase::FinalizeStatements() {
  for (PreparedInsert& insert : inserts_) sqlite3_finalize(insert.statement);
  inserts_.clear();
  sqlite3_finalize(begin_);
  sqlite3_finalize(commit_);
  // Null makes RunPrepared prepare them again at the next batch; finalizing a null statement above
  // is harmless.
  begin_ = nullptr;
  commit_ = nullptr;
}

void SqliteDatabase::SetError(const char* what) {
  // sqlite3_open_v2 leaves the handle null only when it cannot allocate one, hence the
  // out-of-memory code without a connection.
  lastErrorCode_ = db_ ? sqlite3_errcode(db_) & kPrimaryCodeMask : SQLITE_NOMEM;
  lastError_ = Utf8ToWide(std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
}

bool SqliteDatabase::LastErrorConcernsTheFile() const {
  switch (lastErrorCode_) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_PERM:
    case SQLITE_NOMEM:
      return true;
    default:
      return false;
  }
}

sqlite3_stmt* SqliteDatabase::InsertStatement(const std::wstring& table, const DatabaseColumnList& columns) {
  // The order of the names counts, because values are bound by position: columns a, b and b, a get
  // separate statements. This form of std::equal also compares the lengths.
  const auto sameNames = [&](const PreparedInsert& insert) {
    return insert.table == table &&
           std::equal(insert.names.begin(), insert.names.end(), columns.begin(), columns.end(),
                      [](const std::wstring& name, const DatabaseColumnInfo& column) { return name == column.name; });
  };
  if (const auto found = std::find_if(inserts_.begin(), inserts_.end(), sameNames); found != inserts_.end())
    return found->statement;
  std::string sql = "INSERT INTO " + quoted(table) + " (";
  std::string values;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      sql += ", ";
      values += ", ";
    }
    sql += quoted(columns[i].name);
    values += "?";
  }
  sql += ") VALUES (" + values + ")";
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  // Added only after a successful prepare, so the cache holds no null statement. inserts_ owns it
  // until FinalizeStatements; the returned pointer stays valid when the vector grows, since it
  // points to SQLite's object.
  PreparedInsert& insert = inserts_.emplace_back();
  insert.table = table;
  insert.names.reserve(columns.size());
  for (const DatabaseColumnInfo& column : columns) insert.names.push_back(column.name);
  insert.statement = statement;
  return statement;
}

}  // namespace ZUtils
