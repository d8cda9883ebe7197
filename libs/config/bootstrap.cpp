/*
 * Loads and saves config.toml in the configuration directory. Reading first checks that the
 * directory belongs to the user, then reads the file through a check on its descriptor. A file
 * that cannot be found becomes the defaults rather than an error. Saving creates and checks the
 * directory before the serialized text is written privately.
 */
#include <system_error>

#include "config/config.hpp"
#include "config/own_path.hpp"
#include "config/private_file.hpp"
#include "config/text.hpp"
#include "config/toml_forms.hpp"

namespace vorn_config {
namespace {

constexpr const char* kFileName = "config.toml";

// The text of config.toml; nullopt when the file is not there (or cannot be reached).
std::expected<std::optional<std::string>, ConfigError> read_config_file(const std::filesystem::path& file) {
  // It can name the database and hold the relay's secret: only the user's own
  // counts, judged by the descriptor that is read.
  if (auto own = check_own_dir(file.parent_path(), "configuration directory", kOtherConfigDir); !own)
    return std::unexpected(ConfigError::read(own.error()));
  auto text = read_own_file(file, "configuration file", kOtherConfigDir);
  if (!text) {
    // A file refused for its ownership or mode is an error even though its text could be read.
    if (text.error().refusal) return std::unexpected(ConfigError::read(*text.error().refusal));
    std::error_code ec;
    (void)std::filesystem::status(file, ec);
    // When status also fails, the file is taken as absent. If it exists, the read's OS error is
    // returned.
    if (ec) return std::optional<std::string>{};
    return std::unexpected(ConfigError::read(text.error().os_error));
  }
  // Invalid UTF-8 is rejected before any TOML parsing.
  if (!is_valid_utf8(*text)) return std::unexpected(ConfigError::read(std::string("stream did not contain valid UTF-8")));
  return std::optional<std::string>{std::move(*text)};
}

}  // namespace

std::expected<BootstrapConfig, ConfigError> BootstrapConfig::load(const DirOverride& override_dir) {
  auto dir = Config::config_dir(override_dir);
  if (!dir) return std::unexpected(dir.error());
  auto text = read_config_file(*dir / kFileName);
  if (!text) return std::unexpected(text.error());
  // An absent file gives an empty db_path.
  if (!*text) return BootstrapConfig{};
  const auto file = *dir / kFileName;
  auto b = bootstrap_from_toml(**text, file.string());
  if (!b) return std::unexpected(ConfigError::parse(b.error()));
  return std::move(*b);
}

std::expected<void, ConfigError> BootstrapConfig::save(const DirOverride& override_dir) const {
  auto dir = Config::config_dir(override_dir);
  if (!dir) return std::unexpected(dir.error());
  // The directory is created before the ownership check, so the check on a first save sees the new
  // directory. These failures are returned as read errors.
  if (auto made = create_private_dirs(*dir); !made) return std::unexpected(ConfigError::read(made.error()));
  if (auto own = check_own_dir(*dir, "configuration directory", kOtherConfigDir); !own)
    return std::unexpected(ConfigError::read(own.error()));
  auto text = bootstrap_to_toml(*this);
  if (!text) return std::unexpected(ConfigError::serialize(text.error()));
  if (auto w = write_private_file(*dir / kFileName, *text); !w) return std::unexpected(ConfigError::read(w.error()));
  return {};
}

std::expected<Config, ConfigError> Config::load(const DirOverride& override_dir) {
  auto dir = Config::config_dir(override_dir);
  if (!dir) return std::unexpected(dir.error());
  auto text = read_config_file(*dir / kFileName);
  if (!text) return std::unexpected(text.error());
  if (!*text) return Config{};
  const auto file = *dir / kFileName;
  // Same path as BootstrapConfig::load, but parses the legacy table form.
  auto c = legacy_config_from_toml(**text, file.string());
  if (!c) return std::unexpected(ConfigError::parse(c.error()));
  return std::move(*c);
}

}  // namespace vorn_config
