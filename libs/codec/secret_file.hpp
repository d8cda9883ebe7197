// A file whose content is a secret the user keeps for vorn (a key token, the
// key file of a wallet): taken only as the caller's own regular file that no
// other user may read or write, opened without following a link or waiting on
// a FIFO. Each caller words the refusal for its own file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>

namespace vorn_codec {

struct SecretFileRefusal {
  enum class Kind : std::uint8_t {
    CannotOpen,     // `error` from open(2)
    SymbolicLink,   // the name is a link
    CannotInspect,  // `error` from fstat(2)
    NotRegular,     // a directory, FIFO, device...
    OtherOwner,     // `owner` is not the caller
    OpenToOthers,   // `mode` lets group or others read, write or run it
  };
  Kind kind = Kind::CannotOpen;
  int error = 0;
  uid_t owner = 0;
  mode_t mode = 0;
};

// The open descriptor (read-only, non-blocking, close-on-exec), the caller's to close.
std::expected<int, SecretFileRefusal> open_secret_file(const char* path);

// Reads `fd` into `into` until it is full or the file ends: the count read, or
// the errno of the read that failed. The caller's buffer is the only copy made.
std::expected<std::size_t, int> read_secret_bytes(int fd, std::span<std::uint8_t> into);

}  // namespace vorn_codec
