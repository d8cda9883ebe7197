// Reading the daemon's diagnostic log as it writes it to standard error: one
// JSON object per line with its level, target and fields.
#pragma once

#include <sstream>
#include <string>
#include <string_view>

#include "json/parse.hpp"

namespace dadur::test {

// The level of the first JSON log line with that target whose message starts
// with `prefix`; empty when there is none.
inline std::string level_of_line(const std::string& log, std::string_view target, std::string_view prefix) {
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    auto v = vorn_json::parse(line);
    if (!v || !v->is_object()) continue;
    const auto* t = v->find("target");
    const auto* fields = v->find("fields");
    const auto* message = fields != nullptr && fields->is_object() ? fields->find("message") : nullptr;
    const auto* level = v->find("level");
    if (t == nullptr || !t->is_string() || t->as_string() != target) continue;
    if (message == nullptr || !message->is_string() || !message->as_string().starts_with(prefix)) continue;
    return level != nullptr && level->is_string() ? level->as_string() : "?";
  }
  return {};
}

}  // namespace dadur::test
