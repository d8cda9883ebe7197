// Before any mode runs: the installation's configuration and data directories,
// and config.toml, vorn.db (with its journals) and the activity log in them,
// belong to the user who runs vorn. One that another user owns or others may
// write is refused with a text that names the path, its owner and mode, and
// what to do. Nothing is changed: a mode that only reads a file, or never uses
// it, leaves it as it is. What is missing passes (it is created private when
// needed); an activity log that is a stream the user named passes.
#pragma once

#include <expected>
#include <string>

#include "db/install_paths.hpp"

namespace vorn_db {

std::expected<void, std::string> check_install_places(const InstallDirs& dirs);

}  // namespace vorn_db
