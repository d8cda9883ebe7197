// The status line and header block of an answer as one text, so that it goes
// out with its body in one gather write, without building an HTTP library
// message per answer.
#pragma once

#include <cstddef>
#include <string>

#include "web/http_types.hpp"

namespace vorn_web {

// `version` is the request's (11 for HTTP/1.1); `keep_alive` whether the
// connection stays open after this answer; `body_size` the body's length.
std::string reply_head(const HttpReply& reply, unsigned version, bool keep_alive, std::size_t body_size);

}  // namespace vorn_web
