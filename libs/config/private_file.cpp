#include "config/private_file.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2

namespace vorn_config {
namespace {

std::error_code last_error() { return {errno, std::system_category()}; }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }
  int get() const { return fd_; }
  bool close() {
    if (fd_ < 0) return true;
    int r = ::close(fd_);
    fd_ = -1;
    return r == 0;
  }

 private:
  int fd_;
};

std::string random_suffix() {
  if (sodium_init() < 0) return "tmp";
  unsigned char bytes[8];
  randombytes_buf(bytes, sizeof bytes);
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned char b : bytes) {
    s.push_back(hex[b >> 4]);
    s.push_back(hex[b & 15]);
  }
  return s;
}

std::expected<void, std::error_code> write_all(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

std::expected<void, std::error_code> create_private_dirs(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    if (part == "/" || part.empty()) continue;
    if (::mkdir(partial.c_str(), 0700) == 0) continue;
    if (errno != EEXIST) return std::unexpected(last_error());
    struct stat st{};
    if (::stat(partial.c_str(), &st) != 0) return std::unexpected(last_error());
    if (!S_ISDIR(st.st_mode)) return std::unexpected(std::error_code(ENOTDIR, std::system_category()));
  }
  return {};
}

namespace {

// Writes `content` to a new temporary file beside `file` and moves it to
// `file` with `move` (rename(2) or a variant); the temporary file is removed
// on every failure.
template <class Move>
std::expected<void, std::error_code> write_beside_and_move(const std::filesystem::path& file, std::string_view content,
                                                           Move move) {
  std::filesystem::path dir = file.parent_path();
  std::filesystem::path temp = dir / ("." + file.filename().string() + "." + random_suffix() + ".tmp");

  Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return std::unexpected(last_error());
  auto fail = [&temp](std::error_code ec) -> std::expected<void, std::error_code> {
    ::unlink(temp.c_str());
    return std::unexpected(ec);
  };
  // The creation mask can only take bits away; make sure the owner can still write.
  if (::fchmod(fd.get(), 0600) != 0) return fail(last_error());
  if (auto w = write_all(fd.get(), content); !w) return fail(w.error());
  if (::fsync(fd.get()) != 0) return fail(last_error());
  if (!fd.close()) return fail(last_error());
  if (move(temp, file) != 0) return fail(last_error());

  // Make the rename itself durable; a failure here does not undo the write.
  Fd dir_fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() >= 0) ::fsync(dir_fd.get());
  return {};
}

}  // namespace

std::expected<void, std::error_code> write_private_file(const std::filesystem::path& file, std::string_view content) {
  return write_beside_and_move(file, content, [](const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str());
  });
}

namespace {

// Makes `to` with `content` only where nothing of that name exists, and flushes
// it; a partly written `to` is removed again. -1 with errno on failure.
int create_exclusive(const std::filesystem::path& to, std::string_view content) {
  Fd fd(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) return -1;
  auto written = write_all(fd.get(), content);
  if (written && ::fchmod(fd.get(), 0600) == 0 && ::fsync(fd.get()) == 0 && fd.close()) return 0;
  const int err = written ? errno : written.error().value();
  ::unlink(to.c_str());
  errno = err;
  return -1;
}

// Moves the written temporary file `from` to `to` without ever replacing a
// file there. NFS and many FUSE file systems refuse RENAME_NOREPLACE (EINVAL);
// a hard link fails on an existing name just the same; where links are not
// offered either, the content goes into a file created exclusively.
int move_no_replace(const std::filesystem::path& from, const std::filesystem::path& to, std::string_view content) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return -1;
  if (create_exclusive(to, content) != 0) return -1;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

std::expected<void, std::error_code> create_private_file(const std::filesystem::path& file, std::string_view content) {
  return write_beside_and_move(file, content,
                               [content](const std::filesystem::path& from, const std::filesystem::path& to) {
                                 return move_no_replace(from, to, content);
                               });
}

std::expected<std::string, std::error_code> read_file_no_follow(const std::filesystem::path& file) {
  // Non-blocking open so that a FIFO cannot hang us, and no terminal becomes
  // ours to control; both are refused below.
  Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(last_error());
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return std::unexpected(last_error());
  if (S_ISDIR(st.st_mode)) return std::unexpected(std::error_code(EISDIR, std::system_category()));
  if (!S_ISREG(st.st_mode)) return std::unexpected(std::error_code(EINVAL, std::system_category()));
  std::string out;
  char buf[8192];
  while (true) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(last_error());
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace vorn_config
