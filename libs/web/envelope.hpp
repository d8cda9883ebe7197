// The JSON envelope of every API answer: {"data":..,"ok":true} or {"error":..,"ok":false}.
#pragma once

#include <optional>
#include <string>

#include "json/value.hpp"
#include "web/http_types.hpp"

namespace vorn_web::api {

// Status 200 and the success envelope; object keys come out in byte order.
HttpReply ok(vorn_json::Value data);
// Status 200 and the failure envelope.
HttpReply err(std::string text);
// {"ok":false,"password_required":true,"wallet_id":..}: the page asks for the
// password, unlocks and tries again.
HttpReply password_required(std::string wallet_id);
// {"answer_lost":true,"error":..,"not_known":..,"ok":false}: the action may
// have reached the daemon, whose answer was lost with the connection; the page
// reads the outcome once the daemon is back. `not_known` (left out when none)
// is what the page says then of a send whose signature never came back: no
// outcome the daemon keeps can be told to be its own.
HttpReply answer_lost_reply(std::string text, std::optional<std::string> not_known);

}  // namespace vorn_web::api
