#include "db/connection.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <utility>

#include <fmt/core.h>

#include "db/link_free_path.hpp"
#include "db/log_write_gathering.hpp"

namespace vorn_db {
namespace {

std::string_view type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "INTEGER";
    case SQLITE_FLOAT: return "REAL";
    case SQLITE_TEXT: return "TEXT";
    case SQLITE_BLOB: return "BLOB";
    default: return "NULL";
  }
}

// Failures of the file itself, as against the statement or its values: the
// driver's text for these ("attempt to write a readonly database", "disk I/O
// error") does not say which file. Constraint and SQL texts are left as they are.
bool concerns_the_file(int code) {
  static constexpr int kFileFailures[] = {SQLITE_READONLY, SQLITE_IOERR, SQLITE_CORRUPT, SQLITE_FULL,
                                          SQLITE_CANTOPEN, SQLITE_NOTADB, SQLITE_PERM,   SQLITE_BUSY,
                                          SQLITE_LOCKED,   SQLITE_PROTOCOL, SQLITE_NOLFS};
  return std::ranges::find(kFileFailures, code & 0xff) != std::end(kFileFailures);
}

// Every SQLite failure becomes a DbError here. `always_named` for failures to
// open or set up the file, whatever their code. The system's reason is added
// where SQLite had one from the system (an I/O error, a file it could not open).
DbError driver_error(sqlite3* db, std::string text, int code, const std::filesystem::path& path,
                     bool always_named = false) {
  if (always_named || concerns_the_file(code)) {
    const int primary = code & 0xff;
    const bool from_system = always_named || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN;
    const int os_error = db != nullptr && from_system ? sqlite3_system_errno(db) : 0;
    text += " (" + path.string();
    if (os_error != 0) text += ": " + os_error_text(os_error);
    text += ")";
  }
  return DbError::database(std::move(text), code & 0xff);
}

DbError error_of(sqlite3* db, const std::filesystem::path& path) {
  const int code = sqlite3_extended_errcode(db);
  // This process has one writer: a lock it waited for past the busy timeout is
  // another program's (an sqlite3 shell in a transaction, a backup tool).
  if ((code & 0xff) == SQLITE_BUSY)
    return DbError::database(fmt::format("database is locked ({}): another program holds the database's write lock; "
                                         "nothing was written or paid, try again once that program lets it go",
                                         path.string()),
                             SQLITE_BUSY);
  return driver_error(db, sqlite3_errmsg(db), code, path);
}

// SQLite's memory statistics take one process-wide mutex on every allocation
// it makes, which the pool's reader and writer threads then queue on; nothing
// here reads those statistics. Only possible before SQLite's first use.
void configure_sqlite() {
  static std::once_flag once;
  std::call_once(once, [] { (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// A failure to open or set up the file: the driver's text does not say which
// file, nor what the system refused ("unable to open database file").
DbError open_error(sqlite3* db, int rc, const std::filesystem::path& path) {
  if (db == nullptr) return driver_error(db, sqlite3_errstr(rc), rc, path, true);
  return driver_error(db, sqlite3_errmsg(db), sqlite3_extended_errcode(db), path, true);
}

}  // namespace

// ---- Statement ----

Statement::Statement(Connection& conn, sqlite3_stmt* stmt, bool owned) : conn_(&conn), stmt_(stmt), owned_(owned) {}

Statement::Statement(Statement&& other) noexcept
    : conn_(other.conn_), stmt_(other.stmt_), owned_(other.owned_), bind_error_(std::move(other.bind_error_)) {
  other.stmt_ = nullptr;
}

Statement::~Statement() {
  if (stmt_ == nullptr) return;
  if (owned_) {
    sqlite3_finalize(stmt_);
  } else {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    conn_->give_back(stmt_);
  }
}

Statement& Statement::bind(int index, std::string_view text) {
  if (sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK &&
      !bind_error_)
    bind_error_ = conn_->last_error();
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK && !bind_error_) bind_error_ = conn_->last_error();
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind(index, *value) : bind_null(index);
}

Statement& Statement::bind_blob(int index, std::span<const std::uint8_t> bytes) {
  // A zero-length blob still binds as a blob, not as NULL.
  static const std::uint8_t empty = 0;
  const void* data = bytes.empty() ? &empty : bytes.data();
  if (sqlite3_bind_blob(stmt_, index, data, static_cast<int>(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK &&
      !bind_error_)
    bind_error_ = conn_->last_error();
  return *this;
}

Statement& Statement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK && !bind_error_) bind_error_ = conn_->last_error();
  return *this;
}

std::expected<bool, DbError> Statement::step() {
  if (bind_error_) return std::unexpected(*bind_error_);
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  auto err = conn_->last_error();
  sqlite3_reset(stmt_);
  return std::unexpected(err);
}

std::expected<std::int64_t, DbError> Statement::execute() {
  for (;;) {
    auto r = step();
    if (!r) return std::unexpected(r.error());
    if (!*r) break;
  }
  return static_cast<std::int64_t>(sqlite3_changes64(conn_->db_));
}

std::expected<int, DbError> Statement::column_index(std::string_view column) const {
  const int n = sqlite3_column_count(stmt_);
  for (int k = 0; k < n; ++k) {
    const int i = (next_column_ + k) % n;
    if (column == sqlite3_column_name(stmt_, i)) {
      next_column_ = i + 1;
      return i;
    }
  }
  return std::unexpected(DbError::database(fmt::format("no column found for name: {}", column)));
}

std::expected<void, DbError> Statement::expect_type(int index, int type, std::string_view column) const {
  int actual = sqlite3_column_type(stmt_, index);
  if (actual == type) return {};
  return std::unexpected(DbError::database(fmt::format(
      "error occurred while decoding column \"{}\": mismatched types; expected {}, found {}", column,
      type_name(type), type_name(actual))));
}

std::expected<std::string, DbError> Statement::text_in(int index, std::string_view column) const {
  if (auto t = expect_type(index, SQLITE_TEXT, column); !t) return std::unexpected(t.error());
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::expected<std::int64_t, DbError> Statement::integer_in(int index, std::string_view column) const {
  if (auto t = expect_type(index, SQLITE_INTEGER, column); !t) return std::unexpected(t.error());
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

std::expected<std::string, DbError> Statement::text(std::string_view column) const {
  auto i = column_index(column);
  if (!i) return std::unexpected(i.error());
  return text_in(*i, column);
}

std::expected<std::optional<std::string>, DbError> Statement::optional_text(std::string_view column) const {
  auto i = column_index(column);
  if (!i) return std::unexpected(i.error());
  if (sqlite3_column_type(stmt_, *i) == SQLITE_NULL) return std::optional<std::string>{};
  auto t = text_in(*i, column);
  if (!t) return std::unexpected(t.error());
  return std::optional<std::string>{std::move(*t)};
}

std::expected<std::int64_t, DbError> Statement::integer(std::string_view column) const {
  auto i = column_index(column);
  if (!i) return std::unexpected(i.error());
  return integer_in(*i, column);
}

std::expected<std::optional<std::int64_t>, DbError> Statement::optional_integer(std::string_view column) const {
  auto i = column_index(column);
  if (!i) return std::unexpected(i.error());
  if (sqlite3_column_type(stmt_, *i) == SQLITE_NULL) return std::optional<std::int64_t>{};
  auto v = integer_in(*i, column);
  if (!v) return std::unexpected(v.error());
  return std::optional<std::int64_t>{*v};
}

std::expected<std::vector<std::uint8_t>, DbError> Statement::blob(std::string_view column) const {
  auto i = column_index(column);
  if (!i) return std::unexpected(i.error());
  if (auto t = expect_type(*i, SQLITE_BLOB, column); !t) return std::unexpected(t.error());
  auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, *i));
  auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, *i));
  return std::vector<std::uint8_t>(p, p + n);
}

std::expected<std::int64_t, DbError> Statement::integer_at(int index) const {
  if (auto t = expect_type(index, SQLITE_INTEGER, sqlite3_column_name(stmt_, index)); !t)
    return std::unexpected(t.error());
  return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
}

std::expected<std::string, DbError> Statement::text_at(int index) const {
  if (auto t = expect_type(index, SQLITE_TEXT, sqlite3_column_name(stmt_, index)); !t)
    return std::unexpected(t.error());
  auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

// ---- Connection ----

Connection::Connection(sqlite3* db, std::filesystem::path path)
    : db_(db),
      path_(std::move(path)),
      log_watch_(std::make_unique<LogWatch>()),
      file_(file_id_of(path_)),
      opened_at_(Clock::now()),
      last_used_(opened_at_) {
  if (file_) connection_opened(*file_);
  // In place of SQLite's own checkpoint after commits: a note that the log is
  // long, for the owner to move the file on (see take_long_log).
  sqlite3_wal_hook(db_, &Connection::on_commit, log_watch_.get());
}

int Connection::on_commit(void* watch, sqlite3*, const char*, int frames) {
  auto& seen = *static_cast<LogWatch*>(watch);
  // A log that did not shrink (readers held its copy back) is tried again
  // only after as many frames more.
  if (frames < kCheckpointFrames) {
    seen.next_at = kCheckpointFrames;
  } else if (frames >= seen.next_at) {
    seen.long_log = true;
    seen.next_at = frames + kCheckpointFrames;
  }
  return SQLITE_OK;
}

bool Connection::take_long_log() {
  if (!log_watch_ || !log_watch_->long_log) return false;
  log_watch_->long_log = false;
  return true;
}

Connection::Connection(Connection&& other) noexcept
    : db_(other.db_),
      path_(std::move(other.path_)),
      log_watch_(std::move(other.log_watch_)),
      file_(std::exchange(other.file_, std::nullopt)),
      cache_(std::move(other.cache_)),
      ages_(std::move(other.ages_)),
      opened_at_(other.opened_at_),
      last_used_(other.last_used_) {
  other.db_ = nullptr;
  other.cache_.clear();
  other.ages_.clear();
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = other.db_;
    path_ = std::move(other.path_);
    log_watch_ = std::move(other.log_watch_);
    file_ = std::exchange(other.file_, std::nullopt);
    cache_ = std::move(other.cache_);
    ages_ = std::move(other.ages_);
    opened_at_ = other.opened_at_;
    last_used_ = other.last_used_;
    other.db_ = nullptr;
    other.cache_.clear();
    other.ages_.clear();
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() {
  if (db_ == nullptr) return;
  for (auto& [sql, entry] : cache_) sqlite3_finalize(entry.stmt);
  cache_.clear();
  ages_.clear();
  sqlite3_close_v2(db_);
  db_ = nullptr;
  if (file_) connection_closed(*file_);
  file_.reset();
}

std::expected<Connection, DbError> Connection::open(const std::filesystem::path& path) {
  configure_sqlite();
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
  int rc = sqlite3_open_v2(without_links_above(path).c_str(), &db, flags, log_write_gathering_vfs());
  if (rc != SQLITE_OK) {
    DbError err = open_error(db, rc, path);
    sqlite3_close_v2(db);
    return std::unexpected(err);
  }
  sqlite3_extended_result_codes(db, 1);
  Connection conn(db, path);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // The write-ahead log file is kept at its size (checkpointed, not removed)
  // when the last connection closes: a commit that overwrites blocks the log
  // already has syncs in about half the time of one that makes the file grow,
  // which is what a removed log would cost again after every restart.
  int persist_wal = 1;
  (void)sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist_wal);
  if (auto r = conn.exec("PRAGMA foreign_keys = ON"); !r) return std::unexpected(open_error(db, SQLITE_ERROR, path));
  // Write-ahead log with a full sync per commit: one fdatasync makes a commit
  // durable before its caller hears of it, and readers never wait for a writer.
  // A page cache for the working set and memory-mapped reads keep history pages
  // off the read() path. The journal mode lives in the file; the rest is set on
  // every connection. Nothing here changes a stored row or the schema.
  // A journal size limit also makes the last connection's close truncate the
  // kept log to nothing once it is checkpointed: a stopped daemon leaves no
  // log that could be replayed over a database copied back from a backup.
  if (auto r = conn.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA cache_size = -" +
                         std::to_string(kCacheKiB) + "; PRAGMA mmap_size = " + std::to_string(kMmapBytes) +
                         "; PRAGMA journal_size_limit = " + std::to_string(kJournalSizeLimit));
      !r)
    return std::unexpected(open_error(db, SQLITE_ERROR, path));
  return conn;
}

std::expected<Connection, DbError> Connection::open_unwritable(const std::filesystem::path& path, bool with_log) {
  configure_sqlite();
  // A URI names the file: the characters a URI gives a meaning to are escaped.
  std::string uri = "file:";
  for (const char c : without_links_above(path).string()) {
    if (c == '%' || c == '?' || c == '#')
      uri += fmt::format("%{:02X}", static_cast<unsigned char>(c));
    else
      uri += c;
  }
  // Without a log the file is read as it is; with one, SQLite reads the log's
  // writes through the log index found beside it (read-only as well).
  uri += with_log ? "?mode=ro" : "?immutable=1";
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
  int rc = sqlite3_open_v2(uri.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    DbError err = open_error(db, rc, path);
    sqlite3_close_v2(db);
    return std::unexpected(err);
  }
  sqlite3_extended_result_codes(db, 1);
  Connection conn(db, path);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  if (auto r = conn.exec("PRAGMA foreign_keys = ON; PRAGMA cache_size = -" + std::to_string(kCacheKiB)); !r)
    return std::unexpected(open_error(db, SQLITE_ERROR, path));
  return conn;
}

std::expected<void, DbError> Connection::exec(const std::string& sql) {
  // One statement (the transaction and savepoint commands the writer runs
  // several times per commit) is parsed once and kept with the others.
  if (sql.find(';') == std::string::npos) {
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    for (;;) {
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) return {};
    }
  }
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg);
  if (rc == SQLITE_OK) return {};
  std::string text = msg != nullptr ? msg : sqlite3_errstr(rc);
  sqlite3_free(msg);
  return std::unexpected(driver_error(db_, std::move(text), rc, path_));
}

std::expected<Statement, DbError> Connection::prepare(const std::string& sql) {
  if (auto it = cache_.find(sql); it != cache_.end()) {
    ages_.splice(ages_.begin(), ages_, it->second.age);
    if (!it->second.busy) {
      it->second.busy = true;
      return Statement(*this, it->second.stmt, false);
    }
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                         nullptr) != SQLITE_OK)
    return std::unexpected(last_error());
  if (cache_.contains(sql)) return Statement(*this, stmt, true);
  // Make room: drop the least recently used idle entry.
  if (cache_.size() >= kStatementCacheSize) {
    for (auto it = ages_.rbegin(); it != ages_.rend(); ++it) {
      auto entry = cache_.find(*it);
      if (!entry->second.busy) {
        sqlite3_finalize(entry->second.stmt);
        ages_.erase(std::next(it).base());
        cache_.erase(entry);
        break;
      }
    }
    if (cache_.size() >= kStatementCacheSize) return Statement(*this, stmt, true);
  }
  ages_.push_front(sql);
  cache_.emplace(sql, CachedStatement{stmt, true, ages_.begin()});
  return Statement(*this, stmt, false);
}

void Connection::give_back(sqlite3_stmt* stmt) {
  for (auto& [sql, entry] : cache_) {
    if (entry.stmt == stmt) {
      entry.busy = false;
      return;
    }
  }
}

DbError Connection::last_error() const { return error_of(db_, path_); }

std::expected<void, DbError> Connection::checkpoint_truncate() {
  int in_log = 0, copied = 0;
  // Busy here may be a reader of our own: the driver's text as it is.
  if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &in_log, &copied) != SQLITE_OK)
    return std::unexpected(driver_error(db_, sqlite3_errmsg(db_), sqlite3_extended_errcode(db_), path_));
  return {};
}

bool Connection::ping() {
  if (db_ == nullptr) return false;
  return exec("SELECT 1").has_value();
}

// ---- Transaction ----

namespace {
constexpr const char* kNestedName = "vorn_nested_tx";
}  // namespace

std::expected<Transaction, DbError> Transaction::begin(Connection& conn, TxMode mode) {
  const bool nested = sqlite3_get_autocommit(conn.raw()) == 0;
  auto r = conn.exec(nested ? std::string("SAVEPOINT ") + kNestedName
                            : std::string(mode == TxMode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN"));
  if (!r) return std::unexpected(r.error());
  return Transaction(conn, nested);
}

Transaction::~Transaction() {
  if (conn_ == nullptr) return;
  if (nested_)
    (void)conn_->exec(std::string("ROLLBACK TO ") + kNestedName + "; RELEASE " + kNestedName);
  else
    (void)conn_->exec("ROLLBACK");
}

std::expected<void, DbError> Transaction::commit() {
  auto r = conn_->exec(nested_ ? std::string("RELEASE ") + kNestedName : std::string("COMMIT"));
  if (r) conn_ = nullptr;
  return r;
}

}  // namespace vorn_db
