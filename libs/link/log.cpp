/*
 * Passes the bridge's diagnostic events to the telemetry subscriber and, when needed, moves the
 * default spdlog logger off standard output. info, warn and error differ only in level. error_with
 * takes a span, so callers can build the field list at run time. Events logged before
 * keep_stdout_clean runs still reach whatever sinks the logger had then.
 */
#include "link/log.hpp"

#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>
#include <vector>

#include "core/debug_text.hpp"
#include "telemetry/subscriber.hpp"

namespace vorn_link::log {
namespace {

// Each event keeps its own target, so per-target directives select it; field
// values are quoted the way the bridge has always shown them.
void emit(vorn_telemetry::Level level, std::string_view target, std::string_view message,
          std::span<const Field> fields) {
  // Checked first, so events on a disabled target cost no string copies or quoting.
  if (!vorn_telemetry::enabled(target, level)) return;
  std::vector<vorn_telemetry::Field> out;
  out.reserve(fields.size());
  // Each name is copied into a std::string and each value goes through debug_quote, so the
  // outgoing fields own their text instead of pointing into the caller's views.
  for (const Field& f : fields) out.emplace_back(std::string(f.name), vorn_core::debug_quote(f.value));
  vorn_telemetry::emit(level, target, message, std::move(out));
}

}  // namespace

void info(std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
  emit(vorn_telemetry::Level::Info, target, message, fields);
}
void warn(std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
  emit(vorn_telemetry::Level::Warn, target, message, fields);
}
void error(std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
  emit(vorn_telemetry::Level::Error, target, message, fields);
}
void error_with(std::string_view target, std::string_view message, std::span<const Field> fields) {
  emit(vorn_telemetry::Level::Error, target, message, fields);
}

void keep_stdout_clean() {
  auto logger = spdlog::default_logger();
  bool writes_stdout = false;
  for (const auto& sink : logger->sinks()) {
    // Only these four stdout sink types are recognised; any other sink leaves writes_stdout false,
    // and the logger is kept as it is.
    if (std::dynamic_pointer_cast<spdlog::sinks::stdout_sink_mt>(sink) ||
        std::dynamic_pointer_cast<spdlog::sinks::stdout_sink_st>(sink) ||
        std::dynamic_pointer_cast<spdlog::sinks::ansicolor_stdout_sink_mt>(sink) ||
        std::dynamic_pointer_cast<spdlog::sinks::ansicolor_stdout_sink_st>(sink)) {
      writes_stdout = true;
    }
  }
  if (!writes_stdout) return;
  // The replacement keeps only the name and level and has a single stderr sink, so every other
  // sink the old logger had is dropped along with the stdout one.
  auto replacement =
      std::make_shared<spdlog::logger>(logger->name(), std::make_shared<spdlog::sinks::stderr_sink_mt>());
  replacement->set_level(logger->level());
  spdlog::set_default_logger(replacement);
}

}  // namespace vorn_link::log
