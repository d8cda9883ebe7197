// The one error type of storage. Display texts are fixed; only Database has a
// source (the driver's own message).
#pragma once

#include <string>

namespace vorn_db {

enum class DbErrorKind { Database, CreateDir, NoDataDir, Parse };

struct DbError {
  DbErrorKind kind = DbErrorKind::Database;
  // Database: the driver's text. CreateDir: the operating-system error's text.
  // Parse: the conversion text. NoDataDir: empty.
  std::string detail;
  // The driver's primary result code for Database errors (SQLITE_BUSY, ...), else 0.
  int code = 0;

  static DbError database(std::string text, int code = 0);
  // A stored value that the row conversion refused.
  static DbError decoding(std::string text);
  static DbError create_dir(int errno_value);
  static DbError no_data_dir();
  static DbError parse(std::string text);

  // "database error: ...", "failed to create data directory: ...",
  // "failed to determine data directory", "parse error: ...".
  std::string to_string() const;
  // Variant name and payload: Database("..."), NoDataDir.
  std::string debug() const;
  bool has_source() const { return kind == DbErrorKind::Database; }
  // The source's own text (Database only), else empty.
  const std::string& source_text() const { return detail; }

  friend bool operator==(const DbError&, const DbError&) = default;
};

// The operating system's text for an errno value, as "<message> (os error N)".
std::string os_error_text(int errno_value);

}  // namespace vorn_db
