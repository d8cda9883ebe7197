// Raw HTTP requests as a browser (or any local program) sends them to the web
// interface: parsed as the server parses them, checked for Host and Origin,
// routed, and handed to the route's handler with its query and body. Handlers
// that get as far as the daemon find none and answer with that failure. Every
// answer must be a real HTTP status, and a JSON answer must be JSON.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json/parse.hpp"
#include "support/fuzz_check.hpp"
#include "client/host_check.hpp"
#include "web/http_types.hpp"
#include "web/router.hpp"
#include "web/url.hpp"
#include "web/web_state.hpp"

namespace {

namespace http = boost::beast::http;
using vorn_fuzz::check;

std::optional<std::string> header(const http::fields& fields, http::field name) {
  auto it = fields.find(name);
  if (it == fields.end()) return std::nullopt;
  return std::string(it->value());
}

void check_reply(const vorn_web::HttpReply& reply) {
  check(reply.status >= 100 && reply.status <= 599, "a real HTTP status", std::to_string(reply.status));
  if (reply.content_type == vorn_web::kJsonType) {
    check(vorn_json::parse(reply.body).has_value(), "a JSON answer is JSON", reply.body);
  }
  for (const auto& [name, value] : reply.headers) {
    check(name.find_first_of("\r\n") == std::string::npos && value.find_first_of("\r\n") == std::string::npos,
          "no line break in an answer's header", name + ": " + value);
  }
}

// A named coroutine: g++ 12 gives a coroutine lambda inside an extern "C"
// function a symbol that clashes with its own.
boost::asio::awaitable<void> run_handler(const vorn_web::Route& route, std::shared_ptr<const vorn_web::WebState> state,
                                         const vorn_web::RouteInput& input, std::optional<vorn_web::HttpReply>& out) {
  out = co_await route.handler(std::move(state), input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const vorn_web::Router router = vorn_web::build_router();
  static const auto state =
      std::make_shared<const vorn_web::WebState>(vorn_web::WebState{"/nonexistent-vorn-fuzz"});
  static const ziza_dodezi::HostCheck hosts(
      8080, "127.0.0.1", {boost::asio::ip::make_address("127.0.0.1"), boost::asio::ip::make_address("::1")});

  http::request_parser<http::string_body> parser;
  parser.header_limit(64 * 1024);
  parser.body_limit(vorn_web::kMaxBodyBytes);
  parser.eager(true);
  boost::beast::error_code ec;
  std::string_view rest = vorn_fuzz::as_text(data, size);
  while (!rest.empty() && !parser.is_done()) {
    const std::size_t used = parser.put(boost::asio::buffer(rest.data(), rest.size()), ec);
    rest.remove_prefix(used);
    // Everything left was offered and is not enough: the peer closed mid-message.
    // (The parser must not be offered the same bytes again; the server's read
    // only calls it again once more bytes arrived.)
    if (ec == http::error::need_more) {
      ec = {};
      break;
    }
    if (ec) break;
  }
  if (!parser.is_header_done() || (ec && ec != http::error::body_limit)) return 0;

  const auto& head = parser.get();
  vorn_web::HttpRequest request;
  request.method = std::string(head.method_string());
  request.target = std::string(head.target());
  request.content_type = header(head, http::field::content_type);
  if (!hosts.request_allowed(header(head, http::field::host), header(head, http::field::origin))) return 0;
  if (ec == http::error::body_limit) {
    request.body_read = vorn_web::BodyRead::TooLarge;
  } else if (!parser.is_done()) {
    request.body_read = vorn_web::BodyRead::Failed;
    request.body_failure = "partial message";
  } else {
    request.body = parser.get().body();
  }

  const auto target = vorn_web::split_target(request.target);
  auto matched = router.match(request.method, target.path);
  if (auto* direct = std::get_if<vorn_web::HttpReply>(&matched)) {
    check(direct->status == 400 || direct->status == 404 || direct->status == 405, "an unrouted path's answer",
          std::to_string(direct->status));
    check_reply(*direct);
    return 0;
  }
  auto& found = std::get<vorn_web::Router::Found>(matched);
  if (found.route->event_stream) return 0;  // a stream to the daemon, nothing read from the request
  vorn_web::RouteInput input{request, std::move(found.id), target.query};
  std::optional<vorn_web::HttpReply> reply;
  boost::asio::io_context io(1);
  boost::asio::co_spawn(io, run_handler(*found.route, state, input, reply), boost::asio::detached);
  io.run();
  check(reply.has_value(), "every handler answers", request.target);
  check_reply(*reply);
  return 0;
}
