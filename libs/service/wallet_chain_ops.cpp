// Operations that reach the Solana network for one stored wallet. The engine
// is blocking, so every network call runs on the worker pool.
#include <chrono>
#include <map>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "json/value.hpp"
#include "core/landing.hpp"
#include "codec/ascii.hpp"
#include "proto/amount_text.hpp"
#include "service/amounts.hpp"
#include "service/blocking.hpp"
#include "service/operations.hpp"
#include "service/slk_enforcement.hpp"
#include "wallet/solana_tx.hpp"
#include "wallet/wallet_error.hpp"
#include "wallet/keys.hpp"
#include "wallet/rpc_amounts.hpp"
#include "wallet/swap_check.hpp"
#include "wallet/swap_dispatcher.hpp"
#include "wallet/token_list.hpp"

namespace vorn_service {

namespace {

// An absent value becomes a default-constructed Value, so the key is still written.
vorn_json::Value optional_text(const std::optional<std::string>& v) {
  return v ? vorn_json::Value(*v) : vorn_json::Value();
}

// The decimals of each token mint a history names; none where the chain could
// not say.
using MintDecimals = std::map<std::string, std::optional<std::uint8_t>>;

// A transfer's amount in its own mint's decimals (SOL's 9 without a mint);
// empty when unknown.
std::string history_amount(std::optional<std::uint64_t> raw, const std::optional<std::string>& mint,
                           const MintDecimals& decimals) {
  if (!raw) return {};
  if (!mint) return vorn_wallet::token_raw_to_ui(*raw, kSolDecimals);
  auto it = decimals.find(*mint);
  // Only a mint that is missing from the map, or whose decimals came back empty, gives no amount.
  // Example: raw 1500000 at 6 decimals is 1.5 units.
  if (it == decimals.end() || !it->second) return {};
  return vorn_wallet::token_raw_to_ui(*raw, *it->second);
}

// One history entry, cached or fetched, in one form; keys in sorted order.
vorn_json::Value history_value(std::string signature, std::optional<std::int64_t> timestamp, std::string direction,
                               std::string amount, const std::optional<std::string>& counterparty,
                               const std::optional<std::string>& mint, const std::optional<std::string>& symbol,
                               const std::optional<std::string>& memo, bool success) {
  vorn_json::Value v = vorn_json::Value::object();
  v.set("amount", std::move(amount));
  v.set("counterparty", optional_text(counterparty));
  v.set("direction", std::move(direction));
  v.set("memo", optional_text(memo));
  v.set("signature", std::move(signature));
  v.set("success", success);
  // A missing timestamp is written as 0, not left absent.
  v.set("timestamp", timestamp.value_or(0));
  v.set("token_mint", optional_text(mint));
  v.set("token_symbol", optional_text(symbol));
  return v;
}

vorn_json::Value stored_row_value(const vorn_db::TransactionRow& row, const MintDecimals& decimals) {
  std::optional<std::uint64_t> raw;
  // A stored amount that is absent or negative gives no raw value, so the amount text is empty.
  if (row.amount && *row.amount >= 0) raw = static_cast<std::uint64_t>(*row.amount);
  return history_value(row.signature, row.timestamp, row.direction, history_amount(raw, row.token_mint, decimals),
                       row.counterparty, row.token_mint, row.token_symbol, row.memo, row.success);
}

vorn_json::Value chain_entry_value(const vorn_wallet::TransactionRecord& r, const MintDecimals& decimals) {
  // The record's direction enum is turned into the same text form the stored rows carry.
  return history_value(r.signature, r.timestamp, std::string(vorn_wallet::tx_direction_text(r.direction)),
                       history_amount(r.amount, r.token_mint, decimals), r.counterparty, r.token_mint,
                       r.token_symbol, r.memo, r.success);
}

// The engine's whole text follows the prefix, unchanged: it begins "RPC error: "
// itself, so the prefix nests, and callers may match on the nested form.
ServiceError rpc_error(const vorn_wallet::WalletError& e) { return ServiceError(ServiceErrorKind::Rpc, e.to_string()); }

// A failed send's text; one that may have landed tells the reader to look it
// up before trying again, or they may pay twice. `what` names the send
// ("transfer", "swap").
std::string send_failure_text(const vorn_wallet::WalletError& e, std::string_view what = "transfer") {
  std::string text = e.to_string();
  // The note is added only when delivery is Unknown and a signature exists; without a signature
  // there is nothing for the reader to look up.
  if (e.delivery == vorn_wallet::WalletError::Delivery::Unknown && e.signature)
    text += vorn_core::may_have_landed_note(*e.signature, what);
  return text;
}

}  // namespace

// Only an entry still valid in the unlock cache yields a key; an absent or expired one gives
// WalletLocked. The stored seed is expanded to keypair bytes and then parsed, each failure mapped
// to its own error kind with the engine's text.
std::expected<vorn_wallet::Keypair, ServiceError> Operations::signing_keypair(const vorn_codec::Uuid& wallet_id) const {
  auto secrets = unlocked_.secrets(wallet_id);
  if (!secrets) return std::unexpected(ServiceError(ServiceErrorKind::WalletLocked));
  auto bytes = vorn_wallet::seed_to_keypair_bytes(secrets->private_key);
  if (!bytes) return std::unexpected(ServiceError(ServiceErrorKind::InvalidKey, bytes.error().to_string()));
  auto keypair = vorn_wallet::Keypair::from_bytes(*bytes);
  if (!keypair) return std::unexpected(ServiceError(ServiceErrorKind::InvalidKeypair, keypair.error().to_string()));
  return std::move(*keypair);
}

namespace {

// The engine's text for a recipient that is no address, as a send reports it.
std::optional<std::string> recipient_fault(std::string_view recipient) {
  auto key = vorn_wallet::parse_pubkey(recipient);
  // Only whether parsing fails matters; the parsed key is dropped.
  if (key) return std::nullopt;
  return vorn_wallet::WalletError::rpc("Invalid recipient address: " + key.error()).to_string();
}

}  // namespace

Op<std::uint64_t> Operations::get_sol_balance(const vorn_wallet::Wallet& wallet) const {
  auto rpc = rpc_client(wallet);
  auto job = [&rpc, &wallet]() { return rpc.get_balance(wallet.public_address); };
  auto r = co_await run_blocking(*blocking_, std::move(job));
  // The outer expected is the worker pool's own failure, passed on unchanged. The inner one is the
  // RPC's, which becomes an Rpc error.
  if (!r) co_return std::unexpected(std::move(r.error()));
  if (!*r) co_return std::unexpected(rpc_error(r->error()));
  co_return **r;
}

Op<std::uint64_t> Operations::get_sol_balance(vorn_codec::Uuid wallet_id) const {
  // Looks the wallet up, then asks the chain through the overload above.
  auto wallet = co_await wallet_by_id(wallet_id);
  if (!wallet) co_return std::unexpected(std::move(wallet.error()));
  co_return co_await get_sol_balance(*wallet);
}

Op<std::vector<vorn_wallet::TokenBalance>> Operations::get_token_balances(vorn_codec::Uuid wallet_id) const {
  auto wallet = co_await wallet_by_id(wallet_id);
  if (!wallet) co_return std::unexpected(std::move(wallet.error()));
  auto rpc = rpc_client(*wallet);
  auto job = [&]() { return rpc.get_token_accounts(wallet->public_address); };
  auto r = co_await run_blocking(*blocking_, std::move(job));
  if (!r) co_return std::unexpected(std::move(r.error()));
  // An RPC failure becomes an Rpc error; otherwise the balances are moved out as the chain gave
  // them.
  if (!*r) co_return std::unexpected(rpc_error(r->error()));
  co_return std::move(**r);
}

Op<std::vector<vorn_json::Value>> Operations::get_transactions(vorn_codec::Uuid wallet_id,
                                                               std::optional<std::uint32_t> limit) const {
  auto wallet = co_await wallet_by_id(wallet_id);
  if (!wallet) co_return std::unexpected(std::move(wallet.error()));
  // Without a limit the store's default page size is used, and the same count bounds the chain
  // fetch below.
  const std::uint32_t wanted = limit.value_or(vorn_db::kDefaultPageSize);
  vorn_db::HistoryFilter filter;
  filter.limit = wanted;
  filter.offset = 0;
  std::string address = wallet->public_address;
  auto page = co_await transaction_db_.get_filtered(std::move(address), std::move(filter));
  // A store failure ends the call; the chain is not tried in its place.
  if (!page) co_return std::unexpected(ServiceError(ServiceErrorKind::GetTransactions, page.error().to_string()));
  auto rpc = rpc_client(*wallet);
  // Each mint's decimals, asked of the chain once per mint.
  auto decimals_of = [&](MintDecimals mints) -> boost::asio::awaitable<MintDecimals> {
    // With no token mints the worker pool is not used at all.
    if (mints.empty()) co_return mints;
    auto job = [&]() {
      // A mint the chain fails on keeps nullopt, so its amounts come out empty while the others
      // are filled.
      for (auto& [mint, places] : mints)
        if (auto d = rpc.get_mint_decimals(mint)) places = *d;
      return mints;
    };
    auto asked = co_await run_blocking(*blocking_, std::move(job));
    // If the pool itself fails, an empty map comes back, so every token amount reads as empty
    // instead of failing the whole history.
    co_return asked ? std::move(*asked) : MintDecimals{};
  };
  std::vector<vorn_json::Value> out;
  // Rows held by the store win. The chain is asked only when this first page is empty.
  if (!page->rows.empty()) {
    MintDecimals row_mints;
    for (const auto& row : page->rows)
      if (row.token_mint) row_mints.emplace(*row.token_mint, std::nullopt);
    const MintDecimals decimals = co_await decimals_of(std::move(row_mints));
    for (const auto& row : page->rows) out.push_back(stored_row_value(row, decimals));
    co_return out;
  }
  // Empty store page: up to `wanted` signature records are fetched straight from the chain.
  auto job = [&]() { return rpc.get_signatures_for_address(wallet->public_address, wanted); };
  auto r = co_await run_blocking(*blocking_, std::move(job));
  if (!r) co_return std::unexpected(std::move(r.error()));
  if (!*r) co_return std::unexpected(rpc_error(r->error()));
  MintDecimals wanted_mints;
  for (const auto& record : **r)
    if (record.token_mint) wanted_mints.emplace(*record.token_mint, std::nullopt);
  const MintDecimals decimals = co_await decimals_of(std::move(wanted_mints));
  for (const auto& record : **r) out.push_back(chain_entry_value(record, decimals));
  co_return out;
}

Op<Operations::PreparedTransfer> Operations::prepare_sol_send(vorn_codec::Uuid wallet_id, std::string recipient,
                                                              std::uint64_t lamports) const {
  auto wallet = co_await wallet_by_id(wallet_id);
  if (!wallet) co_return std::unexpected(std::move(wallet.error()));
  // Must run before signing_keypair, which reads only the unlock cache; a failure here ends the
  // prepare with its own error.
  if (auto ready = co_await unlock_if_cleartext(*wallet); !ready) co_return std::unexpected(std::move(ready.error()));
  auto keypair = signing_keypair(wallet_id);
  if (!keypair) co_return std::unexpected(std::move(keypair.error()));
  // The amount is checked only after the key is derived, so a locked wallet reports WalletLocked
  // even for zero lamports.
  if (lamports == 0) co_return std::unexpected(ServiceError(ServiceErrorKind::InvalidAmount, "must be greater than zero"));
  // A malformed recipient fails as SendFailed with the engine's wording, before any network work.
  if (auto fault = recipient_fault(recipient))
    co_return std::unexpected(ServiceError(ServiceErrorKind::SendFailed, std::move(*fault)));
  PreparedTransfer t;
  t.wallet = std::move(*wallet);
  // Held through a shared_ptr to const, so copies of the prepared transfer share one keypair.
  t.keypair = std::make_shared<const vorn_wallet::Keypair>(std::move(*keypair));
  t.recipient = std::move(recipient);
  t.raw_amount = lamports;
  t.decimals = kSolDecimals;
  co_return t;
}

Op<Operations::PreparedTransfer> Operations::prepare_token_send(vorn_codec::Uuid wallet_id, std::string mint,
                                                                std::string recipient, std::string amount) const {
  auto wallet = co_await wallet_by_id(wallet_id);
  if (!wallet) co_return std::unexpected(std::move(wallet.error()));
  // As in prepare_sol_send, the cache must be filled before the key is read.
  if (auto ready = co_await unlock_if_cleartext(*wallet); !ready) co_return std::unexpected(std::move(ready.error()));
  auto keypair = signing_keypair(wallet_id);
  if (!keypair) co_return std::unexpected(std::move(keypair.error()));
  if (auto fault = recipient_fault(recipient))
    co_return std::unexpected(ServiceError(ServiceErrorKind::TokenSendFailed, std::move(*fault)));
  auto rpc = rpc_client(*wallet);
  struct Asked {
    std::uint8_t decimals = 0;
    vorn_wallet::TokenSendPlan plan;
  };
  // The mint's own decimals, never a guess; the accounts the transfer touches.
  auto job = [&]() -> std::expected<Asked, vorn_wallet::WalletError> {
    // Decimals are read first; the first failing step returns its error and the plan is not asked
    // for.
    auto decimals = rpc.get_token_decimals(wallet->public_address, mint);
    if (!decimals) return std::unexpected(std::move(decimals.error()));
    auto plan = rpc.plan_token_send(keypair->pubkey(), recipient, mint);
    if (!plan) return std::unexpected(std::move(plan.error()));
    return Asked{*decimals, std::move(*plan)};
  };
  auto asked = co_await run_blocking(*blocking_, std::move(job));
  if (!asked) co_return std::unexpected(std::move(asked.error()));
  // A chain failure in either step becomes TokenSendFailed with the engine's text.
  if (!*asked) co_return std::unexpected(ServiceError(ServiceErrorKind::TokenSendFailed, asked->error().to_string()));
  // The amount text is parsed only now, against the mint's own decimals, so the same text gives
  // different raw units for different mints.
  auto raw = parse_amount_units(amount, (*asked)->decimals);
  if (!raw) co_return std::unexpected(invalid_amount(raw.error()));
  PreparedTransfer t;
  t.wallet = std::move(*wallet);
  t.keypair = std::make_shared<const vorn_wallet::Keypair>(std::move(*keypair));
  t.recipient = std::move(recipient);
  t.mint = std::move(mint);
  t.raw_amount = *raw;
  t.decimals = (*asked)->decimals;
  // Keeping the plan lets send_prepared sign without planning the accounts again.
  t.token_plan = std::move((*asked)->plan);
  co_return t;
}

Op<void> Operations::take_turn(PreparedTransfer& t) const {
  // The turn is keyed by wallet, recipient, mint (empty text for SOL) and raw amount.
  PaymentKey key{t.wallet.id, t.recipient, t.mint.value_or(""), t.raw_amount};
  std::shared_ptr<const std::atomic<bool>> stop;
  // With a worker pool, its abandon flag lets a stop end the wait for the turn.
  if (blocking_) stop = blocking_->abandon_flag();
  auto turn = co_await payment_turns_->take(std::move(key), std::move(stop));
  // An empty result means the wait was abandoned, and it is reported as the daemon stopping.
  if (!turn) co_return std::unexpected(ServiceError(ServiceErrorKind::TaskFailed, "the daemon is stopping"));
  // Stored on the transfer; send_prepared hands &t.turn to send_kept.
  t.turn = std::move(*turn);
  co_return std::expected<void, ServiceError>{};
}

namespace {

// How often a transfer that signs to a transaction the wallet already kept is
// signed again, a slot apart: a cluster hands out a new blockhash every slot.
constexpr int kSigningsForANewTransaction = 3;

}  // namespace

boost::asio::awaitable<std::expected<std::string, Operations::SendFailure>> Operations::send_prepared(
    PreparedTransfer t, std::optional<std::string> request_id, std::optional<std::string> command_id) const {
  auto rpc = rpc_client(t.wallet);
  const bool token = t.mint.has_value();
  const ServiceErrorKind failure = token ? ServiceErrorKind::TokenSendFailed : ServiceErrorKind::SendFailed;
  // Simulated unsigned, then signed; kept, then sent, by send_kept: no signed
  // byte reaches a node before the send is kept.
  auto job = [&]() -> std::expected<vorn_wallet::SignedSend, vorn_wallet::WalletError> {
    // A transfer prepared without a plan gets one on the worker thread. It is stored in t, so
    // later signings in the loop reuse it.
    if (token && !t.token_plan) {
      auto plan = rpc.plan_token_send(t.keypair->pubkey(), t.recipient, *t.mint);
      if (!plan) return std::unexpected(std::move(plan.error()));
      t.token_plan = std::move(*plan);
    }
    if (token) return rpc.sign_planned_token(*t.keypair, *t.token_plan, t.raw_amount, t.decimals);
    return rpc.sign_lamports(*t.keypair, t.recipient, t.raw_amount);
  };
  // The signature of a send the wallet kept before that this one signed to,
  // byte for byte: the one reason to sign the payment again.
  std::string same_as;
  // At most three signings; each after the first waits one slot first, so its blockhash, and so
  // its signature, can differ.
  for (int signing = 0; signing < kSigningsForANewTransaction; ++signing) {
    if (signing > 0) {
      // A newer blockhash makes it a new transaction.
      boost::asio::steady_timer pause(co_await boost::asio::this_coro::executor);
      pause.expires_after(vorn_wallet::kSlotTime);
      co_await pause.async_wait(boost::asio::use_awaitable);
    }
    auto r = co_await run_blocking(*blocking_, job);
    // A pool failure carries no delivery state or signature.
    if (!r) co_return std::unexpected(SendFailure{std::move(r.error())});
    // A failure while building or signing keeps the engine's delivery state and signature, so the
    // caller can tell whether it may have landed.
    if (!*r)
      co_return std::unexpected(SendFailure{ServiceError(failure, send_failure_text(r->error())), r->error().delivery,
                                            r->error().signature});
    // The amount is recorded as raw units in text, e.g. "1500000", not in display form.
    SendFacts facts{request_id, "transfer", t.recipient, t.mint, std::to_string(t.raw_amount), std::nullopt, command_id};
    auto sent = co_await send_kept(t.wallet, rpc, std::move(**r), std::move(facts), failure, "transfer", &t.turn);
    // Success, or any failure other than matching an earlier kept send, returns at once; only a
    // match leads to another signing.
    if (sent || !sent.error().same_as) co_return sent;
    same_as = *sent.error().same_as;
  }
  // Every signing matched an earlier kept send. The result is reported as not sent, carrying the
  // last matching signature.
  co_return std::unexpected(SendFailure{ServiceError(failure, vorn_core::same_transaction_text(same_as)),
                                        vorn_wallet::WalletError::Delivery::NotSent, std::nullopt, same_as});
}

Op<std::string> Operations::send_sol(vorn_codec::Uuid wallet_id, std::string recipient, std::uint64_t lamports) const {
  auto prepared = co_await prepare_sol_send(wallet_id, std::move(recipient), lamports);
  if (!prepared) co_return std::unexpected(std::move(prepared.error()));
  // No request or command id. A failure is reduced to its ServiceError, dropping delivery and
  // signature.
  auto sent = co_await send_prepared(std::move(*prepared));
  if (!sent) co_return std::unexpected(std::move(sent.error().error));
  co_return std::move(*sent);
}

Op<std::string> Operations::send_token(vorn_codec::Uuid wallet_id, std::string mint, std::string recipient,
                                       std::string amount) const {
  auto prepared = co_await prepare_token_send(wallet_id, std::move(mint), std::move(recipient), std::move(amount));
  if (!prepared) co_return std::unexpected(std::move(prepared.error()));
  // Same path as send_sol; the token plan made while preparing is reused.
  auto sent = co_await send_prepared(std::move(*prepared));
  if (!sent) co_return std::unexpected(std::move(sent.error().error));
  co_return std::move(*sent);
}

Op<std::string> Operations::resolve_mint(std::string token) const {
  namespace sw = vorn_wallet::swap;
  // A symbol may need the verified token list: blocking work.
  auto job = [&]() -> std::expected<std::string, ServiceError> {
    // Resolution failures are reported as QuoteFailed.
    auto mint = sw::resolve_token(token);
    if (!mint) return std::unexpected(ServiceError(ServiceErrorKind::QuoteFailed, mint.error().to_string()));
    return std::move(*mint);
  };
  auto r = co_await run_blocking(*blocking_, std::move(job));
  if (!r) co_return std::unexpected(std::move(r.error()));
  co_return std::move(*r);
}

namespace {

// The wallet's earliest kept swap that may still land, asked of the chain
// once more (the one door for how a send ended); none when every kept swap of
// the wallet has settled. A send kept before a stop holds its wallet after the
// start as it did before.
Op<std::optional<vorn_db::SendRecord>> swap_that_may_still_land(const Operations& ops, vorn_codec::Uuid wallet_id) {
  // A store failure ends the look with a StoreRequest error.
  auto kept = co_await vorn_db::unsure_swaps(ops.request_db().pool(), vorn_codec::to_string(wallet_id));
  if (!kept) co_return std::unexpected(ServiceError(ServiceErrorKind::StoreRequest, kept.error().to_string()));
  for (vorn_db::SendRecord& swap : *kept) {
    auto settled = co_await ops.settle_send(swap);
    // A settle_send error counts as not settled, so that swap is returned as one that may still
    // land.
    if (settled && *settled) continue;
    co_return std::optional<vorn_db::SendRecord>(std::move(swap));
  }
  co_return std::optional<vorn_db::SendRecord>();
}

// Refused rather than waited for: a kept swap nobody here watches settles
// when the chain says so, which may take until its blockhash expires.
ServiceError earlier_swap_holds(const vorn_db::SendRecord& earlier) {
  return ServiceError(ServiceErrorKind::SwapRefused,
                      "the wallet's earlier swap " + earlier.signature +
                          " may still land; its next swap is checked on the state that one leaves, once the chain "
                          "says how it ended");
}

}  // namespace

Op<Operations::PreparedSwap> Operations::prepare_swap(vorn_codec::Uuid wallet_id, std::optional<std::string> platform,
                                                     std::string input_mint, std::string output_mint,
                                                     std::string amount, std::optional<std::uint16_t> slippage_bps,
                                                     SwapRoad road) const {
  namespace sw = vorn_wallet::swap;
  auto wallet = co_await wallet_by_id(wallet_id);
  if (!wallet) co_return std::unexpected(std::move(wallet.error()));
  // The unlock cache must be filled before signing_keypair reads it, as for transfers.
  if (auto ready = co_await unlock_if_cleartext(*wallet); !ready) co_return std::unexpected(std::move(ready.error()));
  auto keypair = signing_keypair(wallet_id);
  if (!keypair) co_return std::unexpected(std::move(keypair.error()));
  // Symbols ("SOL", "USDC") become mints before anything reads a mint.
  auto input = co_await resolve_mint(std::move(input_mint));
  if (!input) co_return std::unexpected(std::move(input.error()));
  input_mint = std::move(*input);
  auto output = co_await resolve_mint(std::move(output_mint));
  if (!output) co_return std::unexpected(std::move(output.error()));
  output_mint = std::move(*output);
  auto rpc = rpc_client(*wallet);
  std::optional<std::string> jupiter_key = wallet_config_.solana.jupiter_api_key;
  std::optional<std::string> raydium_key = wallet_config_.solana.raydium_api_key;
  std::optional<sw::SwapPlatform> preferred;
  if (platform) {
    // Names are matched without regard to case. An unknown name leaves no preference rather than
    // failing.
    std::string p = vorn_codec::ascii_lower(*platform);
    if (p == "jupiter") preferred = sw::SwapPlatform::Jupiter;
    if (p == "raydium") preferred = sw::SwapPlatform::Raydium;
  }
  // The default slippage is 50 basis points, i.e. 0.5%.
  const std::uint16_t slippage = slippage_bps.value_or(50);
  // An injected dispatcher factory, when set, is used in place of building a dispatcher from the
  // two keys.
  const auto& make_dispatcher = options_->swap_dispatcher;
  // The swap service's transaction, and what it must keep to.
  struct Built {
    vorn_wallet::VersionedTransaction tx;
    vorn_wallet::SwapAllowance allowed;
  };
  auto build = [&]() -> std::expected<Built, ServiceError> {
    // The input mint's own decimals: wrapped SOL has 9, any other mint is asked.
    std::uint8_t decimals = 9;
    if (input_mint != sw::kWrappedSolMint) {
      auto d = rpc.get_mint_decimals(input_mint);
      if (!d)
        return std::unexpected(ServiceError(ServiceErrorKind::QuoteFailed,
                                            "cannot read the input mint's decimals: " + d.error().to_string()));
      decimals = *d;
    }
    // Example: "2" at 9 decimals is 2000000000 raw units.
    auto raw = parse_amount_units(amount, decimals);
    if (!raw) return std::unexpected(invalid_amount(raw.error()));
    sw::SwapDispatcher dispatcher =
        make_dispatcher ? make_dispatcher(jupiter_key, raydium_key) : sw::SwapDispatcher(jupiter_key, raydium_key);
    // A stop cuts the swap services' requests as it cuts the chain's.
    if (blocking_) dispatcher.abandon_with(blocking_->abandon_flag());
    auto quote = dispatcher.quote(preferred, input_mint, output_mint, *raw, slippage);
    if (!quote) return std::unexpected(ServiceError(ServiceErrorKind::QuoteFailed, quote.error().to_string()));
    auto tx = dispatcher.swap_transaction(*quote, keypair->pubkey());
    if (!tx) return std::unexpected(ServiceError(ServiceErrorKind::SwapBuildFailed, tx.error().to_string()));
    // The least the wallet must receive: the quoted output less the slippage asked.
    const auto out = static_cast<unsigned __int128>(quote->out_amount);
    const auto least = static_cast<std::uint64_t>(out - out * slippage / 10'000);
    vorn_wallet::SwapAllowance allowed{keypair->pubkey(), input_mint, *raw, output_mint, least,
                                       std::to_string(quote->out_amount) + " less " + std::to_string(slippage) +
                                           " bps slippage"};
    // Only the human road allows the extra spare lamports.
    if (road == SwapRoad::Human) allowed.spare = vorn_wallet::kHumanSwapSpareLamports;
    return Built{std::move(*tx), std::move(allowed)};
  };
  // The quote and transaction are built on the worker pool before the wallet's gate is entered;
  // only the earlier-swap look and the check run with the gate held.
  auto built = co_await run_blocking(*blocking_, std::move(build));
  if (!built) co_return std::unexpected(std::move(built.error()));
  if (!*built) co_return std::unexpected(std::move(built->error()));
  // Checked against the state it lands on: no other swap of the wallet is on
  // its way, here or kept from before a stop.
  SwapGate::Hold in_flight = co_await swap_gate_->enter(wallet_id);
  auto earlier = co_await swap_that_may_still_land(*this, wallet_id);
  if (!earlier) co_return std::unexpected(std::move(earlier.error()));
  // An earlier swap that may still land refuses this one rather than waiting on it.
  if (*earlier) co_return std::unexpected(earlier_swap_holds(**earlier));
  auto check = [&]() -> std::expected<vorn_wallet::SwapCosts, ServiceError> {
    auto checked = vorn_wallet::check_swap_transaction(rpc, (*built)->tx, (*built)->allowed);
    // The checker's refusal text becomes a SwapRefused error.
    if (!checked) return std::unexpected(ServiceError(ServiceErrorKind::SwapRefused, checked.error().text));
    return *checked;
  };
  auto costs = co_await run_blocking(*blocking_, std::move(check));
  if (!costs) co_return std::unexpected(std::move(costs.error()));
  if (!*costs) co_return std::unexpected(std::move(costs->error()));
  // The gate hold moves into the prepared swap, so it travels with it into send_swap.
  PreparedSwap prepared{std::move(*wallet), std::make_shared<const vorn_wallet::Keypair>(std::move(*keypair)),
                        std::move((*built)->tx), (*costs)->priority_fee, (*costs)->besides, std::move(in_flight)};
  co_return prepared;
}

boost::asio::awaitable<std::expected<std::string, Operations::SendFailure>> Operations::send_swap(
    PreparedSwap swap, std::optional<std::string> request_id, std::optional<std::string> command_id) const {
  auto rpc = rpc_client(swap.wallet);
  // Copied before the transaction is moved into signing; hold_until_settled needs it to tell
  // whether the swap has expired.
  const vorn_wallet::Hash blockhash = swap.tx.message.recent_blockhash;
  auto job = [&]() { return rpc.sign_versioned(std::move(swap.tx), *swap.keypair); };
  auto r = co_await run_blocking(*blocking_, std::move(job));
  if (!r) co_return std::unexpected(SendFailure{std::move(r.error())});
  if (!*r)
    co_return std::unexpected(SendFailure{ServiceError(ServiceErrorKind::SwapSendFailed,
                                                       send_failure_text(r->error(), "swap")),
                                          r->error().delivery, r->error().signature});
  // Only the priority fee is recorded for a swap; recipient, mint and amount are left empty.
  SendFacts facts{std::move(request_id), "swap", std::nullopt, std::nullopt, std::nullopt,
                  with_sol_besides({}, {0, swap.priority_fee}).sol_priority_fee, std::move(command_id)};
  auto kept = co_await send_kept(swap.wallet, rpc, std::move(**r), std::move(facts), ServiceErrorKind::SwapSendFailed,
                                 "swap");
  // Handed to the node, it is on its way until the chain says otherwise: the
  // wallet's next swap is checked on the state this one leaves.
  std::optional<std::string> sent;
  if (kept) sent = *kept;
  else if (kept.error().delivery != vorn_wallet::WalletError::Delivery::NotSent) sent = kept.error().signature;
  if (sent) {
    auto executor = co_await boost::asio::this_coro::executor;
    // The detached watcher takes the gate hold; with no signature no watcher starts and the hold
    // stays with this call's swap.
    boost::asio::co_spawn(executor,
                          hold_until_settled(*this, swap.wallet, *sent, blockhash, std::move(swap.in_flight)),
                          boost::asio::detached);
  }
  co_return kept;
}

boost::asio::awaitable<void> Operations::hold_until_settled(Operations self, vorn_wallet::Wallet wallet,
                                                            std::string signature, vorn_wallet::Hash blockhash,
                                                            SwapGate::Hold in_flight) {
  // A blockhash lets a transaction land for 150 blocks, about a minute; asked
  // no longer than twice that, whatever the node answers.
  constexpr std::chrono::seconds kBound{150};
  auto rpc = self.rpc_client(wallet);
  auto settled = [&]() {
    using vorn_json::Value;
    auto landed_or_failed = [&]() {
      using Level = vorn_wallet::SolanaRpc::SignatureStatus::Level;
      auto status = rpc.signature_status(signature);
      return status && (status->level == Level::Confirmed || status->level == Level::Failed);
    };
    // A confirmed or failed status settles the swap at once.
    if (landed_or_failed()) return true;
    Value config = Value::object();
    config.set("commitment", "processed");
    auto valid = rpc.call("isBlockhashValid", Value::array({Value(blockhash.to_base58()), std::move(config)}));
    // An RPC failure or an answer that is not an object gives no value, which counts as not
    // settled.
    const Value* value = valid && valid->is_object() ? valid->find("value") : nullptr;
    // Expired: it can no longer land, unless it did just before.
    return value && value->is_bool() && !value->as_bool() && !landed_or_failed();
  };
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  // The loop ends after 150 s whatever the answers; a node that never answers holds the gate for
  // about that long plus one poll.
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  while (std::chrono::steady_clock::now() < deadline) {
    // Each poll runs on the worker pool, waiting confirm_poll between polls.
    auto asked = co_await run_blocking(*self.blocking_, settled);
    if (asked && *asked) break;
    timer.expires_after(self.options_->rpc_tuning.confirm_poll);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
  // Ends the hold taken in prepare_swap, whether the swap settled or the bound ran out.
  in_flight.reset();
}

Op<Operations::SwapDone> Operations::swap(vorn_codec::Uuid wallet_id, std::optional<std::string> platform,
                                          std::string input_mint, std::string output_mint, std::string amount,
                                          std::optional<std::uint16_t> slippage_bps,
                                          std::optional<std::string> command_id) const {
  // The human road, so the spare lamports are allowed.
  auto prepared = co_await prepare_swap(wallet_id, std::move(platform), std::move(input_mint), std::move(output_mint),
                                        std::move(amount), slippage_bps, SwapRoad::Human);
  if (!prepared) co_return std::unexpected(std::move(prepared.error()));
  // Read before the prepared swap is moved into send_swap.
  const std::uint64_t besides = prepared->besides;
  auto sent = co_await send_swap(std::move(*prepared), std::nullopt, std::move(command_id));
  if (!sent) co_return std::unexpected(std::move(sent.error().error));
  co_return SwapDone{std::move(*sent), besides};
}

boost::asio::awaitable<std::expected<std::string, Operations::SendFailure>> Operations::close_token_account(
    vorn_codec::Uuid wallet_id, std::string token_account, std::optional<std::string> command_id) const {
  auto wallet = co_await wallet_by_id(wallet_id);
  // Every failure before signing is wrapped with no delivery state or signature.
  if (!wallet) co_return std::unexpected(SendFailure{std::move(wallet.error())});
  if (auto ready = co_await unlock_if_cleartext(*wallet); !ready)
    co_return std::unexpected(SendFailure{std::move(ready.error())});
  auto keypair = signing_keypair(wallet_id);
  if (!keypair) co_return std::unexpected(SendFailure{std::move(keypair.error())});
  auto rpc = rpc_client(*wallet);
  // Simulated unsigned, then signed; kept, then sent, by send_kept: a close is
  // a transaction the wallet signs like any other.
  auto job = [&]() { return rpc.sign_close_token_account(*keypair, token_account, wallet->public_address); };
  auto r = co_await run_blocking(*blocking_, std::move(job));
  if (!r) co_return std::unexpected(SendFailure{std::move(r.error())});
  if (!*r)
    co_return std::unexpected(SendFailure{ServiceError(ServiceErrorKind::CloseFailed, r->error().to_string()),
                                          r->error().delivery, r->error().signature});
  // Recorded as a close of the token account with amount "0".
  SendFacts facts{std::nullopt, "close", token_account, std::nullopt, "0", std::nullopt, std::move(command_id)};
  co_return co_await send_kept(*wallet, rpc, std::move(**r), std::move(facts), ServiceErrorKind::CloseFailed, "close");
}

Op<std::string> Operations::airdrop(vorn_codec::Uuid wallet_id, std::uint64_t lamports) const {
  auto wallet = co_await wallet_by_id(wallet_id);
  if (!wallet) co_return std::unexpected(std::move(wallet.error()));
  // Only zero is refused here; any other limit is left to the RPC.
  if (lamports == 0) co_return std::unexpected(ServiceError(ServiceErrorKind::InvalidAmount, "must be greater than zero"));
  auto rpc = rpc_client(*wallet);
  auto job = [&]() { return rpc.request_airdrop(wallet->public_address, lamports); };
  auto r = co_await run_blocking(*blocking_, std::move(job));
  if (!r) co_return std::unexpected(std::move(r.error()));
  // An RPC failure becomes AirdropFailed with the engine's text.
  if (!*r) co_return std::unexpected(ServiceError(ServiceErrorKind::AirdropFailed, r->error().to_string()));
  co_return std::move(**r);
}

}  // namespace vorn_service
