// Operations that reach the Solana network for one stored wallet. The engine
// is blocking, so every network call runs on the worker pool.
#include <algorithm>
#include <cctype>

#include "json/value.hpp"
#include "proto/amount_text.hpp"
#include "service/amounts.hpp"
#include "service/blocking.hpp"
#include "service/service_state.hpp"
#include "wallet/keys.hpp"
#include "wallet/rpc_amounts.hpp"
#include "wallet/swap_dispatcher.hpp"
#include "wallet/token_list.hpp"

namespace vorn_service {

namespace {

vorn_json::Value optional_text(const std::optional<std::string>& v) {
  return v ? vorn_json::Value(*v) : vorn_json::Value();
}
vorn_json::Value optional_int(const std::optional<std::int64_t>& v) {
  return v ? vorn_json::Value(*v) : vorn_json::Value();
}

// A cached history row; keys in sorted order.
vorn_json::Value stored_row_value(const vorn_db::TransactionRow& row) {
  vorn_json::Value v = vorn_json::Value::object();
  v.set("amount", optional_int(row.amount));
  v.set("counterparty", optional_text(row.counterparty));
  v.set("direction", row.direction);
  v.set("signature", row.signature);
  v.set("success", row.success);
  v.set("timestamp", optional_int(row.timestamp));
  return v;
}

// An entry fetched from the chain; keys in sorted order.
vorn_json::Value chain_entry_value(const vorn_wallet::TransactionRecord& r) {
  vorn_json::Value v = vorn_json::Value::object();
  v.set("amount", r.amount ? vorn_wallet::token_raw_to_ui(*r.amount, 9) : std::string());
  v.set("counterparty", optional_text(r.counterparty));
  v.set("direction", std::string(vorn_wallet::tx_direction_text(r.direction)));
  v.set("memo", optional_text(r.memo));
  v.set("signature", r.signature);
  v.set("success", r.success);
  v.set("timestamp", r.timestamp.value_or(0));
  v.set("token_mint", optional_text(r.token_mint));
  v.set("token_symbol", optional_text(r.token_symbol));
  return v;
}

// The engine's RPC failures carry "RPC error: " once or more (each layer adds
// it); the human reads it once.
std::string rpc_error_text(const vorn_wallet::WalletError& e) {
  constexpr std::string_view kPrefix = "RPC error: ";
  const std::string text = e.to_string();
  std::string_view rest(text);
  while (rest.starts_with(kPrefix)) rest.remove_prefix(kPrefix.size());
  return std::string(kPrefix) + std::string(rest);
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::expected<vorn_wallet::Keypair, std::string> ServiceState::signing_keypair(
    const vorn_codec::Uuid& wallet_id) const {
  auto secrets = get_wallet_secrets(wallet_id);
  if (!secrets) return std::unexpected(std::string("Wallet is locked"));
  auto bytes = vorn_wallet::seed_to_keypair_bytes(secrets->private_key);
  if (!bytes) return std::unexpected("Invalid key: " + bytes.error().to_string());
  auto keypair = vorn_wallet::Keypair::from_bytes(*bytes);
  if (!keypair) return std::unexpected("Invalid keypair: " + keypair.error().to_string());
  return std::move(*keypair);
}

OpResult<std::uint64_t> ServiceState::get_sol_balance(vorn_codec::Uuid wallet_id) const {
  auto wallet = co_await wallet_by_id(wallet_id);
  if (!wallet) co_return std::unexpected(std::move(wallet.error()));
  vorn_wallet::SolanaRpc rpc = [&] {
    WalletRpc endpoint = resolve_wallet_rpc(*wallet);
    return vorn_wallet::SolanaRpc(endpoint.url, endpoint.network_name, vorn_wallet::Commitment::Confirmed,
                                  options.rpc_tuning);
  }();
  auto job = [&rpc, &wallet]() { return rpc.get_balance(wallet->public_address); };
  auto r = co_await run_blocking(*blocking, std::move(job));
  if (!r) co_return std::unexpected(std::move(r.error()));
  if (!*r) co_return std::unexpected(rpc_error_text(r->error()));
  co_return **r;
}

OpResult<std::vector<vorn_wallet::TokenBalance>> ServiceState::get_token_balances(vorn_codec::Uuid wallet_id) const {
  auto wallet = co_await wallet_by_id(wallet_id);
  if (!wallet) co_return std::unexpected(std::move(wallet.error()));
  WalletRpc endpoint = resolve_wallet_rpc(*wallet);
  auto job = [&]() {
    vorn_wallet::SolanaRpc rpc(endpoint.url, endpoint.network_name, vorn_wallet::Commitment::Confirmed,
                               options.rpc_tuning);
    return rpc.get_token_accounts(wallet->public_address);
  };
  auto r = co_await run_blocking(*blocking, std::move(job));
  if (!r) co_return std::unexpected(std::move(r.error()));
  if (!*r) co_return std::unexpected(rpc_error_text(r->error()));
  co_return std::move(**r);
}

OpResult<std::vector<vorn_json::Value>> ServiceState::get_transactions(vorn_codec::Uuid wallet_id,
                                                                       std::optional<std::uint32_t> limit) const {
  auto wallet = co_await wallet_by_id(wallet_id);
  if (!wallet) co_return std::unexpected(std::move(wallet.error()));
  const std::uint32_t wanted = limit.value_or(vorn_db::kDefaultPageSize);
  vorn_db::HistoryFilter filter;
  filter.limit = wanted;
  filter.offset = 0;
  std::string address = wallet->public_address;
  auto page = co_await transaction_db.get_filtered(std::move(address), std::move(filter));
  if (!page) co_return std::unexpected("Failed to get transactions: " + page.error().to_string());
  std::vector<vorn_json::Value> out;
  if (!page->rows.empty()) {
    for (const auto& row : page->rows) out.push_back(stored_row_value(row));
    co_return out;
  }
  WalletRpc endpoint = resolve_wallet_rpc(*wallet);
  auto job = [&]() {
    vorn_wallet::SolanaRpc rpc(endpoint.url, endpoint.network_name, vorn_wallet::Commitment::Confirmed,
                               options.rpc_tuning);
    return rpc.get_signatures_for_address(wallet->public_address, wanted);
  };
  auto r = co_await run_blocking(*blocking, std::move(job));
  if (!r) co_return std::unexpected(std::move(r.error()));
  if (!*r) co_return std::unexpected(rpc_error_text(r->error()));
  for (const auto& record : **r) out.push_back(chain_entry_value(record));
  co_return out;
}

OpResult<std::string> ServiceState::send_sol(vorn_codec::Uuid wallet_id, std::string recipient,
                                             std::uint64_t lamports) const {
  auto wallet = co_await wallet_by_id(wallet_id);
  if (!wallet) co_return std::unexpected(std::move(wallet.error()));
  if (auto ready = co_await unlock_if_cleartext(*wallet); !ready) co_return std::unexpected(std::move(ready.error()));
  auto keypair = signing_keypair(wallet_id);
  if (!keypair) co_return std::unexpected(std::move(keypair.error()));
  if (lamports == 0) co_return std::unexpected(std::string("Invalid amount: must be greater than zero"));
  WalletRpc endpoint = resolve_wallet_rpc(*wallet);
  auto job = [&]() {
    vorn_wallet::SolanaRpc rpc(endpoint.url, endpoint.network_name, vorn_wallet::Commitment::Confirmed,
                               options.rpc_tuning);
    return rpc.send_lamports(*keypair, recipient, lamports);
  };
  auto r = co_await run_blocking(*blocking, std::move(job));
  if (!r) co_return std::unexpected(std::move(r.error()));
  if (!*r) co_return std::unexpected("Send failed: " + r->error().to_string());
  co_return std::move(**r);
}

OpResult<std::string> ServiceState::send_token(vorn_codec::Uuid wallet_id, std::string mint, std::string recipient,
                                               std::string amount) const {
  auto wallet = co_await wallet_by_id(wallet_id);
  if (!wallet) co_return std::unexpected(std::move(wallet.error()));
  if (auto ready = co_await unlock_if_cleartext(*wallet); !ready) co_return std::unexpected(std::move(ready.error()));
  auto keypair = signing_keypair(wallet_id);
  if (!keypair) co_return std::unexpected(std::move(keypair.error()));
  WalletRpc endpoint = resolve_wallet_rpc(*wallet);
  auto job = [&]() -> std::expected<std::string, std::string> {
    vorn_wallet::SolanaRpc rpc(endpoint.url, endpoint.network_name, vorn_wallet::Commitment::Confirmed,
                               options.rpc_tuning);
    // The mint's own decimals, never a guess.
    auto decimals = rpc.get_token_decimals(wallet->public_address, mint);
    if (!decimals) return std::unexpected("Token send failed: " + decimals.error().to_string());
    auto raw = parse_amount_units(amount, *decimals);
    if (!raw) return std::unexpected(std::move(raw.error()));
    auto sig = rpc.send_spl_token(*keypair, recipient, mint, *raw, *decimals);
    if (!sig) return std::unexpected("Token send failed: " + sig.error().to_string());
    return std::move(*sig);
  };
  auto r = co_await run_blocking(*blocking, std::move(job));
  if (!r) co_return std::unexpected(std::move(r.error()));
  co_return std::move(*r);
}

OpResult<std::string> ServiceState::swap(vorn_codec::Uuid wallet_id, std::optional<std::string> platform,
                                         std::string input_mint, std::string output_mint, std::string amount,
                                         std::optional<std::uint16_t> slippage_bps) const {
  namespace sw = vorn_wallet::swap;
  auto wallet = co_await wallet_by_id(wallet_id);
  if (!wallet) co_return std::unexpected(std::move(wallet.error()));
  if (auto ready = co_await unlock_if_cleartext(*wallet); !ready) co_return std::unexpected(std::move(ready.error()));
  auto keypair = signing_keypair(wallet_id);
  if (!keypair) co_return std::unexpected(std::move(keypair.error()));
  WalletRpc endpoint = resolve_wallet_rpc(*wallet);
  std::optional<std::string> jupiter_key = config.wallet.solana.jupiter_api_key;
  std::optional<std::string> raydium_key = config.wallet.solana.raydium_api_key;
  std::optional<sw::SwapPlatform> preferred;
  if (platform) {
    std::string p = lower(*platform);
    if (p == "jupiter") preferred = sw::SwapPlatform::Jupiter;
    if (p == "raydium") preferred = sw::SwapPlatform::Raydium;
  }
  const std::uint16_t slippage = slippage_bps.value_or(50);
  auto job = [&]() -> std::expected<std::string, std::string> {
    vorn_wallet::SolanaRpc rpc(endpoint.url, endpoint.network_name, vorn_wallet::Commitment::Confirmed,
                               options.rpc_tuning);
    // The input mint's own decimals: wrapped SOL has 9, any other mint is asked.
    std::uint8_t decimals = 9;
    if (input_mint != sw::kWrappedSolMint) {
      auto d = rpc.get_mint_decimals(input_mint);
      if (!d) return std::unexpected("Quote failed: cannot read the input mint's decimals: " + d.error().to_string());
      decimals = *d;
    }
    auto raw = parse_amount_units(amount, decimals);
    if (!raw) return std::unexpected(std::move(raw.error()));
    sw::SwapDispatcher dispatcher = options.swap_dispatcher ? options.swap_dispatcher(jupiter_key, raydium_key)
                                                            : sw::SwapDispatcher(jupiter_key, raydium_key);
    auto quote = dispatcher.quote(preferred, input_mint, output_mint, *raw, slippage);
    if (!quote) return std::unexpected("Quote failed: " + quote.error().to_string());
    auto tx = dispatcher.swap_transaction(*quote, keypair->pubkey());
    if (!tx) return std::unexpected("Swap tx build failed: " + tx.error().to_string());
    auto sig = rpc.send_versioned_transaction(std::move(*tx), *keypair);
    if (!sig) return std::unexpected("Swap send failed: " + sig.error().to_string());
    return std::move(*sig);
  };
  auto r = co_await run_blocking(*blocking, std::move(job));
  if (!r) co_return std::unexpected(std::move(r.error()));
  co_return std::move(*r);
}

OpResult<std::string> ServiceState::close_token_account(vorn_codec::Uuid wallet_id, std::string token_account) const {
  auto wallet = co_await wallet_by_id(wallet_id);
  if (!wallet) co_return std::unexpected(std::move(wallet.error()));
  if (auto ready = co_await unlock_if_cleartext(*wallet); !ready) co_return std::unexpected(std::move(ready.error()));
  auto keypair = signing_keypair(wallet_id);
  if (!keypair) co_return std::unexpected(std::move(keypair.error()));
  WalletRpc endpoint = resolve_wallet_rpc(*wallet);
  auto job = [&]() {
    vorn_wallet::SolanaRpc rpc(endpoint.url, endpoint.network_name, vorn_wallet::Commitment::Confirmed,
                               options.rpc_tuning);
    return rpc.close_token_account(*keypair, token_account, wallet->public_address);
  };
  auto r = co_await run_blocking(*blocking, std::move(job));
  if (!r) co_return std::unexpected(std::move(r.error()));
  if (!*r) co_return std::unexpected("Close failed: " + r->error().to_string());
  co_return std::move(**r);
}

OpResult<std::string> ServiceState::airdrop(vorn_codec::Uuid wallet_id, std::uint64_t lamports) const {
  auto wallet = co_await wallet_by_id(wallet_id);
  if (!wallet) co_return std::unexpected(std::move(wallet.error()));
  if (lamports == 0) co_return std::unexpected(std::string("Invalid amount: must be greater than zero"));
  WalletRpc endpoint = resolve_wallet_rpc(*wallet);
  auto job = [&]() {
    vorn_wallet::SolanaRpc rpc(endpoint.url, endpoint.network_name, vorn_wallet::Commitment::Confirmed,
                               options.rpc_tuning);
    return rpc.request_airdrop(wallet->public_address, lamports);
  };
  auto r = co_await run_blocking(*blocking, std::move(job));
  if (!r) co_return std::unexpected(std::move(r.error()));
  if (!*r) co_return std::unexpected("Airdrop failed: " + r->error().to_string());
  co_return std::move(**r);
}

}  // namespace vorn_service
