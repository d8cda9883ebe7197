// A small blocking HTTP client over libcurl for JSON services. Every request has
// a connect and a total time-out, and reply bodies are capped.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorn_wallet {

inline constexpr std::size_t kMaxReplyBytes = 10 * 1024 * 1024;
// The failure of a request whose options were abandoned (HttpOptions::abandon).
inline constexpr std::string_view kAbandonedText = "request abandoned: the process is stopping";

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";  // GET or POST
  std::string url;
  std::vector<HttpHeader> headers;
  std::string body;            // sent with POST
};

struct HttpOptions {
  std::chrono::milliseconds connect_timeout{30'000};
  std::chrono::milliseconds total_timeout{30'000};
  std::size_t max_body = kMaxReplyBytes;
  // Only https: addresses; redirects are then followed (at most 5), only to https: ones.
  bool https_only = false;
  // A PEM file of certificate authorities trusted besides the system's own.
  std::string extra_ca_file;
  // Once set, requests made with these options end at once: none begins, and
  // one under way is cut within a second (a process that stops waits for no
  // network). The failure is a Transport one: what was sent may have arrived.
  std::shared_ptr<const std::atomic<bool>> abandon;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

enum class HttpFailure {
  InvalidRequest,  // a header value with line breaks, an unsupported URL
  Connect,         // no connection could be made
  Timeout,         // the connect or total time-out passed
  Transport,       // the connection broke or closed before a whole reply
  TooLarge,        // the body passed max_body
  Status,          // a status outside 2xx
};

struct HttpError {
  HttpFailure kind = HttpFailure::Transport;
  long status = 0;      // for Status
  std::string message;  // never holds the URL (it may carry an API key)
};

// Sends one request. A reply with a status outside 2xx is an HttpFailure::Status
// error ("HTTP status 503 Service Unavailable").
std::expected<HttpResponse, HttpError> http_send(const HttpRequest& request, const HttpOptions& options = {});

// Stands in for the network in tests and fuzz targets: while set, every
// http_send is answered by the hook instead. An empty hook restores the network.
using HttpSendHook = std::function<std::expected<HttpResponse, HttpError>(const HttpRequest&)>;
void set_http_send_hook_for_testing(HttpSendHook hook);

// Reason phrase of common statuses ("Too Many Requests"), or empty.
const char* http_reason_phrase(long status);

}  // namespace vorn_wallet
