// The records and enumerations the engine, the service and the daemon share.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codec/time.hpp"
#include "codec/uuid.hpp"
#include "json/read.hpp"
#include "wallet/secret_buffer.hpp"

namespace vorn_wallet {

// ---- Network ----

enum class Network { Solana, Bitcoin, Ethereum };

struct ParseNetworkError {
  std::string input;  // as given, before any case change
  std::string to_string() const { return "unknown network: " + input; }
};

std::string_view network_json_text(Network n);   // "solana", "bitcoin", "ethereum"
std::string_view network_debug_text(Network n);  // "Solana", "Bitcoin", "Ethereum"
std::uint8_t network_decimals(Network n);        // 9, 8, 18
std::string_view network_ticker(Network n);      // "SOL", "BTC", "ETH"
// "sol"/"solana", "btc"/"bitcoin", "eth"/"ethereum" in any letter case, nothing trimmed.
std::expected<Network, ParseNetworkError> parse_network(std::string_view text);
// Exactly the JSON texts.
std::expected<Network, vorn_json::Error> read_network(vorn_json::In in);

// ---- ProtectionLevel ----

enum class ProtectionLevel { Cleartext, Password, KeyFile };

struct ParseProtectionLevelError {
  std::string input;
  std::string to_string() const { return "unknown protection level: " + input; }
};

std::string_view protection_level_json_text(ProtectionLevel p);   // "cleartext", "password", "keyfile"
std::string_view protection_level_debug_text(ProtectionLevel p);  // "Cleartext", "Password", "KeyFile"
// "cleartext"/"clear"/"none", "password"/"pass"/"pin", "keyfile"/"file"/"url", any case.
std::expected<ProtectionLevel, ParseProtectionLevelError> parse_protection_level(std::string_view text);
std::expected<ProtectionLevel, vorn_json::Error> read_protection_level(vorn_json::In in);

// ---- TxDirection ----

enum class TxDirection { Sent, Received, Unknown };
std::string_view tx_direction_text(TxDirection d);  // "Sent", "Received", "Unknown"

// ---- Wallet ----

struct Wallet {
  vorn_codec::Uuid id;
  std::string name;
  Network network = Network::Solana;
  std::string public_address;
  std::string private_key_hash;  // 64 lower-case hex digits, or empty
  vorn_codec::UtcTime created_at{};
  std::uint64_t balance = 0;
  ProtectionLevel protection_level = ProtectionLevel::Password;
  std::uint64_t unlock_timeout_secs = 0;
  std::optional<std::string> custom_cluster;
  std::optional<std::string> custom_rpc_url;
  std::uint64_t auto_refresh_secs = 0;
  std::optional<std::string> key_file_path;
  bool pinned = false;

  friend bool operator==(const Wallet&, const Wallet&) = default;
};

// "address" is accepted in place of "public_address"; private_key_hash,
// auto_refresh_secs and pinned default when absent.
std::expected<Wallet, vorn_json::Error> read_wallet(vorn_json::In in);
std::expected<std::vector<Wallet>, vorn_json::Error> read_wallets(vorn_json::In in);

std::string short_address(const Wallet& w);          // "AbCdE...WxYz" for 13+ chars
std::string short_id(const Wallet& w);               // first 4 hex digits of the id
std::string format_balance(const Wallet& w);         // "1.500000000 SOL"
std::string format_balance_compact(const Wallet& w); // "1.5 SOL", "2 SOL"
std::string format_balance_grouped(const Wallet& w); // "1,234.500000000 SOL"
// First 16 hex digits of SHA-256 of the key file of a KeyFile wallet; none when
// not a KeyFile wallet, no path, or the file cannot be read or is not the
// user's own regular file that nobody else may read or write (a link, a FIFO).
std::optional<std::string> keyfile_hash(const Wallet& w);

// ---- TokenBalance ----

struct TokenBalance {
  std::string mint;
  std::string token_account;
  std::uint64_t amount = 0;
  std::string amount_ui;
  std::uint8_t decimals = 0;
  std::optional<std::string> symbol;
  std::optional<std::string> name;

  friend bool operator==(const TokenBalance&, const TokenBalance&) = default;
};

// With neither symbol nor name, both come from the well-known table.
TokenBalance make_token_balance(std::string mint, std::string token_account, std::uint64_t amount,
                                std::uint8_t decimals, std::optional<std::string> symbol,
                                std::optional<std::string> name);
// Exact decimal text with exactly `decimals` fraction digits (any decimals, 0..255).
std::string format_token_amount(std::uint64_t amount, std::uint8_t decimals);
std::string short_mint(const TokenBalance& t);  // first 6 + "..." + last 4 for 13+ chars

// The amount text is "amount_ui", or "balance" as the daemon's WalletTokenList replies name it.
std::expected<TokenBalance, vorn_json::Error> read_token_balance(vorn_json::In in);
std::expected<std::vector<TokenBalance>, vorn_json::Error> read_token_balances(vorn_json::In in);

// ---- Well-known tokens ----

struct WellKnownToken {
  std::string_view mint;
  std::string_view symbol;
  std::string_view name;
};
std::span<const WellKnownToken> well_known_tokens();  // the fixed table of 24, in order
// Exact mint match: (symbol, name), both present; else both absent.
std::pair<std::optional<std::string>, std::optional<std::string>> lookup_well_known_token(std::string_view mint);

// ---- WalletSecrets ----

// A wallet's secrets in memory; both buffers are wiped on destruction.
struct WalletSecrets {
  SecretString seed_phrase;  // words joined by single blanks, or empty
  SecretBytes private_key;   // 32-byte Ed25519 secret key
};

}  // namespace vorn_wallet
