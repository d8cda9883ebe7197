// The modes the executable hands control to. Each returns success or one error
// whose debug form the executable prints after "Error: ".
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli.hpp"
#include "db/install_paths.hpp"

namespace vorn {

struct ModeError {
  std::string debug;  // the error's debug form
  // Commands the message gives to paste, printed after it, one per line, as they are.
  std::vector<std::string> commands{};
  // A plain message, shown quoted; the commands after it (see vorn_core::with_commands) apart.
  static ModeError text(std::string_view message);
};

using ModeResult = std::expected<void, ModeError>;

// A mode that this build does not offer yet.
ModeResult not_available(std::string_view mode);

ModeResult start_tui(const Cli& cli);
ModeResult run_daemon(const std::optional<std::filesystem::path>& socket_dir, bool foreground, bool stop,
                      const vorn_db::InstallDirs& dirs);
// The web interface for the daemon that serves the database the root options name.
ModeResult run_web(const Cli& cli, const std::string& bind, const std::optional<std::filesystem::path>& socket_dir);
// The agent bridge: its logging set-up, then the server or one agent command.
ModeResult run_link(const std::optional<AgentCommand>& command, const std::string& socket_path,
                    const std::optional<std::string>& bind, bool json, const std::optional<TransportMode>& mode);
// No subcommand: the daemon when none runs (given the same root options), the
// browser, then the web interface.
ModeResult start_default_web(const Cli& cli);

}  // namespace vorn
