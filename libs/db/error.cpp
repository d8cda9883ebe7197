#include "db/error.hpp"

#include <cstring>

#include <fmt/core.h>

namespace vorn_db {
namespace {

// Debug form of a text: quoted, with quotes, backslashes and control characters escaped.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
        else out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

DbError DbError::database(std::string text, int code) { return {DbErrorKind::Database, std::move(text), code}; }

DbError DbError::decoding(std::string text) {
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
  return {};
}

std::string DbError::debug() const {
  switch (kind) {
    case DbErrorKind::Database: return "Database(" + quoted(detail) + ")";
    case DbErrorKind::CreateDir: return "CreateDir(" + quoted(detail) + ")";
    case DbErrorKind::NoDataDir: return "NoDataDir";
    case DbErrorKind::Parse: return "Parse(" + quoted(detail) + ")";
  }
  return {};
}

std::string os_error_text(int errno_value) {
  char buf[256];
  const char* msg = ::strerror_r(errno_value, buf, sizeof buf);
  return fmt::format("{} (os error {})", msg, errno_value);
}

}  // namespace vorn_db
