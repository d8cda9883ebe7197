// The Settings tab's state: the row selected, the fields being edited, its
// status line; and the stored configuration it reads and replaces.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "term/text_input.hpp"
#include "tui/clock.hpp"

namespace vorn::tui {

struct SettingsState {
  vorn_term::TextInput log_path_input;     // row 6
  vorn_term::TextInput devnet_rpc_input;   // row 8
  vorn_term::TextInput testnet_rpc_input;  // row 9
  vorn_term::TextInput mainnet_rpc_input;  // row 10
  std::optional<std::string> status_message;
  std::optional<Instant> status_set_at;
  std::size_t selected = 0;  // row 0 to 11
  bool editing_log_path = false;
  bool editing_devnet_rpc = false;
  bool editing_testnet_rpc = false;
  bool editing_mainnet_rpc = false;

  bool editing() const { return editing_log_path || editing_devnet_rpc || editing_testnet_rpc || editing_mainnet_rpc; }
};

// The three texts of the stored configuration row.
struct ConfigTexts {
  std::string settings_json;
  std::string keybindings_json;
  std::string wallet_config_json;
};

// The database's configuration row as the Settings tab reads and replaces it;
// errors are display texts.
struct ConfigStore {
  std::function<std::expected<std::optional<ConfigTexts>, std::string>()> load;
  std::function<std::expected<void, std::string>(const ConfigTexts&)> save;
};

}  // namespace vorn::tui
