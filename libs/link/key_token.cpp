#include "link/key_token.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "codec/wipe.hpp"

namespace vorn_link {
namespace {

// Set once at start, before any request is sent (and any thread reads it).
std::optional<std::string>& slot() {
  static std::optional<std::string> token;
  return token;
}

// The first line of what `fd` holds, without its line end; bounded, since a
// token is short.
std::expected<std::string, std::string> first_line(int fd, std::string_view what) {
  std::string text;
  char chunk[256];
  while (text.size() < 4096) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::string("cannot read the key token from ") + std::string(what) + ": " +
                                      std::strerror(errno));
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.find('\n') != std::string::npos) break;
  }
  vorn_codec::wipe_bytes(chunk, sizeof chunk);
  const auto end = text.find_first_of("\r\n");
  std::string line = text.substr(0, end);
  vorn_codec::wipe_text(text);
  return line;
}

}  // namespace

std::expected<void, std::string> load_key_token_from_environment() {
  // Set but empty is a token all the same: one that names no key.
  if (const char* value = std::getenv("VORN_SLK"); value != nullptr) {
    slot() = std::string(value);
    return {};
  }
  if (const char* fd_text = std::getenv("VORN_SLK_FD"); fd_text != nullptr && *fd_text != '\0') {
    const std::string_view text(fd_text);
    int fd = -1;
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), fd);
    if (err != std::errc() || end != text.data() + text.size() || fd < 0)
      return std::unexpected("VORN_SLK_FD is not a descriptor number: " + std::string(text));
    auto line = first_line(fd, "descriptor " + std::string(text));
    ::close(fd);
    if (!line) return std::unexpected(line.error());
    slot() = std::move(*line);
    return {};
  }
  if (const char* path = std::getenv("VORN_SLK_FILE"); path != nullptr && *path != '\0') {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::string("cannot open ") + path + ": " + std::strerror(errno));
    auto line = first_line(fd, path);
    ::close(fd);
    if (!line) return std::unexpected(line.error());
    slot() = std::move(*line);
  }
  return {};
}

const std::optional<std::string>& ambient_key_token() { return slot(); }

void set_ambient_key_token(std::optional<std::string> token) { slot() = std::move(token); }

}  // namespace vorn_link
