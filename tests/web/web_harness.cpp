/*
 * Out-of-line parts of the harness: a summary of the fake daemon's last recorded command, and a
 * blocking client that sends one HTTP/1.1 request on a fresh loopback connection and returns the
 * status, body and a few headers.
 */
#include "web_harness.hpp"

#include "json/parse.hpp"
#include "json/write.hpp"

namespace webtest {

// Works on a locked copy of the received lines; each failure case returns its own marker text
// instead of throwing.
std::string FakeDaemon::last_action() const {
  auto lines = received();
  if (lines.empty()) return "<none>";
  auto parsed = vorn_json::parse(lines.back());
  if (!parsed) return "<unreadable>";
  const auto* action = parsed->find("action");
  return action ? vorn_json::to_compact(*action) : "<no action>";
}

Reply call(std::uint16_t port, const Call& c) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  http::request<http::string_body> req{http::string_to_verb(c.method), c.target, 11};
  req.set(http::field::host, c.host.value_or("127.0.0.1:" + std::to_string(port)));
  if (c.origin) req.set(http::field::origin, *c.origin);
  for (const auto& [name, value] : c.headers) req.set(name, value);
  if (c.body) {
    if (c.content_type) req.set(http::field::content_type, *c.content_type);
    req.body() = *c.body;
  }
  // Sets the length headers to match the body, so the server knows where the request ends.
  req.prepare_payload();
  boost::system::error_code ec;
  http::write(socket, req, ec);  // a refused large body may be cut short; the answer still comes
  boost::beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // 64 << 20 is 64 MiB, so large answers are read whole instead of failing the body limit.
  parser.body_limit(64 << 20);
  // Reuses `ec`, so a failed write is not reported here; only what could be read is returned.
  http::read(socket, buffer, parser, ec);
  Reply out;
  out.status = parser.get().result_int();
  // A header that is absent leaves its field empty.
  if (auto it = parser.get().find(http::field::content_type); it != parser.get().end()) {
    out.content_type = std::string(it->value());
  }
  out.body = parser.get().body();
  if (auto it = parser.get().find("x-frame-options"); it != parser.get().end()) out.frame_options = std::string(it->value());
  if (auto it = parser.get().find(http::field::cache_control); it != parser.get().end()) {
    out.cache_control = std::string(it->value());
  }
  if (auto it = parser.get().find("content-security-policy"); it != parser.get().end()) {
    out.content_policy = std::string(it->value());
  }
  return out;
}

}  // namespace webtest
