// Where this installation keeps its files. Every process finds its
// configuration and data directories through these functions, so that the
// daemon, the terminal interface and the command line always agree.
//
//   configuration: override, else VORN_CONFIG_DIR (used as given, even empty),
//                  else $XDG_CONFIG_HOME/vorn, else ~/.config/vorn
//   data:          override, else VORN_DATA_DIR (when not empty),
//                  else $XDG_DATA_HOME/vorn, else ~/.local/share/vorn
//
// On macOS both defaults are ~/Library/Application Support/vorn, so that
// config.toml lies beside vorn.db. XDG variables count only when they hold an
// absolute path. The home directory is HOME when set and not empty, else the
// home directory of the user's account entry.
//
// Nothing here creates or examines anything on disk.
#pragma once

#include <filesystem>
#include <optional>

namespace vorn_config {

std::optional<std::filesystem::path> home_dir();

// nullopt when no directory can be determined (no override, no variable, no home).
std::optional<std::filesystem::path> find_config_dir(
    const std::optional<std::filesystem::path>& override_dir = std::nullopt);
std::optional<std::filesystem::path> find_data_dir(
    const std::optional<std::filesystem::path>& override_dir = std::nullopt);

// The same without an override; the empty path when none can be determined.
std::filesystem::path config_dir();
std::filesystem::path data_dir();

}  // namespace vorn_config
