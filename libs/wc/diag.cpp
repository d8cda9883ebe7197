#include "wc/diag.hpp"

#include "telemetry/subscriber.hpp"

namespace vorn_wc {

// Through the process's diagnostic subscriber, each event under its own target,
// so per-target directives select the actor and the session layer apart.

void diag(DiagLevel level, std::string_view target, const std::string& message) {
  vorn_telemetry::Level l = vorn_telemetry::Level::Error;
  switch (level) {
    case DiagLevel::Trace: l = vorn_telemetry::Level::Trace; break;
    case DiagLevel::Debug: l = vorn_telemetry::Level::Debug; break;
    case DiagLevel::Info: l = vorn_telemetry::Level::Info; break;
    case DiagLevel::Warn: l = vorn_telemetry::Level::Warn; break;
    case DiagLevel::Error: l = vorn_telemetry::Level::Error; break;
  }
  vorn_telemetry::emit(l, target, message);
}

}  // namespace vorn_wc
