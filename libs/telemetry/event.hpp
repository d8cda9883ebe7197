// One diagnostic event and its two line forms.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "codec/time.hpp"
#include "telemetry/level.hpp"

namespace vorn_telemetry {

using Field = std::pair<std::string, std::string>;

struct Event {
  vorn_codec::UtcTime timestamp{};
  Level level = Level::Info;
  std::string target;
  std::string message;
  std::vector<Field> fields;
  std::vector<std::string> spans;  // enclosing spans, outermost first
  std::uint64_t thread_id = 0;
};

// "2024-01-01T10:00:00.123456Z  INFO span: target: message key=value" (the
// target only when asked, ANSI colours only when asked). Secrets are redacted.
std::string format_text(const Event& event, bool show_target, bool color);

// {"timestamp":..,"level":..,"fields":{"message":..,..},"target":..,
//  "span":..,"spans":[..],"threadId":..}; the two span keys only inside a span.
// Secrets are redacted.
std::string format_json(const Event& event);

}  // namespace vorn_telemetry
