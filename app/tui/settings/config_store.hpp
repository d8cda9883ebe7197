// The stored configuration row as the Settings tab reads and replaces it.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace vorn::tui {

// The three texts of the stored configuration row.
struct ConfigTexts {
  std::string settings_json;
  std::string keybindings_json;
  std::string wallet_config_json;
};

// The database's configuration row; errors are display texts.
struct ConfigStore {
  std::function<std::expected<std::optional<ConfigTexts>, std::string>()> load;
  std::function<std::expected<void, std::string>(const ConfigTexts&)> save;
};

}  // namespace vorn::tui
