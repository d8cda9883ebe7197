// The fixed texts of "error" responses and agent-facing outcomes, defined once
// for the daemon, the agent bridge and the agent command line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/slk_status.hpp"

namespace zere_zover {

// Longest agent request line, its line feed counted.
inline constexpr std::size_t kMaxRequestLineBytes = 1'048'576;
// True when a line of `bytes` (line feed counted) may reach the request reader.
constexpr bool request_line_fits(std::size_t bytes) { return bytes <= kMaxRequestLineBytes; }
// "Message too large (max 1048576 bytes)"
std::string message_too_large();

inline constexpr std::string_view kRequestDenied = "Request denied by user";
inline constexpr std::string_view kRequestTimedOut = "Request timed out waiting for approval (5 minutes)";
inline constexpr std::string_view kRequestCancelled = "Request cancelled (approval channel dropped)";
inline constexpr std::string_view kSlkNotFoundOrInvalid = "SLK not found or invalid";
inline constexpr std::string_view kSlkCreationNeedsApproval =
    "SLK creation requires human approval. Use the TUI or Web UI to approve.";
inline constexpr std::string_view kSlkRevokedMessage = "SLK revoked";
inline constexpr std::string_view kSlkNotFoundMessage = "SLK not found";

// "Invalid request: " + the reader's error text.
std::string invalid_request(std::string_view reader_error);
std::string failed_to_store_request(std::string_view db_error);
// "SLK is Expired, not active"
std::string slk_not_active(vorn_core::SlkStatus status);
std::string slk_lookup_failed(std::string_view db_error);
std::string failed_to_look_up_slk(std::string_view db_error);
std::string failed_to_list_slks(std::string_view db_error);
std::string failed_to_revoke_slk(std::string_view db_error);
// "Operation 'wallet_sessions' is not supported via relay"; the action is the
// bridge tool name ("wallet_connect", "wallet_sessions", "wallet_disconnect").
std::string not_supported_via_relay(std::string_view action);
// "Wallet '<as given>' not found"
std::string wallet_not_found(std::string_view wallet_text);
std::string invalid_amount(std::string_view amount_text);
std::string failed_to_list_address_book(std::string_view db_error);
std::string failed_to_add_contact(std::string_view db_error);
std::string rpc_error(std::string_view engine_error);

// The diagnostic line the agent-socket client logs for each response read.
inline constexpr std::string_view kResponseLogPrefix = "TUI response: ";

}  // namespace zere_zover
