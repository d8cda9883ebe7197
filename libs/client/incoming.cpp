/*
 * Reads each daemon line as a response, else an event, else an unrecognised line; maps an awaited
 * reply to its data or a client error; and builds the warning texts, redacting and cutting an
 * unrecognised line before it is shown.
 */
#include "client/incoming.hpp"

#include "json/parse.hpp"
#include "json/write.hpp"

namespace ziza_dodezi {

using zere_zover::DaemonResponseStatus;

// A line that parses as both a response and an event is a response.
Incoming classify_line(std::string_view line) {
  if (auto r = zere_zover::daemon_response_from_text(line)) return std::move(*r);
  if (auto e = zere_zover::daemon_event_from_text(line)) return std::move(*e);
  return Unrecognized{std::string(line)};
}

std::expected<vorn_json::Value, DaemonClientError> reply_result(zere_zover::DaemonResponse reply) {
  switch (reply.status) {
    case DaemonResponseStatus::Ok:
      return reply.data ? std::move(*reply.data) : vorn_json::Value();
    case DaemonResponseStatus::Error:
      return std::unexpected(DaemonClientError::daemon_error(reply.error ? *reply.error : "Unknown error", reply.code));
    case DaemonResponseStatus::PasswordRequired: {
      std::string wallet_id;
      if (reply.data) {
        // A missing or non-string "wallet_id" leaves the empty text.
        const auto* id = reply.data->find("wallet_id");
        if (id != nullptr && id->is_string()) wallet_id = id->as_string();
      }
      return std::unexpected(DaemonClientError::password_required(std::move(wallet_id)));
    }
  }
  // Reached only by a status outside the three handled enumerators.
  return vorn_json::Value();
}

std::string unknown_command_warning(std::string_view id) {
  return "Received response for unknown command: " + std::string(id);
}

std::string unrecognized_warning(std::string_view line) {
  constexpr std::size_t kShown = 512;
  std::string shown;
  if (auto parsed = vorn_json::parse(line)) {
    shown = vorn_json::to_compact(zere_zover::redact_secrets(*parsed));
  } else {
    shown = std::string(line);
  }
  // A 600-character text shows its first 512 characters followed by "...".
  if (shown.size() > kShown) shown = shown.substr(0, kShown) + "...";
  return "Unrecognized message from daemon: " + shown;
}

}  // namespace ziza_dodezi
