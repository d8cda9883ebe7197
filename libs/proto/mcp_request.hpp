// One operation an AI agent asks of the daemon, tagged by "type" with the name
// of the bridge tool that sends it.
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
#include "proto/slk_grant_input.hpp"
#include "proto/token_constraint_input.hpp"
#include "proto/tx_filter.hpp"

namespace zere_zover {

// The network of a contact added without one.
std::string default_network();

struct McpRequest {
  struct WalletReceive {
    std::string request_id;
    std::string wallet_name;
    bool operator==(const WalletReceive&) const = default;
  };
  struct WalletSend {
    std::string request_id;
    std::string wallet_name;
    std::string recipient;
    std::string amount;  // SOL, decimal text
    bool operator==(const WalletSend&) const = default;
  };
  struct WalletList {
    std::string request_id;
    bool operator==(const WalletList&) const = default;
  };
  // The grant's fields are read and written among the request's own, flat.
  struct RequestSlk : SlkGrantInput {
    std::string request_id;
    std::string name;
    std::vector<std::string> wallet_names;
    std::uint64_t duration_secs = 0;
    bool operator==(const RequestSlk&) const = default;
  };
  struct GetSlkInfo {
    std::string request_id;
    std::string token;  // empty: the newest active key
    bool operator==(const GetSlkInfo&) const = default;
  };
  struct WalletTokenList {
    std::string request_id;
    std::string wallet_name;
    bool operator==(const WalletTokenList&) const = default;
  };
  struct WalletTokenSend {
    std::string request_id;
    std::string wallet_name;
    std::string mint;
    std::string recipient;
    std::string amount;
    bool operator==(const WalletTokenSend&) const = default;
  };
  struct WalletDetails {
    std::string request_id;
    std::string wallet_name;
    bool operator==(const WalletDetails&) const = default;
  };
  struct WalletBalance {
    std::string request_id;
    std::string wallet_name;
    bool operator==(const WalletBalance&) const = default;
  };
  struct WalletTransactions {
    std::string request_id;
    std::string wallet_name;
    std::optional<TxFilter> filter;
    bool operator==(const WalletTransactions&) const = default;
  };
  struct AddressBookList {
    std::string request_id;
    bool operator==(const AddressBookList&) const = default;
  };
  struct AddressBookAdd {
    std::string request_id;
    std::string name;
    std::string address;
    std::string network = default_network();
    std::optional<std::string> memo;  // left out of the JSON when none
    bool operator==(const AddressBookAdd&) const = default;
  };
  struct SlkRevoke {
    std::string request_id;
    std::string token;
    bool operator==(const SlkRevoke&) const = default;
  };
  struct WalletSwap {
    std::string request_id;
    std::string wallet_name;
    std::string input_mint;
    std::string output_mint;
    std::string amount;
    std::optional<std::uint16_t> slippage_bps;
    std::optional<std::string> platform;
    bool operator==(const WalletSwap&) const = default;
  };
  struct WcConnect {
    std::string request_id;
    std::string uri;
    bool operator==(const WcConnect&) const = default;
  };
  struct WcSessions {
    std::string request_id;
    bool operator==(const WcSessions&) const = default;
  };
  struct WcDisconnect {
    std::string request_id;
    std::string session;
    bool operator==(const WcDisconnect&) const = default;
  };

  using Kind = std::variant<WalletReceive, WalletSend, WalletList, RequestSlk, GetSlkInfo, WalletTokenList,
                            WalletTokenSend, WalletDetails, WalletBalance, WalletTransactions, AddressBookList,
                            AddressBookAdd, SlkRevoke, WalletSwap, WcConnect, WcSessions, WcDisconnect>;
  Kind kind;

  bool operator==(const McpRequest&) const = default;
};

// The 17 tags in declared order ("wallet_receive" ... "wc_disconnect").
std::span<const std::string_view> mcp_request_tags();
std::string_view tag(const McpRequest& r);
// The variant's request_id; present for every kind.
std::optional<std::string> request_id(const McpRequest& r);

// The wallet name a request of one wallet carries; none for other kinds.
const std::string* named_wallet(const McpRequest& r);
std::string* named_wallet(McpRequest& r);

// Compact JSON text, "type" first, fields in declared order.
std::string to_json(const McpRequest& r);
vorn_json::Value to_value(const McpRequest& r);
// From a socket line: exactly one JSON value, whitespace around it allowed.
std::expected<McpRequest, vorn_json::Error> mcp_request_from_text(std::string_view text);
std::expected<McpRequest, vorn_json::Error> read_mcp_request(vorn_json::In in);
// Key tokens are redacted.
std::string debug_text(const McpRequest& r);

}  // namespace zere_zover

template <>
struct vorn_core::json::Codec<zere_zover::McpRequest> {
  static std::expected<zere_zover::McpRequest, Error> read(In in) { return zere_zover::read_mcp_request(in); }
  static Value write(const zere_zover::McpRequest& r) { return zere_zover::to_value(r); }
  static void debug(std::string& out, const zere_zover::McpRequest& r) { out += zere_zover::debug_text(r); }
};
