/*
 * Turns a file's owner, group and mode into the words of refusal texts. Account and group names
 * come from the reentrant database lookups, and a bare number stands in when a lookup finds
 * nothing.
 */
#include "config/owner_text.hpp"

#include <grp.h>
#include <pwd.h>

#include <array>

#include <fmt/format.h>

namespace vorn_config {

std::optional<std::string> account_name(uid_t uid) {
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 4096> buffer{};
  // A failed lookup and an unknown uid both give nullopt, so the text then shows only the uid.
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return std::nullopt;
  return std::string(found->pw_name);
}

std::string group_text(gid_t gid) {
  group entry{};
  group* found = nullptr;
  std::array<char, 16384> buffer{};
  if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return std::to_string(gid);
  return std::string(found->gr_name);
}

std::string owner_and_mode(const struct stat& st) {
  const auto name = account_name(st.st_uid);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits, so a directory's
  // 040755 prints as 0755.
  return fmt::format("owner {}uid {}, mode {:04o}", name ? *name + ", " : std::string(), st.st_uid,
                     st.st_mode & 07777);
}

std::string owner_group_and_mode(const struct stat& st) {
  const auto name = account_name(st.st_uid);
  return fmt::format("owner {}uid {}, group {}, mode {:04o}", name ? *name + ", " : std::string(), st.st_uid,
                     group_text(st.st_gid), st.st_mode & 07777);
}

}  // namespace vorn_config
