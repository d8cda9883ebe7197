// The user's whole configuration. Stored as three separate compact JSON texts
// (settings, key bindings, wallet), never as one object; the legacy config.toml
// held it as the tables keybindings, settings and wallet.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/error.hpp"
#include "config/keybindings.hpp"
#include "config/settings.hpp"
#include "config/wallet_config.hpp"

namespace vorn_config {

using DirOverride = std::optional<std::filesystem::path>;

struct Config {
  Keybindings keybindings;
  Settings settings;
  WalletConfig wallet;

  // The default configuration (the same as a value-initialised Config).
  static Config defaults() { return Config{}; }

  // Reads the three stored texts, in this order; the first that fails decides
  // the error (always JsonDeserialize).
  static std::expected<Config, ConfigError> from_json(std::string_view settings_json,
                                                      std::string_view keybindings_json,
                                                      std::string_view wallet_config_json);
  // Each fails only with JsonSerialize.
  static std::expected<std::string, ConfigError> settings_to_json(const Config& c);
  static std::expected<std::string, ConfigError> keybindings_to_json(const Config& c);
  static std::expected<std::string, ConfigError> wallet_config_to_json(const Config& c);

  // The configuration directory: the override unchanged, else the rule of
  // config/paths.hpp; NoConfigDir when there is none.
  static std::expected<std::filesystem::path, ConfigError> config_dir(const DirOverride& override_dir);
  // Reads config.toml in its legacy form; a missing file gives the defaults.
  static std::expected<Config, ConfigError> load(const DirOverride& override_dir);

  friend bool operator==(const Config&, const Config&) = default;
};

// The contents of config.toml today: where the database file is.
struct BootstrapConfig {
  std::optional<std::filesystem::path> db_path;  // used as written; absent: the default database

  // A missing config.toml gives no db_path.
  static std::expected<BootstrapConfig, ConfigError> load(const DirOverride& override_dir);
  // Replaces config.toml with the bootstrap form. The file is owner-only (0600)
  // from the moment it exists, written to a temporary file and renamed into place.
  std::expected<void, ConfigError> save(const DirOverride& override_dir) const;

  friend bool operator==(const BootstrapConfig&, const BootstrapConfig&) = default;
};

}  // namespace vorn_config
