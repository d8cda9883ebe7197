// The HTTP server of the web interface: binds, then serves the router until stopped.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "web/web_state.hpp"

namespace vorn_web {

struct BindAddress {
  std::string host;  // "127.0.0.1", "::1", "0.0.0.0"
  std::uint16_t port = 0;
  bool is_loopback() const;
  bool is_unspecified() const;
  // "127.0.0.1:8080", "[::1]:8080"
  std::string to_string() const;
};

// "127.0.0.1:8080", "[::1]:8080", "0.0.0.0:9000".
std::expected<BindAddress, std::string> parse_bind_address(std::string_view text);

class WebServer {
 public:
  // Binds the address (port 0 picks a free one); the error text names the cause.
  static std::expected<std::unique_ptr<WebServer>, std::string> bind(const BindAddress& address, WebState state,
                                                                     ServerOptions options = {});
  ~WebServer();

  std::uint16_t port() const;
  // Serves on the options' threads until stop(); a failed accept pauses new
  // connections and never ends it.
  std::expected<void, std::string> run();
  // Ends run(); open connections are dropped.
  void stop();

 private:
  struct Impl;
  explicit WebServer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vorn_web
