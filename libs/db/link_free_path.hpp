// The name SQLite is given for a database file. Told not to follow a link,
// SQLite refuses one in any directory above the file as well, while the
// directories are the user's arrangement (a linked /home, a linked
// ~/.local/share, a data directory that is the user's own link), judged after
// following. The file itself is still never reached through a link.
#pragma once

#include <filesystem>

namespace vorn_db {

// The file's directory resolved to a path without links (by name only: no
// descriptor of the file is opened), joined with the file's own name. The
// path unchanged when the directory cannot be resolved (opening then fails
// as it would have).
std::filesystem::path without_links_above(const std::filesystem::path& file);

}  // namespace vorn_db
