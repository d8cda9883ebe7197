#include "web/reply_head.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/status.hpp>

namespace vorn_web {
namespace {

constexpr std::string_view kPagePolicy =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; connect-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'self'";

using Field = std::pair<std::string_view, std::string_view>;

// A header of that name replaces any earlier one, whatever the case of either.
void set(std::vector<Field>& fields, std::string_view name, std::string_view value) {
  std::erase_if(fields, [&](const Field& f) { return boost::beast::iequals(f.first, name); });
  fields.emplace_back(name, value);
}

}  // namespace

std::string reply_head(const HttpReply& reply, unsigned version, bool keep_alive, std::size_t body_size) {
  std::vector<Field> fields;
  fields.reserve(8 + reply.headers.size());
  if (!reply.content_type.empty()) fields.emplace_back("Content-Type", reply.content_type);
  // The pages move funds: no framing by other sites, no sniffing, and page
  // scripts may talk only to this server.
  fields.emplace_back("x-content-type-options", "nosniff");
  fields.emplace_back("x-frame-options", "DENY");
  fields.emplace_back("referrer-policy", "no-referrer");
  if (reply.content_type == kHtmlType) {
    fields.emplace_back("content-security-policy", kPagePolicy);
    // A page kept in the back/forward cache would keep its event stream.
    fields.emplace_back("Cache-Control", "no-store");
  }
  for (const auto& [name, value] : reply.headers) set(fields, name, value);
  // HTTP/1.1 keeps a connection unless told; HTTP/1.0 closes it unless told.
  if (version >= 11 && !keep_alive) set(fields, "Connection", "close");
  if (version < 11 && keep_alive) set(fields, "Connection", "keep-alive");
  const std::string length = std::to_string(body_size);
  set(fields, "Content-Length", length);

  const auto reason = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(reply.status));
  std::string out;
  out.reserve(512);
  out += "HTTP/";
  out += static_cast<char>('0' + version / 10);
  out += '.';
  out += static_cast<char>('0' + version % 10);
  out += ' ';
  out += std::to_string(reply.status);
  out += ' ';
  out.append(reason.data(), reason.size());
  out += "\r\n";
  for (const auto& [name, value] : fields) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  }
  out += "\r\n";
  return out;
}

}  // namespace vorn_web
