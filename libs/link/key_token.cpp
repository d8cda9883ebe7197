#include "link/key_token.hpp"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "codec/secret_file.hpp"
#include "codec/wipe.hpp"
#include "config/own_path.hpp"
#include "core/shell_word.hpp"

namespace vorn_link {
namespace {

// Set once at start, before any request is sent (and any thread reads it).
std::optional<std::string>& slot() {
  static std::optional<std::string> token;
  return token;
}

// A token is written at once by whoever hands it over: a descriptor that
// stays silent this long (a FIFO nobody writes, a terminal) is given up.
constexpr int kDescriptorWaitMs = 5000;

// The first line of what `fd` holds, without its line end; bounded, since a
// token is short, and never waiting on the descriptor beyond kDescriptorWaitMs.
// No error repeats what was read.
std::expected<std::string, std::string> first_line(int fd, std::string_view what) {
  std::string text;
  char chunk[256];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDescriptorWaitMs);
  std::optional<std::string> failure;
  while (text.size() < 4096) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd ready{fd, POLLIN, 0};
    const int polled = left > 0 ? ::poll(&ready, 1, static_cast<int>(left)) : 0;
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      failure = fmt::format("no key token arrived from {} within {} seconds", what, kDescriptorWaitMs / 1000);
      break;
    }
    const ssize_t n = polled < 0 ? -1 : ::read(fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      failure = fmt::format("cannot read the key token from {}: {}", what, std::strerror(errno));
      break;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.find('\n') != std::string::npos) break;
  }
  vorn_codec::wipe_bytes(chunk, sizeof chunk);
  if (failure) {
    vorn_codec::wipe_text(text);
    return std::unexpected(std::move(*failure));
  }
  const auto end = text.find_first_of("\r\n");
  std::string line = text.substr(0, end);
  vorn_codec::wipe_text(text);
  return line;
}

// Opens the token file without following a link or waiting on a FIFO, and
// takes it only as a regular file of this user that nobody else can read.
std::expected<int, std::string> open_token_file(const char* path) {
  auto fd = vorn_codec::open_secret_file(path);
  if (fd) return *fd;
  const auto& refused = fd.error();
  using Kind = vorn_codec::SecretFileRefusal::Kind;
  switch (refused.kind) {
    case Kind::SymbolicLink:
      // /dev/stdin, /dev/fd/3: a descriptor this process was given is read through VORN_SLK_FD.
      if (const auto fd = vorn_config::own_descriptor_number(path)) {
        if (*fd == 0)
          return std::unexpected(fmt::format("VORN_SLK_FILE {} is standard input, which is not a token file; "
                                             "VORN_SLK_FD=0 reads the token from standard input",
                                             path));
        return std::unexpected(fmt::format("VORN_SLK_FILE {} is descriptor {} of this process, which is not a token "
                                           "file; VORN_SLK_FD={} reads the token from it",
                                           path, *fd, *fd));
      }
      return std::unexpected(fmt::format("VORN_SLK_FILE {} is a symbolic link; name the token file itself", path));
    case Kind::CannotOpen:
      return std::unexpected(fmt::format("cannot open VORN_SLK_FILE {}: {}", path, std::strerror(refused.error)));
    case Kind::CannotInspect:
      return std::unexpected(fmt::format("cannot inspect VORN_SLK_FILE {}: {}", path, std::strerror(refused.error)));
    case Kind::NotRegular:
      return std::unexpected(fmt::format(
          "VORN_SLK_FILE {} is not a regular file; put the token in a file only you can read (chmod 600)", path));
    case Kind::OtherOwner:
      return std::unexpected(fmt::format("VORN_SLK_FILE {} is owned by another user (uid {}); put the token in a file "
                                         "of your own that only you can read (chmod 600)",
                                         path, refused.owner));
    case Kind::OpenToOthers:
      return std::unexpected(vorn_core::with_way_out(
          fmt::format("VORN_SLK_FILE {} can be read or written by other users (mode {:04o})", path, refused.mode),
          "make it yours alone", "chmod 600", {vorn_core::path_word(path)}));
  }
  return std::unexpected(fmt::format("cannot open VORN_SLK_FILE {}", path));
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
    // What the variable holds may be the token itself, set in the wrong variable: never repeated.
    if (err != std::errc() || end != text.data() + text.size() || fd < 0)
      return std::unexpected(std::string("VORN_SLK_FD does not hold a descriptor number"));
    auto line = first_line(fd, "the descriptor in VORN_SLK_FD");
    ::close(fd);
    if (!line) return std::unexpected(line.error());
    slot() = std::move(*line);
    return {};
  }
  if (const char* path = std::getenv("VORN_SLK_FILE"); path != nullptr && *path != '\0') {
    const auto fd = open_token_file(path);
    if (!fd) return std::unexpected(fd.error());
    auto line = first_line(*fd, "VORN_SLK_FILE");
    ::close(*fd);
    if (!line) return std::unexpected(line.error());
    slot() = std::move(*line);
  }
  return {};
}

const std::optional<std::string>& ambient_key_token() { return slot(); }

void set_ambient_key_token(std::optional<std::string> token) { slot() = std::move(token); }

}  // namespace vorn_link
