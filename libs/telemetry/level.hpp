// Levels of diagnostic events, from the most verbose to the most severe.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorn_telemetry {

enum class Level : std::uint8_t { Trace, Debug, Info, Warn, Error };

// "TRACE", "DEBUG", "INFO", "WARN", "ERROR": the form written in every line.
std::string_view level_name(Level level);

// A filter's threshold: a level, or Off (nothing passes).
struct Threshold {
  bool off = false;
  Level level = Level::Trace;  // events at this level and above pass
  friend bool operator==(const Threshold&, const Threshold&) = default;
};

// "trace".."error" and "off" in any letter case.
std::optional<Threshold> threshold_from_text(std::string_view text);

inline bool passes(Threshold t, Level level) { return !t.off && level >= t.level; }

}  // namespace vorn_telemetry
