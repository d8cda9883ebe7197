/*
 * Sends one bodiless HTTP request through the curl entry points that curl_library() supplies. The
 * write and header callbacks collect the body and the last status line into an Exchange, which is
 * then turned into a RelayHttpReply or an error text. The lossy UTF-8 conversion beside it turns
 * reply bytes into text, for plain strings and for the wallet's secret storage.
 */
#include "service/relay_http.hpp"

#include <memory>

#include "wallet/curl_library.hpp"
#include "wallet/http_client.hpp"
#include "wallet/secret_buffer.hpp"

namespace vorn_service {

namespace {

// Largest body kept is 1024 * 1024 = 1,048,576 bytes; a reply one byte longer fails the exchange.
constexpr std::size_t kMaxBody = 1024 * 1024;

struct Exchange {
  std::string body;
  std::string status_line;
  bool too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::size_t n = size * count;
  // Returning 0 instead of n makes curl abort the transfer; too_large lets relay_http_send name
  // the cause instead of curl's write error.
  if (ex->body.size() + n > kMaxBody) {
    ex->too_large = true;
    return 0;
  }
  ex->body.append(data, n);
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  std::string_view line(data, size * count);
  // Every new status line (after a redirect or 100 Continue) replaces the last.
  if (line.substr(0, 5) == "HTTP/") ex->status_line = std::string(line);
  return size * count;
}

// "HTTP/1.1 401 Unauthorized\r\n" -> "Unauthorized".
std::string reason_of(const std::string& status_line) {
  auto first = status_line.find(' ');
  if (first == std::string::npos) return {};
  auto second = status_line.find(' ', first + 1);
  // A status line with no reason phrase, such as HTTP/2 401, has a single space and yields empty
  // text.
  if (second == std::string::npos) return {};
  std::string reason = status_line.substr(second + 1);
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' '))
    reason.pop_back();
  return reason;
}

}  // namespace

template <class Text>
void append_lossy_utf8(std::string_view s, Text& out) {
  out.reserve(out.size() + s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Length comes from the lead byte: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a
    // continuation byte or 0xF8 and above gives 0, which is invalid.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len != 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok && len > 1) {
      // The mask keeps the lead byte's payload bits (0x1F for two bytes); for C3 A9 that gives
      // (0x03 << 6) | 0x29 = 0xE9.
      std::uint32_t cp = c & (0x7F >> len);
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
      const std::uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
      // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and
      // surrogates.
      ok = cp >= min[len] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      // One U+FFFD per rejected byte, then the scan resumes at the next byte, so E2 82 followed by
      // A gives two replacements and then A.
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
}

// The template is defined here, so only these two text types link.
template void append_lossy_utf8(std::string_view, std::string&);
template void append_lossy_utf8(std::string_view, vorn_wallet::SecretString::Storage&);

std::string lossy_utf8(std::string_view s) {
  std::string out;
  append_lossy_utf8(s, out);
  return out;
}

std::expected<RelayHttpReply, std::string> relay_http_send(std::string_view method, const std::string& url,
                                                           std::string_view bearer,
                                                           std::chrono::milliseconds connect_timeout,
                                                           std::chrono::milliseconds total_timeout) {
  const vorn_wallet::CurlLibrary* api = vorn_wallet::curl_library();
  if (api == nullptr) return std::unexpected(std::string("cannot start an HTTP request"));
  // The handle is freed by easy_cleanup on every return path.
  std::unique_ptr<CURL, decltype(api->easy_cleanup)> curl(api->easy_init(), api->easy_cleanup);
  if (!curl) return std::unexpected(std::string("cannot start an HTTP request"));
  Exchange ex;
  std::string auth = "Authorization: Bearer " + std::string(bearer);
  std::unique_ptr<curl_slist, decltype(api->slist_free_all)> headers(api->slist_append(nullptr, auth.c_str()),
                                                                     api->slist_free_all);
  // The credential's copy is wiped once curl has its own.
  std::fill(auth.begin(), auth.end(), '\0');
  std::string verb(method);
  char error[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  api->easy_setopt(h, CURLOPT_URL, url.c_str());
  api->easy_setopt(h, CURLOPT_CUSTOMREQUEST, verb.c_str());
  // An empty body of size 0 is set so that curl sends the POST without reading a body from its
  // read callback.
  if (verb == "POST") {
    api->easy_setopt(h, CURLOPT_POST, 1L);
    api->easy_setopt(h, CURLOPT_POSTFIELDS, "");
    api->easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L);
  }
  api->easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  api->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are not followed, so a 3xx reply comes back as its status.
  api->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  api->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  api->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout.count()));
  api->easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(total_timeout.count()));
  api->easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  api->easy_setopt(h, CURLOPT_WRITEDATA, &ex);
  api->easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  api->easy_setopt(h, CURLOPT_HEADERDATA, &ex);
  api->easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  CURLcode rc = api->easy_perform(h);
  if (rc != CURLE_OK) {
    // Checked first, because an oversized body ends as a curl write error whose text would hide
    // the cause.
    if (ex.too_large) return std::unexpected(std::string("reply body too large"));
    std::string text = error[0] != '\0' ? std::string(error) : std::string(api->easy_strerror(rc));
    return std::unexpected(text);
  }
  RelayHttpReply reply;
  api->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  reply.reason = reason_of(ex.status_line);
  // When the status line carried no reason phrase, one is derived from the code.
  if (reply.reason.empty()) reply.reason = vorn_wallet::http_reason_phrase(reply.status);
  reply.body = std::move(ex.body);
  return reply;
}

}  // namespace vorn_service
