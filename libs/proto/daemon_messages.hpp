// The three messages of the daemon's client socket: commands from clients, one
// response per command, and events pushed to every connection. One compact JSON
// object per line, ended by a line feed.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/read.hpp"
#include "json/value.hpp"
#include "proto/daemon_action.hpp"
#include "proto/daemon_error_code.hpp"

namespace zere_zover {

// The client socket's file name in the socket directory.
inline constexpr std::string_view kClientSocketName = "vorn.sock";

struct DaemonCommand {
  std::string id;  // chosen by the client, carried back by the response
  DaemonAction action;
  bool operator==(const DaemonCommand&) const = default;
};

enum class DaemonResponseStatus : std::uint8_t { Ok, Error, PasswordRequired };

struct DaemonResponse {
  std::string id;  // empty when the command line could not be read at all
  DaemonResponseStatus status = DaemonResponseStatus::Ok;
  std::optional<vorn_json::Value> data;  // present-but-null is written as "data":null
  std::optional<std::string> error;
  // What kind of failure the error is, for those a client tells apart (see
  // DaemonErrorCode); written as "code" only when there is one.
  std::optional<DaemonErrorCode> code = std::nullopt;
  bool operator==(const DaemonResponse&) const = default;
};

enum class DaemonEventType : std::uint8_t {
  RequestReceived,
  RequestResolved,
  BalanceUpdated,
  TokensUpdated,
  SlkChanged,
  WcSessionEvent,
  Shutdown,
  RelayStateChanged,
  // A kept send's outcome became known: {"recipient", "signature", "state", "text", "wallet_id"}.
  SendSettled,
};

struct DaemonEvent {
  DaemonEventType event = DaemonEventType::RequestReceived;
  vorn_json::Value data;  // null when the event has no payload
  bool operator==(const DaemonEvent&) const = default;
};

// "ok", "error", "password_required".
std::string_view wire_text(DaemonResponseStatus s);
// "request_received", ... (the wire form).
std::string_view wire_text(DaemonEventType t);
// "RequestReceived", ... (how an event type is shown by name).
std::string_view display_name(DaemonEventType t);

// ---- Building responses and events ----

DaemonResponse ok_response(std::string id, std::optional<vorn_json::Value> data = std::nullopt);
DaemonResponse error_response(std::string id, std::string error,
                              std::optional<DaemonErrorCode> code = std::nullopt);
// Data {"wallet_id": id}, no error text.
DaemonResponse password_required_response(std::string id, std::string wallet_id);
// The reply to a line that could not be read as a command: empty id, status
// error, "Invalid command: " + the reader's message with its position.
DaemonResponse invalid_command_response(const vorn_json::Error& reader_error);
// {"action":..,"description":..,"request_id":..}
DaemonEvent request_received_event(std::string request_id, std::string action, std::string description);

// ---- Writing: compact JSON; generic data has its object keys in byte order ----

vorn_json::Value to_value(const DaemonCommand& c);
vorn_json::Value to_value(const DaemonResponse& r);
vorn_json::Value to_value(const DaemonEvent& e);
std::string to_json(const DaemonCommand& c);
std::string to_json(const DaemonResponse& r);
std::string to_json(const DaemonEvent& e);
// The JSON text followed by one line feed: one message on the socket.
std::string to_line(const DaemonCommand& c);
std::string to_line(const DaemonResponse& r);
std::string to_line(const DaemonEvent& e);

// ---- Reading one line (without its line feed; surrounding white space allowed) ----

std::expected<DaemonCommand, vorn_json::Error> read_daemon_command(vorn_json::In in);
std::expected<DaemonResponse, vorn_json::Error> read_daemon_response(vorn_json::In in);
std::expected<DaemonEvent, vorn_json::Error> read_daemon_event(vorn_json::In in);
std::expected<DaemonCommand, vorn_json::Error> daemon_command_from_text(std::string_view line);
std::expected<DaemonResponse, vorn_json::Error> daemon_response_from_text(std::string_view line);
std::expected<DaemonEvent, vorn_json::Error> daemon_event_from_text(std::string_view line);

// ---- Debug renderings (credentials redacted) ----

// A copy of `v` in which every member whose key names a credential (password,
// seed phrase, private key, key token, secrets, pairing URI) holds "[REDACTED]".
vorn_json::Value redact_secrets(const vorn_json::Value& v);
std::string debug_text(const DaemonCommand& c);
std::string debug_text(const DaemonResponse& r);
std::string debug_text(const DaemonEvent& e);

}  // namespace zere_zover
