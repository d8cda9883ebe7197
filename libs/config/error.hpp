// The error vocabulary of every configuration operation.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

namespace vorn_config {

struct ConfigError {
  enum class Kind : std::uint8_t { Read, Parse, Serialize, NoConfigDir, JsonSerialize, JsonDeserialize };

  Kind kind = Kind::NoConfigDir;
  // The display text of what the variant carries (empty for NoConfigDir).
  std::string detail;
  // The operating-system error behind Read, when there is one.
  std::error_code os_error;

  static ConfigError read(std::error_code ec);
  static ConfigError read(std::string text);
  static ConfigError parse(std::string text) { return {Kind::Parse, std::move(text), {}}; }
  static ConfigError serialize(std::string text) { return {Kind::Serialize, std::move(text), {}}; }
  static ConfigError no_config_dir() { return {Kind::NoConfigDir, {}, {}}; }
  static ConfigError json_serialize(std::string text) { return {Kind::JsonSerialize, std::move(text), {}}; }
  static ConfigError json_deserialize(std::string text) { return {Kind::JsonDeserialize, std::move(text), {}}; }

  // "failed to read config file: ...", "failed to determine config directory", ...
  std::string to_string() const;
  // The variant name and its payload as a quoted, escaped text: Parse("..."); NoConfigDir bare.
  std::string debug() const;

  friend bool operator==(const ConfigError& a, const ConfigError& b) {
    return a.kind == b.kind && a.detail == b.detail;
  }
};

// The system's text for an I/O error: "No such file or directory (os error 2)".
std::string os_error_text(std::error_code ec);

}  // namespace vorn_config
