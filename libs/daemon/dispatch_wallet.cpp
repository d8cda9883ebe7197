// Client actions on wallets and their funds.
#include "core/landing.hpp"
#include "daemon/dispatch_handlers.hpp"
#include "daemon/send_announce.hpp"
#include "codec/ascii.hpp"

#include <algorithm>
#include <cctype>

#include "codec/bytes.hpp"
#include "json/write.hpp"
#include "proto/amount_text.hpp"
#include "proto/daemon_records.hpp"
#include "daemon/wallet_deletion.hpp"
#include "daemon/wallet_response.hpp"
#include "service/amounts.hpp"
#include "service/kept_sends.hpp"
#include "service/send_hold.hpp"

namespace dadur::client_listener {

using vorn_json::Value;
using zere_zover::sol_text;

namespace {

std::optional<vorn_wallet::Network> network_for_create(const std::string& text) {
  auto t = vorn_codec::ascii_lower(text);
  if (t == "sol" || t == "solana") return vorn_wallet::Network::Solana;
  if (t == "btc" || t == "bitcoin") return vorn_wallet::Network::Bitcoin;
  if (t == "eth" || t == "ethereum") return vorn_wallet::Network::Ethereum;
  return std::nullopt;
}

Value opt_text(const std::optional<std::string>& v) { return v ? Value(*v) : Value(); }

// The command that asks for the human's own send, kept with it: an interface
// whose answer was lost finds its send by this id. An empty id names nothing.
std::optional<std::string> asking_command(const std::string& id) {
  return id.empty() ? std::nullopt : std::optional<std::string>(id);
}


DaemonResponse password_required(std::string id, const vorn_wallet::Wallet& w) {
  return zere_zover::password_required_response(std::move(id), vorn_codec::to_string(w.id));
}

// The ids of the other wallets that carry the new wallet's name, read once it
// is stored: of two pages that make the same name at once, the second learns
// of the first from the daemon, not from a list it read before.
boost::asio::awaitable<Value> namesakes_of(const vorn_service::Operations& ops, const vorn_wallet::Wallet& made) {
  Value ids = Value::array();
  auto wallets = co_await ops.list_wallets();
  if (!wallets) co_return ids;
  for (const auto& w : *wallets) {
    if (w.name == made.name && w.id != made.id) ids.push(Value(vorn_codec::to_string(w.id)));
  }
  co_return ids;
}

// Named only when there are any, as the other optional members are left out.
void with_namesakes(Value& reply, Value namesakes) {
  if (!namesakes.items().empty()) reply.set("namesakes", std::move(namesakes));
}

}  // namespace

zere_zover::WalletResponse wallet_response(const vorn_wallet::Wallet& w) {
  zere_zover::WalletResponse r;
  r.id = w.id;
  r.name = w.name;
  r.address = w.public_address;
  r.network = std::string(vorn_wallet::network_json_text(w.network));
  r.balance = w.balance;
  r.balance_sol = sol_text(w.balance);
  r.protection_level = std::string(vorn_wallet::protection_level_json_text(w.protection_level));
  r.custom_cluster = w.custom_cluster;
  r.custom_rpc_url = w.custom_rpc_url;
  r.auto_refresh_secs = w.auto_refresh_secs;
  r.key_file_path = w.key_file_path;
  r.pinned = w.pinned;
  r.created_at = w.created_at;
  r.unlock_timeout_secs = w.unlock_timeout_secs;
  return r;
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletList&) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto wallets = co_await ops.list_wallets();
  if (!wallets) co_return err_response(id, wallets.error().to_string());
  Value list = Value::array();
  for (const auto& w : *wallets) list.push(zere_zover::to_value(wallet_response(w)));
  co_return ok(id, std::move(list));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletDetails& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto w = co_await resolve_wallet(ops, id, a.wallet_id);
  if (!w) co_return std::move(w.error());
  // The network its transfers really use, and whether a protected wallet can
  // sign now: pages show both rather than guess them from the stored fields.
  const vorn_service::EffectiveNetwork network = ops.network_of(*w);
  const bool can_sign_now = w->protection_level == vorn_wallet::ProtectionLevel::Cleartext || ops.is_wallet_unlocked(w->id);
  // Its sends that may have landed, and how those its sender was unsure of
  // ended: an interface shown again says what it said before, or the outcome.
  Value kept = Value::array();
  if (auto shown = co_await vorn_service::sends_to_show(ops, w->id))
    for (const auto& send : *shown) kept.push(vorn_service::kept_send_value(send));
  co_return ok(id, reply_object({
                       {"effective_cluster", Value(std::string(vorn_config::text_form(network.network)))},
                       {"cluster_is_default", Value(network.is_default)},
                       {"unlocked", Value(can_sign_now)},
                       {"id", Value(vorn_codec::to_string(w->id))},
                       {"name", Value(w->name)},
                       {"address", Value(w->public_address)},
                       {"network", Value(vorn_wallet::network_debug_text(w->network))},
                       {"balance_lamports", Value(w->balance)},
                       {"balance_sol", Value(sol_text(w->balance))},
                       {"custom_cluster", opt_text(w->custom_cluster)},
                       {"custom_rpc_url", opt_text(w->custom_rpc_url)},
                       {"auto_refresh_secs", Value(w->auto_refresh_secs)},
                       {"protection_level", Value(vorn_wallet::protection_level_debug_text(w->protection_level))},
                       {"pinned", Value(w->pinned)},
                       {"kept_sends", std::move(kept)},
                   }));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletCreate& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto network = network_for_create(a.network);
  if (!network) co_return err_response(id, "Unknown network: " + a.network);
  std::string name = a.name;
  vorn_wallet::SecretString password(a.password ? std::string_view(*a.password) : std::string_view());
  auto created = co_await ops.create_wallet(std::move(name), std::move(password), *network);
  if (!created) co_return err_response(id, created.error().to_string());
  Value reply = reply_object({
      {"id", Value(vorn_codec::to_string(created->id))},
      {"name", Value(created->name)},
      {"address", Value(created->public_address)},
      {"network", Value(vorn_wallet::network_debug_text(created->network))},
  });
  with_namesakes(reply, co_await namesakes_of(ops, *created));
  co_return ok(id, std::move(reply));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletImport& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto net = vorn_codec::ascii_lower(a.network);
  if (net != "sol" && net != "solana") co_return err_response(id, "Unknown network: " + a.network);
  std::string name = a.name;
  vorn_wallet::SecretString password(a.password ? std::string_view(*a.password) : std::string_view());
  std::expected<vorn_wallet::Wallet, vorn_service::ServiceError> imported;
  if (a.seed_phrase) {
    auto derivation = a.derivation_type ? vorn_wallet::derivation_type_from_name(*a.derivation_type)
                                        : std::optional(vorn_wallet::DerivationType::Bip44);
    if (!derivation) co_return err_response(id, "Unknown derivation type: " + *a.derivation_type);
    vorn_wallet::SecretString phrase(*a.seed_phrase);
    imported = co_await ops.import_wallet(std::move(name), std::move(phrase), std::move(password),
                                          vorn_wallet::Network::Solana, *derivation, a.account_index.value_or(0));
  } else if (a.private_key) {
    vorn_wallet::SecretString key(*a.private_key);
    imported = co_await ops.import_wallet_from_private_key(std::move(name), std::move(key), std::move(password),
                                                              vorn_wallet::Network::Solana);
  } else {
    co_return err_response(id, "Provide either seed_phrase or private_key");
  }
  if (!imported) co_return err_response(id, imported.error().to_string());
  Value reply =
      zere_zover::to_value(zere_zover::ImportedWalletResponse{imported->id, imported->name, imported->public_address});
  with_namesakes(reply, co_await namesakes_of(ops, *imported));
  co_return ok(id, std::move(reply));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletDelete& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto w = co_await resolve_wallet(ops, id, a.wallet_id);
  if (!w) co_return std::move(w.error());
  if (auto refused = deletion_refusal(w->name, co_await read_holdings(ops, *w), a)) co_return err_response(id, *refused);
  auto done = co_await ops.delete_wallet(w->id);
  if (!done) co_return err_response(id, done.error().to_string());
  co_return ok(id, reply_object({{"deleted", Value(true)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletBalance& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto w = co_await resolve_wallet(ops, id, a.wallet_id);
  if (!w) co_return std::move(w.error());
  std::uint64_t lamports = w->balance;
  auto fresh = co_await ops.get_sol_balance(*w);
  if (fresh) {
    lamports = *fresh;
    (void)co_await ops.store_balance(w->id, lamports);
  }
  zere_zover::WalletBalanceResponse r;
  static_cast<zere_zover::BalanceResponse&>(r) = {w->id, w->name, lamports, sol_text(lamports)};
  // Whether the figure was read from the chain just now or is the stored one
  // standing in for a failed read: a page must not present the latter as fact.
  r.from_chain = fresh.has_value();
  if (fresh) r.read_at = vorn_codec::utc_now();
  // Why the chain could not be read, for the front end's log.
  if (!fresh) r.chain_error = fresh.error().to_string();
  co_return ok(id, zere_zover::to_value(r));
}

namespace {

// A send is held while an earlier one from the wallet, of the same amount (in
// raw units) to the same recipient, may still land, or landed a moment ago,
// whatever its sender was answered (the human may never have seen the answer):
// the human is told its signature, and sends again only by naming it back.
// The transfer holds its payment's turn from here until its send is kept.
// None: it may go.
boost::asio::awaitable<std::optional<DaemonResponse>> held_for_earlier(
    const vorn_service::Operations& ops, const std::string& id, vorn_service::Operations::PreparedTransfer& t,
    const std::optional<std::string>& send_despite) {
  const vorn_service::HoldSeen seen{send_despite, std::nullopt, vorn_service::HoldRoad::Human};
  auto earlier = co_await vorn_service::send_held_in_turn(ops, t, seen);
  // A guard that cannot look sends nothing.
  if (!earlier) co_return err_response(id, "Not sent: " + earlier.error().to_string());
  if (!*earlier) co_return std::nullopt;
  co_return zere_zover::error_response(id, vorn_service::held_text(**earlier),
                                       zere_zover::DaemonErrorCode::EarlierSendMayLand);
}

// The send a transfer kept, whether it went or not; empty when it handed
// nothing over (another send's transaction is never this one's).
std::string sent_signature(const std::expected<std::string, vorn_service::Operations::SendFailure>& sent) {
  if (sent) return *sent;
  return sent.error().signature.value_or("");
}

}  // namespace

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletSend& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto w = co_await resolve_wallet(ops, id, a.wallet_id);
  if (!w) co_return std::move(w.error());
  auto ready = co_await ops.unlock_if_cleartext(*w);
  if (!ready) co_return err_response(id, ready.error().to_string());
  if (!*ready) co_return password_required(id, *w);
  auto lamports = vorn_service::parse_sol_amount(a.amount);
  if (!lamports) co_return err_response(id, std::move(lamports.error()));
  std::string recipient = a.recipient;
  auto prepared = co_await ops.prepare_sol_send(w->id, std::move(recipient), *lamports);
  if (!prepared) co_return err_response(id, prepared.error().to_string());
  if (auto held = co_await held_for_earlier(ops, id, *prepared, a.send_despite)) co_return std::move(*held);
  auto sent = co_await ops.send_prepared(std::move(*prepared), std::nullopt, asking_command(id));
  co_await announce_send_end(ops, ctx.events, sent_signature(sent));
  if (!sent) co_return err_response(id, sent.error().error.to_string());
  co_return ok(id, reply_object({
                       {"signature", Value(*sent)},
                       {"amount", Value(a.amount)},
                       {"recipient", Value(a.recipient)},
                   }));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletTokenList& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto w = co_await resolve_wallet(ops, id, a.wallet_id);
  if (!w) co_return std::move(w.error());
  auto tokens = co_await ops.get_token_balances(w->id);
  if (!tokens) co_return err_response(id, tokens.error().to_string());
  Value list = Value::array();
  for (const auto& t : *tokens)
    list.push(zere_zover::to_value(
        zere_zover::TokenBalanceResponse{t.mint, t.token_account, t.amount, t.amount_ui, t.decimals, t.symbol, t.name}));
  co_return ok(id, std::move(list));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletTokenSend& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto w = co_await resolve_wallet(ops, id, a.wallet_id);
  if (!w) co_return std::move(w.error());
  auto ready = co_await ops.unlock_if_cleartext(*w);
  if (!ready) co_return err_response(id, ready.error().to_string());
  if (!*ready) co_return password_required(id, *w);
  std::string mint = a.mint, recipient = a.recipient, amount = a.amount;
  // The amount is read exactly with the mint's own decimals by the service.
  auto prepared = co_await ops.prepare_token_send(w->id, std::move(mint), std::move(recipient), std::move(amount));
  if (!prepared) co_return err_response(id, prepared.error().to_string());
  if (auto held = co_await held_for_earlier(ops, id, *prepared, a.send_despite)) co_return std::move(*held);
  auto sent = co_await ops.send_prepared(std::move(*prepared), std::nullopt, asking_command(id));
  co_await announce_send_end(ops, ctx.events, sent_signature(sent));
  if (!sent) co_return err_response(id, sent.error().error.to_string());
  co_return ok(id, reply_object({{"signature", Value(*sent)}, {"mint", Value(a.mint)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletSwap& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto w = co_await resolve_wallet(ops, id, a.wallet_id);
  if (!w) co_return std::move(w.error());
  auto ready = co_await ops.unlock_if_cleartext(*w);
  if (!ready) co_return err_response(id, ready.error().to_string());
  if (!*ready) co_return password_required(id, *w);
  std::optional<std::string> platform = a.platform;
  std::string input = a.input_mint, output = a.output_mint, amount = a.amount;
  auto swapped = co_await ops.swap(w->id, std::move(platform), std::move(input), std::move(output),
                                      std::move(amount), a.slippage_bps, asking_command(id));
  if (!swapped) co_return err_response(id, swapped.error().to_string());
  co_await announce_send_end(ops, ctx.events, swapped->signature);
  // What the swap cost besides its amount and the base fee (a priority fee) is said.
  co_return ok(id, reply_object({
                       {"signature", Value(swapped->signature)},
                       {"input_mint", Value(a.input_mint)},
                       {"output_mint", Value(a.output_mint)},
                       {"extra_cost", Value(zere_zover::sol_amount_text(swapped->besides))},
                   }));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletTransactions& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto w = co_await resolve_wallet(ops, id, a.wallet_id);
  if (!w) co_return std::move(w.error());
  auto history = co_await ops.get_transactions(w->id, a.limit);
  if (!history) co_return err_response(id, history.error().to_string());
  co_return ok(id, Value::array(std::move(*history)));
}

// Argon2id runs with no guard held, so status reads and other commands never
// wait behind an unlock; the unlocked cache locks itself.
Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::UnlockWallet& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto w = co_await resolve_wallet(ops, id, a.wallet_id);
  if (!w) co_return std::move(w.error());
  vorn_wallet::SecretString password(a.password);
  auto done = co_await ops.unlock_wallet(w->id, std::move(password));
  if (!done) co_return secrets_err_response(id, done.error());
  co_return ok(id, reply_object({{"unlocked", Value(true)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletUpdateSettings& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto w = co_await resolve_wallet(ops, id, a.wallet_id);
  if (!w) co_return std::move(w.error());
  std::optional<std::string> cluster = a.cluster, url = a.custom_rpc_url;
  auto done = co_await ops.update_wallet_settings(w->id, std::move(cluster), std::move(url), a.auto_refresh_secs);
  if (!done) co_return err_response(id, done.error().to_string());
  co_return ok(id, reply_object({{"updated", Value(true)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletRename& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto w = co_await resolve_wallet(ops, id, a.wallet_id);
  if (!w) co_return std::move(w.error());
  std::string name = a.new_name;
  auto done = co_await ops.rename_wallet(w->id, std::move(name));
  if (!done) co_return err_response(id, done.error().to_string());
  co_return ok(id, reply_object({{"renamed", Value(true)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletExportSeed& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto w = co_await resolve_wallet(ops, id, a.wallet_id);
  if (!w) co_return std::move(w.error());
  vorn_wallet::SecretString password(a.password);
  auto secrets = co_await ops.export_wallet_seed(w->id, std::move(password));
  if (!secrets) co_return secrets_err_response(id, secrets.error());
  // Built member by member (keys in the order every reply has): an initializer
  // list would leave unwiped copies of the phrase and the key behind.
  Value reply = Value::object();
  reply.set("private_key", Value(vorn_codec::base58_encode(secrets->private_key)));
  reply.set("seed_phrase", Value(secrets->seed_phrase.view()));
  co_return ok(id, std::move(reply));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletChangeProtection& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto w = co_await resolve_wallet(ops, id, a.wallet_id);
  if (!w) co_return std::move(w.error());
  std::string level = a.protection_level;
  vorn_wallet::SecretString old_password(a.old_password), new_password(a.new_password);
  std::optional<std::string> key_file = a.key_file_path;
  auto done = co_await ops.change_wallet_protection(w->id, std::move(level), std::move(old_password),
                                                       std::move(new_password), std::move(key_file));
  if (!done) co_return secrets_err_response(id, done.error());
  co_return ok(id, reply_object({{"changed", Value(true)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletCloseTokenAccount& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto w = co_await resolve_wallet(ops, id, a.wallet_id);
  if (!w) co_return std::move(w.error());
  std::string account = a.token_account;
  auto closed = co_await ops.close_token_account(w->id, std::move(account), asking_command(id));
  co_await announce_send_end(ops, ctx.events, sent_signature(closed));
  if (!closed) co_return err_response(id, closed.error().error.to_string());
  co_return ok(id, reply_object({{"signature", Value(*closed)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletPin& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto w = co_await resolve_wallet(ops, id, a.wallet_id);
  if (!w) co_return std::move(w.error());
  auto done = co_await ops.set_wallet_pinned(w->id, a.pinned);
  if (!done) co_return err_response(id, done.error().to_string());
  co_return ok(id, reply_object({{"pinned", Value(a.pinned)}}));
}

Reply handle(const ClientContext& ctx, std::string id, const DaemonAction::WalletAirdrop& a) {
  auto ops = co_await vorn_service::Operations::open(ctx.state);
  auto w = co_await resolve_wallet(ops, id, a.wallet_id);
  if (!w) co_return std::move(w.error());
  // Whole SOL as a number: truncated toward zero into lamports, saturating.
  double lamports_f = a.amount_sol * 1e9;
  std::uint64_t lamports = 0;
  if (lamports_f >= 18446744073709551615.0)
    lamports = UINT64_MAX;
  else if (lamports_f > 0)
    lamports = static_cast<std::uint64_t>(lamports_f);
  auto sig = co_await ops.airdrop(w->id, lamports);
  if (!sig) co_return err_response(id, sig.error().to_string());
  co_return ok(id, reply_object({{"signature", Value(*sig)}}));
}

}  // namespace dadur::client_listener
