/*
 * Opens a secret file and checks what was opened, then reads it. open_secret_file refuses links,
 * then inspects the open descriptor itself, so the checks apply to the very file it hands back.
 * read_secret_bytes then fills the caller's buffer from that descriptor.
 */
#include "codec/secret_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace vorn_codec {

std::expected<int, SecretFileRefusal> open_secret_file(const char* path) {
  using Kind = SecretFileRefusal::Kind;
  // With O_NOFOLLOW, a link as the last path component makes open fail with ELOOP. O_NONBLOCK
  // keeps open from waiting on a FIFO that has no writer.
  const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return std::unexpected(SecretFileRefusal{.kind = Kind::SymbolicLink});
    return std::unexpected(SecretFileRefusal{.kind = Kind::CannotOpen, .error = errno});
  }
  struct stat st {};
  std::optional<SecretFileRefusal> refused;
  // The first check that fails decides the refusal. For example, a file with mode 0640 owned by
  // the caller yields OpenToOthers with mode 0640.
  if (::fstat(fd, &st) != 0)
    refused = SecretFileRefusal{.kind = Kind::CannotInspect, .error = errno};
  else if (!S_ISREG(st.st_mode))
    refused = SecretFileRefusal{.kind = Kind::NotRegular};
  else if (st.st_uid != ::geteuid())
    refused = SecretFileRefusal{.kind = Kind::OtherOwner, .owner = st.st_uid};
  else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    refused = SecretFileRefusal{.kind = Kind::OpenToOthers, .mode = st.st_mode & 07777};
  // A refused descriptor is closed here, so the caller only ever owns a descriptor for an accepted
  // file.
  if (refused) {
    ::close(fd);
    return std::unexpected(*refused);
  }
  return fd;
}

std::expected<std::size_t, int> read_secret_bytes(int fd, std::span<std::uint8_t> into) {
  std::size_t got = 0;
  while (got < into.size()) {
    const auto n = ::read(fd, into.data() + got, into.size() - got);
    // A read interrupted by a signal is retried without advancing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno);
    // When the file ends early the count is short of into.size(), so the caller compares the two.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace vorn_codec
