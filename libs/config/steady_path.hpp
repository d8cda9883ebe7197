// Whether another user can change what a path leads to. The path is followed
// from / as the kernel follows it (links included, a relative path from the
// working directory's path); at each step the directory that holds the next
// name must be one whose entries only this user and root can change:
//   - it belongs to this user or to root (an owner may always change it);
//   - nobody else may write it: not others, not a group with members besides
//     this user (a user-private group may), not anyone an access list names;
//   - or it is sticky (/tmp) and the entry belongs to this user or to root.
// A symbolic link on the way must be this user's or root's. A missing name ends
// the walk: what is created there is created in a directory judged as above.
// Another user may change none of this afterwards (only an owner or root can
// change a directory's mode or owner), so one check holds for the life of the
// process: the path keeps leading to the directory that was checked.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vorn_config {

// None when the path is steady; else what lets another user change it, as a
// clause for a refusal text ("/srv/team is writable by group team, which has
// other members (owner root, uid 0, group team, mode 2775)").
std::optional<std::string> unsteady_step(const std::filesystem::path& path);

}  // namespace vorn_config
