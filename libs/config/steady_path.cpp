#include "config/steady_path.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "config/owner_text.hpp"

namespace vorn_config {
namespace {

// As the kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;

bool ours_or_roots(uid_t uid) { return uid == ::geteuid() || uid == 0; }

std::optional<uid_t> uid_of(const char* name) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  while (::getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found) == ERANGE) buffer.resize(buffer.size() * 2);
  if (found == nullptr) return std::nullopt;
  return found->pw_uid;
}

// Whether an account other than this one belongs to the group: listed as a
// member, or with it as its primary group. A name that cannot be looked up
// counts as another account.
bool group_has_other_members(gid_t gid) {
  const uid_t me = ::geteuid();
  {
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) buffer.resize(buffer.size() * 2);
    if (found != nullptr) {
      for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member) {
        const auto uid = uid_of(*member);
        if (!uid || *uid != me) return true;
      }
    }
  }
  // The account database is walked with one shared cursor.
  static std::mutex walking;  // guards setpwent/getpwent_r/endpwent
  const std::lock_guard lock(walking);
  bool other = false;
  ::setpwent();
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  for (;;) {
    const int rc = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
    if (rc == ERANGE) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr) break;
    if (found->pw_gid == gid && found->pw_uid != me) {
      other = true;
      break;
    }
  }
  ::endpwent();
  return other;
}

// An access list may let named users write whatever the owning group is; the
// group bits then show its mask.
bool has_access_list(const std::filesystem::path& dir) {
  return ::lgetxattr(dir.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

// Why users other than this one and root may change the entries of `dir`, if they may.
std::optional<std::string> writers_besides_us(const std::filesystem::path& dir, const struct stat& st) {
  if ((st.st_mode & S_IWOTH) != 0) return fmt::format("{} is writable by other users ({})", dir.string(), owner_and_mode(st));
  if ((st.st_mode & S_IWGRP) == 0) return std::nullopt;
  if (has_access_list(dir))
    return fmt::format("{} is writable by other users through its access list ({})", dir.string(), owner_and_mode(st));
  if (group_has_other_members(st.st_gid))
    return fmt::format("{} is writable by group {}, which has other members ({})", dir.string(), group_text(st.st_gid),
                       owner_group_and_mode(st));
  return std::nullopt;
}

// The path's components after `/`, in order; "" and "." dropped.
std::vector<std::string> parts_of(const std::filesystem::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path.relative_path()) {
    const std::string text = part.string();
    if (!text.empty() && text != ".") parts.push_back(text);
  }
  return parts;
}

}  // namespace

std::optional<std::string> unsteady_step(const std::filesystem::path& path) {
  std::deque<std::string> rest;
  auto follow_next = [&rest](const std::filesystem::path& p) {
    const auto parts = parts_of(p);
    rest.insert(rest.begin(), parts.begin(), parts.end());
  };
  follow_next(path);
  if (path.is_relative()) {
    // The working directory by its path: it is judged as the rest is.
    std::vector<char> cwd(PATH_MAX);
    if (::getcwd(cwd.data(), cwd.size()) == nullptr) return fmt::format("the working directory is unknown ({})", std::strerror(errno));
    follow_next(std::filesystem::path(cwd.data()));
  }
  std::filesystem::path at = "/";
  struct stat here {};
  if (::lstat("/", &here) != 0) return std::nullopt;
  int links = 0;
  while (!rest.empty()) {
    const std::string name = std::move(rest.front());
    rest.pop_front();
    if (name == "..") {
      // `at` has no link in it: its parent is the one the kernel goes to.
      at = at.parent_path();
      if (::lstat(at.c_str(), &here) != 0) return std::nullopt;
      continue;
    }
    const std::filesystem::path entry = at / name;
    struct stat st {};
    const bool exists = ::lstat(entry.c_str(), &st) == 0;
    // Unreachable (no search permission): the open that follows fails the same way.
    if (!exists && errno != ENOENT) return std::nullopt;
    if (!ours_or_roots(here.st_uid))
      return fmt::format("{} belongs to another user ({})", at.string(), owner_and_mode(here));
    if (auto writers = writers_besides_us(at, here)) {
      // In a sticky directory only an entry's owner (and the directory's) may move it.
      if ((here.st_mode & S_ISVTX) == 0) return writers;
      if (exists && !ours_or_roots(st.st_uid))
        return fmt::format("{} belongs to another user ({}) and lies in the shared directory {}", entry.string(),
                           owner_and_mode(st), at.string());
    }
    // What is missing is created in the directory just judged.
    if (!exists) return std::nullopt;
    if (S_ISLNK(st.st_mode)) {
      if (!ours_or_roots(st.st_uid))
        return fmt::format("the symbolic link {} belongs to another user ({})", entry.string(), owner_and_mode(st));
      if (++links > kMaxLinks) return std::nullopt;  // the open fails with ELOOP
      std::error_code ec;
      const auto target = std::filesystem::read_symlink(entry, ec);
      if (ec) return std::nullopt;
      if (target.is_absolute()) {
        at = "/";
        if (::lstat("/", &here) != 0) return std::nullopt;
      }
      follow_next(target);
      continue;
    }
    // A file ends the walk (the callers judge what it is).
    if (!S_ISDIR(st.st_mode)) return std::nullopt;
    at = entry;
    here = st;
  }
  return std::nullopt;
}

}  // namespace vorn_config
