// What a client makes of one line from the daemon, and of the reply it waited for.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "client/error.hpp"
#include "json/value.hpp"
#include "proto/daemon_messages.hpp"

namespace ziza_dodezi {

struct Unrecognized {
  std::string line;
};

// A line that reads as a response is one; else one that reads as an event; else
// it is unrecognised.
using Incoming = std::variant<zere_zover::DaemonResponse, zere_zover::DaemonEvent, Unrecognized>;
Incoming classify_line(std::string_view line);

// "ok": the data (JSON null when absent); "error": DaemonError with the text or
// "Unknown error"; "password_required": PasswordRequired with the data's
// "wallet_id" string, or the empty text.
std::expected<vorn_json::Value, DaemonClientError> reply_result(zere_zover::DaemonResponse reply);

// The warning texts of the request loop. An unrecognised line is shown with its
// credentials redacted when it is JSON, cut short when it is long.
std::string unknown_command_warning(std::string_view id);
std::string unrecognized_warning(std::string_view line);

}  // namespace ziza_dodezi
