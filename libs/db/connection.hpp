// One SQLite connection with its per-connection settings, a small cache of
// prepared statements, and typed access to rows by column name. Used only on
// the pool's worker thread, one job at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/connection_registry.hpp"
#include "db/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace vorn_db {

class Connection;

// A prepared statement borrowed from the connection's cache (or owned when the
// cache entry is busy). Reset and unbound when it goes away.
class Statement {
 public:
  Statement(Connection& conn, sqlite3_stmt* stmt, bool owned);
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  // Positional parameters, counted from 1.
  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, const std::optional<std::string>& text);
  Statement& bind(int index, const std::optional<std::int64_t>& value);
  Statement& bind_bool(int index, bool value) { return bind(index, std::int64_t{value ? 1 : 0}); }
  Statement& bind_blob(int index, std::span<const std::uint8_t> bytes);
  Statement& bind_null(int index);

  // Runs to the next row: true when a row is there, false when done.
  std::expected<bool, DbError> step();
  // Runs a statement that returns no rows; gives the number of rows changed.
  std::expected<std::int64_t, DbError> execute();

  // Columns of the current row, found by name. A value of another storage
  // class than the one asked for is an error, as is NULL where none is allowed.
  std::expected<std::string, DbError> text(std::string_view column) const;
  std::expected<std::optional<std::string>, DbError> optional_text(std::string_view column) const;
  std::expected<std::int64_t, DbError> integer(std::string_view column) const;
  std::expected<std::optional<std::int64_t>, DbError> optional_integer(std::string_view column) const;
  std::expected<std::vector<std::uint8_t>, DbError> blob(std::string_view column) const;
  // By position, for single-value queries.
  std::expected<std::int64_t, DbError> integer_at(int index) const;
  std::expected<std::string, DbError> text_at(int index) const;

 private:
  std::expected<int, DbError> column_index(std::string_view column) const;
  std::expected<void, DbError> expect_type(int index, int type, std::string_view column) const;
  std::expected<std::string, DbError> text_in(int index, std::string_view column) const;
  std::expected<std::int64_t, DbError> integer_in(int index, std::string_view column) const;

  Connection* conn_;
  sqlite3_stmt* stmt_;
  bool owned_;
  // A failed bind is reported at the next step.
  std::optional<DbError> bind_error_;
  // Where the search for the next named column starts: rows are mostly read
  // in column order, so a search usually ends at its first look.
  mutable int next_column_ = 0;
};

class Connection {
 public:
  using Clock = std::chrono::steady_clock;

  // Opens (creating when missing) the database file, without following a
  // symbolic link, and applies the per-connection settings: foreign keys on,
  // busy timeout 5 s, write-ahead log with full syncs, page cache, mmap reads.
  static std::expected<Connection, DbError> open(const std::filesystem::path& path);
  // Opens the file for reading only, as it is (SQLite's immutable file): for a
  // directory or file that cannot be written, where SQLite could make neither
  // its log nor the log's index. Nothing is written, no log is read. `with_log`
  // when a log beside it holds writes not yet in the file: they are read
  // through the log and its index, where both are there (nothing is written).
  static std::expected<Connection, DbError> open_unwritable(const std::filesystem::path& path, bool with_log = false);

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs one or more statements with no parameters and no rows.
  std::expected<void, DbError> exec(const std::string& sql);
  std::expected<Statement, DbError> prepare(const std::string& sql);

  // The current driver error as a DbError; a failure of the file names the file.
  DbError last_error() const;
  bool ping();
  // Copies the whole log into the database and truncates it to nothing; fails
  // when another connection reads or writes meanwhile (busy).
  std::expected<void, DbError> checkpoint_truncate();
  // Whether a commit left the log at kCheckpointFrames frames or more since
  // the last call. SQLite's own checkpoint after commits is off: the owner of
  // the connection copies the log into the file (see log_owner.hpp), and
  // the last connection's close does too.
  bool take_long_log();

  Clock::time_point opened_at() const { return opened_at_; }
  Clock::time_point last_used() const { return last_used_; }
  void touch() { last_used_ = Clock::now(); }
  sqlite3* raw() const { return db_; }

  static constexpr std::size_t kStatementCacheSize = 100;
  static constexpr int kBusyTimeoutMs = 5000;
  static constexpr int kCacheKiB = 16 * 1024;
  static constexpr std::int64_t kMmapBytes = std::int64_t{256} * 1024 * 1024;
  static constexpr int kCheckpointFrames = 1000;
  // The size a checkpointed log is cut back to (about a thousand pages).
  static constexpr std::int64_t kJournalSizeLimit = std::int64_t{4} * 1024 * 1024;

 private:
  friend class Statement;
  Connection(sqlite3* db, std::filesystem::path path);
  // What the commit hook saw; on the heap, so that a moved connection keeps it.
  struct LogWatch {
    bool long_log = false;
    int next_at = kCheckpointFrames;  // frames at which the log counts as long
  };
  static int on_commit(void* watch, sqlite3* db, const char* schema, int frames);
  void close();
  void give_back(sqlite3_stmt* stmt);

  struct CachedStatement {
    sqlite3_stmt* stmt = nullptr;
    bool busy = false;
    std::list<std::string>::iterator age;
  };
  sqlite3* db_ = nullptr;
  std::filesystem::path path_;  // as the caller named it, for error texts
  std::unique_ptr<LogWatch> log_watch_;
  std::optional<FileId> file_;  // counted in the registry while open
  std::unordered_map<std::string, CachedStatement> cache_;
  std::list<std::string> ages_;  // front: most recently used
  Clock::time_point opened_at_{};
  Clock::time_point last_used_{};
};

enum class TxMode { Deferred, Immediate };

// A transaction that rolls back unless committed. Begun inside a transaction
// that is already open (a group commit's), it is a savepoint of it: its
// commit keeps its work for the outer COMMIT, its rollback undoes only itself.
class Transaction {
 public:
  static std::expected<Transaction, DbError> begin(Connection& conn, TxMode mode = TxMode::Deferred);
  Transaction(Transaction&& other) noexcept : conn_(other.conn_), nested_(other.nested_) { other.conn_ = nullptr; }
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  std::expected<void, DbError> commit();

 private:
  Transaction(Connection& conn, bool nested) : conn_(&conn), nested_(nested) {}
  Connection* conn_;
  bool nested_;
};

}  // namespace vorn_db
