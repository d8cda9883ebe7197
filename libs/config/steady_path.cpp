#include "config/steady_path.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <expected>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "config/account_database.hpp"
#include "config/owner_text.hpp"

namespace vorn_config {
namespace {

// As the kernel's own limit on links followed in one lookup.
constexpr int kMaxLinks = 40;
// Deeper than any working directory a path can name.
constexpr int kMaxDepth = 4096;

bool ours_or_roots(uid_t uid) { return uid == ::geteuid() || uid == 0; }

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// A directory reached by the walk: held open, so that what is judged is what
// the next name is looked up in, whatever its path names meanwhile.
struct Place {
  Fd fd;
  struct stat st {};
  std::filesystem::path path;  // for the texts
};

Fd open_dir_at(int at, const char* name) { return Fd(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)); }

std::string cannot_look(const std::filesystem::path& step, int error) {
  return fmt::format("{} cannot be looked at ({}), so nothing there can be judged", step.string(), std::strerror(error));
}

// Inside a user namespace a file whose owner is not mapped into it shows the
// overflow uid: the id it shows then, or none outside one (or when the
// overflow uid is a real id in here).
std::optional<uid_t> unmapped_owner_id() {
  std::FILE* map = std::fopen("/proc/self/uid_map", "re");
  if (map == nullptr) return std::nullopt;
  struct Range {
    unsigned long long inside, outside, count;
  };
  std::vector<Range> ranges;
  Range r{};
  while (std::fscanf(map, "%llu %llu %llu", &r.inside, &r.outside, &r.count) == 3) ranges.push_back(r);
  std::fclose(map);
  // The initial namespace maps every id onto itself.
  if (ranges.size() == 1 && ranges[0].inside == 0 && ranges[0].outside == 0 && ranges[0].count == 4294967295ULL)
    return std::nullopt;
  unsigned long long overflow = 65534;
  if (std::FILE* f = std::fopen("/proc/sys/kernel/overflowuid", "re")) {
    if (std::fscanf(f, "%llu", &overflow) != 1) overflow = 65534;
    std::fclose(f);
  }
  for (const auto& range : ranges)
    if (overflow >= range.inside && overflow - range.inside < range.count) return std::nullopt;
  return static_cast<uid_t>(overflow);
}

// Whose directory may hold the user's places: the user's, root's, and inside
// a user namespace one owned by an id not mapped into it that only its owner
// may write (the host's root shows so: the system's).
struct Owners {
  std::optional<uid_t> unmapped = unmapped_owner_id();

  bool trusted_dir(const struct stat& st) const {
    if (ours_or_roots(st.st_uid)) return true;
    return unmapped && st.st_uid == *unmapped && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  }
  // A link in a directory only trusted owners may change.
  bool trusted_link(uid_t uid) const { return ours_or_roots(uid) || (unmapped && uid == *unmapped); }
};

// Why a group that may write a step is not known to hold this user alone.
enum class GroupDoubt {
  OtherMembers,  // another account is listed in it, has it as its primary group or is in it at login
  NoEntry,       // no group entry has its gid: nobody can tell who is in it
  Unreadable,    // a lookup failed
  NotYours,      // this user is not in it: whoever is stays unseen
};

std::string_view doubt_text(GroupDoubt doubt) {
  switch (doubt) {
    case GroupDoubt::OtherMembers:
      return "which has other members";
    case GroupDoubt::NoEntry:
      return "which has no entry in the group database";
    case GroupDoubt::Unreadable:
      return "whose members cannot be looked up";
    case GroupDoubt::NotYours:
      return "which you do not belong to";
  }
  return {};
}

// The account named `name`: none when there is no such account; the lookup's
// error when it failed.
std::expected<std::optional<uid_t>, int> uid_named(const char* name) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  const int rc =
      with_room(buffer, [&](char* room, std::size_t size) { return ::getpwnam_r(name, &entry, room, size, &found); });
  if (rc != 0) return std::unexpected(rc);
  if (found == nullptr) return std::nullopt;
  return found->pw_uid;
}

// The group database is walked with one shared cursor.
std::mutex& walking_groups() {
  static std::mutex walking;  // guards setgrent/getgrent_r/endgrent
  return walking;
}

std::vector<std::string> names_in(char** members) {
  std::vector<std::string> names;
  for (char** member = members; member != nullptr && *member != nullptr; ++member) names.emplace_back(*member);
  return names;
}

enum class Listed { Nobody, OnlyMe };

// Who a group entry's members are: none besides this user, or why that is not
// known (a name that is not this user's counts as another account).
std::expected<Listed, GroupDoubt> listed_in(const std::vector<std::string>& members) {
  const uid_t me = ::geteuid();
  Listed listed = Listed::Nobody;
  for (const auto& member : members) {
    const auto uid = uid_named(member.c_str());
    if (!uid) return std::unexpected(GroupDoubt::Unreadable);
    if (!*uid || **uid != me) return std::unexpected(GroupDoubt::OtherMembers);
    listed = Listed::OnlyMe;
  }
  return listed;
}

// Whether any entry of the group database with this gid (several may share
// one) lists an account other than this one.
std::optional<GroupDoubt> entries_list_others(gid_t gid) {
  std::vector<std::vector<std::string>> entries;
  {
    const std::lock_guard lock(walking_groups());
    ::setgrent();
    group entry{};
    group* found = nullptr;
    std::vector<char> buffer(16384);
    bool failed = false;
    for (;;) {
      const int rc =
          with_room(buffer, [&](char* room, std::size_t size) { return ::getgrent_r(&entry, room, size, &found); });
      if (rc == ENOENT) break;
      if (rc != 0 || found == nullptr) {
        failed = true;
        break;
      }
      if (found->gr_gid == gid) entries.push_back(names_in(found->gr_mem));
    }
    ::endgrent();
    if (failed) return GroupDoubt::Unreadable;
  }
  for (const auto& members : entries)
    if (const auto listed = listed_in(members); !listed) return listed.error();
  return std::nullopt;
}

// Whether an account other than this one has the group as its primary group
// or is in it at login, by whatever source the system takes memberships from.
// A list of accounts that cannot be read whole proves nothing.
std::optional<GroupDoubt> others_log_in_with(gid_t gid) {
  const uid_t me = ::geteuid();
  const AccountDatabase& database = account_database();
  const auto accounts = database.accounts();
  if (!accounts) return GroupDoubt::Unreadable;
  for (const Account& account : *accounts) {
    if (account.uid == me) continue;
    if (account.primary_gid == gid) return GroupDoubt::OtherMembers;
    const auto groups = database.login_groups(account);
    if (!groups) return GroupDoubt::Unreadable;
    if (std::find(groups->begin(), groups->end(), gid) != groups->end()) return GroupDoubt::OtherMembers;
  }
  return std::nullopt;
}

// Whether the group is this user's primary group, by their account entry.
std::expected<bool, GroupDoubt> my_primary_group_is(gid_t gid) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(4096);
  const int rc = with_room(
      buffer, [&](char* room, std::size_t size) { return ::getpwuid_r(::geteuid(), &entry, room, size, &found); });
  if (rc != 0) return std::unexpected(GroupDoubt::Unreadable);
  return found != nullptr && found->pw_gid == gid;
}

// None when the group provably lets nobody but this user in: its entry, found
// by its gid, lists at most this user (and so does every other entry of the
// gid), no other account the system lists has it as its primary group or
// among its groups at login, and this user belongs to it. What enumerating the databases did not show proves nothing: a
// directory service may list none of its groups, and a gid nobody names may
// be anybody's.
std::optional<GroupDoubt> group_doubt(gid_t gid) {
  group entry{};
  group* found = nullptr;
  std::vector<char> buffer(16384);
  const int rc =
      with_room(buffer, [&](char* room, std::size_t size) { return ::getgrgid_r(gid, &entry, room, size, &found); });
  if (rc != 0) return GroupDoubt::Unreadable;
  if (found == nullptr) return GroupDoubt::NoEntry;
  const auto listed = listed_in(names_in(found->gr_mem));
  if (!listed) return listed.error();
  if (auto doubt = entries_list_others(gid)) return doubt;
  if (auto doubt = others_log_in_with(gid)) return doubt;
  if (*listed == Listed::OnlyMe) return std::nullopt;
  const auto primary = my_primary_group_is(gid);
  if (!primary) return primary.error();
  if (!*primary) return GroupDoubt::NotYours;
  return std::nullopt;
}

// What a directory's access list lets others do, read from its entries.
struct AccessList {
  bool present = false;
  bool unreadable = false;          // there, but not read: nothing it grants is known
  bool other_user_writes = false;   // a named user other than this one and root, or other
  std::vector<gid_t> writing_groups;  // the owning group or named groups that may write
};

// The kernel's form of system.posix_acl_access: a version, then entries.
// `name` leads to the directory or file (links followed); `st` is its metadata.
AccessList access_list_of(const std::string& name, const struct stat& st) {
  AccessList list;
  std::vector<unsigned char> bytes(512);
  ssize_t n = -1;
  for (int attempt = 0; attempt < 4; ++attempt) {
    n = ::getxattr(name.c_str(), "system.posix_acl_access", bytes.data(), bytes.size());
    if (n >= 0 || errno != ERANGE) break;
    bytes.resize(bytes.size() * 4);
  }
  if (n < 0) {
    if (errno == ENODATA || errno == ENOTSUP) return list;
    list.present = list.unreadable = true;
    return list;
  }
  list.present = true;
  constexpr std::size_t kHeader = 4, kEntry = 8;
  constexpr std::uint16_t kUser = 0x02, kGroupObj = 0x04, kGroup = 0x08, kMask = 0x10, kOther = 0x20;
  constexpr std::uint16_t kWrite = 0x02;
  const auto size = static_cast<std::size_t>(n);
  if (size < kHeader || (size - kHeader) % kEntry != 0) {
    list.unreadable = true;
    return list;
  }
  struct Entry {
    std::uint16_t tag, perm;
    std::uint32_t id;
  };
  std::vector<Entry> entries;
  std::uint16_t mask = 0x07;  // without a mask entry nothing is masked
  for (std::size_t at = kHeader; at < size; at += kEntry) {
    Entry e{};
    std::memcpy(&e.tag, &bytes[at], 2);
    std::memcpy(&e.perm, &bytes[at + 2], 2);
    std::memcpy(&e.id, &bytes[at + 4], 4);
    if (e.tag == kMask) mask = e.perm;
    entries.push_back(e);
  }
  for (const auto& e : entries) {
    const bool writes = (e.perm & kWrite) != 0;
    if (!writes) continue;
    if (e.tag == kOther) list.other_user_writes = true;
    if ((mask & kWrite) == 0) continue;
    if (e.tag == kUser && !ours_or_roots(static_cast<uid_t>(e.id))) list.other_user_writes = true;
    if (e.tag == kGroupObj) list.writing_groups.push_back(st.st_gid);
    if (e.tag == kGroup) list.writing_groups.push_back(static_cast<gid_t>(e.id));
  }
  return list;
}

// Why users other than this one and root may change the entries of `place`, if they may.
std::optional<std::string> writers_besides_us(const Place& place) {
  const auto& st = place.st;
  const std::string dir = place.path.string();
  if ((st.st_mode & S_IWOTH) != 0) return fmt::format("{} is writable by other users ({})", dir, owner_and_mode(st));
  // With an access list the group bits show its mask: its entries say who may write.
  // An O_PATH descriptor has no attributes of its own; the directory it holds
  // has, reached through /proc (by its path where /proc is not mounted).
  const std::string by_fd = "/proc/self/fd/" + std::to_string(place.fd.get());
  const AccessList list = access_list_of(::access(by_fd.c_str(), F_OK) == 0 ? by_fd : place.path.string(), st);
  if (list.present) {
    if (list.unreadable || list.other_user_writes)
      return fmt::format("{} is writable by other users through its access list ({})", dir, owner_and_mode(st));
    for (const gid_t gid : list.writing_groups) {
      const auto doubt = group_doubt(gid);
      if (!doubt) continue;
      if (gid == st.st_gid)
        return fmt::format("{} is writable by group {}, {} ({})", dir, group_text(gid), doubt_text(*doubt),
                           owner_group_and_mode(st));
      return fmt::format("{} is writable through its access list by group {}, {} ({})", dir, group_text(gid),
                         doubt_text(*doubt), owner_group_and_mode(st));
    }
    return std::nullopt;
  }
  if ((st.st_mode & S_IWGRP) == 0) return std::nullopt;
  if (const auto doubt = group_doubt(st.st_gid))
    return fmt::format("{} is writable by group {}, {} ({})", dir, group_text(st.st_gid), doubt_text(*doubt),
                       owner_group_and_mode(st));
  return std::nullopt;
}

// Why another user could change what `name` in `holder` leads to, if they could;
// `entry` is what is there now (none when missing or not looked at).
std::optional<std::string> judge_holder(const Owners& owners, const Place& holder, const struct stat* entry,
                                        const std::filesystem::path& entry_path) {
  if (!owners.trusted_dir(holder.st))
    return fmt::format("{} belongs to another user ({})", holder.path.string(), owner_and_mode(holder.st));
  if (auto writers = writers_besides_us(holder)) {
    // In a sticky directory only an entry's owner (and the directory's) may move it.
    if ((holder.st.st_mode & S_ISVTX) == 0) return writers;
    if (entry != nullptr && !ours_or_roots(entry->st_uid))
      return fmt::format("{} belongs to another user ({}) and lies in the shared directory {}", entry_path.string(),
                         owner_and_mode(*entry), holder.path.string());
  }
  return std::nullopt;
}

std::optional<std::string> open_root(Place& at) {
  at.fd = Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!at.fd.valid() || ::fstat(at.fd.get(), &at.st) != 0) return cannot_look("/", errno);
  at.path = "/";
  return std::nullopt;
}

// The directories above the working directory the process has (reached by
// "..", not by its path), judged from / down as the holders of the next; `at`
// is left on the working directory. A step that cannot be reached is not steady.
std::optional<std::string> enter_working_directory(const Owners& owners, Place& at) {
  std::vector<char> cwd(PATH_MAX);
  if (::getcwd(cwd.data(), cwd.size()) == nullptr)
    return fmt::format("the working directory is unknown ({})", std::strerror(errno));
  std::vector<Place> chain;  // the working directory first, then each one above
  {
    Place here;
    here.fd = Fd(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!here.fd.valid() || ::fstat(here.fd.get(), &here.st) != 0) return cannot_look(cwd.data(), errno);
    here.path = cwd.data();
    chain.push_back(std::move(here));
  }
  std::optional<int> cut;
  while (chain.size() < kMaxDepth) {
    const Place& below = chain.back();
    Place up;
    up.fd = Fd(::openat(below.fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!up.fd.valid() || ::fstat(up.fd.get(), &up.st) != 0) {
      cut = errno;
      break;
    }
    if (up.st.st_dev == below.st.st_dev && up.st.st_ino == below.st.st_ino) break;  // at /
    up.path = below.path.has_relative_path() ? below.path.parent_path() : below.path;
    chain.push_back(std::move(up));
  }
  for (std::size_t k = chain.size() - 1; k > 0; --k)
    if (auto cause = judge_holder(owners, chain[k], &chain[k - 1].st, chain[k - 1].path)) return cause;
  if (cut)
    return fmt::format("the directory above {} cannot be looked at ({}), so nothing there can be judged",
                       chain.back().path.string(), std::strerror(*cut));
  if (chain.size() >= kMaxDepth) return fmt::format("the working directory {} lies too deep to be judged", cwd.data());
  at = std::move(chain.front());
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

bool others_may_write(const std::filesystem::path& path, const struct stat& st) {
  if ((st.st_mode & S_IWOTH) != 0) return true;
  const AccessList list = access_list_of(path.string(), st);
  if (!list.present) return (st.st_mode & S_IWGRP) != 0;
  return list.unreadable || list.other_user_writes || !list.writing_groups.empty();
}

std::optional<std::string> unsteady_step(const std::filesystem::path& path) {
  const Owners owners;
  std::deque<std::string> rest;
  auto follow_next = [&rest](const std::filesystem::path& p) {
    const auto parts = parts_of(p);
    rest.insert(rest.begin(), parts.begin(), parts.end());
  };
  follow_next(path);
  Place at;
  if (auto start = path.is_relative() ? enter_working_directory(owners, at) : open_root(at)) return start;
  int links = 0;
  while (!rest.empty()) {
    const std::string name = std::move(rest.front());
    rest.pop_front();
    if (name == "..") {
      // The parent the kernel goes to: the real one of the directory held.
      Place up;
      up.fd = Fd(::openat(at.fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!up.fd.valid() || ::fstat(up.fd.get(), &up.st) != 0) return cannot_look(at.path / "..", errno);
      up.path = at.path.has_relative_path() ? at.path.parent_path() : at.path;
      at = std::move(up);
      continue;
    }
    const std::filesystem::path entry = at.path / name;
    struct stat st {};
    const bool exists = ::fstatat(at.fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const int looked = exists ? 0 : errno;
    if (auto cause = judge_holder(owners, at, exists ? &st : nullptr, entry)) return cause;
    if (!exists) {
      // What is missing is created in the directory just judged.
      if (looked == ENOENT) return std::nullopt;
      return cannot_look(entry, looked);
    }
    if (S_ISLNK(st.st_mode)) {
      if (!owners.trusted_link(st.st_uid))
        return fmt::format("the symbolic link {} belongs to another user ({})", entry.string(), owner_and_mode(st));
      if (++links > kMaxLinks) return fmt::format("{} leads through too many symbolic links", path.string());
      std::vector<char> target(PATH_MAX + 1);
      const ssize_t n = ::readlinkat(at.fd.get(), name.c_str(), target.data(), target.size() - 1);
      if (n < 0) return cannot_look(entry, errno);
      const std::filesystem::path leads_to(std::string(target.data(), static_cast<std::size_t>(n)));
      if (leads_to.is_absolute()) {
        if (auto root = open_root(at)) return root;
      }
      follow_next(leads_to);
      continue;
    }
    // A file ends the walk (the callers judge what it is).
    if (!S_ISDIR(st.st_mode)) return std::nullopt;
    Place next;
    next.fd = open_dir_at(at.fd.get(), name.c_str());
    if (!next.fd.valid() || ::fstat(next.fd.get(), &next.st) != 0) return cannot_look(entry, errno);
    next.path = entry;
    at = std::move(next);
  }
  return std::nullopt;
}

}  // namespace vorn_config
