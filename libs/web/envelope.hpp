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
// {"answer_lost":true,"command_id":..,"error":..,"not_known":..,"ok":false}:
// the action may have reached the daemon, whose answer was lost with the
// connection; the page reads the outcome once the daemon is back.
// `command_id` (left out when none) is the id of the command the daemon was
// sent: the kept send the daemon lists under it is this send, and no other.
// `not_known` (left out when none) is what the page says of a send the daemon
// lists under no such id: it was never kept, or how it ended cannot be told.
HttpReply answer_lost_reply(std::string text, std::optional<std::string> not_known,
                            std::optional<std::string> command_id);

}  // namespace vorn_web::api
