/*
 * Builds DbError values for each kind, with the driver's text and code only for Database and code
 * 0 for the others, and renders them as display text or a variant-style debug form; os_error_text
 * turns an errno value into a message with its number.
 */
#include "db/error.hpp"

#include <cstring>

#include "json/debug_string.hpp"

#include <fmt/core.h>

namespace vorn_db {
DbError DbError::database(std::string text, int code) { return {DbErrorKind::Database, std::move(text), code}; }

DbError DbError::decoding(std::string text) {
  // Decoding failures keep the Database kind, so has_source and naming_path treat them as driver
  // errors; only the prefix marks them.
  return {DbErrorKind::Database, "error occurred while decoding: " + std::move(text), 0};
}

DbError DbError::create_dir(int errno_value) { return {DbErrorKind::CreateDir, os_error_text(errno_value), 0}; }

DbError DbError::no_data_dir() { return {DbErrorKind::NoDataDir, {}, 0}; }

DbError DbError::parse(std::string text) { return {DbErrorKind::Parse, std::move(text), 0}; }

std::string DbError::to_string() const {
  switch (kind) {
    case DbErrorKind::Database: return "database error: " + detail;
    case DbErrorKind::CreateDir: return "failed to create data directory: " + detail;
    case DbErrorKind::NoDataDir: return "failed to determine data directory";
    case DbErrorKind::Parse: return "parse error: " + detail;
  }
  // Reached only by a kind value outside the four enumerators; it yields an empty text.
  return {};
}

std::string DbError::debug() const {
  switch (kind) {
    case DbErrorKind::Database: return "Database(" + vorn_json::debug_string(detail) + ")";
    case DbErrorKind::CreateDir: return "CreateDir(" + vorn_json::debug_string(detail) + ")";
    case DbErrorKind::NoDataDir: return "NoDataDir";
    case DbErrorKind::Parse: return "Parse(" + vorn_json::debug_string(detail) + ")";
  }
  return {};
}

std::string os_error_text(int errno_value) {
  char buf[256];
  // This strerror_r form returns the message pointer, which may or may not point into buf, so msg
  // is used rather than buf; on Linux, ENOENT gives "No such file or directory (os error 2)".
  const char* msg = ::strerror_r(errno_value, buf, sizeof buf);
  return fmt::format("{} (os error {})", msg, errno_value);
}

}  // namespace vorn_db
