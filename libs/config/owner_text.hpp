// How refusal texts name who owns a file or directory and its mode.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>

namespace vorn_config {

// The account's name, when the account database has one for `uid`.
std::optional<std::string> account_name(uid_t uid);

// "owner alice, uid 1000, mode 0777" ("owner uid 1000, ..." for an account without a name).
std::string owner_and_mode(const struct stat& st);

// The same with the group: "owner root, uid 0, group team, mode 2775".
std::string owner_group_and_mode(const struct stat& st);

// The group's name, else its number.
std::string group_text(gid_t gid);

}  // namespace vorn_config
