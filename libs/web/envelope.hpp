// The JSON envelope of every API answer: {"data":..,"ok":true} or {"error":..,"ok":false}.
#pragma once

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
// {"answer_lost":true,"error":..,"ok":false}: the action may have reached the
// daemon, whose answer was lost with the connection; the page reads the
// outcome once the daemon is back.
HttpReply answer_lost_reply(std::string text);

}  // namespace vorn_web::api
