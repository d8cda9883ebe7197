/*
 * Resolves where the database and the activity log lie. A db_path named in config.toml wins for
 * the database, and a given log file wins for the log. Both otherwise fall back to the default
 * data directory.
 */
#include "db/install_paths.hpp"

#include "config/config.hpp"
#include "db/db_file.hpp"

namespace vorn_db {

std::expected<std::filesystem::path, std::string> database_path(const InstallDirs& dirs) {
  auto bootstrap = vorn_config::BootstrapConfig::load(dirs.config_dir);
  if (!bootstrap) return std::unexpected("config.toml: " + bootstrap.error().to_string());
  if (bootstrap->db_path) return *bootstrap->db_path;
  auto path = default_db_path(dirs.data_dir);
  if (!path) return std::unexpected(path.error().to_string());
  return *path;
}

std::filesystem::path activity_log_path(const InstallDirs& dirs) {
  if (dirs.log_file) return *dirs.log_file;
  auto db = default_db_path(dirs.data_dir);
  // Without a data directory the log still gets a place, so this function never fails.
  if (!db) return std::filesystem::path("/tmp") / kActivityLogFileName;
  return db->parent_path() / kActivityLogFileName;
}

}  // namespace vorn_db
