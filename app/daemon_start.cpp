#include "daemon_start.hpp"

#include "spawn_detached.hpp"

namespace vorn {

std::vector<std::string> daemon_start_argv(const Cli& cli, const std::filesystem::path& socket_dir) {
  std::vector<std::string> argv{own_executable()};
  auto pass = [&argv](const char* option, const std::optional<std::filesystem::path>& value) {
    if (value) argv.insert(argv.end(), {option, value->string()});
  };
  pass("--config-dir", cli.config_dir);
  pass("--data-dir", cli.data_dir);
  pass("--log-file", cli.log_file);
  if (cli.log_level) argv.insert(argv.end(), {"--log-level", std::string(log_level_name(*cli.log_level))});
  argv.insert(argv.end(), {"daemon", "--socket-dir", socket_dir.string()});
  return argv;
}

}  // namespace vorn
