// The one answer to an agent request, tagged by "type".
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/json_binding.hpp"
#include "core/slk_validation_error.hpp"
#include "proto/response_records.hpp"

namespace zere_zover {

// The kinds of McpResponse, declared apart so that each is complete before the
// variant over them is.
namespace mcp_response {

// Tagged "auth_result"; execution_outcome counts it as a success whatever approved holds.
struct AuthResult {
  std::string id;
  bool approved = false;
  bool operator==(const AuthResult&) const = default;
};
struct WalletAddress {
  std::string request_id;
  std::string address;
  std::string network;
  bool operator==(const WalletAddress&) const = default;
};
// Tagged "transaction_result". When success is false and error is none, execution_outcome reports
// "Failed"; a signature is kept in the outcome even on failure, and error is dropped on success.
struct TransactionResult {
  std::string request_id;
  bool success = false;
  std::optional<std::string> signature;
  std::optional<std::string> error;
  // Why it was refused, as a word a program can test: "earlier_send_may_land"
  // when an earlier same payment may have landed. Left out when none.
  std::optional<std::string> code = std::nullopt;
  bool operator==(const TransactionResult&) const = default;
};
struct WalletList {
  std::string request_id;
  std::vector<WalletInfo> wallets;
  bool operator==(const WalletList&) const = default;
};
// Tagged "error" and built by error_response; it always gives a failed outcome with message as its
// error.
struct Error {
  std::optional<std::string> request_id;  // none when the request line could not be read
  std::string message;
  bool operator==(const Error&) const = default;
};
// approved false gives a failed outcome carrying message; approved true with no token is still a
// success to execution_outcome, but it is worded "SLK APPROVED but no token returned" when
// rendered.
struct SlkCreated {
  std::string request_id;
  std::optional<std::string> token;
  bool approved = false;
  std::string message;
  bool operator==(const SlkCreated&) const = default;
};
// The message() of error feeds both the rendered "SLK ERROR: " text and the outcome's error.
struct SlkValidationError {
  std::optional<std::string> request_id;
  vorn_core::SlkValidationError error;
  bool operator==(const SlkValidationError&) const = default;
};
// found and info are separate, so found true with no info is a valid value, worded by
// kSlkInfoFoundWithoutInfo.
struct SlkInfo {
  std::string request_id;
  bool found = false;
  std::optional<SlkInfoData> info;
  bool operator==(const SlkInfo&) const = default;
};
struct TokenList {
  std::string request_id;
  std::vector<TokenInfo> tokens;
  bool operator==(const TokenList&) const = default;
};
// Same outcome rules as TransactionResult; mint is a required string on top of them.
struct TokenTransactionResult {
  std::string request_id;
  bool success = false;
  std::optional<std::string> signature;
  std::optional<std::string> error;
  std::string mint;
  std::optional<std::string> code = std::nullopt;  // as TransactionResult's
  bool operator==(const TokenTransactionResult&) const = default;
};
struct WalletDetails {
  std::string request_id;
  std::string name;
  std::string short_id;
  std::string address;
  std::string network;
  bool operator==(const WalletDetails&) const = default;
};
struct WalletBalance {
  std::string request_id;
  std::string sol_balance;
  std::vector<TokenInfo> tokens;
  bool operator==(const WalletBalance&) const = default;
};
struct WalletTransactions {
  std::string request_id;
  std::vector<TxRecord> transactions;
  std::uint32_t total_count = 0;
  bool operator==(const WalletTransactions&) const = default;
};
struct AddressBookEntries {
  std::string request_id;
  std::vector<AddressBookContact> contacts;
  bool operator==(const AddressBookEntries&) const = default;
};
// id is a signed 64-bit number, unlike AuthResult's string id.
struct AddressBookEntry {
  std::string request_id;
  std::int64_t id = 0;
  std::string name;
  std::string address;
  std::string network;
  std::optional<std::string> memo;
  bool operator==(const AddressBookEntry&) const = default;
};
// revoked false gives a failed outcome carrying message.
struct SlkRevoked {
  std::string request_id;
  bool revoked = false;
  std::string message;
  bool operator==(const SlkRevoked&) const = default;
};
// platform_fee_bps defaults to 0 and, unlike the other trailing fields, is not optional; a
// successful swap keeps error in its outcome instead of clearing it.
struct SwapResult {
  std::string request_id;
  bool success = false;
  std::optional<std::string> signature;
  std::optional<std::string> error;
  std::string input_mint;
  std::string output_mint;
  std::string input_amount;
  std::optional<std::string> output_amount;
  std::optional<std::string> price_impact;
  std::optional<std::string> platform;
  std::uint16_t platform_fee_bps = 0;
  bool operator==(const SwapResult&) const = default;
};
// success false gives a failed outcome carrying message; this result and WcDisconnectResult are
// both worded by render_wc_result.
struct WcConnectResult {
  std::string request_id;
  bool success = false;
  std::string message;
  bool operator==(const WcConnectResult&) const = default;
};
struct WcSessionList {
  std::string request_id;
  std::vector<WcSessionData> sessions;
  bool operator==(const WcSessionList&) const = default;
};
struct WcDisconnectResult {
  std::string request_id;
  bool success = false;
  std::string message;
  bool operator==(const WcDisconnectResult&) const = default;
};

}  // namespace mcp_response

// Wraps the variant so that the kind's alternative alone decides the tag; the aliases let code
// name kinds as McpResponse::Error and so on.
struct McpResponse {
  using AuthResult = mcp_response::AuthResult;
  using WalletAddress = mcp_response::WalletAddress;
  using TransactionResult = mcp_response::TransactionResult;
  using WalletList = mcp_response::WalletList;
  using Error = mcp_response::Error;
  using SlkCreated = mcp_response::SlkCreated;
  using SlkValidationError = mcp_response::SlkValidationError;
  using SlkInfo = mcp_response::SlkInfo;
  using TokenList = mcp_response::TokenList;
  using TokenTransactionResult = mcp_response::TokenTransactionResult;
  using WalletDetails = mcp_response::WalletDetails;
  using WalletBalance = mcp_response::WalletBalance;
  using WalletTransactions = mcp_response::WalletTransactions;
  using AddressBookEntries = mcp_response::AddressBookEntries;
  using AddressBookEntry = mcp_response::AddressBookEntry;
  using SlkRevoked = mcp_response::SlkRevoked;
  using SwapResult = mcp_response::SwapResult;
  using WcConnectResult = mcp_response::WcConnectResult;
  using WcSessionList = mcp_response::WcSessionList;
  using WcDisconnectResult = mcp_response::WcDisconnectResult;

  using Kind = std::variant<AuthResult, WalletAddress, TransactionResult, WalletList, Error, SlkCreated,
                            SlkValidationError, SlkInfo, TokenList, TokenTransactionResult, WalletDetails,
                            WalletBalance, WalletTransactions, AddressBookEntries, AddressBookEntry, SlkRevoked,
                            SwapResult, WcConnectResult, WcSessionList, WcDisconnectResult>;
  // A default-constructed McpResponse holds the first alternative, an AuthResult with an empty id
  // and approved false.
  Kind kind;

  // Responses of different kinds compare unequal; responses of the same kind compare member by
  // member.
  bool operator==(const McpResponse&) const = default;
};

// An "error" response.
McpResponse error_response(std::optional<std::string> request_id, std::string message);

// The 20 tags in declared order ("auth_result" ... "wc_disconnect_result").
std::span<const std::string_view> mcp_response_tags();
// The "type" tag of r's active kind, one of the entries of mcp_response_tags().
std::string_view tag(const McpResponse& r);

// The tagged Value that both to_json forms print.
vorn_json::Value to_value(const McpResponse& r);
// One line: no whitespace between tokens, no line break.
std::string to_json(const McpResponse& r);
// Indented by two spaces per level, as the agent command line prints it.
std::string to_json_pretty(const McpResponse& r);
// Parses a whole text; the error is the reader's, as read_mcp_response gives it.
std::expected<McpResponse, vorn_json::Error> mcp_response_from_text(std::string_view text);
std::expected<McpResponse, vorn_json::Error> read_mcp_response(vorn_json::In in);
// One line for diagnostic logs; key tokens are redacted.
std::string debug_text(const McpResponse& r);

}  // namespace zere_zover

// Lets McpResponse sit as a member of other described records, such as RelayMessage::Response's
// response, by forwarding to the free functions above.
template <>
struct vorn_core::json::Codec<zere_zover::McpResponse> {
  static std::expected<zere_zover::McpResponse, Error> read(In in) { return zere_zover::read_mcp_response(in); }
  static Value write(const zere_zover::McpResponse& r) { return zere_zover::to_value(r); }
  // Appends to out rather than replacing its contents.
  static void debug(std::string& out, const zere_zover::McpResponse& r) { out += zere_zover::debug_text(r); }
};
