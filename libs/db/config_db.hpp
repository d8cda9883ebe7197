// Row 1 of `app_config`: the configuration as three JSON texts, and row 1 of
// `device_info`: the installation's seed and id.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "codec/uuid.hpp"
#include "db/pool.hpp"
#include "db/request_db.hpp"

namespace vorn_db {

struct ConfigRow {
  std::string settings_json;
  std::string keybindings_json;
  std::string wallet_config_json;
  friend bool operator==(const ConfigRow&, const ConfigRow&) = default;
};

class ConfigDb {
 public:
  explicit ConfigDb(DbPool pool) : pool_(std::move(pool)) {}

  // None when row 1 does not exist.
  DbResult<std::optional<ConfigRow>> get_all() const;
  // Creates row 1 or replaces it whole.
  DbResult<void> save_all(std::string settings_json, std::string keybindings_json,
                          std::string wallet_config_json) const;
  // Change one text; when row 1 does not exist yet it is created with that
  // text and the defaults ('{}') for the others, so a save is never lost.
  DbResult<void> save_settings(std::string settings_json) const;
  DbResult<void> save_wallet_config(std::string wallet_config_json) const;

 private:
  DbPool pool_;
};

class DeviceDb {
 public:
  explicit DeviceDb(DbPool pool) : pool_(std::move(pool)) {}
  // Creates and extends this store's tables (a step group of run_all_migrations).
  static DbResult<void> migrate(const DbPool& pool);


  // Inserts row 1 only when it does not exist: the first values stay for good.
  DbResult<void> init_device(std::uint64_t seed, vorn_codec::Uuid device_id) const;
  // None when row 1 does not exist; a stored text that is not a UUID is a
  // Parse error ("invalid device_id uuid: ...").
  DbResult<std::optional<vorn_codec::Uuid>> get_device_id() const;
  DbResult<std::optional<std::uint64_t>> get_device_seed() const;

 private:
  DbPool pool_;
};

}  // namespace vorn_db
