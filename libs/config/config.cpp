/*
 * Builds a Config from its three stored JSON texts and writes each one back. Reader errors become
 * JsonDeserialize with the reader's message, and settings writer errors become JsonSerialize.
 * config_dir turns a missing directory into NoConfigDir.
 */
#include "config/config.hpp"

#include "config/paths.hpp"

namespace vorn_config {

std::expected<Config, ConfigError> Config::from_json(std::string_view settings_json,
                                                     std::string_view keybindings_json,
                                                     std::string_view wallet_config_json) {
  auto settings = settings_from_json(settings_json);
  if (!settings) return std::unexpected(ConfigError::json_deserialize(settings.error().to_string()));
  auto keybindings = keybindings_from_json(keybindings_json);
  if (!keybindings) return std::unexpected(ConfigError::json_deserialize(keybindings.error().to_string()));
  auto wallet = wallet_config_from_json(wallet_config_json);
  if (!wallet) return std::unexpected(ConfigError::json_deserialize(wallet.error().to_string()));
  // Config's members are ordered keybindings, settings, wallet, which is why the arguments are
  // reordered here.
  return Config{std::move(*keybindings), std::move(*settings), std::move(*wallet)};
}

std::expected<std::string, ConfigError> Config::settings_to_json(const Config& c) {
  auto text = write_settings_json(c.settings);
  if (!text) return std::unexpected(ConfigError::json_serialize(text.error()));
  return std::move(*text);
}

std::expected<std::string, ConfigError> Config::keybindings_to_json(const Config& c) {
  // The writer's result is already the ConfigError-typed expected, so it is returned unchanged.
  return write_keybindings_json(c.keybindings);
}

std::expected<std::string, ConfigError> Config::wallet_config_to_json(const Config& c) {
  return write_wallet_config_json(c.wallet);
}

std::expected<std::filesystem::path, ConfigError> Config::config_dir(const DirOverride& override_dir) {
  auto dir = find_config_dir(override_dir);
  // find_config_dir's reason for having no directory is not kept.
  if (!dir) return std::unexpected(ConfigError::no_config_dir());
  return std::move(*dir);
}

}  // namespace vorn_config
