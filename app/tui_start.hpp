// What the terminal interface settles before it has an App: its store with
// the configuration kept there, and the device's identity.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "cli.hpp"
#include "codec/uuid.hpp"
#include "config/config.hpp"
#include "db/config_db.hpp"
#include "db/request_db.hpp"
#include "modes.hpp"
#include "tui/settings/config_store.hpp"

namespace vorn {

struct TuiStore {
  vorn_db::RequestDb db;
  vorn_config::Config config;
};
// The database file this interface works on: the one config.toml in its
// configuration folder names, else vorn.db in its data folder, as for the
// daemon it starts.
std::expected<std::filesystem::path, ModeError> tui_database_path(const Cli& cli);
// Opens and migrates that file and settles the configuration in it: on a
// first start, the legacy file's, or the defaults.
std::expected<TuiStore, ModeError> open_tui_store(const Cli& cli, const std::filesystem::path& db_path);

struct DeviceIdentity {
  vorn_codec::Uuid id;
  std::string name;
};
// The stored identity; a first start stores a new one.
DeviceIdentity device_identity(const vorn_db::DeviceDb& devices);

// The Settings tab's way to the configuration texts in the store.
tui::ConfigStore config_store_on(const vorn_db::ConfigDb& store);

// The directory of the client socket ("/tmp/vorn" for a bare name).
std::filesystem::path socket_dir_of(const std::filesystem::path& socket_path);
// Creates the missing directories of the path, each 0700.
void create_private_dirs(const std::filesystem::path& dir);

}  // namespace vorn
