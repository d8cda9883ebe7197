// The one router of the web server: page routes and API routes, matched by path
// segments with a literal segment winning over an "{id}" capture.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "web/http_types.hpp"
#include "web/web_state.hpp"

namespace vorn_web {

struct RouteInput {
  const HttpRequest& request;
  std::string id;          // the decoded "{id}" segment, when the pattern has one
  std::string_view query;  // the raw query string
};

using Handler =
    std::function<boost::asio::awaitable<HttpReply>(std::shared_ptr<const WebState> state, const RouteInput& input)>;

struct Route {
  std::string method;
  std::string pattern;  // "/api/wallets/{id}/tokens"
  std::string name;     // the handler's name, for logs
  Handler handler;      // empty for the event stream, which the server serves itself
  bool event_stream = false;
};

class Router {
 public:
  void merge(std::vector<Route> routes);

  struct Found {
    const Route* route = nullptr;
    std::string id;
  };
  // The route for the method and path, or the answer for a path that none takes:
  // 404, 405 (method not offered) or 400 "Invalid URL: ..." (a capture that is not UTF-8).
  std::variant<Found, HttpReply> match(std::string_view method, std::string_view path) const;
  const std::vector<Route>& routes() const { return routes_; }

 private:
  std::vector<Route> routes_;
  // Each route's pattern split into its segments once, in the order of routes_.
  std::vector<std::vector<std::string>> pattern_segments_;
};

namespace api {
// The forty JSON routes and the event stream, in registration order.
std::vector<Route> routes();
}  // namespace api

namespace pages {
std::vector<Route> routes();
}  // namespace pages

// Pages first, then the API.
Router build_router();

}  // namespace vorn_web
