#include "config/settings.hpp"

#include "config/json_forms.hpp"
#include "config/text.hpp"
#include "json/write.hpp"

namespace vorn_config {

using vorn_json::Error;
using vorn_json::In;
using vorn_json::Value;

namespace {

constexpr std::array<std::string_view, 5> kLogLevelNames = {"Debug", "Info", "Warn", "Error", "Off"};
constexpr std::array<std::string_view, 4> kThemeFlavorNames = {"Mocha", "Latte", "Macchiato", "Frappe"};

constexpr vorn_json::Field kSettingsFields[] = {
    {"vim_mode", false, true},        {"log_level", false, true},       {"log_to_file", false, true},
    {"log_file_path", false, true},   {"log_max_size_mb", false, true}, {"max_log_entries", false, true},
    {"hide_balance", false, true},    {"show_dashboard_animation", false, true},
    {"theme", false, true},           {"relay_enabled", false, true},   {"relay_url", false, true},
    {"relay_code", false, true},      {"relay_secret", false, true},
};
constexpr vorn_json::StructSpec kSettingsSpec{"struct Settings", kSettingsFields};

template <class T, class R>
std::expected<void, Error> assign(T& field, R&& result) {
  if (!result) return std::unexpected(std::move(result.error()));
  field = std::move(*result);
  return {};
}

Value optional_text(const std::optional<std::string>& s) { return s ? Value(*s) : Value(); }

}  // namespace

std::string_view text_form(LogLevel v) { return kLogLevelTexts[static_cast<std::size_t>(v)]; }
std::string_view display_form(LogLevel v) { return kLogLevelNames[static_cast<std::size_t>(v)]; }
std::string_view text_form(ThemeFlavor v) { return kThemeFlavorTexts[static_cast<std::size_t>(v)]; }
std::string_view display_form(ThemeFlavor v) { return kThemeFlavorNames[static_cast<std::size_t>(v)]; }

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

std::expected<std::string, std::string> write_settings_json(const Settings& s) {
  Value path;
  if (s.log_file_path) {
    const std::string& text = s.log_file_path->native();
    if (!is_valid_utf8(text)) return std::unexpected(std::string("path contains invalid UTF-8 characters"));
    path = Value(text);
  }
  Value v = Value::object();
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
  Settings s;
  auto r = vorn_json::read_struct(in, kSettingsSpec, [&s](std::size_t i, In v) -> std::expected<void, Error> {
    switch (i) {
      case 0: return assign(s.vim_mode, vorn_json::read_bool(v));
      case 1: return assign(s.log_level, read_log_level(v));
      case 2: return assign(s.log_to_file, vorn_json::read_bool(v));
      case 3: {
        auto p = json_forms::read_optional_string(v);
        if (!p) return std::unexpected(std::move(p.error()));
        if (*p)
          s.log_file_path = std::filesystem::path(**p);
        else
          s.log_file_path.reset();
        return {};
      }
      case 4: return assign(s.log_max_size_mb, vorn_json::read_u32(v));
      case 5: return assign(s.max_log_entries, vorn_json::read_u64(v));
      case 6: return assign(s.hide_balance, vorn_json::read_bool(v));
      case 7: return assign(s.show_dashboard_animation, vorn_json::read_bool(v));
      case 8: return assign(s.theme, read_theme_flavor(v));
      case 9: return assign(s.relay_enabled, vorn_json::read_bool(v));
      case 10: return assign(s.relay_url, json_forms::read_optional_string(v));
      case 11: return assign(s.relay_code, json_forms::read_optional_string(v));
      case 12: return assign(s.relay_secret, json_forms::read_optional_string(v));
    }
    return {};
  });
  return json_forms::finish(std::move(r), std::move(s));
}

std::expected<Settings, Error> settings_from_json(std::string_view text) {
  return vorn_json::from_text(text, [](In in) { return read_settings(in); });
}

}  // namespace vorn_config
