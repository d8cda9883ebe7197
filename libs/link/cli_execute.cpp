#include "link/cli_execute.hpp"

#include <iostream>
#include <ostream>
#include <utility>

#include "link/cli_output.hpp"
#include "link/cli_request.hpp"
#include "link/socket.hpp"

namespace vorn_link::cli {

boost::asio::awaitable<int> execute(const Command& command, std::string socket_path, bool json, std::ostream& out,
                                    std::ostream& err) {
  auto outgoing = build_request(command, new_request_id());
  if (!outgoing) {
    err << "ERROR: " << outgoing.error() << "\n" << std::flush;
    co_return 1;
  }
  // A key token, a pairing URI or a token to look up is sent only into a
  // private socket directory; the socket client checks that before it writes.
  SocketResult outcome;
  if (outgoing->keyed) {
    outcome = co_await send_request_with_slk(std::move(socket_path), std::move(outgoing->request),
                                             std::move(outgoing->slk));
  } else {
    outcome = co_await send_request(std::move(socket_path), outgoing->request);
  }
  const Printed printed = render_outcome(outgoing->expected, outcome, json);
  out << printed.out << std::flush;
  err << printed.err << std::flush;
  co_return printed.status;
}

boost::asio::awaitable<int> execute(const Command& command, std::string socket_path, bool json) {
  co_return co_await execute(command, std::move(socket_path), json, std::cout, std::cerr);
}

}  // namespace vorn_link::cli
