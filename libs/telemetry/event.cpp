#include "telemetry/event.hpp"

#include <fmt/format.h>

#include "json/write.hpp"
#include "telemetry/redact.hpp"

namespace vorn_telemetry {
namespace {

std::string field_value(const Field& field) {
  if (is_secret_name(field.first)) return std::string(kRedacted);
  return redact(field.second);
}

std::string_view level_color(Level level) {
  switch (level) {
    case Level::Trace: return "\x1b[35m";
    case Level::Debug: return "\x1b[34m";
    case Level::Info: return "\x1b[32m";
    case Level::Warn: return "\x1b[33m";
    case Level::Error: return "\x1b[31m";
  }
  return "";
}

constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kItalic = "\x1b[3m";
constexpr std::string_view kReset = "\x1b[0m";

}  // namespace

std::string format_text(const Event& event, bool show_target, bool color) {
  std::string out;
  const auto time = vorn_codec::format_rfc3339(event.timestamp, vorn_codec::Fraction::Micros);
  const auto level = fmt::format("{:>5}", level_name(event.level));
  if (color) {
    out += fmt::format("{}{}{} {}{}{} ", kDim, time, kReset, level_color(event.level), level, kReset);
  } else {
    out += fmt::format("{} {} ", time, level);
  }
  for (const auto& span : event.spans) {
    out += color ? fmt::format("{}{}{}: ", kBold, redact(span), kReset) : redact(span) + ": ";
  }
  if (show_target) out += color ? fmt::format("{}{}:{} ", kDim, event.target, kReset) : event.target + ": ";
  out += redact(event.message);
  for (const auto& field : event.fields) {
    out += color ? fmt::format(" {}{}{}={}", kItalic, field.first, kReset, field_value(field))
                 : fmt::format(" {}={}", field.first, field_value(field));
  }
  return out;
}

std::string format_json(const Event& event) {
  std::string out = "{\"timestamp\":";
  vorn_json::append_string(out, vorn_codec::format_rfc3339(event.timestamp, vorn_codec::Fraction::Micros));
  out += ",\"level\":";
  vorn_json::append_string(out, level_name(event.level));
  out += ",\"fields\":{\"message\":";
  vorn_json::append_string(out, redact(event.message));
  for (const auto& field : event.fields) {
    out += ',';
    vorn_json::append_string(out, field.first);
    out += ':';
    vorn_json::append_string(out, field_value(field));
  }
  out += "},\"target\":";
  vorn_json::append_string(out, event.target);
  if (!event.spans.empty()) {
    out += ",\"span\":{\"name\":";
    vorn_json::append_string(out, redact(event.spans.back()));
    out += "},\"spans\":[";
    for (std::size_t i = 0; i < event.spans.size(); ++i) {
      if (i > 0) out += ',';
      out += "{\"name\":";
      vorn_json::append_string(out, redact(event.spans[i]));
      out += '}';
    }
    out += ']';
  }
  out += ",\"threadId\":";
  vorn_json::append_string(out, fmt::format("ThreadId({})", event.thread_id));
  out += '}';
  return out;
}

}  // namespace vorn_telemetry
