/*
 * Reduces a daemon response to a success flag, signature and error, summarises a request's
 * parameters, and builds the event announcing a resolved request, all as JSON Values. Every object
 * is assembled through object_of, whose std::map input fixes the keys in alphabetical order;
 * request_resolved_event sorts again after adding a member later. The Cases helper lets each
 * std::visit give one lambda per kind, so a new kind in McpResponse or McpRequest needs a case
 * here before the visits compile.
 */
#include "proto/request_outcome.hpp"

#include <map>
#include <variant>

#include "json/write.hpp"

namespace zere_zover {
namespace {

using vorn_json::Value;

// A none becomes a default-constructed Value, so the key is still set.
Value optional_text(const std::optional<std::string>& s) { return s ? Value(*s) : Value(); }

// std::map sorts the keys, so members are set in alphabetical order whatever order the braces
// list; a key repeated in the braces keeps only its first value.
Value object_of(std::map<std::string, Value> members) {
  Value v = Value::object();
  for (auto& [key, value] : members) v.set(key, std::move(value));
  return v;
}

// Each string becomes one array element, in order; an empty vector gives an empty array.
Value text_list(const std::vector<std::string>& items) {
  Value list = Value::array();
  for (const auto& item : items) list.push(Value(item));
  return list;
}

// An overload set built from lambdas, so a visit can list one handler per alternative.
template <class... F>
struct Cases : F... {
  using F::operator()...;
};
template <class... F>
Cases(F...) -> Cases<F...>;

ExecutionOutcome succeeded() { return ExecutionOutcome{true, std::nullopt, std::nullopt}; }

// On success any error is dropped; on failure the signature is kept and a missing error becomes
// "Failed", so success false with no error gives {false, signature, "Failed"}.
ExecutionOutcome transfer(bool success, const std::optional<std::string>& signature,
                          const std::optional<std::string>& error) {
  if (success) return ExecutionOutcome{true, signature, std::nullopt};
  return ExecutionOutcome{false, signature, error ? error : std::optional<std::string>("Failed")};
}

}  // namespace

ExecutionOutcome execution_outcome(const McpResponse& response) {
  using R = McpResponse;
  return std::visit(
      Cases{
          [](const R::AuthResult&) { return succeeded(); },
          [](const R::WalletAddress&) { return succeeded(); },
          [](const R::TransactionResult& r) { return transfer(r.success, r.signature, r.error); },
          [](const R::WalletList&) { return succeeded(); },
          [](const R::Error& r) { return ExecutionOutcome{false, std::nullopt, r.message}; },
          [](const R::SlkCreated& r) {
            // A denied key request fails with the daemon's message as its error.
            return r.approved ? succeeded() : ExecutionOutcome{false, std::nullopt, r.message};
          },
          [](const R::SlkValidationError& r) {
            // The error text comes from the validation error's message(), the same text that
            // render_slk_validation_error prefixes.
            return ExecutionOutcome{false, std::nullopt, r.error.message()};
          },
          [](const R::SlkInfo&) { return succeeded(); },
          [](const R::TokenList&) { return succeeded(); },
          [](const R::TokenTransactionResult& r) { return transfer(r.success, r.signature, r.error); },
          [](const R::WalletDetails&) { return succeeded(); },
          [](const R::WalletBalance&) { return succeeded(); },
          [](const R::WalletTransactions&) { return succeeded(); },
          [](const R::AddressBookEntries&) { return succeeded(); },
          [](const R::AddressBookEntry&) { return succeeded(); },
          [](const R::SlkRevoked& r) {
            return r.revoked ? succeeded() : ExecutionOutcome{false, std::nullopt, r.message};
          },
          [](const R::SwapResult& r) {
            // A swap that went keeps what it cost beyond its quote, which its answer says in `error`.
            if (r.success) return ExecutionOutcome{true, r.signature, r.error};
            // Only failed swaps reach this line, so this yields the failure form, with "Failed"
            // when error is none.
            return transfer(r.success, r.signature, r.error);
          },
          [](const R::WcConnectResult& r) {
            return r.success ? succeeded() : ExecutionOutcome{false, std::nullopt, r.message};
          },
          [](const R::WcSessionList&) { return succeeded(); },
          [](const R::WcDisconnectResult& r) {
            return r.success ? succeeded() : ExecutionOutcome{false, std::nullopt, r.message};
          },
      },
      response.kind);
}

// The keys come out as error, signature, success; error and signature are set even when they are
// none.
Value to_value(const ExecutionOutcome& outcome) {
  return object_of({{"error", optional_text(outcome.error)},
                    {"signature", optional_text(outcome.signature)},
                    {"success", Value(outcome.success)}});
}

// A per-kind summary of what the request asks for; kinds with nothing to report give an empty
// object.
Value request_details(const McpRequest& request) {
  using R = McpRequest;
  return std::visit(
      Cases{
          [](const R::WalletReceive& r) { return object_of({{"wallet", Value(r.wallet_name)}}); },
          [](const R::WalletSend& r) {
            // SOL sends report the literal "SOL" as token, while token sends put their mint under
            // the same key, so both read alike.
            return object_of({{"amount", Value(r.amount)}, {"recipient", Value(r.recipient)},
                              {"token", Value("SOL")}, {"wallet", Value(r.wallet_name)}});
          },
          [](const R::WalletList&) { return Value::object(); },
          [](const R::RequestSlk& r) {
            // Only the granted permission names are listed, in this fixed order; a request that
            // grants none gives an empty list.
            std::vector<std::string> grants;
            if (r.can_balance) grants.push_back("balance");
            if (r.can_receive) grants.push_back("receive");
            if (r.can_send) grants.push_back("send");
            if (r.can_send_tokens) grants.push_back("send tokens");
            if (r.can_swap) grants.push_back("swap");
            if (r.can_sign) grants.push_back("sign");
            Value token_limits = Value::object();
            // One object per mint, keyed by the mint, set in token_constraints' own iteration
            // order.
            for (const auto& [mint, limits] : r.token_constraints) {
              token_limits.set(mint, object_of({{"max_amount_per_tx", optional_text(limits.max_amount_per_tx)},
                                                {"recipient_whitelist", text_list(limits.recipient_whitelist)},
                                                {"total_budget", optional_text(limits.total_budget)}}));
            }
            // The two slippage values are numbers, so they are mapped by hand instead of through
            // optional_text.
            return object_of({
                {"allowed_tokens", text_list(r.allowed_tokens)},
                {"denied_tokens", text_list(r.denied_tokens)},
                {"duration_secs", Value(r.duration_secs)},
                {"max_amount_per_tx", optional_text(r.max_amount_per_tx)},
                {"max_slippage_bps", r.max_slippage_bps ? Value(*r.max_slippage_bps) : Value()},
                {"name", Value(r.name)},
                {"permissions", text_list(grants)},
                {"token_limits", std::move(token_limits)},
                {"total_amount", optional_text(r.total_amount)},
                {"wallets", text_list(r.wallet_names)},
                {"whitelist", text_list(r.whitelist)},
            });
          },
          [](const R::GetSlkInfo&) { return Value::object(); },
          [](const R::WalletTokenList& r) { return object_of({{"wallet", Value(r.wallet_name)}}); },
          [](const R::WalletTokenSend& r) {
            return object_of({{"amount", Value(r.amount)}, {"recipient", Value(r.recipient)},
                              {"token", Value(r.mint)}, {"wallet", Value(r.wallet_name)}});
          },
          [](const R::WalletDetails& r) { return object_of({{"wallet", Value(r.wallet_name)}}); },
          [](const R::WalletBalance& r) { return object_of({{"wallet", Value(r.wallet_name)}}); },
          [](const R::WalletTransactions& r) { return object_of({{"wallet", Value(r.wallet_name)}}); },
          [](const R::AddressBookList&) { return Value::object(); },
          [](const R::AddressBookAdd& r) {
            // Every field the contact would be stored with.
            return object_of({{"address", Value(r.address)},
                              {"memo", optional_text(r.memo)},
                              {"name", Value(r.name)},
                              {"network", Value(r.network)}});
          },
          [](const R::SlkRevoke&) { return Value::object(); },
          [](const R::WalletSwap& r) {
            return object_of({{"amount", Value(r.amount)},
                              {"input_mint", Value(r.input_mint)},
                              {"output_mint", Value(r.output_mint)},
                              {"platform", optional_text(r.platform)},
                              {"slippage_bps", r.slippage_bps ? Value(*r.slippage_bps) : Value()},
                              {"wallet", Value(r.wallet_name)}});
          },
          [](const R::WcConnect&) { return Value::object(); },
          [](const R::WcSessions&) { return Value::object(); },
          [](const R::WcDisconnect& r) { return object_of({{"session", Value(r.session)}}); },
      },
      request.kind);
}

// An outcome of none leaves a default Value under "outcome"; reason is added only when present.
DaemonEvent request_resolved_event(std::string request_id, std::string status,
                                   std::optional<ExecutionOutcome> outcome, std::optional<std::string> reason) {
  Value data = object_of({{"outcome", outcome ? to_value(*outcome) : Value()},
                          {"request_id", Value(std::move(request_id))},
                          {"status", Value(std::move(status))}});
  if (reason) {
    data.set("reason", Value(std::move(*reason)));
    // "reason" is set after object_of's sorted pass, so the keys are sorted again; without a
    // reason, the order from the map stands.
    vorn_json::sort_keys(data);
  }
  // The event type is always RequestResolved, and data carries the object built above.
  return DaemonEvent{DaemonEventType::RequestResolved, std::move(data)};
}

}  // namespace zere_zover
