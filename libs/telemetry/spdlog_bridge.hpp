// Records written through spdlog (the facade that libraries use) reach the
// installed subscriber: the logger's name is the event's target ("vorn" for the
// unnamed default logger), so they pass the same filter and redaction.
#pragma once

#include <memory>
#include <string>

namespace spdlog {
class logger;
}

namespace vorn_telemetry {

// Makes spdlog's default logger forward into the subscriber.
void forward_spdlog();

// A logger whose records carry `target`; forwards like the default logger.
std::shared_ptr<spdlog::logger> logger(const std::string& target);

}  // namespace vorn_telemetry
