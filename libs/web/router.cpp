/*
 * Splits route patterns and request paths into '/'-separated segments and picks the matching
 * pattern whose literal segments rank highest. Among the routes that share that pattern, the
 * request's method decides. pattern_segments_ runs parallel to routes_ by index, and the "{id}"
 * capture is percent-decoded and must be valid UTF-8.
 */
#include "web/router.hpp"

#include "json/utf8.hpp"
#include "web/url.hpp"

namespace vorn_web {
namespace {

// A leading slash is dropped. An empty path gives one empty segment, and "/a/" gives "a" and "",
// so a trailing slash never matches a pattern without one.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> out;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (true) {
    auto slash = path.find('/');
    out.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return out;
}

constexpr std::string_view kCapture = "{id}";

// Rank of a pattern that matches: one bit per segment, set where it is literal,
// earlier segments weighing more.
std::optional<unsigned long> rank(const std::vector<std::string>& pattern, const std::vector<std::string_view>& path) {
  if (pattern.size() != path.size()) return std::nullopt;
  unsigned long score = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // For example, "/api/wallets/new" scores 0b111 = 7 for the pattern "/api/wallets/new" but
    // 0b110 = 6 for "/api/wallets/{id}", so the literal pattern wins.
    score <<= 1;
    if (pattern[i] == kCapture) {
      if (path[i].empty()) return std::nullopt;
    } else if (pattern[i] == path[i]) {
      score |= 1;
    } else {
      return std::nullopt;
    }
  }
  return score;
}

}  // namespace

void Router::merge(std::vector<Route> routes) {
  for (auto& r : routes) {
    const auto split = segments(r.pattern);
    pattern_segments_.emplace_back(split.begin(), split.end());
    routes_.push_back(std::move(r));
  }
}

std::variant<Router::Found, HttpReply> Router::match(std::string_view method, std::string_view path) const {
  const auto path_segments = segments(path);
  std::optional<unsigned long> best;
  std::string_view best_pattern;
  for (std::size_t i = 0; i < routes_.size(); ++i) {
    auto score = rank(pattern_segments_[i], path_segments);
    if (score && (!best || *score > *best)) {
      best = score;
      best_pattern = routes_[i].pattern;
    }
  }
  if (!best) return plain_text(404, "");
  const Route* chosen = nullptr;
  std::string allow;
  // Every route with the winning pattern adds its method to the comma-joined Allow list. If
  // several routes share the method, the last one is chosen.
  for (const auto& route : routes_) {
    if (route.pattern != best_pattern) continue;
    if (!allow.empty()) allow += ",";
    allow += route.method;
    if (route.method == method) chosen = &route;
  }
  if (!chosen) {
    HttpReply reply = plain_text(405, "");
    reply.headers.emplace_back("allow", allow);
    return reply;
  }
  Found found{chosen, {}};
  const auto& pattern_segments = pattern_segments_[static_cast<std::size_t>(chosen - routes_.data())];
  // With more than one capture in a pattern, only the last decoded segment stays in id.
  for (std::size_t i = 0; i < pattern_segments.size(); ++i) {
    if (pattern_segments[i] != kCapture) continue;
    found.id = percent_decode(path_segments[i]);
    if (!vorn_json::is_valid_utf8(found.id)) return plain_text(400, "Invalid URL: Invalid UTF-8 in `id`");
  }
  return found;
}

Router build_router() {
  Router router;
  router.merge(pages::routes());
  router.merge(api::routes());
  return router;
}

}  // namespace vorn_web
