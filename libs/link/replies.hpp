// The one text that a tool call hands back to the agent: the success texts of
// each expected response and the common rules for every other outcome.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "link/log.hpp"
#include "link/socket.hpp"
#include "proto/mcp_response.hpp"

namespace vorn_link {

using zere_zover::McpResponse;

inline constexpr std::string_view kUnexpectedReply = "ERROR: Unexpected response type";
inline constexpr std::string_view kUnreachablePrefix = "ERROR: Could not reach VORN TUI: ";

// ---- Success texts ----

std::string wallet_list_reply(const McpResponse::WalletList& r);
std::string wallet_balance_reply(const McpResponse::WalletBalance& r);
std::string wallet_details_reply(const McpResponse::WalletDetails& r);
std::string wallet_receive_reply(const McpResponse::WalletAddress& r);
std::string token_list_reply(const McpResponse::TokenList& r);
std::string transactions_reply(const McpResponse::WalletTransactions& r);
std::string address_book_list_reply(const McpResponse::AddressBookEntries& r);
std::string address_book_add_reply(const McpResponse::AddressBookEntry& r);
std::string send_reply(const McpResponse::TransactionResult& r);
std::string token_send_reply(const McpResponse::TokenTransactionResult& r);
std::string swap_reply(const McpResponse::SwapResult& r);
std::string slk_revoke_reply(const McpResponse::SlkRevoked& r);
std::string request_slk_reply(const McpResponse::SlkCreated& r);
std::string slk_info_reply(const McpResponse::SlkInfo& r);
std::string wc_connect_reply(const McpResponse::WcConnectResult& r);
std::string wc_disconnect_reply(const McpResponse::WcDisconnectResult& r);
std::string wc_sessions_reply(const McpResponse::WcSessionList& r);

// Basis points as a percentage in the shortest exact decimal form: 50 -> "0.5".
std::string fee_percent_text(std::uint16_t bps);
// The first 16 bytes of a topic, cut back to a whole UTF-8 character.
std::string topic_prefix(std::string_view topic);

// ---- Every other outcome ----

// How one tool words its events for outcomes other than its expected response.
struct ToolEvents {
  std::string_view tool;
  bool keyed = false;  // "slk_validation_error" is a key error, not an unexpected answer
  std::vector<log::Field> error_fields;
  std::string_view unexpected_message;
  bool for_swap = false;  // wallet_swap words three events "... for swap"
};

// An "error", a key error, any other response or a failed exchange, with its event.
std::string other_outcome_reply(const SocketResult& outcome, const ToolEvents& events);

// One tool call's answer: its text, and whether it reports a failure (the
// client reads that as the result's "isError").
struct ToolReply {
  std::string text;
  bool is_error = false;
  // For a call that pays: told once the reply reached the agent, or not.
  std::shared_ptr<AnswerReceipt> receipt = nullptr;
  friend bool operator==(const ToolReply& a, const ToolReply& b) {
    return a.text == b.text && a.is_error == b.is_error;
  }
};

// Whether an expected response says that the operation failed: a transfer,
// swap or WalletConnect call without success, a revoke that revoked nothing, a
// key request the human refused.
template <class Response>
bool reports_failure(const Response& r) {
  if constexpr (requires { r.success; })
    return !r.success;
  else if constexpr (requires { r.revoked; })
    return !r.revoked;
  else if constexpr (requires { r.approved; })
    return !r.approved;
  else if constexpr (requires { r.found; })
    return !r.found;
  else
    return false;
}

template <class Expected, class Render>
ToolReply reply_for(const SocketResult& outcome, const ToolEvents& events, Render render) {
  if (outcome) {
    if (const auto* expected = std::get_if<Expected>(&outcome->kind))
      return ToolReply{render(*expected), reports_failure(*expected)};
  }
  return ToolReply{other_outcome_reply(outcome, events), true};
}

}  // namespace vorn_link
