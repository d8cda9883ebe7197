#include "telemetry/spdlog_bridge.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <mutex>

#include "telemetry/subscriber.hpp"

namespace vorn_telemetry {
namespace {

Level from_spdlog(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::trace: return Level::Trace;
    case spdlog::level::debug: return Level::Debug;
    case spdlog::level::info: return Level::Info;
    case spdlog::level::warn: return Level::Warn;
    default: return Level::Error;
  }
}

class ForwardSink final : public spdlog::sinks::base_sink<spdlog::details::null_mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string_view name(msg.logger_name.data(), msg.logger_name.size());
    const std::string_view target = name.empty() ? std::string_view("vorn") : name;
    emit(from_spdlog(msg.level), target, std::string_view(msg.payload.data(), msg.payload.size()));
  }
  void flush_() override {}
};

std::shared_ptr<spdlog::sinks::sink> shared_sink() {
  static const auto sink = std::make_shared<ForwardSink>();
  return sink;
}

}  // namespace

void forward_spdlog() {
  auto forward = std::make_shared<spdlog::logger>("", shared_sink());
  forward->set_level(spdlog::level::trace);
  spdlog::set_default_logger(std::move(forward));
}

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
  auto l = std::make_shared<spdlog::logger>(target, shared_sink());
  l->set_level(spdlog::level::trace);
  return l;
}

}  // namespace vorn_telemetry
