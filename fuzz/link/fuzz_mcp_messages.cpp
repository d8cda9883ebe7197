// What an agent writes to the MCP bridge: the input is fed as the agent's side
// of the stdio transport (through a pipe, one JSON-RPC message per line), so the
// handshake, batches, notifications, tools/list and tools/call all run as in a
// real session. Tool calls that decode try a daemon socket that does not exist
// and answer with their failure text. Every line the bridge writes must be one
// JSON-RPC 2.0 message. The first line also goes through the HTTP transport's
// Host and Origin checks.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/parse.hpp"
#include "client/host_check.hpp"
#include "link/stdio_transport.hpp"
#include "support/fuzz_check.hpp"

namespace {

using vorn_fuzz::check;

int output_fd = -1;

std::string read_output() {
  std::string out;
  char buf[4096];
  ::lseek(output_fd, 0, SEEK_SET);
  for (;;) {
    const auto n = ::read(output_fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

void check_reply(std::string_view line) {
  auto v = vorn_json::parse(line);
  check(v.has_value(), "the bridge writes JSON", line);
  auto one = [&](const vorn_json::Value& m) {
    const auto* version = m.find("jsonrpc");
    check(version != nullptr && version->is_string() && version->as_string() == "2.0", "a reply is JSON-RPC 2.0",
          line);
    check((m.find("result") != nullptr) != (m.find("error") != nullptr), "a reply has a result or an error", line);
  };
  if (v->is_array()) {
    check(!v->items().empty(), "a batch reply is not empty", line);
    for (const auto& m : v->items()) one(m);
  } else {
    one(*v);
  }
}

void stdio_session(const std::uint8_t* data, std::size_t size) {
  int in[2];
  check(::pipe(in) == 0, "a pipe");
  check(::write(in[1], data, size) == static_cast<ssize_t>(size), "the input fits the pipe");
  ::close(in[1]);
  check(::ftruncate(output_fd, 0) == 0, "the output file empties");
  ::lseek(output_fd, 0, SEEK_SET);
  {
    boost::asio::io_context io(1);
    boost::asio::co_spawn(io, vorn_link::serve_stdio(in[0], output_fd), boost::asio::detached);
    io.run();
  }
  ::close(in[0]);
  const std::string out = read_output();
  for (auto line : vorn_fuzz::split_all(out, '\n')) {
    if (!line.empty()) check_reply(line);
  }
  check(out.empty() || out.back() == '\n', "replies end with a line feed", out);
}

void host_checks(std::string_view text) {
  const auto line = text.substr(0, text.find('\n'));
  static const ziza_dodezi::HostCheck loopback(
      8000, "localhost", {boost::asio::ip::make_address("127.0.0.1"), boost::asio::ip::make_address("::1")});
  static const ziza_dodezi::HostCheck everywhere(8000, "0.0.0.0", {boost::asio::ip::make_address("0.0.0.0")});
  for (const auto* hosts : {&loopback, &everywhere}) {
    (void)hosts->host_allowed(line);
    (void)hosts->origin_allowed(line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Tool calls look for the daemon here and find nothing.
  ::setenv("VORN_SOCKET_PATH", "/nonexistent-vorn-fuzz/link.sock", 1);
  output_fd = ::memfd_create("mcp-replies", 0);
  if (output_fd < 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 60000) return 0;  // stays within one pipe buffer
  host_checks(vorn_fuzz::as_text(data, size));
  stdio_session(data, size);
  return 0;
}
