// Whether another user can change what a path leads to. The path is followed
// from / as the kernel follows it (links included, a relative path from the
// working directory the process has, each directory held open while the next
// name is looked up in it); at each step the directory that holds the next
// name must be one whose entries only this user and root can change:
//   - it belongs to this user or to root (an owner may always change it), or,
//     inside a user namespace, to an id not mapped into it (the host's root
//     shows so) while no group or other may write it;
//   - nobody else may write it: not others, not a group unless it provably
//     holds this user alone (found by its gid, it lists at most this user, no
//     other account the system lists has it as primary group or among its
//     groups at login, and this user is in it: a user-private group may), not
//     anyone an access list's entries let write;
//   - or it is sticky (/tmp) and the entry belongs to this user or to root.
// A symbolic link on the way must be this user's or root's. A missing name ends
// the walk: what is created there is created in a directory judged as above.
// A step that cannot be looked at (no search permission) is not steady.
// Another user may change none of this afterwards (only an owner or root can
// change a directory's mode or owner), so one check holds for the life of the
// process: the path keeps leading to the directory that was checked.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

namespace vorn_config {

// None when the path is steady; else what lets another user change it, as a
// clause for a refusal text ("/srv/team is writable by group team, which has
// other members (owner root, uid 0, group team, mode 2775)").
std::optional<std::string> unsteady_step(const std::filesystem::path& path);

// Whether anyone besides the owner may write `path` (metadata `st`, links
// followed): others, the group, or an entry of its access list other than
// this user's or root's.
bool others_may_write(const std::filesystem::path& path, const struct stat& st);

}  // namespace vorn_config
