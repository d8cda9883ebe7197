// Runs one parsed agent command: one request over the agent socket, the reply
// printed as text or JSON, and the exit status (0 or 1) returned.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <iosfwd>
#include <string>

#include "link/cli_command.hpp"

namespace vorn_link::cli {

// Prints on the process's standard output and standard error.
boost::asio::awaitable<int> execute(const Command& command, std::string socket_path, bool json);

// The same, printing on the given streams.
boost::asio::awaitable<int> execute(const Command& command, std::string socket_path, bool json, std::ostream& out,
                                    std::ostream& err);

}  // namespace vorn_link::cli
