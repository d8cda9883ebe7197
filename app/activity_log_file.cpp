/*
 * Appends one log entry as a line of compact JSON to a file opened for append, looping until every
 * byte is written, retrying interrupted writes, and turning any failing open, write or close into
 * an error code in the generic category.
 */
#include "activity_log_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vorn {

std::expected<void, std::error_code> append_log_entry(const std::filesystem::path& file, const LogEntry& entry) {
  const std::string line = entry.to_json_compact() + "\n";
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  // One write call keeps concurrent appenders from interleaving inside a line.
  std::size_t done = 0;
  while (done < line.size()) {
    const auto n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is captured before close, because close may overwrite it.
      const std::error_code ec(errno, std::generic_category());
      ::close(fd);
      return std::unexpected(ec);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  return {};
}

}  // namespace vorn
