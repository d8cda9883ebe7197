// The one process-wide diagnostic subscriber: which events pass, their form, and
// where they go (always standard error; standard output belongs to the modes).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/event.hpp"
#include "telemetry/filter.hpp"

namespace vorn_telemetry {

// The environment variable that holds filter directives, as the logging
// facility underneath (spdlog) conventionally names it.
inline constexpr const char* kFilterVariable = "SPDLOG_LEVEL";

enum class ServiceKind { Daemon, Web, Tui, Link };

std::string_view default_directives(ServiceKind kind);  // "dadur=info,vorn_service=info,vorn_db=warn", ...
std::string_view program_name(ServiceKind kind);        // "dadur", "vorn-web", "vorn", "vorn-link"

enum class Form { Text, Json };

struct SubscriberConfig {
  Filter filter;
  Form form = Form::Text;
  bool show_target = false;
  bool color = false;
};

// Receives one whole line, line feed included.
using Writer = std::function<void(std::string_view line)>;

class Subscriber {
 public:
  Subscriber(SubscriberConfig config, Writer writer) : config_(std::move(config)), writer_(std::move(writer)) {}
  bool enabled(std::string_view target, Level level) const { return config_.filter.enabled(target, level); }
  // Formats the event completely, then hands it to the writer in one call.
  void emit(const Event& event) const;
  const SubscriberConfig& config() const { return config_; }

 private:
  SubscriberConfig config_;
  Writer writer_;
};

// The set-up of a background service. `filter_variable` is the variable's value
// (nullopt when unset or not valid UTF-8): used whole when every directive
// parses, else the service's defaults.
SubscriberConfig service_config(ServiceKind kind, const std::optional<std::string>& filter_variable,
                                bool stderr_is_terminal);
// The set-up of the agent bridge: the variable's directives that parse, else
// "error"; then "vorn_link=info" over any directive for that same target.
// Colour unless NO_COLOR is set and not empty.
SubscriberConfig link_config(const std::optional<std::string>& filter_variable,
                             const std::optional<std::string>& no_color);

// Installs the subscriber for `kind` on standard error, forwards the records of
// the spdlog facade into it, then emits "Logging initialized" (target
// vorn_telemetry, field binary). A second installation stops the process.
void init(ServiceKind kind);
// The agent bridge's installation (no start event).
void init_link();
// Installs a subscriber built by the caller (tests, tools); false when one is
// already installed.
bool install(Subscriber subscriber);

// Emitting events. Without an installed subscriber nothing is written.
bool enabled(std::string_view target, Level level);
void emit(Level level, std::string_view target, std::string_view message, std::vector<Field> fields = {});
inline void error(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
  emit(Level::Error, target, message, std::move(fields));
}
inline void warn(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
  emit(Level::Warn, target, message, std::move(fields));
}
inline void info(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
  emit(Level::Info, target, message, std::move(fields));
}
inline void debug(std::string_view target, std::string_view message, std::vector<Field> fields = {}) {
  emit(Level::Debug, target, message, std::move(fields));
}

// A span around the events of this thread while the guard lives.
class Span {
 public:
  explicit Span(std::string name);
  ~Span();
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;
};

}  // namespace vorn_telemetry
