#include "service/keyed_request.hpp"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "codec/decimal.hpp"
#include "codec/uuid.hpp"
#include "core/slk_status.hpp"
#include "proto/request_outcome.hpp"
#include "service/agent_executor.hpp"
#include "service/operations.hpp"
#include "service/slk_enforcement.hpp"
#include "telemetry/subscriber.hpp"

namespace vorn_service {

namespace {

namespace asio = boost::asio;
using zere_zover::McpRequest;
using zere_zover::McpResponse;
using Kind = KeyedDecision::Kind;

constexpr std::string_view kLogTarget = "vorn_service::keyed_request";

std::optional<std::string> wallet_name_of(const McpRequest& request) {
  if (const std::string* name = zere_zover::named_wallet(request)) return *name;
  return std::nullopt;
}

// The amount text of a spending request, if it has one.
std::optional<std::string> amount_of(const McpRequest& request) {
  return std::visit(
      [](const auto& r) -> std::optional<std::string> {
        if constexpr (requires { r.amount; })
          return std::optional<std::string>(r.amount);
        else
          return std::nullopt;
      },
      request.kind);
}

// An amount that no wallet could send ("1e3", "abc", more digits than any
// balance can hold, a SOL amount finer than a lamport): refused as such before
// the key's limits, and never handed to the human.
bool is_bad_amount(const McpRequest& request, const std::string& amount) {
  using vorn_codec::AmountError;
  // Twelve places: the finest a key's budget counts; a token may have more.
  auto units = vorn_codec::parse_units_u128(amount, 12);
  if (!units && units.error() != AmountError::TooPrecise) return true;
  if (std::holds_alternative<McpRequest::WalletSend>(request.kind))
    return !vorn_codec::parse_units_u128(amount, 9).has_value();
  return false;
}

// Requests that change nothing, neither on chain nor in the wallet's own
// records: their use is recorded before they run, in their one write.
struct ChangesNothing {
  bool operator()(const McpRequest::WalletReceive&) const { return true; }
  bool operator()(const McpRequest::WalletSend&) const { return false; }
  bool operator()(const McpRequest::WalletList&) const { return true; }
  bool operator()(const McpRequest::RequestSlk&) const { return false; }
  bool operator()(const McpRequest::GetSlkInfo&) const { return true; }
  bool operator()(const McpRequest::WalletTokenList&) const { return true; }
  bool operator()(const McpRequest::WalletTokenSend&) const { return false; }
  bool operator()(const McpRequest::WalletDetails&) const { return true; }
  bool operator()(const McpRequest::WalletBalance&) const { return true; }
  bool operator()(const McpRequest::WalletTransactions&) const { return true; }
  bool operator()(const McpRequest::AddressBookList&) const { return true; }
  bool operator()(const McpRequest::AddressBookAdd&) const { return false; }
  bool operator()(const McpRequest::SlkRevoke&) const { return false; }
  bool operator()(const McpRequest::WalletSwap&) const { return false; }
  bool operator()(const McpRequest::WcConnect&) const { return false; }
  bool operator()(const McpRequest::WcSessions&) const { return false; }
  bool operator()(const McpRequest::WcDisconnect&) const { return false; }
};

bool changes_nothing(const McpRequest& request) { return std::visit(ChangesNothing{}, request.kind); }

McpResponse refusal_response(const std::string& id, const SlkRefusal& refusal) {
  if (refusal.validation) return McpResponse{McpResponse::SlkValidationError{id, *refusal.validation}};
  return mcp_error(id, refusal.error.to_string());
}

void warn_unrecorded(const std::expected<void, ServiceError>& recorded) {
  if (!recorded) vorn_telemetry::warn(kLogTarget, "Failed to record key use: " + recorded.error().to_string());
}

// One keyed request on its way; lives in the frame of decide_keyed_request.
class KeyedFlow {
 public:
  KeyedFlow(const Operations& ops, const McpRequest& request, std::string id)
      : ops_(ops), request_(request), id_(std::move(id)) {}

  // A request that changes nothing: the key's check, the id's claim and the
  // use are one write before it runs.
  asio::awaitable<KeyedDecision> read(std::string token) {
    auto facts_for = [this](std::optional<vorn_codec::Uuid> wallet_id) { return request_facts(request_, wallet_id); };
    auto started =
        co_await start_keyed_read(ops_, std::move(token), wallet_name_of(request_), id_, std::move(facts_for));
    if (!started) co_return refused(mcp_error(id_, started.error().to_string()));
    auto answer = [this](auto start) { return answer_read(std::move(start)); };
    co_return co_await std::visit(answer, std::move(*started));
  }

  // A request that changes something: checked against the key as it stands,
  // then run up to the point of sending, where the use is reserved atomically
  // with the budget check and the id's claim, and given back if nothing was sent.
  asio::awaitable<KeyedDecision> spend(std::string token);

 private:
  KeyedDecision refused(McpResponse response) const { return {Kind::Refused, std::move(response), std::nullopt}; }
  KeyedDecision refused_by_rule(const vorn_core::Slk& key, const SlkRefusal& refusal) const {
    if (refusal.validation && key.fallback_to_approval) return to_human(key, *refusal.validation);
    return refused(refusal_response(id_, refusal));
  }
  static KeyedDecision to_human(const vorn_core::Slk& key, vorn_core::SlkValidationError broken) {
    return {Kind::ToHuman, {}, KeyReferral{vorn_codec::to_string(key.id), key.name, std::move(broken)}};
  }
  KeyedDecision not_active(vorn_core::SlkStatus status) const {
    return refused(mcp_error(id_, fmt::format("SLK is {}, not active", vorn_core::to_string(status))));
  }
  KeyedDecision no_key() const { return refused(mcp_error(id_, "SLK not found or invalid")); }

  asio::awaitable<KeyedDecision> answer_read(KeyedReadNoKey) const { co_return no_key(); }
  asio::awaitable<KeyedDecision> answer_read(KeyedReadInactive inactive) const {
    co_return not_active(inactive.status);
  }
  asio::awaitable<KeyedDecision> answer_read(KeyedReadRefused broken) const {
    co_return refused_by_rule(broken.key, broken.refusal);
  }
  asio::awaitable<KeyedDecision> answer_read(KeyedReadAllowed allowed) const {
    const vorn_db::SlkScope& scope = allowed.key.scope;
    ReadScope reads{scope.all_wallets, allowed.key.key.wallet_ids, scope.all_addresses, scope.visible_address_ids};
    const vorn_wallet::Wallet* known = allowed.wallet ? &*allowed.wallet : nullptr;
    Executed executed = co_await execute(ops_, request_, nullptr, &reads, known, &allowed.key.key);
    zere_zover::ExecutionOutcome outcome = zere_zover::execution_outcome(executed.response);
    if (!outcome.success) {
      // The use was recorded as a success; the answer waits until it says how it ended.
      auto recorded = co_await finish_slk_usage(ops_, allowed.key.key.id, allowed.usage_id,
                                                std::string(vorn_core::kUseFailed), std::nullopt,
                                                std::move(outcome.error));
      warn_unrecorded(recorded);
    }
    co_return KeyedDecision{Kind::Ran, std::move(executed.response), std::nullopt};
  }

  // The id's one claim, unless the write that recorded the use made it; a
  // used id turns the decision into that refusal.
  asio::awaitable<KeyedDecision> claim_id(KeyedDecision decision) {
    if (id_claimed_) co_return decision;
    auto claimed = co_await ops_.claim_keyed_request_id(id_);
    if (!claimed) co_return refused(mcp_error(id_, claimed.error().to_string()));
    id_claimed_ = true;
    co_return decision;
  }

  const Operations& ops_;
  const McpRequest& request_;
  std::string id_;
  bool id_claimed_ = false;
};

asio::awaitable<KeyedDecision> KeyedFlow::spend(std::string token) {
  // The key and the wallet the request names, in one read; the handler uses the same wallet.
  auto found = co_await ops_.find_key_and_wallet(std::move(token), wallet_name_of(request_));
  if (!found) co_return refused(mcp_error(id_, found.error().to_string()));
  if (!found->key) co_return no_key();
  const vorn_core::Slk key = std::move(found->key->key);
  const vorn_db::SlkScope scope = std::move(found->key->scope);
  if (auto status = vorn_core::status(key, vorn_codec::utc_now()); status != vorn_core::SlkStatus::Active)
    co_return not_active(status);

  // In order: the key, its status, the wallet, then the amount and the limits.
  const std::optional<vorn_wallet::Wallet> named = std::move(found->wallet);
  if (auto query = wallet_name_of(request_); query && !named) {
    KeyedDecision decision = refused(mcp_error(id_, fmt::format("Wallet '{}' not found", *query)));
    co_return co_await claim_id(std::move(decision));
  }
  if (auto amount = amount_of(request_); amount && is_bad_amount(request_, *amount)) {
    KeyedDecision decision = refused(mcp_error(id_, fmt::format("Invalid amount: {}", *amount)));
    co_return co_await claim_id(std::move(decision));
  }
  std::optional<vorn_codec::Uuid> wallet_id;
  if (named) wallet_id = named->id;
  const vorn_wallet::Wallet* known = named ? &*named : nullptr;
  const SlkRequestFacts facts = request_facts(request_, wallet_id);
  if (auto refusal = check_slk_request(key, scope.all_wallets, facts)) {
    // Named first: a temporary built inside a co_await expression is destroyed twice by g++ 12.
    KeyedDecision decision = refused_by_rule(key, *refusal);
    co_return co_await claim_id(std::move(decision));
  }

  ReadScope reads{scope.all_wallets, key.wallet_ids, scope.all_addresses, scope.visible_address_ids};
  std::optional<SlkAuthorization> reserved;
  std::optional<vorn_core::SlkValidationError> broken_at_gate;  // the rule that sends it to the human
  std::uint64_t rent_at_gate = 0;
  std::uint64_t fee_at_gate = 0;
  KeyGate gate = [&](SolBesides besides) -> asio::awaitable<std::optional<GateRefusal>> {
    rent_at_gate = besides.rent;
    fee_at_gate = besides.priority_fee;
    // Named first: g++ 12 destroys a temporary built inside a co_await expression twice.
    SlkRequestFacts charged = with_sol_besides(facts, besides);
    auto decision = co_await authorize_keyed_request(ops_, key, scope.all_wallets, std::move(charged), id_);
    if (decision) {
      reserved = std::move(*decision);
      id_claimed_ = true;
      co_return std::nullopt;
    }
    // A broken rule is refused in the write that claims the id.
    id_claimed_ = decision.error().validation.has_value();
    if (decision.error().validation && key.fallback_to_approval) {
      broken_at_gate = decision.error().validation;
      co_return GateRefusal{};
    }
    co_return GateRefusal{refusal_response(id_, decision.error())};
  };
  Executed executed = co_await execute(ops_, request_, &gate, &reads, known);
  if (executed.ask_human && broken_at_gate) {
    KeyedDecision decision = to_human(key, std::move(*broken_at_gate));
    if (rent_at_gate) decision.referral->rent = with_sol_besides({}, {rent_at_gate, 0}).sol_rent;
    co_return decision;
  }
  if (reserved) {
    zere_zover::ExecutionOutcome outcome = zere_zover::execution_outcome(executed.response);
    // Two statements, not one conditional expression: g++ 12 destroys the
    // temporaries of a co_await inside `?:` twice.
    std::expected<void, ServiceError> recorded;
    std::string_view ended = vorn_core::kUseFailed;
    if (outcome.success) ended = vorn_core::kUseSucceeded;
    if (executed.landing_unknown) ended = vorn_core::kUseUnknown;
    if (executed.nothing_sent) {
      // A send kept for it never left; its agent counts as answered once the
      // answer is written to it.
      recorded = co_await release_slk_usage(ops_, *reserved, outcome.error.value_or(""));
    } else if (outcome.signature) {
      // The send's end and the use's, in one commit; failed on the chain, it
      // paid its fees only, the priority fee among them.
      vorn_db::SendState state = vorn_db::SendState::Failed;
      if (outcome.success) state = vorn_db::SendState::Landed;
      if (executed.landing_unknown) state = vorn_db::SendState::Unsure;
      std::optional<std::string> kept_fee;
      if (state == vorn_db::SendState::Failed) kept_fee = with_sol_besides({}, {0, fee_at_gate}).sol_priority_fee;
      recorded = co_await ops_.finish_keyed_send(reserved->slk_id, reserved->usage_id, std::string(ended),
                                                 std::move(*outcome.signature), state, std::move(outcome.error),
                                                 std::move(kept_fee));
    } else {
      recorded = co_await finish_slk_usage(ops_, reserved->slk_id, reserved->usage_id, std::string(ended),
                                           std::move(outcome.signature), std::move(outcome.error));
    }
    warn_unrecorded(recorded);
  }
  // Answered before the key's write (wallet not found, amount unreadable):
  // the id is claimed now, so it is used once all the same.
  KeyedDecision decision{reserved ? Kind::Ran : Kind::Refused, std::move(executed.response), std::nullopt};
  co_return co_await claim_id(std::move(decision));
}

}  // namespace

vorn_json::Value to_value(const KeyReferral& referral) {
  vorn_json::Value value = vorn_json::Value::object();
  value.set("code", std::string(referral.broken.code()));
  value.set("key_id", referral.key_id);
  value.set("key_name", referral.key_name);
  std::string message = referral.broken.message();
  if (referral.rent) message += " (includes " + *referral.rent + " SOL rent for the recipient's new token account)";
  value.set("message", std::move(message));
  return value;
}

asio::awaitable<KeyedDecision> decide_keyed_request(StateHandle state, std::string token, const McpRequest& request) {
  std::string id = zere_zover::request_id(request).value_or(std::string());
  const Operations ops = co_await Operations::open(std::move(state));
  // A swap's token symbols are resolved to mints before the key reads them.
  McpRequest resolved = request;
  if (auto* swap = std::get_if<McpRequest::WalletSwap>(&resolved.kind)) {
    for (std::string* token : {&swap->input_mint, &swap->output_mint}) {
      auto mint = co_await ops.resolve_mint(*token);
      if (!mint) co_return KeyedDecision{Kind::Refused, mcp_error(id, mint.error().to_string()), std::nullopt};
      *token = std::move(*mint);
    }
  }
  KeyedFlow flow(ops, resolved, std::move(id));
  if (changes_nothing(resolved)) co_return co_await flow.read(std::move(token));
  KeyedDecision decision = co_await flow.spend(std::move(token));
  // The answer names the tokens in the agent's own words, as without a key.
  const auto* asked = std::get_if<McpRequest::WalletSwap>(&request.kind);
  if (auto* swapped = std::get_if<McpResponse::SwapResult>(&decision.response.kind); swapped && asked) {
    swapped->input_mint = asked->input_mint;
    swapped->output_mint = asked->output_mint;
  }
  co_return decision;
}

}  // namespace vorn_service
