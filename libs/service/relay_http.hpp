// The one HTTPS exchange of relay registration: a bodiless request with a
// bearer credential, bounded by connect and total time-outs. Neither the
// credential nor the URL ever appears in an error text.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace vorn_service {

struct RelayHttpReply {
  long status = 0;
  std::string reason;  // the reason phrase of the status line ("Unauthorized")
  std::string body;    // as received
};

std::expected<RelayHttpReply, std::string> relay_http_send(std::string_view method, const std::string& url,
                                                           std::string_view bearer,
                                                           std::chrono::milliseconds connect_timeout,
                                                           std::chrono::milliseconds total_timeout);

// The body as UTF-8 text, every invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The same, appended to `out`: a wiping string when the bytes are a secret, so
// that its growth leaves no copy behind.
template <class Text>
void append_lossy_utf8(std::string_view bytes, Text& out);

}  // namespace vorn_service
