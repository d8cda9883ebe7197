#include "config/own_path.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "config/owner_text.hpp"
#include "config/steady_path.hpp"
#include "config/way_out_command.hpp"
#include "core/shell_word.hpp"

namespace vorn_config {
namespace {

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

// Root (sudo -E) over a user's own private place: that user's next start needs
// it as it is, so the way out is to be that user, never to move or change it.
// A place others may write is nobody's own: root is only told to use another.
std::optional<std::string> run_as_owner(const struct stat& st) {
  if (::geteuid() != 0 || st.st_uid == 0 || (st.st_mode & kWritableByOthers) != 0) return std::nullopt;
  const auto name = account_name(st.st_uid);
  return name ? fmt::format("run vorn as {}", *name) : fmt::format("run vorn as the user with uid {}", st.st_uid);
}

// A place another user could swap for one of theirs (see steady_path.hpp).
std::expected<void, std::string> check_steady(const std::filesystem::path& path, std::string_view what,
                                              const OtherPlace& elsewhere) {
  const auto cause = unsteady_step(path);
  if (!cause) return {};
  return std::unexpected(fmt::format("{} {} could be replaced by another user: {}; choose a place that only you can "
                                     "change with {}",
                                     what, path.string(), *cause, ways_to_choose(elsewhere)));
}

bool is_stream(mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); }

// Whether the directory that holds `file` is the user's own and nobody else may write it.
bool lies_in_own_directory(const std::filesystem::path& file) {
  const std::filesystem::path dir = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && !others_may_write(dir, st);
}

}  // namespace

std::string ways_to_choose(const OtherPlace& elsewhere) {
  const std::string command = command_with(elsewhere.option, elsewhere.value);
  if (elsewhere.variable.empty()) return fmt::format("`{}`", command);
  return fmt::format("`{}` or {}", command, elsewhere.variable);
}

std::expected<void, std::string> check_own_dir(const std::filesystem::path& dir, std::string_view what,
                                               const OtherPlace& elsewhere) {
  const std::filesystem::path target = dir.empty() ? std::filesystem::path(".") : dir;
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) {
    // Made later, in a place that must be steady too.
    if (errno == ENOENT) return check_steady(target, what, elsewhere);
    return std::unexpected(fmt::format("cannot inspect {} {}: {}", what, dir.string(), std::strerror(errno)));
  }
  if (S_ISLNK(st.st_mode) && st.st_uid != ::geteuid() && st.st_uid != 0)
    return std::unexpected(fmt::format("{} {} is a symbolic link of another user ({}); choose another with {}", what,
                                       dir.string(), owner_and_mode(st), ways_to_choose(elsewhere)));
  if (S_ISLNK(st.st_mode) && ::stat(target.c_str(), &st) != 0) {
    if (errno == ENOENT) return check_steady(target, what, elsewhere);
    return std::unexpected(fmt::format("cannot inspect {} {}: {}", what, dir.string(), std::strerror(errno)));
  }
  if (!S_ISDIR(st.st_mode))
    return std::unexpected(
        fmt::format("{} {} is not a directory; choose another with {}", what, dir.string(), ways_to_choose(elsewhere)));
  if (st.st_uid != ::geteuid()) {
    if (const auto be_owner = run_as_owner(st))
      return std::unexpected(fmt::format("{} {} belongs to another user ({}); {}, or choose another with {}", what,
                                         dir.string(), owner_and_mode(st), *be_owner, ways_to_choose(elsewhere)));
    if (::geteuid() == 0)
      return std::unexpected(fmt::format("{} {} belongs to another user ({}) and is refused; choose another with {}",
                                         what, dir.string(), owner_and_mode(st), ways_to_choose(elsewhere)));
    // Moving it aside is advice only where the user can: not in /tmp, say, for another's folder.
    if (user_can_move(target))
      return std::unexpected(fmt::format(
          "{} {} belongs to another user ({}); move it aside so that vorn creates its own, or choose another with {}",
          what, dir.string(), owner_and_mode(st), ways_to_choose(elsewhere)));
    return std::unexpected(fmt::format("{} {} belongs to another user ({}); choose another with {}", what,
                                       dir.string(), owner_and_mode(st), ways_to_choose(elsewhere)));
  }
  if (others_may_write(target, st))
    return std::unexpected(
        vorn_core::with_way_out(fmt::format("{} {} is writable by other users ({})", what, dir.string(),
                                            owner_and_mode(st)),
                                "make it private", "chmod 700", {vorn_core::path_word(target.native())}));
  return check_steady(target, what, elsewhere);
}

std::optional<std::string> own_file_refusal(const std::filesystem::path& file, const struct stat& st,
                                            std::string_view what, const OtherPlace& elsewhere) {
  if (S_ISLNK(st.st_mode))
    return fmt::format("{} {} is a symbolic link ({}), which vorn does not follow; choose another with {}", what,
                       file.string(), owner_and_mode(st), ways_to_choose(elsewhere));
  // Neither removed nor changed: it may be where another user keeps it.
  if (st.st_uid != ::geteuid()) {
    // One in a directory of the user's own (left by `sudo vorn`, say) is theirs
    // to take back; choosing another place would start without their data.
    if (S_ISREG(st.st_mode) && ::geteuid() != 0 && lies_in_own_directory(file)) {
      // By name where it prints as a word, else by number.
      const auto name = account_name(::geteuid());
      const auto me = name ? vorn_core::one_line_shell_word(*name) : std::nullopt;
      return vorn_core::with_way_out(fmt::format("{} {} belongs to another user ({}) but lies in your own "
                                                 "directory",
                                                 what, file.string(), owner_and_mode(st)),
                                     "give it back to yourself", "sudo chown",
                                     {me ? *me : std::to_string(::geteuid()), vorn_core::path_word(file.native())});
    }
    return fmt::format("{} {} belongs to another user ({}); choose another with {}", what, file.string(),
                       owner_and_mode(st), ways_to_choose(elsewhere));
  }
  if (others_may_write(file, st)) {
    // chmod is advice only for a regular file of the user's own.
    if (!S_ISREG(st.st_mode))
      return fmt::format("{} {} is writable by other users ({}); choose another with {}", what, file.string(),
                         owner_and_mode(st), ways_to_choose(elsewhere));
    return vorn_core::with_way_out(
        fmt::format("{} {} is writable by other users ({})", what, file.string(), owner_and_mode(st)),
        "make it private", "chmod 600", {vorn_core::path_word(file.native())});
  }
  return std::nullopt;
}

std::expected<void, std::string> check_own_file(const std::filesystem::path& file, std::string_view what,
                                                const OtherPlace& elsewhere) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(fmt::format("cannot inspect {} {}: {}", what, file.string(), std::strerror(errno)));
  }
  if (auto refusal = own_file_refusal(file, st, what, elsewhere)) return std::unexpected(std::move(*refusal));
  return {};
}

bool user_can_move(const std::filesystem::path& entry) {
  const std::filesystem::path parent = entry.has_parent_path() ? entry.parent_path() : std::filesystem::path(".");
  struct stat in {}, self {};
  if (::stat(parent.c_str(), &in) != 0 || ::lstat(entry.c_str(), &self) != 0) return false;
  if (::access(parent.c_str(), W_OK | X_OK) != 0) return false;
  // In a sticky directory only the entry's owner or the directory's may move it.
  const uid_t me = ::geteuid();
  return (in.st_mode & S_ISVTX) == 0 || me == 0 || in.st_uid == me || self.st_uid == me;
}

std::expected<std::string, OwnFileReadError> read_own_file(const std::filesystem::path& file, std::string_view what,
                                                           const OtherPlace& elsewhere) {
  auto os_failure = [](int error) {
    return std::unexpected(OwnFileReadError{std::error_code(error, std::system_category()), std::nullopt});
  };
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    // A link at the name: the same refusal as the check gives.
    struct stat st {};
    if (error == ELOOP && ::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return std::unexpected(OwnFileReadError{{}, own_file_refusal(file, st, what, elsewhere)});
    return os_failure(error);
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return os_failure(errno);
  if (auto refusal = own_file_refusal(file, st, what, elsewhere))
    return std::unexpected(OwnFileReadError{{}, std::move(refusal)});
  if (S_ISDIR(st.st_mode)) return os_failure(EISDIR);
  if (!S_ISREG(st.st_mode)) return os_failure(EINVAL);
  std::string out;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure(errno);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

void narrow_own_file(const std::filesystem::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return;
  // One others may write is refused by the check, not quietly mended here.
  if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & kWritableByOthers) == 0 &&
      (st.st_mode & 0077) != 0)
    (void)::fchmodat(AT_FDCWD, file.c_str(), 0600, AT_SYMLINK_NOFOLLOW);
}

namespace {

// What follows "/proc/self/fd/" or "/dev/fd/" in the name `file` leads to,
// through links of the user's or the system's; none when it leads elsewhere.
std::optional<std::string> own_descriptor_text(const std::filesystem::path& file) {
  std::filesystem::path at = file;
  for (int step = 0; step < 8; ++step) {
    const std::string text = at.lexically_normal().string();
    for (std::string_view prefix : {"/proc/self/fd/", "/dev/fd/"})
      if (text.starts_with(prefix)) return text.substr(prefix.size());
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return std::nullopt;
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(at, ec);
    if (ec) return std::nullopt;
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return std::nullopt;
}

}  // namespace

bool names_own_descriptor(const std::filesystem::path& file) { return own_descriptor_text(file).has_value(); }

std::optional<int> own_descriptor_number(const std::filesystem::path& file) {
  const auto text = own_descriptor_text(file);
  if (!text || text->empty() || text->size() > 9 || text->find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  return std::stoi(*text);
}

bool is_log_stream(const std::filesystem::path& file) {
  struct stat st {};
  if (names_own_descriptor(file)) return ::stat(file.c_str(), &st) == 0;
  if (::lstat(file.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    // Another user's link in a shared place could lead root's log to their terminal.
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return false;
    return ::stat(file.c_str(), &st) == 0 && is_stream(st.st_mode);
  }
  // A named pipe anyone may make in a shared place: only one of ours.
  return S_ISCHR(st.st_mode) || (is_stream(st.st_mode) && st.st_uid == ::geteuid());
}

std::expected<void, std::string> check_log_file(const std::filesystem::path& file, const OtherPlace& elsewhere) {
  if (is_log_stream(file)) return {};
  if (auto own = check_own_file(file, "activity log", elsewhere); !own) return own;
  return check_steady(file, "activity log", elsewhere);
}

}  // namespace vorn_config
