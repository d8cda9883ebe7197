// The agent bridge: its logging set-up, then the MCP server or one agent command.
#include "link/run_mcp.hpp"
#include "modes.hpp"
#include "telemetry/subscriber.hpp"

namespace vorn {
namespace {

vorn_link::TransportMode transport(TransportMode mode) {
  return mode == TransportMode::Http ? vorn_link::TransportMode::Http : vorn_link::TransportMode::Stdio;
}

ModeResult serve(TransportMode mode, std::optional<std::string> bind) {
  auto done = vorn_link::run_mcp(transport(mode), std::move(bind));
  if (!done) return std::unexpected(ModeError{vorn_link::debug_text(done.error())});
  return {};
}

}  // namespace

ModeResult run_link(const std::optional<AgentCommand>& command, const std::string&,
                    const std::optional<std::string>& bind, bool, const std::optional<TransportMode>& mode) {
  // Standard output belongs to the protocol (or the command's output) from here on.
  vorn_telemetry::init_link();
  if (!command) return serve(mode.value_or(TransportMode::Stdio), bind);
  if (command->word == "serve") return serve(command->mode, command->bind);
  return not_available("The agent command line (link " + command->word + ")");
}

}  // namespace vorn
