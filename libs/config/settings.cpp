/*
 * Maps the settings' enumerations to and from their stored and displayed texts, and turns Settings
 * into compact JSON and back. Each enumerator's value indexes the same position in its text array
 * and its display array, so the enumerator order and both arrays must stay aligned. Reading goes
 * through one field table in which every key is marked Defaulted. Log level, theme and log file
 * path are read by the custom readers defined here.
 */
#include "config/settings.hpp"

#include "config/json_forms.hpp"
#include "config/text.hpp"
#include "json/binding.hpp"
#include "json/write.hpp"

namespace vorn_config {

using vorn_json::Error;
using vorn_json::In;
using vorn_json::Value;

namespace {

// Display names in enumerator order, parallel to kLogLevelTexts: index 2 is "warn" there and
// "Warn" here.
constexpr std::array<std::string_view, 5> kLogLevelNames = {"Debug", "Info", "Warn", "Error", "Off"};
constexpr std::array<std::string_view, 4> kThemeFlavorNames = {"Mocha", "Latte", "Macchiato", "Frappe"};

// An absent string becomes a default-constructed Value rather than a dropped key, so the relay
// keys are always written.
Value optional_text(const std::optional<std::string>& s) { return s ? Value(*s) : Value(); }

// A read failure is passed on; an absent path stays nullopt; a present text becomes a path.
std::expected<std::optional<std::filesystem::path>, Error> read_optional_path(In in) {
  auto p = json_forms::read_optional_string(in);
  if (!p) return std::unexpected(std::move(p.error()));
  if (!*p) return std::nullopt;
  return std::filesystem::path(**p);
}

}  // namespace

// The enumerator is cast straight to an index: LogLevel::Error is 3, giving "error" and "Error".
std::string_view text_form(LogLevel v) { return kLogLevelTexts[static_cast<std::size_t>(v)]; }
std::string_view display_form(LogLevel v) { return kLogLevelNames[static_cast<std::size_t>(v)]; }
std::string_view text_form(ThemeFlavor v) { return kThemeFlavorTexts[static_cast<std::size_t>(v)]; }
std::string_view display_form(ThemeFlavor v) { return kThemeFlavorNames[static_cast<std::size_t>(v)]; }

// The index of the matching text is the enumerator: "warn" gives LogLevel::Warn at index 2, while
// "Warn" matches nothing.
std::optional<LogLevel> log_level_from_text(std::string_view text) {
  for (std::size_t i = 0; i < kLogLevelTexts.size(); ++i)
    if (kLogLevelTexts[i] == text) return static_cast<LogLevel>(i);
  return std::nullopt;
}

std::optional<ThemeFlavor> theme_flavor_from_text(std::string_view text) {
  for (std::size_t i = 0; i < kThemeFlavorTexts.size(); ++i)
    if (kThemeFlavorTexts[i] == text) return static_cast<ThemeFlavor>(i);
  return std::nullopt;
}

// read_text_enum yields the index of the matched text, which is cast to the enumerator at that
// position.
std::expected<LogLevel, Error> read_log_level(In in) {
  auto i = json_forms::read_text_enum(in, "enum LogLevel", kLogLevelTexts);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<LogLevel>(*i);
}

std::expected<ThemeFlavor, Error> read_theme_flavor(In in) {
  auto i = json_forms::read_text_enum(in, "enum ThemeFlavor", kThemeFlavorTexts);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<ThemeFlavor>(*i);
}

// The log path is checked first, so a path that is not valid UTF-8 fails before any object is
// built. Without a path, the key still gets a default Value.
std::expected<std::string, std::string> write_settings_json(const Settings& s) {
  Value path;
  if (s.log_file_path) {
    const std::string& text = s.log_file_path->native();
    if (!is_valid_utf8(text)) return std::unexpected(std::string("path contains invalid UTF-8 characters"));
    path = Value(text);
  }
  Value v = Value::object();
  // Keys are set in the order of the Settings members. Enumerations go out in their stored text
  // form, never in their display form.
  v.set("vim_mode", s.vim_mode)
      .set("log_level", text_form(s.log_level))
      .set("log_to_file", s.log_to_file)
      .set("log_file_path", std::move(path))
      .set("log_max_size_mb", s.log_max_size_mb)
      .set("max_log_entries", s.max_log_entries)
      .set("hide_balance", s.hide_balance)
      .set("show_dashboard_animation", s.show_dashboard_animation)
      .set("theme", text_form(s.theme))
      .set("relay_enabled", s.relay_enabled)
      .set("relay_url", optional_text(s.relay_url))
      .set("relay_code", optional_text(s.relay_code))
      .set("relay_secret", optional_text(s.relay_secret));
  return vorn_json::to_compact(v);
}

std::expected<Settings, Error> read_settings(In in) {
  using vorn_json::key;
  using vorn_json::read_by;
  using T = Settings;
  constexpr auto def = vorn_json::Presence::Defaulted;
  // The table is built once. Each read_by pairs a key with the reader above that understands its
  // text form.
  static constexpr auto fields = vorn_json::make_desc(
      "Settings", key("vim_mode", &T::vim_mode, def), read_by(key("log_level", &T::log_level, def), read_log_level),
      key("log_to_file", &T::log_to_file, def),
      read_by(key("log_file_path", &T::log_file_path, def), read_optional_path),
      key("log_max_size_mb", &T::log_max_size_mb, def), key("max_log_entries", &T::max_log_entries, def),
      key("hide_balance", &T::hide_balance, def),
      key("show_dashboard_animation", &T::show_dashboard_animation, def),
      read_by(key("theme", &T::theme, def), read_theme_flavor), key("relay_enabled", &T::relay_enabled, def),
      key("relay_url", &T::relay_url, def), key("relay_code", &T::relay_code, def),
      key("relay_secret", &T::relay_secret, def));
  return vorn_json::read_record<Settings>(in, fields, "struct Settings");
}

std::expected<Settings, Error> settings_from_json(std::string_view text) {
  return vorn_json::from_text(text, [](In in) { return read_settings(in); });
}

}  // namespace vorn_config
