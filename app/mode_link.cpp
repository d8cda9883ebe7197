// The agent bridge: its logging set-up, then the MCP server or one agent command.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "client/daemon_trust.hpp"
#include "end_process.hpp"
#include "link/cli_execute.hpp"
#include "link/cli_parse.hpp"
#include "link/key_token.hpp"
#include "link/run_mcp.hpp"
#include "modes.hpp"
#include "telemetry/subscriber.hpp"

namespace vorn {
namespace {

vorn_link::TransportMode transport(TransportMode mode) {
  return mode == TransportMode::Http ? vorn_link::TransportMode::Http : vorn_link::TransportMode::Stdio;
}

ModeResult serve(TransportMode mode, std::optional<std::string> bind, const std::string& socket_path) {
  auto done = vorn_link::run_mcp(transport(mode), std::move(bind), socket_path);
  if (!done) return std::unexpected(ModeError{vorn_link::debug_text(done.error())});
  return {};
}

// One agent command: parse its words, run it, end the process with its status.
[[noreturn]] void run_agent_command(const AgentCommand& command, const std::string& socket_path, bool json) {
  auto parsed = vorn_link::cli::parse_command(command.word, command.args);
  if (auto* exit = std::get_if<vorn_link::cli::ParseExit>(&parsed)) {
    std::cout << exit->out;
    std::cerr << exit->err;
    end_process(exit->status);
  }
  const auto& agent = std::get<vorn_link::cli::Command>(parsed);
  if (const char* warning = vorn_link::cli::key_token_warning(agent, command.args)) std::cerr << warning << std::flush;
  boost::asio::io_context io;
  int status = 1;
  boost::asio::co_spawn(io, vorn_link::cli::execute(agent, socket_path, json), [&](std::exception_ptr e, int s) {
    if (e) {
      std::cerr << "ERROR: the command stopped unexpectedly\n";
      status = 1;
    } else {
      status = s;
    }
  });
  io.run();
  end_process(status);
}

}  // namespace

ModeResult run_link(const std::optional<AgentCommand>& command, const std::string& socket_path,
                    const std::optional<std::string>& bind, bool json, const std::optional<TransportMode>& mode) {
  // Standard output belongs to the protocol (or the command's output) from here on.
  vorn_telemetry::init_link();
  // Nothing goes to a socket in a directory another user could have made.
  if (auto trusted = ziza_dodezi::check_client_socket_path(socket_path); !trusted)
    return std::unexpected(ModeError::text(trusted.error()));
  if (auto token = vorn_link::load_key_token_from_environment(); !token)
    return std::unexpected(ModeError::text(token.error()));
  if (!command) return serve(mode.value_or(TransportMode::Stdio), bind, socket_path);
  if (command->word == "serve") return serve(command->mode, command->bind, socket_path);
  run_agent_command(*command, socket_path, json);
}

}  // namespace vorn
