// General settings: activity log, display, theme and agent relay.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json/read.hpp"

namespace vorn_config {

// Ordered: Debug is the lowest level.
enum class LogLevel : std::uint8_t { Debug, Info, Warn, Error, Off };
enum class ThemeFlavor : std::uint8_t { Mocha, Latte, Macchiato, Frappe };

inline constexpr std::array<std::string_view, 5> kLogLevelTexts = {"debug", "info", "warn", "error", "off"};
inline constexpr std::array<std::string_view, 4> kThemeFlavorTexts = {"mocha", "latte", "macchiato", "frappe"};

// Stored text form ("info") and shown display form ("Info").
std::string_view text_form(LogLevel v);
std::string_view display_form(LogLevel v);
std::string_view text_form(ThemeFlavor v);
std::string_view display_form(ThemeFlavor v);
// Exact, case-sensitive match of the text form.
std::optional<LogLevel> log_level_from_text(std::string_view text);
std::optional<ThemeFlavor> theme_flavor_from_text(std::string_view text);

struct Settings {
  bool vim_mode = false;
  LogLevel log_level = LogLevel::Info;
  bool log_to_file = true;
  std::optional<std::filesystem::path> log_file_path;
  std::uint32_t log_max_size_mb = 0;  // 0: no limit
  std::uint64_t max_log_entries = 10000;
  bool hide_balance = false;
  bool show_dashboard_animation = true;
  ThemeFlavor theme = ThemeFlavor::Mocha;
  bool relay_enabled = false;
  std::optional<std::string> relay_url;
  std::optional<std::string> relay_code;    // credential issued by the relay service
  std::optional<std::string> relay_secret;  // credential issued by the relay service

  friend bool operator==(const Settings&, const Settings&) = default;
};

// JSON readers (text form, or the object {"info":null}).
std::expected<LogLevel, vorn_json::Error> read_log_level(vorn_json::In in);
std::expected<ThemeFlavor, vorn_json::Error> read_theme_flavor(vorn_json::In in);

// The compact settings text, all 13 keys in order. Fails only for a log file
// path that is not valid UTF-8.
std::expected<std::string, std::string> write_settings_json(const Settings& s);
std::expected<Settings, vorn_json::Error> read_settings(vorn_json::In in);
// Exactly one JSON value, optionally surrounded by whitespace.
std::expected<Settings, vorn_json::Error> settings_from_json(std::string_view text);

}  // namespace vorn_config
