/*
 * Sends a GET or POST request with the lazily loaded libcurl, or through a test hook when one is
 * installed. The request is checked first, then an easy handle is configured with protocols,
 * redirects, timeouts, a body cap, an optional extra CA bundle and an optional abandon flag read
 * by the progress callback. The reply body gathers in a BodySink capped at max_body, and libcurl
 * codes and non-2xx statuses are turned into HttpError kinds. The hook is a process-wide value
 * guarded by a mutex.
 */
#include "wallet/http_client.hpp"

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "wallet/curl_library.hpp"

namespace vorn_wallet {
namespace {

std::mutex hook_mu;  // guards hook
HttpSendHook hook;  // protected by hook_mu

// The hook is copied under the lock, so it runs without holding the mutex, and a replacement does
// not affect a call already in progress.
HttpSendHook current_hook() {
  std::lock_guard lock(hook_mu);
  return hook;
}

struct BodySink {
  std::string body;
  std::size_t limit = 0;
  bool overflow = false;
};

// Returning fewer bytes than offered makes libcurl stop with CURLE_WRITE_ERROR. The overflow flag
// lets transport_error tell the cap apart from other write errors; for example, with limit 1000
// and 900 bytes held, a 200-byte chunk trips it.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t n = size * count;
  if (sink->body.size() + n > sink->limit) {
    sink->overflow = true;
    return 0;  // aborts the transfer
  }
  sink->body.append(data, n);
  return n;
}

// Cuts a transfer whose options were abandoned meanwhile.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A nonzero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK, which is reported with
  // kAbandonedText.
  return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// A CR or LF would split a header into extra lines, so any name or value containing one is
// refused.
bool valid_header_part(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

// Owns the easy handle and header list, so every early return in http_send releases both.
struct CurlHandle {
  explicit CurlHandle(const CurlLibrary& curl) : api(curl), h(curl.easy_init()) {}
  ~CurlHandle() {
    api.slist_free_all(headers);
    if (h) api.easy_cleanup(h);
  }
  const CurlLibrary& api;
  CURL* h;
  curl_slist* headers = nullptr;
};

std::optional<std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return std::move(out).str();
}

// The system's certificate authorities followed by those of `extra_file`, as one PEM text.
std::expected<std::string, HttpError> ca_bundle_with(const CurlLibrary& api, CURL* h, const std::string& extra_file) {
  // An unreadable extra file fails the request rather than silently falling back to the system
  // authorities alone.
  auto extra = read_whole_file(extra_file);
  if (!extra) return std::unexpected(HttpError{HttpFailure::InvalidRequest, 0, "cannot read the extra CA file"});
  std::string bundle;
  char* system_file = nullptr;
  // CURLINFO_CAINFO gives libcurl's default CA file path; if it is unavailable or unreadable, the
  // bundle holds only the extra file.
  if (api.easy_getinfo(h, CURLINFO_CAINFO, &system_file) == CURLE_OK && system_file != nullptr) {
    bundle = read_whole_file(system_file).value_or(std::string());
  }
  // The newline keeps the last system certificate and the first extra one apart when the system
  // file lacks a trailing newline.
  return bundle + "\n" + *extra;
}

HttpError transport_error(const CurlLibrary& api, CURLcode code, const BodySink& sink, const HttpOptions& options) {
  auto reason = api.easy_strerror;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return {HttpFailure::Timeout, 0,
              "request timed out after " + std::to_string(options.total_timeout.count()) + " ms"};
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return {HttpFailure::Connect, 0, std::string("connection failed: ") + reason(code)};
    case CURLE_WRITE_ERROR:
      // A write error without the overflow flag falls through to the generic "request failed"
      // text.
      if (sink.overflow) {
        return {HttpFailure::TooLarge, 0,
                "reply body is longer than " + std::to_string(options.max_body) + " bytes"};
      }
      break;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      return {HttpFailure::Transport, 0, std::string("connection closed before a complete reply: ") +
                                             reason(code)};
    case CURLE_ABORTED_BY_CALLBACK:
      return {HttpFailure::Transport, 0, std::string(kAbandonedText)};
    case CURLE_UNSUPPORTED_PROTOCOL:
      // With https_only, a plain-http URL or redirect surfaces as an unsupported protocol and is
      // reported as an invalid request.
      if (options.https_only) return {HttpFailure::InvalidRequest, 0, "only HTTPS addresses, redirects included"};
      [[fallthrough]];
    case CURLE_URL_MALFORMAT:
      return {HttpFailure::InvalidRequest, 0, std::string("invalid request URL: ") + reason(code)};
    default:
      break;
  }
  return {HttpFailure::Transport, 0, std::string("request failed: ") + reason(code)};
}

}  // namespace

// Unlisted statuses give an empty phrase, so the caller appends nothing.
const char* http_reason_phrase(long status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

void set_http_send_hook_for_testing(HttpSendHook h) {
  std::lock_guard lock(hook_mu);
  hook = std::move(h);
}

// The abandon flag is checked before the hook, so hooked calls also see abandonment; the hook
// skips header and method validation and never loads libcurl.
std::expected<HttpResponse, HttpError> http_send(const HttpRequest& request, const HttpOptions& options) {
  if (options.abandon && options.abandon->load())
    return std::unexpected(HttpError{HttpFailure::Transport, 0, std::string(kAbandonedText)});
  if (auto h = current_hook()) return h(request);
  const CurlLibrary* api = curl_library();
  for (const auto& h : request.headers) {
    if (!valid_header_part(h.name) || !valid_header_part(h.value) || h.name.empty()) {
      return std::unexpected(HttpError{HttpFailure::InvalidRequest, 0, "invalid header value for " + h.name});
    }
  }
  if (request.method != "GET" && request.method != "POST") {
    return std::unexpected(HttpError{HttpFailure::InvalidRequest, 0, "unsupported method " + request.method});
  }

  // The library load happens above, but its failure is reported only after the request itself has
  // been validated.
  if (api == nullptr) return std::unexpected(HttpError{HttpFailure::Transport, 0, "could not start an HTTP client"});
  CurlHandle c(*api);
  if (!c.h) return std::unexpected(HttpError{HttpFailure::Transport, 0, "could not start an HTTP client"});
  BodySink sink;
  sink.limit = options.max_body;

  api->easy_setopt(c.h, CURLOPT_URL, request.url.c_str());
  // Without NOSIGNAL, libcurl may use signals for timeouts, which is unsuitable in a multithreaded
  // process.
  api->easy_setopt(c.h, CURLOPT_NOSIGNAL, 1L);
  if (options.https_only) {
    api->easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, "https");
    api->easy_setopt(c.h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Redirects are followed only in https_only mode, at most five, and each must also be HTTPS.
    api->easy_setopt(c.h, CURLOPT_FOLLOWLOCATION, 1L);
    api->easy_setopt(c.h, CURLOPT_MAXREDIRS, 5L);
  } else {
    api->easy_setopt(c.h, CURLOPT_PROTOCOLS_STR, "http,https");
    api->easy_setopt(c.h, CURLOPT_FOLLOWLOCATION, 0L);
  }
  if (!options.extra_ca_file.empty()) {
    auto bundle = ca_bundle_with(*api, c.h, options.extra_ca_file);
    if (!bundle) return std::unexpected(std::move(bundle.error()));
    // CURL_BLOB_COPY makes libcurl keep its own copy, so the local bundle may be destroyed before
    // the transfer.
    curl_blob blob{bundle->data(), bundle->size(), CURL_BLOB_COPY};
    api->easy_setopt(c.h, CURLOPT_CAINFO_BLOB, &blob);
  }
  api->easy_setopt(c.h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  api->easy_setopt(c.h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
  if (options.abandon) {
    api->easy_setopt(c.h, CURLOPT_XFERINFOFUNCTION, &on_progress);
    // The const_cast is needed only to pass the pointer as void*; on_progress only loads the flag.
    api->easy_setopt(c.h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(options.abandon.get()));
    // The progress callback is called only once NOPROGRESS is cleared.
    api->easy_setopt(c.h, CURLOPT_NOPROGRESS, 0L);
  }
  api->easy_setopt(c.h, CURLOPT_WRITEFUNCTION, &on_body);
  api->easy_setopt(c.h, CURLOPT_WRITEDATA, &sink);
  api->easy_setopt(c.h, CURLOPT_USERAGENT, "vorn");
  // A reply that announces a body above the cap is refused before it is read.
  api->easy_setopt(c.h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body));
  if (request.method == "POST") {
    api->easy_setopt(c.h, CURLOPT_POST, 1L);
    // libcurl does not copy POSTFIELDS, so request.body must stay alive until easy_perform
    // returns, which it does here.
    api->easy_setopt(c.h, CURLOPT_POSTFIELDS, request.body.data());
    // The explicit size keeps bodies that contain NUL bytes intact.
    api->easy_setopt(c.h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }
  // No "Expect: 100-continue" round trip.
  c.headers = api->slist_append(c.headers, "Expect:");
  for (const auto& h : request.headers) {
    c.headers = api->slist_append(c.headers, (h.name + ": " + h.value).c_str());
  }
  api->easy_setopt(c.h, CURLOPT_HTTPHEADER, c.headers);

  CURLcode code = api->easy_perform(c.h);
  // A refusal from MAXFILESIZE is reported the same way as a body that overflowed while being
  // read, so both give TooLarge.
  if (code == CURLE_FILESIZE_EXCEEDED) {
    sink.overflow = true;
    code = CURLE_WRITE_ERROR;
  }
  if (code != CURLE_OK) return std::unexpected(transport_error(*api, code, sink, options));

  long status = 0;
  api->easy_getinfo(c.h, CURLINFO_RESPONSE_CODE, &status);
  // Any status outside 2xx is a Status error carrying the code; for example, 429 becomes "HTTP
  // status 429 Too Many Requests".
  if (status < 200 || status > 299) {
    std::string message = "HTTP status " + std::to_string(status);
    if (const char* reason = http_reason_phrase(status); *reason) message += std::string(" ") + reason;
    return std::unexpected(HttpError{HttpFailure::Status, status, std::move(message)});
  }
  return HttpResponse{status, std::move(sink.body)};
}

}  // namespace vorn_wallet
