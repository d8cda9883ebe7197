// The server's view of one HTTP exchange, free of the HTTP library's types.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorn_web {

enum class BodyRead : std::uint8_t { Complete, TooLarge, Failed };

inline constexpr std::size_t kMaxBodyBytes = std::size_t{2} << 20;

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string target;  // path and query, as sent
  std::optional<std::string> content_type;
  std::string body;
  BodyRead body_read = BodyRead::Complete;
  std::string body_failure;  // the cause when body_read is Failed
};

struct HttpReply {
  unsigned status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers
  // A fixed document of the server's own, sent instead of `body` and shared by
  // every answer: it holds no secret, so it is neither copied nor wiped per request.
  std::shared_ptr<const std::string> fixed_body;
};

inline constexpr const char* kJsonType = "application/json";
inline constexpr const char* kTextType = "text/plain; charset=utf-8";
inline constexpr const char* kHtmlType = "text/html; charset=utf-8";

inline HttpReply plain_text(unsigned status, std::string text) {
  return HttpReply{status, kTextType, std::move(text), {}, nullptr};
}

}  // namespace vorn_web
