// The bridge as the link mode runs it: `link_peer_server stdio` or
// `link_peer_server http <host:port>`. Diagnostic events go to standard error,
// set up as link mode sets them up.
#include <cstdio>
#include <string>

#include "link/run_mcp.hpp"
#include "telemetry/subscriber.hpp"

int main(int argc, char** argv) {
  vorn_telemetry::init_link();
  const std::string mode = argc > 1 ? argv[1] : "stdio";
  std::optional<std::string> bind;
  if (argc > 2) bind = argv[2];
  auto r = vorn_link::run_mcp(mode == "http" ? vorn_link::TransportMode::Http : vorn_link::TransportMode::Stdio, bind);
  if (!r) {
    std::fprintf(stderr, "Error: %s\n", vorn_link::debug_text(r.error()).c_str());
    return 1;
  }
  return 0;
}
