/*
 * Checks ownership and modes of the configuration directory and config.toml, then the database
 * place in the data directory, then the activity log, and stops at the first refusal text.
 */
#include "db/install_places.hpp"

#include "config/own_path.hpp"
#include "config/paths.hpp"
#include "db/db_file.hpp"

namespace vorn_db {

std::expected<void, std::string> check_install_places(const InstallDirs& dirs) {
  using vorn_config::check_own_dir;
  using vorn_config::check_own_file;
  if (const auto config = vorn_config::find_config_dir(dirs.config_dir)) {
    if (auto own = check_own_dir(*config, "configuration directory", vorn_config::kOtherConfigDir); !own) return own;
    if (auto own = check_own_file(*config / "config.toml", "configuration file", vorn_config::kOtherConfigDir); !own)
      return own;
  }
  if (const auto data = vorn_config::find_data_dir(dirs.data_dir)) {
    // The default vorn.db place is checked even when config.toml names another database; only the
    // error's detail text is passed on.
    if (auto place = check_db_place(*data / kDbFileName); !place) return std::unexpected(place.error().detail);
  }
  const auto log = activity_log_path(dirs);
  // A log file that was given is checked with kOtherLogFile; the default log in the data directory
  // is checked with kOtherDataDir.
  const vorn_config::OtherPlace& elsewhere = dirs.log_file ? vorn_config::kOtherLogFile : vorn_config::kOtherDataDir;
  return vorn_config::check_log_file(log, elsewhere);
}

}  // namespace vorn_db
