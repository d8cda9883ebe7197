/*
 * Checks a request made under a short-lived key against the key's status, wallet scope,
 * permissions and SOL and token limits, and records each allowed use in the database.
 * request_facts pulls the operation, amounts, mints and recipient out of an MCP request.
 * validate_slk_request tests those facts in a fixed order and returns the first rule they break.
 * The authorize functions validate again and then record the use in one write, and when a
 * concurrent request has spent the budget they report that against the key as it now stands.
 * start_keyed_read does the lookup, the check and the record inside one database plan.
 * finish_slk_usage and release_slk_usage settle a recorded use later, and each change is announced
 * on the key-change feed.
 */
#include "service/slk_enforcement.hpp"

#include <algorithm>

#include "core/slk_status.hpp"
#include "db/connection.hpp"
#include "db/slk_db.hpp"
#include "db/wallet_convert.hpp"
#include "service/operations.hpp"
#include "wallet/token_list.hpp"

namespace vorn_service {

namespace {

using vorn_core::SlkValidationError;
using u128 = unsigned __int128;

// An exact, case-sensitive match found by a linear search.
bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Gives nullopt both when the text is absent and when parse_budget_amount cannot read it.
std::optional<u128> amount(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return vorn_db::parse_budget_amount(*text);
}

std::string text(u128 units) { return vorn_db::format_budget_amount(units); }

bool is_sol_mint(std::string_view mint) { return is_wrapped_sol(mint); }

// Budget units (10^-12 SOL) per lamport.
constexpr u128 kBudgetUnitsPerLamport = 1000;

// The SOL a request spends: its amount and the rent it pays for others. None
// when the amount is no exact decimal; zero when it spends no SOL.
std::optional<u128> sol_spent(const SlkRequestFacts& facts) {
  // Sums the amount, the rent and the priority fee in budget units. For example, amount "0.5" plus
  // rent "0.001" gives 500000000000 + 1000000000 units.
  u128 total = 0;
  for (const auto* part : {&facts.sol_amount, &facts.sol_rent, &facts.sol_priority_fee}) {
    // Absent parts are skipped. If any present part cannot be read, the whole sum is nullopt, so
    // the request is refused as a whole rather than counted without that part.
    if (!*part) continue;
    auto units = amount(*part);
    if (!units) return std::nullopt;
    total += *units;
  }
  return total;
}

// Checks only whether a part is present, so an amount of "0" still counts as spending SOL.
bool spends_sol(const SlkRequestFacts& facts) { return facts.sol_amount || facts.sol_rent || facts.sol_priority_fee; }

// A SOL limit broken by a request with a priority fee names the fee: the
// agent asked for less.
SlkValidationError naming_fee(SlkValidationError e, const SlkRequestFacts& facts) {
  // Without a fee the error is returned unchanged. With one, the note is added only to the
  // requested text of the two SOL limit kinds that check_sol returns.
  if (!facts.sol_priority_fee) return e;
  const std::string note = " (includes " + *facts.sol_priority_fee + " SOL priority fee set by the swap service)";
  if (auto* per_tx = std::get_if<SlkValidationError::AmountExceedsPerTx>(&e.kind)) per_tx->requested += note;
  if (auto* budget = std::get_if<SlkValidationError::AmountExceedsBudget>(&e.kind)) budget->requested += note;
  return e;
}

// A token send of wrapped SOL; a swap from SOL keeps the swap's own rules.
bool sends_wrapped_sol(const SlkRequestFacts& facts) {
  // A swap has the operation "wallet_swap", so it never matches here, even when its input is
  // wrapped SOL.
  return facts.operation == "wallet_token_send" && facts.token_mint && is_sol_mint(*facts.token_mint);
}

// The SOL limits: per transaction and over the key's life.
std::optional<SlkValidationError> check_sol(const vorn_core::Slk& key, u128 requested) {
  // The per-transaction limit is tested first, and only when the key sets a maximum that can be
  // read.
  if (auto max = amount(key.constraints.max_amount_per_tx); max && requested > *max)
    return SlkValidationError{SlkValidationError::AmountExceedsPerTx{text(requested), text(*max)}};
  if (auto total = amount(key.constraints.total_amount)) {
    // An amount_used that cannot be read counts as zero. remaining is held at zero once used
    // reaches total, so the unsigned subtraction cannot wrap. For example, total 1.0 SOL with 0.7
    // used leaves 0.3, and a request for 0.4 is refused naming 0.4, 0.3 and 1.0.
    u128 used = vorn_db::parse_budget_amount(key.amount_used).value_or(0);
    u128 remaining = used >= *total ? 0 : *total - used;
    if (requested > remaining)
      return SlkValidationError{SlkValidationError::AmountExceedsBudget{text(requested), text(remaining), text(*total)}};
  }
  return std::nullopt;
}

// The mint lists of the key's permissions.
std::optional<SlkValidationError> check_mint(const vorn_core::Slk& key, const std::string& mint) {
  // The deny list is checked first, so a mint on both lists is denied. An empty allow list admits
  // every mint that is not denied.
  if (contains(key.permissions.denied_tokens, mint)) return SlkValidationError{SlkValidationError::TokenMintDenied{mint}};
  if (!key.permissions.allowed_tokens.empty() && !contains(key.permissions.allowed_tokens, mint))
    return SlkValidationError{SlkValidationError::TokenMintNotAllowed{mint}};
  return std::nullopt;
}

// The key's limits for one mint.
std::optional<SlkValidationError> check_mint_limits(const vorn_core::Slk& key, const std::string& mint,
                                                    u128 requested, const std::optional<std::string>& recipient) {
  // A mint with no entry in token_constraints has no limits of its own.
  auto it = key.constraints.token_constraints.find(mint);
  if (it == key.constraints.token_constraints.end()) return std::nullopt;
  const vorn_core::TokenConstraints& limits = it->second;
  if (auto max = amount(limits.max_amount_per_tx); max && requested > *max)
    return SlkValidationError{SlkValidationError::TokenAmountExceedsPerTx{mint, text(requested), text(*max)}};
  if (auto total = amount(limits.total_budget)) {
    u128 used = vorn_db::parse_budget_amount(limits.amount_used).value_or(0);
    u128 remaining = used >= *total ? 0 : *total - used;
    if (requested > remaining)
      return SlkValidationError{
          SlkValidationError::TokenBudgetExceeded{mint, text(requested), text(remaining), text(*total)}};
  }
  // The whitelist applies only when the request names a recipient and the list is not empty.
  if (recipient && !limits.recipient_whitelist.empty() && !contains(limits.recipient_whitelist, *recipient))
    return SlkValidationError{SlkValidationError::TokenRecipientNotWhitelisted{mint, *recipient}};
  return std::nullopt;
}

// An amount text that is not an exact decimal of at most 12 places can never be
// within a limit; it is refused as exceeding, naming the text unchanged.
std::optional<SlkValidationError> unreadable_amount(const std::string& operation, const std::string& what) {
  // Reported as PermissionDenied, naming what is needed, for example "an exact SOL amount".
  return SlkValidationError{SlkValidationError::PermissionDenied{operation, "an exact " + what + " amount"}};
}

}  // namespace

bool is_wrapped_sol(std::string_view mint) { return mint == vorn_wallet::swap::kWrappedSolMint; }

// Converts lamports to budget units, 1000 per lamport. For example, a rent of 2039280 lamports
// becomes 2039280000 units. A zero leaves its field absent, so spends_sol and usage_of do not see
// it.
SlkRequestFacts with_sol_besides(SlkRequestFacts facts, SolBesides besides) {
  if (besides.rent != 0) facts.sol_rent = text(static_cast<u128>(besides.rent) * kBudgetUnitsPerLamport);
  if (besides.priority_fee != 0)
    facts.sol_priority_fee = text(static_cast<u128>(besides.priority_fee) * kBudgetUnitsPerLamport);
  return facts;
}

// Operations not listed here need no permission. Adding a contact needs can_send, not can_balance.
std::optional<std::string_view> required_permission(std::string_view operation) {
  if (operation == "wallet_receive") return "can_receive";
  if (operation == "wallet_send") return "can_send";
  if (operation == "wallet_token_send") return "can_send_tokens";
  if (operation == "wallet_swap") return "can_swap";
  if (operation == "wallet_balance" || operation == "wallet_token_list" || operation == "wallet_transactions" ||
      operation == "wallet_details" || operation == "wallet_list" || operation == "address_book_list")
    return "can_balance";
  // Adding a contact makes a recipient known, as its tool tells agents.
  if (operation == "address_book_add") return "can_send";
  return std::nullopt;
}

// Only WalletSend, WalletTokenSend and WalletSwap carry amounts. A token send of wrapped SOL fills
// both sol_amount and token_amount, so it is checked against the SOL limits and against that
// mint's limits.
SlkRequestFacts request_facts(const zere_zover::McpRequest& request, std::optional<vorn_codec::Uuid> wallet_id) {
  using R = zere_zover::McpRequest;
  SlkRequestFacts f;
  f.operation = std::string(zere_zover::tag(request));
  f.wallet_id = wallet_id;
  if (const auto* send = std::get_if<R::WalletSend>(&request.kind)) {
    f.sol_amount = send->amount;
    f.recipient = send->recipient;
  } else if (const auto* token = std::get_if<R::WalletTokenSend>(&request.kind)) {
    f.token_mint = token->mint;
    f.token_amount = token->amount;
    f.recipient = token->recipient;
    if (is_sol_mint(token->mint)) f.sol_amount = token->amount;
  } else if (const auto* swap = std::get_if<R::WalletSwap>(&request.kind)) {
    f.token_mint = swap->input_mint;
    f.output_mint = swap->output_mint;
    // A swap's input amount counts as SOL when the input is the SOL mint and as tokens otherwise,
    // never as both.
    if (is_sol_mint(swap->input_mint))
      f.sol_amount = swap->amount;
    else
      f.token_amount = swap->amount;
    // A swap that names no slippage is treated as 50 bps, so max_slippage_bps still applies to it.
    f.slippage_bps = swap->slippage_bps.value_or(50);
  }
  return f;
}

// Tests the rules in this order: status, wallet scope, permission, can_send for a wrapped-SOL
// send, recipient whitelist, SOL limits, mint lists, per-mint limits, slippage. It returns the
// first rule broken, or nullopt when none is.
std::optional<SlkValidationError> validate_slk_request(const vorn_core::Slk& key, bool all_wallets,
                                                       const SlkRequestFacts& facts, vorn_codec::UtcTime now) {
  switch (vorn_core::status(key, now)) {
    case vorn_core::SlkStatus::Revoked:
      // A revoked key with no revoked_at is reported as revoked now.
      return SlkValidationError{SlkValidationError::TokenRevoked{key.revoked_at.value_or(now)}};
    case vorn_core::SlkStatus::Pending:
      return SlkValidationError{SlkValidationError::TokenNotYetValid{key.valid_from}};
    case vorn_core::SlkStatus::Expired:
      return SlkValidationError{SlkValidationError::TokenExpired{key.valid_until}};
    case vorn_core::SlkStatus::Active:
      break;
  }
  // Skipped when the request names no wallet or the key covers all wallets. The refusal lists the
  // ids the key does allow.
  if (facts.wallet_id && !all_wallets &&
      std::find(key.wallet_ids.begin(), key.wallet_ids.end(), *facts.wallet_id) == key.wallet_ids.end()) {
    std::vector<std::string> allowed;
    for (const auto& id : key.wallet_ids) allowed.push_back(vorn_codec::to_string(id));
    return SlkValidationError{SlkValidationError::WalletNotInScope{vorn_codec::to_string(*facts.wallet_id), allowed}};
  }
  if (auto required = required_permission(facts.operation)) {
    const auto& p = key.permissions;
    // Turns the permission name into its flag. Any name not matched above falls through to
    // can_balance.
    bool granted = *required == "can_receive"       ? p.can_receive
                   : *required == "can_send"        ? p.can_send
                   : *required == "can_send_tokens" ? p.can_send_tokens
                   : *required == "can_swap"        ? p.can_swap
                   : *required == "can_sign"        ? p.can_sign
                                                    : p.can_balance;
    if (!granted) return SlkValidationError{SlkValidationError::PermissionDenied{facts.operation, std::string(*required)}};
  }
  // A wrapped-SOL token send moves SOL, so it also needs can_send on top of can_send_tokens.
  if (sends_wrapped_sol(facts) && !key.permissions.can_send)
    return SlkValidationError{SlkValidationError::PermissionDenied{facts.operation, "can_send"}};
  // The key-wide whitelist applies to every operation that names a recipient.
  if (facts.recipient && !key.constraints.whitelist.empty() && !contains(key.constraints.whitelist, *facts.recipient))
    return SlkValidationError{SlkValidationError::RecipientNotWhitelisted{*facts.recipient}};
  if (spends_sol(facts)) {
    auto requested = sol_spent(facts);
    if (!requested) return unreadable_amount(facts.operation, "SOL");
    // A SOL refusal from a request with a priority fee names the fee.
    if (auto e = check_sol(key, *requested)) return naming_fee(std::move(*e), facts);
  }
  // A swap from or to SOL is bounded by the SOL limits, not the mint lists.
  for (const auto* mint : {&facts.token_mint, &facts.output_mint}) {
    // The SOL mint bypasses the mint lists, except in a wrapped-SOL token send. For example, a
    // swap from SOL to another mint checks only the other mint.
    if (*mint && (!is_sol_mint(**mint) || sends_wrapped_sol(facts))) {
      if (auto e = check_mint(key, **mint)) return e;
    }
  }
  // Only the input mint, and only when it carries a token amount. A swap from SOL has no
  // token_amount, so this step is skipped for it.
  if (facts.token_mint && facts.token_amount) {
    auto requested = amount(facts.token_amount);
    if (!requested) return unreadable_amount(facts.operation, "token");
    // A swap's recipient is the wallet itself.
    if (auto e = check_mint_limits(key, *facts.token_mint, *requested,
                                   facts.operation == "wallet_swap" ? std::nullopt : facts.recipient))
      return e;
  }
  // Applies only when the request has a slippage and the key sets a maximum.
  if (facts.slippage_bps && key.constraints.max_slippage_bps && *facts.slippage_bps > *key.constraints.max_slippage_bps)
    return SlkValidationError{SlkValidationError::PermissionDenied{
        facts.operation + " with slippage " + std::to_string(*facts.slippage_bps) + " bps",
        "max_slippage_bps " + std::to_string(*key.constraints.max_slippage_bps)}};
  return std::nullopt;
}

namespace {

// The key's all_wallets scope column, which the key record does not carry.
boost::asio::awaitable<std::expected<bool, ServiceError>> key_covers_all_wallets(const Operations& ops,
                                                                                vorn_codec::Uuid id) {
  // A separate store read. A failure is passed on as the store's ServiceError.
  auto scope = co_await ops.key_scope(id);
  if (!scope) co_return std::unexpected(std::move(scope.error()));
  co_return scope->all_wallets;
}

}  // namespace

namespace {

using Authorization = std::expected<SlkAuthorization, SlkRefusal>;

// refused carries a rule the request broke. failed carries a service error and no broken rule.
Authorization refused(SlkValidationError e) { return Authorization(std::unexpect, SlkRefusal{std::move(e), {}}); }
Authorization failed(ServiceError error) { return Authorization(std::unexpect, SlkRefusal{std::nullopt, std::move(error)}); }

// The record starts as unsuccessful, and a request with no wallet is recorded under the nil Uuid.
// A SOL amount takes precedence over a token amount, so a wrapped-SOL send appears once. Rent and
// fee are joined on with " + ", for example "A + R SOL rent".
vorn_core::SlkUsage usage_of(const vorn_core::Slk& key, const SlkRequestFacts& facts, vorn_codec::UtcTime now) {
  vorn_core::SlkUsage usage;
  usage.id = vorn_codec::uuid_v4();
  usage.slk_id = key.id;
  usage.timestamp = now;
  usage.operation = facts.operation;
  usage.wallet_id = facts.wallet_id.value_or(vorn_codec::Uuid{});
  usage.network = "solana";
  usage.amount = facts.sol_amount ? facts.sol_amount : facts.token_amount;
  // The rent paid for the recipient's account shows beside the amount.
  if (facts.sol_rent) usage.amount = (usage.amount ? *usage.amount + " + " : std::string()) + *facts.sol_rent + " SOL rent";
  if (facts.sol_priority_fee)
    usage.amount =
        (usage.amount ? *usage.amount + " + " : std::string()) + vorn_core::priority_fee_part(*facts.sol_priority_fee);
  usage.recipient = facts.recipient;
  usage.success = false;
  return usage;
}

// The SOL charge is the whole sum of amount, rent and fee. A token charge needs both a mint and an
// amount.
vorn_db::UsageCharge charge_of(const SlkRequestFacts& facts) {
  vorn_db::UsageCharge charge;
  if (spends_sol(facts)) {
    // Validated before it is charged: the parts read.
    if (auto spent = sol_spent(facts)) charge.sol_amount = text(*spent);
  }
  if (facts.token_mint && facts.token_amount) {
    charge.token_mint = facts.token_mint;
    charge.token_amount = facts.token_amount;
  }
  return charge;
}

// A budget another request spent meanwhile, reported against the key as it is now.
Authorization budget_refusal(const std::optional<vorn_core::Slk>& fresh, const vorn_core::Slk& key, bool all_wallets,
                             const SlkRequestFacts& facts, vorn_codec::UtcTime now) {
  // If the key as it now stands breaks a rule, that rule is reported. Otherwise the refusal is a
  // budget with "0" remaining, out of the total on the key as first read.
  if (fresh) {
    if (auto broken = validate_slk_request(*fresh, all_wallets, facts, now)) return refused(std::move(*broken));
  }
  const std::optional<u128> spent = sol_spent(facts);
  return refused(SlkValidationError{SlkValidationError::AmountExceedsBudget{
      spent ? text(*spent) : facts.sol_amount.value_or("0"), "0", key.constraints.total_amount.value_or("0")}});
}

}  // namespace

// Checks against the current time and records nothing.
std::optional<SlkRefusal> check_slk_request(const vorn_core::Slk& key, bool all_wallets, const SlkRequestFacts& facts) {
  if (auto broken = validate_slk_request(key, all_wallets, facts, vorn_codec::utc_now()))
    return SlkRefusal{std::move(*broken), {}};
  return std::nullopt;
}

// Reads the key's scope first. A failed read becomes a refusal carrying a service error with no
// broken rule.
boost::asio::awaitable<std::optional<SlkRefusal>> check_slk_request(const Operations& ops, const vorn_core::Slk& key,
                                                                   const SlkRequestFacts& facts) {
  auto all = co_await key_covers_all_wallets(ops, key.id);
  if (!all) co_return SlkRefusal{std::nullopt, std::move(all.error())};
  co_return check_slk_request(key, *all, facts);
}

namespace {

// Validates, then records the use (with the request id's claim when given) in
// one write; `usage` carries the outcome when it is already known.
boost::asio::awaitable<Authorization> record_use(const Operations& ops, const vorn_core::Slk& key, bool all_wallets,
                                                 const SlkRequestFacts& facts, vorn_core::SlkUsage usage,
                                                 std::optional<std::string> request_id) {
  // Validation and the record share one instant, the usage's timestamp.
  const vorn_codec::UtcTime now = usage.timestamp;
  // Validated again immediately before the write, because the key may have changed since the
  // caller last checked it.
  if (auto broken = validate_slk_request(key, all_wallets, facts, now)) co_return refused(std::move(*broken));
  vorn_db::UsageCharge charge = charge_of(facts);
  const vorn_codec::Uuid usage_id = usage.id;
  std::optional<std::string> shown_id = request_id;
  // A placeholder; both branches below overwrite it.
  std::expected<vorn_db::UsageOutcome, vorn_db::DbError> outcome = vorn_db::UsageOutcome::KeyNotFound;
  // With an id, claiming the id and recording the use happen in the same write, so a reused id
  // records nothing.
  if (request_id)
    outcome = co_await ops.slk_db().record_keyed_use(std::move(*request_id), std::move(usage), charge);
  else
    outcome = co_await ops.slk_db().record_usage(std::move(usage), charge);
  // A store failure becomes SlkUsageRecord with the store's text.
  if (!outcome) co_return failed(ServiceError(ServiceErrorKind::SlkUsageRecord, outcome.error().to_string()));
  switch (*outcome) {
    case vorn_db::UsageOutcome::Recorded:
      ops.announce_key_change(key.id, KeyChangeKind::Used);
      co_return Authorization(SlkAuthorization{usage_id, key.id});
    case vorn_db::UsageOutcome::RequestIdUsed:
      // shown_id exists because request_id was moved into the write.
      co_return failed(ServiceError(ServiceErrorKind::RequestIdUsed, shown_id.value_or("")));
    case vorn_db::UsageOutcome::KeyNotFound:
      co_return refused(SlkValidationError{SlkValidationError::TokenNotFound{}});
    case vorn_db::UsageOutcome::KeyRevoked:
      co_return refused(SlkValidationError{SlkValidationError::TokenRevoked{now}});
    case vorn_db::UsageOutcome::BudgetExceeded:
    case vorn_db::UsageOutcome::TokenBudgetExceeded:
      break;
  }
  // Another request spent the budget between validation and the write. The key is read again by
  // its token; if that read fails or finds nothing, the generic budget refusal is used.
  auto fresh = co_await ops.slk_db().get_slk_by_token(key.token);
  std::optional<vorn_core::Slk> now_key;
  if (fresh && *fresh) now_key = std::move(**fresh);
  co_return budget_refusal(now_key, key, all_wallets, facts, now);
}

}  // namespace

// Looks up whether the key covers all wallets, then validates and records without a request id.
boost::asio::awaitable<std::expected<SlkAuthorization, SlkRefusal>> authorize_slk_request(
    const Operations& ops, const vorn_core::Slk& key, SlkRequestFacts facts) {
  auto all = co_await key_covers_all_wallets(ops, key.id);
  if (!all) co_return failed(std::move(all.error()));
  vorn_core::SlkUsage usage = usage_of(key, facts, vorn_codec::utc_now());
  co_return co_await record_use(ops, key, *all, facts, std::move(usage), std::nullopt);
}

// The caller supplies all_wallets, so no scope read happens here.
boost::asio::awaitable<std::expected<SlkAuthorization, SlkRefusal>> authorize_keyed_request(
    const Operations& ops, const vorn_core::Slk& key, bool all_wallets, SlkRequestFacts facts,
    std::string request_id) {
  vorn_core::SlkUsage usage = usage_of(key, facts, vorn_codec::utc_now());
  co_return co_await record_use(ops, key, all_wallets, facts, std::move(usage), std::move(request_id));
}

// plan captures locals by reference. This works because the coroutine frame stays alive while
// use_key_for_read runs the plan. The result is NoKey, Inactive, Refused or Allowed, or a
// ServiceError.
boost::asio::awaitable<std::expected<KeyedReadStart, ServiceError>> start_keyed_read(
    const Operations& ops, std::string token, std::optional<std::string> wallet_query, std::string request_id,
    std::function<SlkRequestFacts(std::optional<vorn_codec::Uuid>)> facts_for) {
  // Filled in by the plan, which runs on the database writer while this
  // coroutine waits for it.
  KeyedReadStart start = KeyedReadNoKey{};
  std::optional<vorn_wallet::Wallet> wallet;
  bool looked_up = false;  // a failure before the plan ran is the key's lookup
  auto plan = [&](const vorn_db::KeyedLookup& found) -> vorn_db::KeyedReadPlan {
    looked_up = true;
    // No key found: nothing is recorded, and start stays KeyedReadNoKey.
    if (!found.key) return {};
    const vorn_core::Slk& key = found.key->key;
    const vorn_codec::UtcTime now = vorn_codec::utc_now();
    // A key that is not active records nothing and reports its status.
    if (auto status = vorn_core::status(key, now); status != vorn_core::SlkStatus::Active) {
      start = KeyedReadInactive{status};
      return {};
    }
    // If pick_wallet finds no match, the facts carry no wallet id, so the scope check is skipped.
    if (wallet_query) {
      // Rows that do not read as wallets are left out (with a warning naming them).
      auto wallets = vorn_db::to_wallets(found.wallets);
      wallet = pick_wallet(wallets, *wallet_query);
    }
    SlkRequestFacts facts = facts_for(wallet ? std::optional<vorn_codec::Uuid>(wallet->id) : std::nullopt);
    // A refusal records no usage.
    if (auto broken = validate_slk_request(key, found.key->scope.all_wallets, facts, now)) {
      start = KeyedReadRefused{key, SlkRefusal{std::move(*broken), {}}};
      return {true, std::nullopt};
    }
    vorn_core::SlkUsage usage = usage_of(key, facts, now);
    // Marked successful at once, because a read has no later outcome to settle.
    usage.success = true;
    start = KeyedReadAllowed{*found.key, std::nullopt, usage.id};
    return {true, std::move(usage)};
  };
  const std::string shown_id = request_id;
  // Wallet rows are read only when there is a query to match against them.
  const auto wallets = wallet_query ? vorn_db::WalletRows::Read : vorn_db::WalletRows::Skip;
  auto done = co_await ops.slk_db().use_key_for_read(std::move(token), wallets, std::move(request_id), std::move(plan));
  // looked_up tells which step failed: an error before the plan ran is the lookup's, an error
  // after it is the record's.
  if (!done)
    co_return std::unexpected(ServiceError(looked_up ? ServiceErrorKind::SlkUsageRecord : ServiceErrorKind::SlkLookup,
                                           done.error().to_string()));
  // Checked before the kind of start, so a reused id is reported even when the key was refused.
  if (done->id_taken) co_return std::unexpected(ServiceError(ServiceErrorKind::RequestIdUsed, shown_id));
  if (auto* allowed = std::get_if<KeyedReadAllowed>(&start)) {
    // A result with no recorded outcome is treated as Recorded.
    switch (done->recorded.value_or(vorn_db::UsageOutcome::Recorded)) {
      case vorn_db::UsageOutcome::Recorded:
        // The wallet is handed out only once the use is on record.
        allowed->wallet = std::move(wallet);
        ops.announce_key_change(allowed->key.key.id, KeyChangeKind::Used);
        break;
      // The key went between its read and its use: not possible in one
      // transaction, but a refusal all the same.
      case vorn_db::UsageOutcome::KeyNotFound:
        co_return KeyedReadStart{KeyedReadNoKey{}};
      case vorn_db::UsageOutcome::KeyRevoked:
        co_return KeyedReadStart{KeyedReadInactive{vorn_core::SlkStatus::Revoked}};
      // A read charges nothing, so it cannot pass a budget.
      case vorn_db::UsageOutcome::BudgetExceeded:
      case vorn_db::UsageOutcome::TokenBudgetExceeded:
      case vorn_db::UsageOutcome::RequestIdUsed:
        co_return std::unexpected(ServiceError(ServiceErrorKind::SlkUsageRecord, "unexpected usage outcome"));
    }
  }
  // NoKey, Inactive and Refused are returned as the plan set them.
  co_return start;
}

boost::asio::awaitable<std::expected<void, ServiceError>> finish_slk_usage(const Operations& ops,
                                                                          vorn_codec::Uuid slk_id,
                                                                          vorn_codec::Uuid usage_id, std::string outcome,
                                                                          std::optional<std::string> tx_id,
                                                                          std::optional<std::string> error) {
  // Sets the outcome, transaction id and error on the usage row. The change is announced only when
  // that write succeeds.
  auto r = co_await ops.slk_db().update_usage_result(usage_id, std::move(outcome), std::move(tx_id), std::move(error));
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::SlkUsage, r.error().to_string()));
  ops.announce_key_change(slk_id, KeyChangeKind::Used);
  co_return std::expected<void, ServiceError>{};
}

boost::asio::awaitable<std::expected<void, ServiceError>> release_slk_usage(const Operations& ops,
                                                                           const SlkAuthorization& use,
                                                                           std::string error) {
  // Passes the usage id and error to release_usage, and announces only when that succeeds.
  auto r = co_await ops.slk_db().release_usage(use.usage_id, std::move(error));
  if (!r) co_return std::unexpected(ServiceError(ServiceErrorKind::SlkUsage, r.error().to_string()));
  ops.announce_key_change(use.slk_id, KeyChangeKind::Used);
  co_return std::expected<void, ServiceError>{};
}

}  // namespace vorn_service
