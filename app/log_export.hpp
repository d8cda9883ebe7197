// `logs export`: a filtered, gzip-compressed and optionally encrypted copy of the
// activity log.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "codec/time.hpp"
#include "tui/log_entry.hpp"
#include "wallet/secret_buffer.hpp"

namespace vorn {

struct ExportOptions {
  std::filesystem::path log_file;
  std::filesystem::path output;
  std::optional<LogCategory> category;
  std::optional<LogLevel> min_level;
  std::optional<vorn_codec::UtcTime> since;
  std::optional<vorn_codec::UtcTime> until;
  bool encrypt = false;
};

struct ExportReport {
  std::filesystem::path output_path;
  std::uint64_t entries_read = 0;
  std::uint64_t entries_exported = 0;
  std::uint64_t entries_filtered = 0;
  std::uint64_t file_size = 0;
  bool encrypted = false;
};

struct ExportError {
  enum class Kind { Io, Json, InvalidTime, InvalidCategory, InvalidLevel, LogFileNotFound, Encryption };
  Kind kind = Kind::Io;
  std::string text;   // the carried text or path; for Io and Json the cause's text
  std::error_code io; // the cause of an Io error from the operating system (may be empty)

  static ExportError from_io(std::error_code ec);
  static ExportError io_message(std::string message);  // an I/O failure without an OS code
  static ExportError of(Kind kind, std::string text) { return ExportError{kind, std::move(text), {}}; }

  std::string to_string() const;  // "Invalid level: 'x' (valid: ...)"
  std::string debug() const;      // InvalidLevel("'x' (valid: ...)")
};

// Reads one password from the terminal with the prompt shown on standard error.
using PasswordReader = std::function<std::expected<vorn_wallet::SecretString, ExportError>(std::string_view prompt)>;

std::expected<ExportReport, ExportError> export_logs(const ExportOptions& options);
// The same, with the passwords taken from `read` (tests, other front ends).
std::expected<ExportReport, ExportError> export_logs(const ExportOptions& options, const PasswordReader& read);

// "1h", "+30m", "-1d", "2w" (relative to `now`), RFC 3339, or "%Y-%m-%d" (midnight UTC).
std::expected<vorn_codec::UtcTime, ExportError> parse_time(std::string_view text);
std::expected<vorn_codec::UtcTime, ExportError> parse_time(std::string_view text, vorn_codec::UtcTime now);
std::expected<LogLevel, ExportError> parse_level(std::string_view text);
std::expected<LogCategory, ExportError> parse_category(std::string_view text);

// "vorn-logs-YYYYMMDD-HHMMSS.json.gz" for the current UTC time.
std::string default_export_filename();
std::string default_export_filename(vorn_codec::UtcTime now);

// Asks for the password twice and replaces the file with its encrypted form:
// salt (16) | nonce (12) | AES-256-GCM ciphertext and tag, key by Argon2id.
std::expected<void, ExportError> encrypt_file(const std::filesystem::path& path, const PasswordReader& read);
std::expected<void, ExportError> encrypt_file(const std::filesystem::path& path);

// Shows the prompt on standard error and reads one line from the terminal
// without echo; bytes of 128 and above are taken as Latin-1 characters.
std::expected<vorn_wallet::SecretString, ExportError> read_password(std::string_view prompt);
// The byte rules of read_password over a given input (backspace, delete,
// carriage return or line feed ending it); nullopt when the input ends first.
std::optional<vorn_wallet::SecretString> password_from_bytes(std::string_view input, std::size_t* consumed = nullptr);

// The report's text form, seven or six lines each ended by a line feed.
std::string to_text(const ExportReport& report);

}  // namespace vorn
