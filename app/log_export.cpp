/*
 * Runs `logs export`: parses the time, level and category filters, reads the activity log line by
 * line, keeps the entries that pass, gzips them into a new owner-only file and, when asked, reads
 * a password twice and reseals that file in place. export_logs fixes the order: the log must
 * exist, lines are streamed and filtered, the kept text is compressed, the output is created, then
 * encrypted, and finally its size is read with lstat. Time arithmetic is done in int64
 * nanoseconds, and any overflow rejects the input instead of wrapping. ExportError pairs a kind
 * with text and renders it plainly through to_string or in a debug form through debug.
 */
#include "log_export.hpp"
#include "codec/ascii.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "config/own_path.hpp"
#include "config/private_file.hpp"
#include "config/way_out_command.hpp"
#include "core/debug_text.hpp"
#include "export_crypto.hpp"
#include "json/utf8.hpp"

namespace vorn {
namespace {

using vorn_codec::UtcTime;
using vorn_wallet::SecretString;

// The cast keeps bytes above 127 from reaching isspace as negative values.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())) != 0) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0) s.remove_suffix(1);
  return s;
}

// Takes an optional sign and then at least one decimal digit; spaces are not allowed and a bare
// sign is rejected.
std::optional<std::int64_t> parse_i64(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Accumulate negatively so that the most negative value fits.
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, c - '0', &value)) return std::nullopt;
  }
  // "-9223372036854775808" ends at INT64_MIN and is returned as it is; "+9223372036854775808"
  // reaches the same value and is rejected because negating it would overflow.
  if (!negative) {
    if (value == INT64_MIN) return std::nullopt;
    value = -value;
  }
  return value;
}

// A signed count followed by m, h, d or w: "7d" gives now minus 7 × 86400 × 10^9 ns, and "-1h"
// lands an hour in the future. A unit with no count, or an overflow in the seconds, the
// nanoseconds or the subtraction, gives no time.
std::optional<UtcTime> relative_time(std::string_view raw, UtcTime now) {
  const auto text = trim(raw);
  if (text.size() < 2) return std::nullopt;
  std::int64_t unit = 0;
  switch (text.back()) {
    case 'm': unit = 60; break;
    case 'h': unit = 3600; break;
    case 'd': unit = 86400; break;
    case 'w': unit = 604800; break;
    default: return std::nullopt;
  }
  const auto count = parse_i64(text.substr(0, text.size() - 1));
  if (!count) return std::nullopt;
  std::int64_t seconds = 0;
  std::int64_t nanos = 0;
  if (__builtin_mul_overflow(*count, unit, &seconds) || __builtin_mul_overflow(seconds, 1'000'000'000LL, &nanos)) {
    return std::nullopt;
  }
  std::int64_t result = 0;
  if (__builtin_sub_overflow(now.time_since_epoch().count(), nanos, &result)) return std::nullopt;
  return UtcTime(std::chrono::nanoseconds(result));
}

// Takes a four-digit year and a one- or two-digit month and day with nothing after them, and
// returns midnight UTC of that day; "2024-2-30" is rejected by the ok() check.
std::optional<UtcTime> date_only(std::string_view text) {
  // Reads between min and max digits starting at i and moves i past them; fewer than min digits
  // fails.
  auto digits = [&](std::size_t& i, std::size_t min, std::size_t max) -> std::optional<int> {
    std::size_t n = 0;
    int v = 0;
    while (i < text.size() && n < max && text[i] >= '0' && text[i] <= '9') {
      v = v * 10 + (text[i] - '0');
      ++i;
      ++n;
    }
    if (n < min) return std::nullopt;
    return v;
  };
  std::size_t i = 0;
  const auto y = digits(i, 4, 4);
  if (!y || i >= text.size() || text[i++] != '-') return std::nullopt;
  const auto m = digits(i, 1, 2);
  if (!m || i >= text.size() || text[i++] != '-') return std::nullopt;
  const auto d = digits(i, 1, 2);
  if (!d || i != text.size()) return std::nullopt;
  const std::chrono::year_month_day ymd{std::chrono::year(*y), std::chrono::month(static_cast<unsigned>(*m)),
                                        std::chrono::day(static_cast<unsigned>(*d))};
  if (!ymd.ok()) return std::nullopt;
  // Nanoseconds since the epoch hold only 1677-09-22 .. 2262-04-11; outside that
  // the date is out of range, as for a full date and time.
  const std::int64_t days = std::chrono::sys_days(ymd).time_since_epoch().count();
  std::int64_t nanos = 0;
  if (__builtin_mul_overflow(days, 86'400'000'000'000LL, &nanos)) return std::nullopt;
  return UtcTime(std::chrono::nanoseconds(nanos));
}

// Renders an OS error in the debug form that ExportError::debug wraps in Io(...), with the message
// quoted.
std::string io_debug(const std::error_code& ec) {
  return fmt::format("Os {{ code: {}, message: {} }}", ec.value(), vorn_core::debug_quote(ec.message()));
}

// Closes the descriptor on every return path of for_each_line.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Calls `line` for each line of the file (without "\n" and a "\r" before it).
template <class F>
std::expected<void, ExportError> for_each_line(const std::filesystem::path& file, F&& line) {
  // A stream named as the log (/dev/null, /dev/stderr) keeps no entries, and
  // reading a terminal or a pipe would wait for input.
  if (vorn_config::is_log_stream(file)) return {};
  // Never waits on what was put there since the start's check (a named pipe
  // nobody writes): only a regular file of ours is read.
  Fd in{::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (in.fd < 0) return std::unexpected(ExportError::from_io(std::error_code(errno, std::generic_category())));
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return std::unexpected(ExportError::from_io(std::error_code(errno, std::generic_category())));
  // Ownership is compared with the effective uid, so a file that is readable but owned by someone
  // else is still refused.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
    return std::unexpected(ExportError::io_message(
        file.string() + " is not a regular file of yours; nothing was read from it, choose the log with `" +
        vorn_config::command_with("--log-file", "<LOG_FILE>") + "`"));
  std::vector<char> buffer(8192);
  std::string pending;
  // Dropping a trailing CR makes CRLF logs read the same as LF logs; a single line that is not
  // valid UTF-8 ends the whole read with an error.
  auto finish_line = [&](std::string& text) -> std::expected<void, ExportError> {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (!vorn_json::is_valid_utf8(text)) return std::unexpected(ExportError::io_message("stream did not contain valid UTF-8"));
    line(text);
    return {};
  };
  while (true) {
    const auto n = ::read(in.fd, buffer.data(), buffer.size());
    if (n < 0) {
      // A read interrupted by a signal is retried instead of failing the export.
      if (errno == EINTR) continue;
      return std::unexpected(ExportError::from_io(std::error_code(errno, std::generic_category())));
    }
    if (n == 0) break;
    std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
    while (!chunk.empty()) {
      const auto nl = chunk.find('\n');
      // A line may span several reads: the part without a newline waits in pending until its
      // newline arrives.
      if (nl == std::string_view::npos) {
        pending.append(chunk);
        break;
      }
      pending.append(chunk.substr(0, nl));
      chunk.remove_prefix(nl + 1);
      if (auto r = finish_line(pending); !r) return r;
      pending.clear();
    }
  }
  // A last line without a final newline is still handed on.
  if (!pending.empty()) return finish_line(pending);
  return {};
}

// Every filter that is given must hold; since and until are both inclusive, and the level has to
// be at least min_level in enum order.
bool keep(const LogEntry& e, const ExportOptions& o) {
  if (o.category && e.category != *o.category) return false;
  if (o.min_level && e.level < *o.min_level) return false;
  if (o.since && e.timestamp < *o.since) return false;
  if (o.until && e.timestamp > *o.until) return false;
  return true;
}

// Never through a symbolic link, never over an existing file, owner-only, and
// never half-written: the whole file appears at once or nothing does.
std::expected<void, ExportError> create_output(const std::filesystem::path& path, std::string_view content) {
  auto made = vorn_config::create_private_file(path, content);
  // A taken name gets a message naming the path and what to do next; any other failure keeps its
  // OS error.
  if (!made && made.error() == std::errc::file_exists) {
    // The refusal is on purpose; the person needs the name and the way out, not the OS code.
    // Moving it away is advice only where they can (not another user's name in /tmp).
    const std::string way_out = vorn_config::user_can_move(path)
                                    ? "choose another name with `vorn logs export -o <OUTPUT>` or move it away"
                                    : "choose another name with `vorn logs export -o <OUTPUT>`";
    return std::unexpected(ExportError{ExportError::Kind::Io, path.string() + ": the file exists; " + way_out,
                                       made.error()});
  }
  if (!made) return std::unexpected(ExportError::from_io(made.error()));
  return {};
}

// Removes the last UTF-8 character: continuation bytes (10xxxxxx) are popped until a lead or ASCII
// byte is removed, so "aé" (61 C3 A9) becomes "a".
void pop_last_char(SecretString& s) {
  auto& storage = s.storage();
  while (!storage.empty()) {
    const auto c = static_cast<unsigned char>(storage.back());
    storage.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}

// Treats each input byte as a Latin-1 code point and stores it as UTF-8, so 0xE9 becomes C3 A9.
void push_latin1(SecretString& s, unsigned char byte) {
  if (byte < 0x80) {
    s.push_back(static_cast<char>(byte));
  } else {
    s.push_back(static_cast<char>(0xC0 | (byte >> 6)));
    s.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
  }
}

}  // namespace

// from_io keeps the error code, so debug can show the OS code; io_message stores an empty code,
// and debug then shows the Custom form.
ExportError ExportError::from_io(std::error_code ec) { return ExportError{Kind::Io, ec.message(), ec}; }
ExportError ExportError::io_message(std::string message) { return ExportError{Kind::Io, std::move(message), {}}; }

std::string ExportError::to_string() const {
  switch (kind) {
    case Kind::Io: return "IO error: " + text;
    case Kind::Json: return "JSON parse error: " + text;
    case Kind::InvalidTime: return "Invalid time format: " + text;
    case Kind::InvalidCategory: return "Invalid category: " + text;
    case Kind::InvalidLevel: return "Invalid level: " + text;
    case Kind::LogFileNotFound: return "Log file not found: " + text;
    case Kind::Encryption: return "Encryption error: " + text;
  }
  return text;
}

// Names each kind as a constructor around the quoted text, unlike to_string's readable prefixes.
std::string ExportError::debug() const {
  switch (kind) {
    case Kind::Io:
      // A taken output name is shown as its message, which says what to do.
      if (io == std::errc::file_exists) return vorn_core::debug_quote(text);
      return io ? "Io(" + io_debug(io) + ")" : fmt::format("Io(Custom {{ message: {} }})", vorn_core::debug_quote(text));
    case Kind::Json: return "Json(" + vorn_core::debug_quote(text) + ")";
    case Kind::InvalidTime: return "InvalidTime(" + vorn_core::debug_quote(text) + ")";
    case Kind::InvalidCategory: return "InvalidCategory(" + vorn_core::debug_quote(text) + ")";
    case Kind::InvalidLevel: return "InvalidLevel(" + vorn_core::debug_quote(text) + ")";
    case Kind::LogFileNotFound: return "LogFileNotFound(" + vorn_core::debug_quote(text) + ")";
    case Kind::Encryption: return "Encryption(" + vorn_core::debug_quote(text) + ")";
  }
  return text;
}

// Relative forms count back from the current UTC time.
std::expected<UtcTime, ExportError> parse_time(std::string_view text) { return parse_time(text, vorn_codec::utc_now()); }

std::expected<UtcTime, ExportError> parse_time(std::string_view text, UtcTime now) {
  // The forms are tried in order, relative, then RFC 3339, then date only, and the first that
  // parses wins; "30m" never reaches the date parsers.
  if (auto t = relative_time(text, now)) return *t;
  if (auto t = vorn_codec::parse_rfc3339(text)) return *t;
  if (auto t = date_only(text)) return *t;
  return std::unexpected(ExportError::of(
      ExportError::Kind::InvalidTime,
      "'" + std::string(text) + "' (expected: 1h, 7d, 30m, or ISO 8601 date/datetime)"));
}

// Case is ignored for ASCII letters only; warn and warning both give Warn.
std::expected<LogLevel, ExportError> parse_level(std::string_view text) {
  const auto l = vorn_codec::ascii_lower(text);
  if (l == "debug") return LogLevel::Debug;
  if (l == "info") return LogLevel::Info;
  if (l == "warn" || l == "warning") return LogLevel::Warn;
  if (l == "error") return LogLevel::Error;
  return std::unexpected(ExportError::of(ExportError::Kind::InvalidLevel,
                                         "'" + std::string(text) + "' (valid: debug, info, warn, error)"));
}

std::expected<LogCategory, ExportError> parse_category(std::string_view text) {
  const auto l = vorn_codec::ascii_lower(text);
  // The index in kLogCategoryNames becomes the enum value, so that list must keep the categories
  // in enum order.
  for (std::size_t i = 0; i < kLogCategoryNames.size(); ++i) {
    if (l == kLogCategoryNames[i]) return static_cast<LogCategory>(i);
  }
  return std::unexpected(ExportError::of(
      ExportError::Kind::InvalidCategory,
      "'" + std::string(text) + "' (valid: wallet, slk, request, transaction, system)"));
}

std::string default_export_filename() { return default_export_filename(vorn_codec::utc_now()); }

std::string default_export_filename(UtcTime now) {
  // Only digits are kept and the T becomes a dash, so YYYY-MM-DDTHH:MM:SSZ turns into
  // vorn-logs-YYYYMMDD-HHMMSS.json.gz.
  const auto text = vorn_codec::format_rfc3339(now, vorn_codec::Fraction::None);  // YYYY-MM-DDTHH:MM:SSZ
  std::string stamp;
  for (char c : text) {
    if (c >= '0' && c <= '9') stamp += c;
    if (c == 'T') stamp += '-';
  }
  return "vorn-logs-" + stamp + ".json.gz";
}

// Treats a byte string as typed keys, as read_password does: backspace and DEL remove a character,
// other control bytes are ignored, and the first CR or LF ends the password and stores its index
// plus one in consumed, when consumed is given. Input without CR or LF gives no password.
std::optional<SecretString> password_from_bytes(std::string_view input, std::size_t* consumed) {
  SecretString out;
  for (std::size_t i = 0; i < input.size(); ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    if (byte == 8 || byte == 127) {
      pop_last_char(out);
    } else if (byte == 10 || byte == 13) {
      if (consumed != nullptr) *consumed = i + 1;
      return out;
    } else if (byte >= 32) {
      push_latin1(out, byte);
    }
  }
  return std::nullopt;
}

std::expected<SecretString, ExportError> read_password(std::string_view prompt) {
  auto os_error = [] { return ExportError::from_io(std::error_code(errno, std::generic_category())); };
  if (std::fwrite(prompt.data(), 1, prompt.size(), stderr) != prompt.size() || std::fflush(stderr) != 0) {
    return std::unexpected(os_error());
  }
  // Raw mode stops the echo and hands over each byte at once; when a read fails, the saved mode is
  // restored before returning.
  termios saved{};
  if (::tcgetattr(STDIN_FILENO, &saved) != 0) return std::unexpected(os_error());
  termios raw = saved;
  ::cfmakeraw(&raw);
  raw.c_oflag = saved.c_oflag;  // keep output processing for the line feed we write
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return std::unexpected(os_error());

  SecretString password;
  while (true) {
    unsigned char byte = 0;
    const auto n = ::read(STDIN_FILENO, &byte, 1);
    // EINTR retries the read; end of input or any other error restores the terminal and then
    // fails.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const auto failure = n == 0 ? ExportError::io_message("unexpected end of input") : os_error();
      ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
      return std::unexpected(failure);
    }
    if (byte == 8 || byte == 127) {
      pop_last_char(password);
    } else if (byte == 10 || byte == 13) {
      break;
    } else if (byte >= 32) {
      push_latin1(password, byte);
    }
  }
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved) != 0) return std::unexpected(os_error());
  // Enter was not echoed, so a newline is written to move off the prompt line.
  std::fputc('\n', stderr);
  std::fflush(stderr);
  return password;
}

std::expected<void, ExportError> encrypt_file(const std::filesystem::path& path) {
  return encrypt_file(path, read_password);
}

std::expected<void, ExportError> encrypt_file(const std::filesystem::path& path, const PasswordReader& read) {
  // Both prompts go through `read`, so a caller can supply its own reader; the match is checked
  // before the length, so a mismatch is reported first.
  auto first = read("Enter encryption password: ");
  if (!first) return std::unexpected(first.error());
  auto second = read("Confirm password: ");
  if (!second) return std::unexpected(second.error());
  if (first->view() != second->view()) {
    return std::unexpected(ExportError::of(ExportError::Kind::Encryption, "Passwords do not match"));
  }
  if (first->size() < 8) {
    return std::unexpected(ExportError::of(ExportError::Kind::Encryption, "Password must be at least 8 characters"));
  }
  // The gzip file just created is read back and replaced by its sealed bytes through
  // write_private_file.
  auto plain = vorn_config::read_file_no_follow(path);
  if (!plain) return std::unexpected(ExportError::from_io(plain.error()));
  auto sealed = seal_export(*plain, first->view());
  if (!sealed) return std::unexpected(ExportError::of(ExportError::Kind::Encryption, sealed.error()));
  if (auto w = vorn_config::write_private_file(path, *sealed); !w) return std::unexpected(ExportError::from_io(w.error()));
  return {};
}

std::expected<ExportReport, ExportError> export_logs(const ExportOptions& options) {
  return export_logs(options, read_password);
}

std::expected<ExportReport, ExportError> export_logs(const ExportOptions& options, const PasswordReader& read) {
  std::error_code ec;
  // symlink_status lets a dangling link count as present; a missing path or a failed status check
  // gives LogFileNotFound.
  if (!std::filesystem::exists(std::filesystem::symlink_status(options.log_file, ec)) || ec) {
    return std::unexpected(ExportError::of(ExportError::Kind::LogFileNotFound, options.log_file.string()));
  }
  ExportReport report;
  report.output_path = options.output;
  report.encrypted = options.encrypt;
  std::string kept;
  auto lines = for_each_line(options.log_file, [&](const std::string& line) {
    // Blank lines are not counted; lines that fail to deserialize count as read and so end up in
    // entries_filtered.
    if (trim(line).empty()) return;
    ++report.entries_read;
    auto entry = LogEntry::deserialize(line);
    if (!entry || !keep(*entry, options)) return;
    // The log's own line is kept rather than a re-serialized entry, so the export holds the log's
    // bytes as they were.
    kept += line;
    kept += '\n';
    ++report.entries_exported;
  });
  if (!lines) return std::unexpected(lines.error());
  report.entries_filtered = report.entries_read - report.entries_exported;

  // The whole kept text is compressed at once, in memory.
  auto gz = gzip_compress(kept);
  if (!gz) return std::unexpected(ExportError::io_message(gz.error()));
  // The plain gzip file is created first, and encryption then rewrites it in place.
  if (auto w = create_output(options.output, *gz); !w) return std::unexpected(w.error());
  if (options.encrypt) {
    if (auto e = encrypt_file(options.output, read); !e) return std::unexpected(e.error());
  }
  struct stat st{};
  // The size is read from the file on disk, so an encrypted export reports its sealed size.
  if (::lstat(options.output.c_str(), &st) != 0) {
    return std::unexpected(ExportError::from_io(std::error_code(errno, std::generic_category())));
  }
  report.file_size = static_cast<std::uint64_t>(st.st_size);
  return report;
}

// Every line ends in a newline, and the Encrypted line appears only for encrypted exports.
std::string to_text(const ExportReport& r) {
  std::string out = "Export complete:\n";
  out += fmt::format("  Entries read:     {}\n", r.entries_read);
  out += fmt::format("  Entries exported: {}\n", r.entries_exported);
  out += fmt::format("  Entries filtered: {}\n", r.entries_filtered);
  out += fmt::format("  Output:           {}\n", r.output_path.string());
  out += fmt::format("  Size:             {} bytes\n", r.file_size);
  if (r.encrypted) out += "  Encrypted:        yes (AES-256-GCM)\n";
  return out;
}

}  // namespace vorn
