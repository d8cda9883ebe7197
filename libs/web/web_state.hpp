// What every handler of the web server shares: where the daemon lives, and
// the database file it must serve.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>

namespace vorn_web {

struct WebState {
  std::filesystem::path socket_dir;
  // The daemon's client socket in that directory.
  std::filesystem::path client_socket() const { return socket_dir / "vorn.sock"; }
  // How long one API call waits for the daemon's answer: past it the page is
  // told that no answer came in time (a send may still land).
  std::chrono::milliseconds daemon_reply_limit{120'000};
  // The database file this interface was given: every daemon connection is
  // used only once its daemon has said it serves that file. None checks nothing
  // (a server in a test, beside a scripted daemon).
  std::optional<std::filesystem::path> database{};
};

struct ServerOptions {
  // A quiet event stream sends a comment this often so proxies and browsers keep it.
  std::chrono::milliseconds keepalive{15'000};
  // How long a connection may take to send one request's header and body.
  std::chrono::milliseconds request_read_timeout{30'000};
  // Threads of the server, each running its own I/O context.
  unsigned threads = 4;
  // Connections served at once, lowered to what the open-files limit allows;
  // beyond, one 503 answer.
  std::size_t max_connections = 256;
  // Descriptors connections never take (the process's own, its daemon calls' margin).
  std::size_t reserved_descriptors = 32;
};

}  // namespace vorn_web
