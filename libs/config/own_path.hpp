// The installation's directories (data, configuration) and the files in them
// (vorn.db and its journals, vorn.log, config.toml) belong to the user who runs
// vorn, as a socket directory does: one that another user owns, or that other
// users may write, is refused with a text that names the path, its owner and
// mode, and what to do. What is missing passes: it is created private later.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorn_config {

// How to choose another place, for the texts below.
inline constexpr std::string_view kOtherDataDir = "--data-dir or VORN_DATA_DIR";
inline constexpr std::string_view kOtherConfigDir = "--config-dir or VORN_CONFIG_DIR";

// `what` names the place in the text ("data directory"); `elsewhere` says how
// to choose another ("--data-dir or VORN_DATA_DIR"). A symbolic link is
// followed (the directory it leads to is judged), unless another user owns
// the link itself.
std::expected<void, std::string> check_own_dir(const std::filesystem::path& dir, std::string_view what,
                                               std::string_view elsewhere);

// A file is never reached through a symbolic link. A regular file of ours that
// others may read (not write) is narrowed to 0600 by its path, through no
// descriptor of it (closing one would drop the POSIX locks SQLite holds on the
// file). Other kinds of file are left to the code that opens them.
std::expected<void, std::string> check_own_file(const std::filesystem::path& file, std::string_view what,
                                                std::string_view elsewhere);

}  // namespace vorn_config
