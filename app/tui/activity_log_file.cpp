#include "tui/activity_log_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "config/own_path.hpp"
#include "db/install_paths.hpp"

namespace vorn {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Opens without following a link and refuses anything that is not our own
// regular file. Never waits: a named pipe put in its place (by another user,
// after the start's check) is refused, not opened until a reader comes.
std::expected<int, std::error_code> open_own(const std::filesystem::path& file, int flags) {
  const int fd = ::open(file.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  // A pipe nobody reads (ENXIO) is no file of ours either.
  if (fd < 0 && errno == ENXIO) return std::unexpected(std::make_error_code(std::errc::permission_denied));
  if (fd < 0) return std::unexpected(last_error());
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const auto ec = last_error();
    ::close(fd);
    return std::unexpected(ec);
  }
  // Another user's file, or one others may write, is not ours to trust.
  if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    ::close(fd);
    return std::unexpected(std::make_error_code(std::errc::permission_denied));
  }
  // Ours but readable by others (made before, or by another program): 0600 again.
  if ((st.st_mode & 0077) != 0) (void)::fchmod(fd, 0600);
  return fd;
}

// A stream the user named for the log (/dev/null, /dev/stderr): reached through
// its links, never created, written as it is.
std::expected<int, std::error_code> open_stream(const std::filesystem::path& file) {
  // Non-blocking only while opening: a pipe without a reader fails instead of waiting.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::unexpected(last_error());
  struct stat st {};
  // Replaced by a file meanwhile: no longer a stream, and never a file through
  // a link, unless it is the descriptor the caller's shell opened (2>file).
  const bool inspected = ::fstat(fd, &st) == 0;
  // A pipe or socket only of ours: another user's could hold every write.
  const bool stream = inspected && (S_ISCHR(st.st_mode) || ((S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) &&
                                                            st.st_uid == ::geteuid()));
  if (!inspected || !(stream || vorn_config::names_own_descriptor(file))) {
    ::close(fd);
    return std::unexpected(std::make_error_code(std::errc::permission_denied));
  }
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::expected<void, std::error_code> write_all(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const auto n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(n < 0 ? last_error() : std::make_error_code(std::errc::io_error));
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

std::expected<void, std::error_code> append_log_text(const std::filesystem::path& file, std::string_view text) {
  auto fd = vorn_config::is_log_stream(file) ? open_stream(file) : open_own(file, O_WRONLY | O_APPEND | O_CREAT);
  if (!fd) return std::unexpected(fd.error());
  // One write call keeps concurrent appenders from interleaving inside a line.
  auto written = write_all(*fd, text);
  if (!written) {
    ::close(*fd);
    return written;
  }
  if (::close(*fd) != 0) return std::unexpected(last_error());
  return {};
}

std::expected<void, std::error_code> append_log_entry(const std::filesystem::path& file, const LogEntry& entry) {
  return append_log_text(file, entry.to_json_compact() + "\n");
}

std::expected<std::string, std::error_code> read_log_file(const std::filesystem::path& file) {
  // A stream keeps nothing to read back (and reading a terminal would take its input).
  if (vorn_config::is_log_stream(file)) return std::string();
  auto fd = open_own(file, O_RDONLY);
  if (!fd) return std::unexpected(fd.error());
  std::string out;
  char buf[8192];
  for (;;) {
    const auto n = ::read(*fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const auto ec = last_error();
      ::close(*fd);
      return std::unexpected(ec);
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(*fd);
  return out;
}

std::optional<LogRotation> rotate_log_file(const std::filesystem::path& file, std::uint32_t max_size_mb) {
  if (max_size_mb == 0) return std::nullopt;
  const std::uint64_t limit = std::uint64_t{max_size_mb} * 1'048'576;
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  if (static_cast<std::uint64_t>(st.st_size) <= limit) return std::nullopt;
  auto content = read_log_file(file);
  if (!content) return std::nullopt;

  std::vector<std::string_view> lines;
  std::string_view rest = *content;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    lines.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  if (lines.empty()) return std::nullopt;
  std::uint64_t total = 0;
  for (auto line : lines) total += line.size() + 1;
  std::uint64_t average = total / lines.size();
  if (average == 0) average = 1;
  const std::size_t keep =
      static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{max_size_mb} * 524'288 / average, lines.size()));

  auto temp = file;
  temp.replace_extension("log.tmp");
  // A temporary file left by an interrupted rotation is ours to replace; unlink
  // removes a link itself, never its target.
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  std::string body;
  for (std::size_t i = lines.size() - keep; i < lines.size(); ++i) {
    body.append(lines[i]);
    body.push_back('\n');
  }
  const bool ok = write_all(fd, body).has_value() && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), file.c_str()) != 0) {
    ::unlink(temp.c_str());
    return std::nullopt;
  }
  return LogRotation{lines.size() - keep, keep};
}

std::filesystem::path tui_activity_log_path(const std::optional<std::filesystem::path>& log_file_option,
                                            const std::optional<std::filesystem::path>& settings_path,
                                            const std::optional<std::filesystem::path>& data_dir) {
  // The settings' path sits between the option and the installation's rule.
  if (!log_file_option && settings_path) return *settings_path;
  return vorn_db::activity_log_path({.config_dir = std::nullopt, .data_dir = data_dir, .log_file = log_file_option});
}

}  // namespace vorn
