#include "daemon/agent_listener.hpp"

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <limits>

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "codec/wipe.hpp"
#include "db/request_record.hpp"
#include "json/write.hpp"
#include "proto/relay_message.hpp"
#include "proto/request_outcome.hpp"
#include "service/operations.hpp"
#include "codec/decimal.hpp"
#include "core/slk_status.hpp"
#include "service/slk_enforcement.hpp"
#include "client/listener.hpp"
#include "telemetry/subscriber.hpp"

namespace dadur::agent_listener {

namespace asio = boost::asio;
using zere_zover::McpRequest;
using zere_zover::McpResponse;

asio::awaitable<void> run(std::filesystem::path socket_path, StateHandle state, EventSender events,
                          AgentOptions options) {
  auto executor = co_await asio::this_coro::executor;
  auto acceptor = bind_private_listener(asio::make_strand(executor), socket_path);
  if (!acceptor) {
    vorn_telemetry::error(kLogTarget, "Failed to bind agent socket: " + acceptor.error(),
                          {{"path", socket_path.string()}});
    co_return;
  }
  vorn_telemetry::info(kLogTarget, "Agent socket listening", {{"path", socket_path.string()}});
  co_await serve(std::make_shared<Acceptor>(std::move(*acceptor)), std::move(state), std::move(events), options);
}

std::size_t agent_connection_cap(std::size_t wanted) {
  return ziza_dodezi::descriptor_cap(wanted, kReservedDescriptors);
}

namespace {

std::string error_line(std::string message) {
  std::string line = zere_zover::to_json(zere_zover::error_response(std::nullopt, std::move(message)));
  line.push_back('\n');
  return line;
}

asio::awaitable<void> serve_agent(Socket stream, StateHandle state, EventSender events, AgentOptions options,
                                  ziza_dodezi::ConnectionTicket ticket) {
  auto done = co_await handle_agent_connection(std::move(stream), std::move(state), std::move(events), options, &ticket);
  if (!done) vorn_telemetry::error(kLogTarget, "Agent connection error: " + done.error());
}

}  // namespace

asio::awaitable<void> serve(std::shared_ptr<Acceptor> acceptor, StateHandle state, EventSender events,
                            AgentOptions options) {
  ziza_dodezi::ListenerRules rules;
  rules.log_target = std::string(kLogTarget);
  rules.name = "Agent socket";
  rules.max_connections = options.max_connections;
  rules.max_buffered_bytes = options.max_buffered_bytes;
  rules.reserved_descriptors = kReservedDescriptors;
  rules.first_input_timeout = options.first_input_timeout;
  auto budget = ziza_dodezi::listener_budget(rules);
  options.max_connections = budget->max_connections();
  rules.over_cap_answer =
      error_line(fmt::format("Too many agent connections (max {}); try again later", budget->max_connections()));
  rules.foreign_peer_answer = error_line("Connection refused: this socket serves only its own user");
  // Named first: a temporary built inside a co_await expression is destroyed twice by g++ 12.
  ziza_dodezi::UnixHandler handler = [state, events, options](Socket stream, ziza_dodezi::ConnectionTicket ticket) {
    return serve_agent(std::move(stream), state, events, options, std::move(ticket));
  };
  co_await ziza_dodezi::serve_listener(*acceptor, std::move(rules), std::move(handler), budget);
}

namespace {

// At most one line a minute, however many connections give way.
void warn_input_budget_spent() {
  static std::atomic<std::int64_t> last_ms{std::numeric_limits<std::int64_t>::min() / 2};
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now().time_since_epoch())
                       .count();
  auto last = last_ms.load();
  if (now - last < 60'000 || !last_ms.compare_exchange_strong(last, now)) return;
  vorn_telemetry::warn(kLogTarget, "Agent input budget spent; closing connections with unfinished lines");
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> handle_agent_connection(Socket stream, StateHandle state,
                                                                         EventSender events, AgentOptions options,
                                                                         ziza_dodezi::ConnectionTicket* ticket) {
  LineReader reader(stream, kMaxLineBytes, false, ticket);
  // Set when the agent closed its connection while its request waited.
  bool agent_gone = false;
  WaiterGone watch_hangup = [&stream, &agent_gone]() -> asio::awaitable<void> {
    // Fires on a full close (or a socket error) only: an agent that merely shut
    // down its sending side still waits for the answer.
    auto [ec] = co_await stream.async_wait(asio::socket_base::wait_error, asio::as_tuple(asio::use_awaitable));
    if (ec != asio::error::operation_aborted) agent_gone = true;
  };
  for (;;) {
    auto line = co_await reader.next();
    if (!line) co_return std::expected<void, std::string>();
    McpResponse response;
    if (line->over_budget) {
      // Many agents hold unfinished lines at once: this one gives way.
      warn_input_budget_spent();
      const McpResponse busy =
          zere_zover::error_response(std::nullopt, "Too much unfinished agent input; try again later");
      co_await write_response(stream, busy);
      co_return std::expected<void, std::string>();
    }
    if (line->too_long) {
      response = zere_zover::error_response(std::nullopt,
                                            fmt::format("Message too large (max {} bytes)", kMaxLineBytes));
    } else if (!line->valid_utf8) {
      co_return std::unexpected(std::string("stream did not contain valid UTF-8"));
    } else {
      auto parsed = zere_zover::agent_line_from_text(line->text);
      // The line may carry a key token: only its parsed form is kept.
      vorn_codec::wipe_text(line->text);
      if (!parsed) {
        response = zere_zover::error_response(std::nullopt, "Invalid request: " + parsed.error().to_string());
      } else {
        const bool has_token = parsed->slk.has_value();
        vorn_telemetry::info(kLogTarget, "Agent request received",
                             {{"request_id", extract_request_id(parsed->request)},
                              {"slk", has_token ? "true" : "false"}});
        if (has_token)
          response = co_await dispatch_with_slk(state, events, std::move(*parsed->slk), std::move(parsed->request),
                                                options, watch_hangup);
        else
          response = co_await dispatch_pending(state, events, std::move(parsed->request), options, watch_hangup);
      }
    }
    // Nobody is left to read an answer.
    if (agent_gone) co_return std::expected<void, std::string>();
    if (!co_await write_response(stream, response))
      co_return std::unexpected(std::string("failed to write response"));
  }
}

asio::awaitable<bool> write_response(Socket& socket, const McpResponse& response) {
  std::string line;
  line.reserve(128);
  line += zere_zover::to_json(response);
  line.push_back('\n');
  co_return co_await write_all(socket, std::move(line));
}

namespace {

constexpr std::string_view kAgentLeft = "Withdrawn: the agent disconnected";
constexpr std::string_view kWaitEnded = "Timed out: no decision within 5 minutes";

// Closes a request whose wait ended and tells the interfaces; false when the
// human decided first (that decision stands and is running). The reason stays
// with the stored request, so its history does not read as the human's denial.
asio::awaitable<bool> withdraw(const StateHandle& state, const EventSender& events, const std::string& id,
                               std::string_view reason) {
  auto withdrawn = co_await vorn_service::withdraw_agent_request(state, id);
  if (!withdrawn) co_return false;
  {
    auto ops = co_await vorn_service::Operations::open(state);
    std::string request_id = id, text(reason);
    if (auto kept = co_await ops.request_db().record_closed_reason(std::move(request_id), std::move(text)); !kept)
      vorn_telemetry::warn(kLogTarget, "Could not keep why a request closed: " + kept.error().to_string());
  }
  if (events) {
    // {"reason": .., "request_id": .., "status": "denied"}: lists refresh, the request is closed.
    vorn_json::Value data = vorn_json::Value::object();
    data.set("reason", vorn_json::Value(std::string(reason)));
    data.set("request_id", vorn_json::Value(id));
    data.set("status", vorn_json::Value(std::string(vorn_db::stored_text(vorn_db::RequestStatus::Denied))));
    events->send(zere_zover::DaemonEvent{zere_zover::DaemonEventType::RequestResolved, std::move(data)});
  }
  co_return true;
}

// What the human is shown while the request waits stays with it afterwards.
asio::awaitable<void> keep_details(const StateHandle& state, std::string id, std::string details_json) {
  auto ops = co_await vorn_service::Operations::open(state);
  if (auto kept = co_await ops.request_db().record_details(std::move(id), std::move(details_json)); !kept)
    vorn_telemetry::warn(kLogTarget, "Could not keep a request's details: " + kept.error().to_string());
}

}  // namespace

asio::awaitable<McpResponse> dispatch_pending(StateHandle state, EventSender events, McpRequest request,
                                              AgentOptions options, WaiterGone gone, bool claimed_by_key) {
  using namespace asio::experimental::awaitable_operators;
  const std::string id = extract_request_id(request);
  std::string action = request_action_name(request);
  std::string description = request_description(request);
  std::string shown_action = action, shown_description = description;
  std::string details_json = vorn_json::to_compact(zere_zover::request_details(request));
  auto parked = co_await vorn_service::park_agent_request(state, std::move(request), std::move(action),
                                                          std::move(description), claimed_by_key);
  if (!parked) co_return mcp_error(id, parked.error().to_string());
  co_await keep_details(state, id, std::move(details_json));
  if (events) events->send(zere_zover::request_received_event(id, shown_action, shown_description));

  // The wait's end decides nothing by itself: the time-out wins only if it
  // takes the request out of the table before the human does.
  const vorn_service::WaitClock& clock = *options.clock;
  auto deadline = clock.now() + options.approval_wait;
  vorn_service::ReplyOutcome outcome;
  for (;;) {
    if (gone) {
      auto first = co_await (parked->wait_until(clock, deadline) || gone());
      if (first.index() == 1) {
        // The agent went away: its request goes with it, unless the human
        // approved it first, in which case the execution goes on without it.
        if (co_await withdraw(state, events, id, kAgentLeft))
          vorn_telemetry::info(kLogTarget, "Agent went away; request withdrawn", {{"request_id", id}});
        co_return mcp_error(id, "Request withdrawn: the agent closed its connection");
      }
      outcome = std::move(std::get<0>(first));
    } else {
      outcome = co_await parked->wait_until(clock, deadline);
    }
    if (outcome.kind != vorn_service::ReplyWait::TimedOut) break;
    const bool timed_out = co_await withdraw(state, events, id, kWaitEnded);
    if (timed_out) break;
    // The human took it just now: their answer is on its way. Looked at again
    // now and then, should recording their decision fail and park it again.
    deadline = clock.now() + kDecisionRecheck;
  }
  switch (outcome.kind) {
    case vorn_service::ReplyWait::Received:
      co_return std::move(*outcome.response);
    case vorn_service::ReplyWait::Closed:
      co_return mcp_error(id, "Request cancelled (approval channel dropped)");
    case vorn_service::ReplyWait::TimedOut:
      break;
  }
  co_return mcp_error(id, "Request timed out waiting for approval (5 minutes)");
}

namespace {

std::optional<std::string> wallet_name_of(const McpRequest& request) {
  return std::visit(
      [](const auto& r) -> std::optional<std::string> {
        if constexpr (requires { r.wallet_name; })
          return r.wallet_name;
        else
          return std::nullopt;
      },
      request.kind);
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

// An amount that is no plain decimal number at all ("1e3", "abc"): refused as
// such before any key check, and never handed to the human.
bool is_not_a_number(const std::string& amount) {
  auto units = vorn_codec::parse_units_u128(amount, 38);
  return !units && (units.error() == vorn_codec::AmountError::Empty ||
                    units.error() == vorn_codec::AmountError::NotANumber);
}

// How an executed request ended, for the key's usage record.
struct Outcome {
  bool success = true;
  std::optional<std::string> signature;
  std::optional<std::string> error;
};

Outcome outcome_of(const McpResponse& response) {
  return std::visit(
      [](const auto& r) -> Outcome {
        using T = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<T, McpResponse::Error>)
          return Outcome{false, std::nullopt, r.message};
        else if constexpr (requires { r.success; r.signature; r.error; })
          return Outcome{r.success, r.signature, r.error};
        else
          return Outcome{};
      },
      response.kind);
}

McpResponse refusal_response(const std::string& id, const vorn_service::SlkRefusal& refusal) {
  if (refusal.validation) return McpResponse{McpResponse::SlkValidationError{id, *refusal.validation}};
  return mcp_error(id, refusal.error.to_string());
}

}  // namespace

std::optional<std::string> signature_of(const McpResponse& response) {
  Outcome outcome = outcome_of(response);
  if (!outcome.success) return std::nullopt;
  return outcome.signature;
}

namespace {

// Requests that change nothing, neither on chain nor in the wallet's own
// records: their use is recorded after they ran, in their one write.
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

// The answer to a keyed request that changes nothing, once its one write
// (the key's check, the id's claim and the use) has committed.
struct KeyedReadAnswer {
  const vorn_service::Operations* ops;
  StateHandle* state;
  EventSender* events;
  McpRequest* request;
  const AgentOptions* options;
  WaiterGone* gone;
  std::string id;

  asio::awaitable<McpResponse> operator()(vorn_service::KeyedReadNoKey) const {
    co_return mcp_error(id, "SLK not found or invalid");
  }
  asio::awaitable<McpResponse> operator()(vorn_service::KeyedReadInactive inactive) const {
    co_return mcp_error(id, fmt::format("SLK is {}, not active", vorn_core::to_string(inactive.status)));
  }
  asio::awaitable<McpResponse> operator()(vorn_service::KeyedReadRefused refused) const {
    if (refused.refusal.validation && refused.key.fallback_to_approval)
      co_return co_await dispatch_pending(std::move(*state), std::move(*events), std::move(*request), *options,
                                          std::move(*gone), true);
    co_return refusal_response(id, refused.refusal);
  }
  asio::awaitable<McpResponse> operator()(vorn_service::KeyedReadAllowed allowed) const {
    const vorn_db::SlkScope& scope = allowed.key.scope;
    ReadScope reads{scope.all_wallets, allowed.key.key.wallet_ids, scope.all_addresses, scope.visible_address_ids};
    const vorn_wallet::Wallet* known = allowed.wallet ? &*allowed.wallet : nullptr;
    Executed executed = co_await execute(*ops, *request, nullptr, &reads, known);
    Outcome outcome = outcome_of(executed.response);
    if (!outcome.success) {
      // The use was recorded as a success; the answer waits until it says how it ended.
      auto recorded = co_await vorn_service::finish_slk_usage(*ops, allowed.key.key.id, allowed.usage_id, false,
                                                              std::nullopt, std::move(outcome.error));
      if (!recorded) vorn_telemetry::warn(kLogTarget, "Failed to record key use: " + recorded.error().to_string());
    }
    co_return std::move(executed.response);
  }
};

}  // namespace

asio::awaitable<McpResponse> dispatch_with_slk(StateHandle state, EventSender events, std::string token,
                                               McpRequest request, AgentOptions options, WaiterGone gone) {
  using vorn_service::ServiceError;
  using vorn_service::ServiceErrorKind;
  const std::string id = extract_request_id(request);
  if (auto amount = amount_of(request); amount && is_not_a_number(*amount))
    co_return mcp_error(id, fmt::format("Invalid amount: {}", *amount));

  auto ops = co_await vorn_service::Operations::open(state);
  if (changes_nothing(request)) {
    KeyedReadAnswer answer{&ops, &state, &events, &request, &options, &gone, id};
    auto facts_for = [&request](std::optional<vorn_codec::Uuid> wallet_id) {
      return vorn_service::request_facts(request, wallet_id);
    };
    auto started = co_await vorn_service::start_keyed_read(ops, std::move(token), wallet_name_of(request), id,
                                                           std::move(facts_for));
    if (!started) co_return mcp_error(id, started.error().to_string());
    co_return co_await std::visit(answer, std::move(*started));
  }
  // The key and the wallet the request names, in one read; the handler uses
  // the same wallet.
  auto found = co_await ops.find_key_and_wallet(std::move(token), wallet_name_of(request));
  if (!found) co_return mcp_error(id, found.error().to_string());
  if (!found->key) co_return mcp_error(id, "SLK not found or invalid");
  const vorn_core::Slk key = std::move(found->key->key);
  const vorn_db::SlkScope scope = std::move(found->key->scope);
  auto status = vorn_core::status(key, vorn_codec::utc_now());
  if (status != vorn_core::SlkStatus::Active)
    co_return mcp_error(id, fmt::format("SLK is {}, not active", vorn_core::to_string(status)));

  const std::optional<vorn_wallet::Wallet> named = std::move(found->wallet);
  std::optional<vorn_codec::Uuid> wallet_id;
  if (named) wallet_id = named->id;
  const vorn_wallet::Wallet* known = named ? &*named : nullptr;
  auto facts = vorn_service::request_facts(request, wallet_id);
  // One request id, one request, on this route too: a refused request claims
  // its id as well (the human's queue included).
  auto ask_human = [&]() -> asio::awaitable<McpResponse> {
    co_return co_await dispatch_pending(std::move(state), std::move(events), std::move(request), options,
                                        std::move(gone), true);
  };
  if (auto refused = vorn_service::check_slk_request(key, scope.all_wallets, facts)) {
    if (auto claimed = co_await ops.claim_keyed_request_id(id); !claimed)
      co_return mcp_error(id, claimed.error().to_string());
    if (refused->validation && key.fallback_to_approval) co_return co_await ask_human();
    co_return refusal_response(id, *refused);
  }
  ReadScope reads{scope.all_wallets, key.wallet_ids, scope.all_addresses, scope.visible_address_ids};

  // The use is reserved atomically with the budget check (and the id's claim)
  // once the request is ready to go, and given back if nothing was sent.
  std::optional<vorn_service::SlkAuthorization> reserved;
  bool id_claimed = false;
  KeyGate gate = [&]() -> asio::awaitable<std::optional<GateRefusal>> {
    auto decision = co_await vorn_service::authorize_keyed_request(ops, key, scope.all_wallets, facts, id);
    if (decision) {
      reserved = std::move(*decision);
      co_return std::nullopt;
    }
    id_claimed = decision.error().validation.has_value();
    if (decision.error().validation && key.fallback_to_approval) co_return GateRefusal{};
    co_return GateRefusal{refusal_response(id, decision.error())};
  };
  Executed executed = co_await execute(ops, request, &gate, &reads, known);
  if (executed.ask_human) co_return co_await ask_human();
  if (reserved) {
    Outcome outcome = outcome_of(executed.response);
    // Two statements, not one conditional expression: g++ 12 destroys the
    // temporaries of a co_await inside `?:` twice.
    std::expected<void, vorn_service::ServiceError> recorded;
    if (executed.nothing_sent)
      recorded = co_await vorn_service::release_slk_usage(ops, *reserved, outcome.error.value_or(""));
    else
      recorded = co_await vorn_service::finish_slk_usage(ops, reserved->slk_id, reserved->usage_id, outcome.success,
                                                         std::move(outcome.signature), std::move(outcome.error));
    if (!recorded) vorn_telemetry::warn(kLogTarget, "Failed to record key use: " + recorded.error().to_string());
  } else if (!id_claimed) {
    // Answered before the gate (wallet not found, amount unreadable): the id
    // is claimed now, so it is used once all the same.
    if (auto claimed = co_await ops.claim_keyed_request_id(id); !claimed)
      co_return mcp_error(id, claimed.error().to_string());
  }
  co_return std::move(executed.response);
}

}  // namespace dadur::agent_listener
