#include "modes.hpp"

#include "core/debug_text.hpp"
#include "telemetry/subscriber.hpp"

namespace vorn {
namespace {

ModeResult not_available(std::string_view mode) {
  return std::unexpected(ModeError::text(std::string(mode) + " is not available in this build"));
}

}  // namespace

ModeError ModeError::text(std::string_view message) { return ModeError{vorn_core::debug_quote(message)}; }

ModeResult start_tui(const Cli&) { return not_available("The terminal interface (tui)"); }

ModeResult run_daemon(const std::optional<std::filesystem::path>&, bool, bool) {
  return not_available("The daemon mode");
}

ModeResult run_web(const std::string&, const std::optional<std::filesystem::path>&) {
  return not_available("The web interface (web)");
}

ModeResult run_link(const std::optional<AgentCommand>&, const std::string&, const std::optional<std::string>&, bool,
                    const std::optional<TransportMode>&) {
  vorn_telemetry::init_link();
  return not_available("The agent bridge (link)");
}

ModeResult start_default_web(const std::filesystem::path&) { return not_available("The web interface"); }

}  // namespace vorn
