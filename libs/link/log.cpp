#include "link/log.hpp"

#include <spdlog/sinks/ansicolor_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>

#include "core/debug_text.hpp"

namespace vorn_link::log {
namespace {

void emit(spdlog::level::level_enum level, std::string_view target, std::string_view message,
          std::span<const Field> fields) {
  std::string line;
  line.append(target).append(": ").append(message);
  for (const Field& f : fields) {
    line.append(" ").append(f.name).append("=").append(vorn_core::debug_quote(f.value));
  }
  spdlog::default_logger_raw()->log(level, "{}", line);
}

}  // namespace

void info(std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
  emit(spdlog::level::info, target, message, fields);
}
void warn(std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
  emit(spdlog::level::warn, target, message, fields);
}
void error(std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
  emit(spdlog::level::err, target, message, fields);
}
void error_with(std::string_view target, std::string_view message, std::span<const Field> fields) {
  emit(spdlog::level::err, target, message, fields);
}

void keep_stdout_clean() {
  auto logger = spdlog::default_logger();
  bool writes_stdout = false;
  for (const auto& sink : logger->sinks()) {
    if (std::dynamic_pointer_cast<spdlog::sinks::stdout_sink_mt>(sink) ||
        std::dynamic_pointer_cast<spdlog::sinks::stdout_sink_st>(sink) ||
        std::dynamic_pointer_cast<spdlog::sinks::ansicolor_stdout_sink_mt>(sink) ||
        std::dynamic_pointer_cast<spdlog::sinks::ansicolor_stdout_sink_st>(sink)) {
      writes_stdout = true;
    }
  }
  if (!writes_stdout) return;
  auto replacement =
      std::make_shared<spdlog::logger>(logger->name(), std::make_shared<spdlog::sinks::stderr_sink_mt>());
  replacement->set_level(logger->level());
  spdlog::set_default_logger(replacement);
}

}  // namespace vorn_link::log
