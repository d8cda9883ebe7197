#include "telemetry/level.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace vorn_telemetry {

std::string_view level_name(Level level) {
  static constexpr std::array<std::string_view, 5> kNames = {"TRACE", "DEBUG", "INFO", "WARN", "ERROR"};
  return kNames[static_cast<std::size_t>(level)];
}

std::optional<Threshold> threshold_from_text(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "off") return Threshold{true, Level::Error};
  static constexpr std::array<std::string_view, 5> kLower = {"trace", "debug", "info", "warn", "error"};
  for (std::size_t i = 0; i < kLower.size(); ++i) {
    if (lower == kLower[i]) return Threshold{false, static_cast<Level>(i)};
  }
  return std::nullopt;
}

}  // namespace vorn_telemetry
