// Reading the two TOML forms of config.toml: the bootstrap form (db_path only)
// and the legacy form of the whole configuration (tables keybindings, settings
// and wallet). Records may be given as tables or as arrays of their values in
// declared order; missing keys take their defaults, unknown keys are skipped,
// surplus array values are ignored. Errors are message texts.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "config/config.hpp"

namespace vorn_config {

// `source`: the file the text came from, named in syntax errors with the line
// and column ("TOML parse error at line 3, column 1 of /x/config.toml: ...").
std::expected<BootstrapConfig, std::string> bootstrap_from_toml(std::string_view text, std::string_view source = {});
std::expected<Config, std::string> legacy_config_from_toml(std::string_view text, std::string_view source = {});

// The bootstrap form: "db_path = \"...\"\n", or the empty text. Fails for a path
// that is not valid UTF-8.
std::expected<std::string, std::string> bootstrap_to_toml(const BootstrapConfig& b);

}  // namespace vorn_config
