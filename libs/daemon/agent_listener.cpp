#include "daemon/agent_listener.hpp"

#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

#include "client/listener.hpp"
#include "codec/wipe.hpp"
#include "db/contained_failure.hpp"
#include "db/time_text.hpp"
#include "db/usage_claims.hpp"
#include "proto/relay_message.hpp"
#include "json/write.hpp"
#include "proto/request_outcome.hpp"
#include "service/approval_hold.hpp"
#include "service/keyed_request.hpp"
#include "service/operations.hpp"
#include "service/token_requests.hpp"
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

// Whether the agent has closed its connection for good (or it failed). An
// agent that only shut down its sending side still waits for the answer.
bool agent_has_left(Socket& stream) { return peer_has_closed(stream.native_handle(), false); }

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

// What one line leads to. The line's work (reading, the key's decision,
// storing and parking) is done by then and its room given back: a request
// that waits for the human keeps only this while the connection waits.
struct LineStep {
  std::string answer;                                 // the line to write back, when not empty
  std::optional<std::string> paid;                    // the signature of the payment `answer` reports
  // The request whose sends' sender `answer` tells: one that signs a transaction.
  std::optional<std::string> sender_of;
  std::optional<vorn_service::ParkedRequest> parked;  // answered once the human decided
  // The bridge says after `answer` whether it handed it on to its agent.
  bool receipt_follows = false;
  bool close = false;                                 // the connection ends after `answer`
  std::optional<std::string> failure;                 // the connection ends with this error
};

std::string response_line(const McpResponse& response) {
  std::string line;
  line.reserve(128);
  line += zere_zover::to_json(response);
  line.push_back('\n');
  return line;
}

// Memory ran out on a request's way: it ends with an error, the connection and
// the daemon go on.
std::string failed_request_line(const std::string& id, const std::exception& e) {
  vorn_db::log_contained_failure(kLogTarget, "Agent request failed", e);
  return response_line(mcp_error(id, vorn_db::is_out_of_memory(e)
                                         ? "Out of memory while handling the request; it may not have run completely"
                                         : "Internal error while handling the request"));
}

vorn_service::AnnounceEvent announcer(const EventSender& events) {
  if (!events) return {};
  return [events](zere_zover::DaemonEvent event) { events->send(event); };
}

// What a line says, read without waiting: its request, or none when `step`
// already says what follows (an answer, or the end of the connection).
std::optional<zere_zover::McpRequestEnvelope> read_request(Line& line, LineStep& step) {
  if (line.over_budget) {
    // Many agents hold unfinished lines at once: this one gives way.
    warn_input_budget_spent();
    step.answer = response_line(
        zere_zover::error_response(std::nullopt, "Too much unfinished agent input; try again later"));
    step.close = true;
    return std::nullopt;
  }
  if (line.too_long) {
    step.answer = response_line(
        zere_zover::error_response(std::nullopt, fmt::format("Message too large (max {} bytes)", kMaxLineBytes)));
    return std::nullopt;
  }
  if (!line.valid_utf8) {
    step.failure = "stream did not contain valid UTF-8";
    return std::nullopt;
  }
  auto parsed = zere_zover::bridged_line_from_text(line.text);
  // The line may carry a key token: only its parsed form is kept.
  vorn_codec::wipe_text(line.text);
  if (!parsed) {
    step.answer =
        response_line(zere_zover::error_response(std::nullopt, "Invalid request: " + parsed.error().to_string()));
    return std::nullopt;
  }
  step.receipt_follows = parsed->receipt_follows;
  vorn_telemetry::info(kLogTarget, "Agent request received",
                       {{"request_id", extract_request_id(parsed->envelope.request)},
                        {"slk", parsed->envelope.slk.has_value() ? "true" : "false"}});
  return std::move(parsed->envelope);
}

// A keyed request whose agent gave up while its line lay unread: nobody waits
// for it, so it does not run, and the human sees it withdrawn.
asio::awaitable<void> record_unread(const StateHandle& state, const EventSender& events, McpRequest& request) {
  vorn_service::ShownRequest shown{request_action_name(request), request_description(request), vorn_json::Value()};
  co_await vorn_service::record_withdrawn_request(state, std::move(request), std::move(shown), announcer(events));
}

// The line's request parked (it waits in `step`), or its answer.
void settle(LineStep& step, PendingStart& start) {
  if (auto* parked = std::get_if<vorn_service::ParkedRequest>(&start)) {
    step.parked = std::move(*parked);
    return;
  }
  const McpResponse& response = std::get<McpResponse>(start);
  step.answer = response_line(response);
  step.paid = signature_of(response);
}

// The answer reached the agent's open connection: a stop from now on loses
// nothing it waits for. Kept only after the write, so that a stop between
// them holds its repeat rather than lose an answer.
asio::awaitable<void> keep_sender_answered(const StateHandle& state, std::string request_id) {
  auto ops = co_await vorn_service::Operations::open(state);
  const vorn_db::SendDb sends = ops.send_db();
  if (auto told = co_await sends.mark_sender_answered(request_id); !told)
    vorn_telemetry::warn(kLogTarget, "Could not keep that an agent was answered: " + told.error().to_string(),
                         {{"request_id", request_id}});
}

// `line` is wiped once read: it may carry a key token.
asio::awaitable<LineStep> take_line(Socket& stream, Line& line, const StateHandle& state, const EventSender& events,
                                    const AgentOptions& options) {
  LineStep step;
  std::optional<zere_zover::McpRequestEnvelope> parsed = read_request(line, step);
  if (!parsed) co_return step;
  if (parsed->slk && agent_has_left(stream)) {
    co_await record_unread(state, events, parsed->request);
    step.close = true;
    co_return step;
  }
  const std::string id = extract_request_id(parsed->request);
  if (vorn_db::use_sends(request_action_name(parsed->request))) step.sender_of = id;
  try {
    PendingStart start;
    if (parsed->slk)
      co_await begin_with_slk(start, state, events, *parsed->slk, parsed->request, options);
    else
      co_await begin_pending(start, state, events, parsed->request, options, nullptr);
    settle(step, start);
  } catch (const std::exception& e) {
    step.answer = failed_request_line(id, e);
  }
  co_return step;
}

// The parked request's answer, and the payment it reports, in `step`.
asio::awaitable<void> answer_when_decided(const StateHandle& state, LineStep& step,
                                          const vorn_service::AnnounceEvent& announce, const WaiterGone& gone) {
  vorn_service::ParkedRequest& parked = *step.parked;
  try {
    const vorn_service::WaitEnd end = co_await vorn_service::wait_for_human(state, parked, announce, gone);
    const McpResponse response = vorn_service::human_answer(parked, end);
    step.answer = response_line(response);
    step.paid = signature_of(response);
  } catch (const std::exception& e) {
    step.answer = failed_request_line(parked.id, e);
  }
}

// Whether an answer reached the agent.
enum class Delivery : std::uint8_t {
  Written,          // written whole to its connection while it was open
  NobodyListening,  // the agent had gone, or the write failed
  NotHandedOn       // the bridge got it but could not hand it on, or said nothing
};

Delivery delivery_of(bool written) { return written ? Delivery::Written : Delivery::NobodyListening; }

// How long the bridge may take to say whether its agent got an answer. Its
// write to the agent blocks only while the agent reads nothing, and an agent
// that reads nothing this long did not hear.
constexpr std::chrono::seconds kBridgeReceiptWait{30};

// What the bridge says of an answer written to it: only a receipt that its
// agent got it counts. Whatever else comes (another line, the end of the
// connection, a bridge killed meanwhile, nothing in time) leaves the agent
// unanswered.
asio::awaitable<Delivery> bridge_receipt(LineReader& reader) {
  using namespace asio::experimental::awaitable_operators;
  asio::steady_timer timer(co_await asio::this_coro::executor, kBridgeReceiptWait);
  auto first = co_await (reader.next() || timer.async_wait(asio::as_tuple(asio::use_awaitable)));
  if (first.index() == 1) co_return Delivery::NotHandedOn;
  const auto& line = std::get<0>(first);
  if (!line) co_return Delivery::NotHandedOn;
  const auto receipt = zere_zover::answer_receipt_from_text(line->text);
  co_return receipt && receipt->handed_on ? Delivery::Written : Delivery::NotHandedOn;
}

}  // namespace

// The agent asked again before it could hear that its payment was made (the
// answer lost with its connection, or its next request sent already): like a
// sender told it may have landed, a repeat of it is held by this one.
asio::awaitable<void> keep_answer_unheard(const StateHandle& state, std::string signature) {
  auto ops = co_await vorn_service::Operations::open(state);
  const vorn_db::SendDb sends = ops.send_db();
  if (auto kept = co_await sends.mark_answered_unsure(signature); !kept)
    vorn_telemetry::warn(kLogTarget, "Could not keep that a payment's answer was lost: " + kept.error().to_string(),
                         {{"signature", signature}});
}

asio::awaitable<std::expected<void, std::string>> handle_agent_connection(Socket stream, StateHandle state,
                                                                         EventSender events, AgentOptions options,
                                                                         ziza_dodezi::ConnectionTicket* ticket) {
  LineReader reader(stream, kMaxLineBytes, false, ticket);
  const vorn_service::AnnounceEvent announce = announcer(events);
  // Set when the agent closed its connection while its request waited.
  bool agent_gone = false;
  const WaiterGone watch_hangup = [&stream, &agent_gone]() -> asio::awaitable<void> {
    // Fires on a full close (or a socket error) only: an agent that merely shut
    // down its sending side still waits for the answer.
    auto [ec] = co_await stream.async_wait(asio::socket_base::wait_error, asio::as_tuple(asio::use_awaitable));
    if (ec != asio::error::operation_aborted) agent_gone = true;
  };
  for (;;) {
    auto line = co_await reader.next();
    if (!line) co_return std::expected<void, std::string>();
    LineStep step = co_await take_line(stream, *line, state, events, options);
    if (step.failure) co_return std::unexpected(std::move(*step.failure));
    if (step.close) {
      if (!step.answer.empty()) (void)co_await write_all(stream, std::move(step.answer));
      co_return std::expected<void, std::string>();
    }
    if (step.parked) co_await answer_when_decided(state, step, announce, watch_hangup);
    if (agent_gone) {
      // Nobody is left to read an answer: one that came meanwhile is taken
      // here, one still to come is told so (vorn_service::Handed::NobodyWaits).
      if (step.parked)
        if (auto arrived = step.parked->reply.leave()) step.paid = signature_of(*arrived);
      if (step.paid) co_await keep_answer_unheard(state, std::move(*step.paid));
      co_return std::expected<void, std::string>();
    }
    // A next request already sent is the same moment's as this one.
    const bool asked_before_answer = step.paid && reader.more_input_waiting();
    const bool written = co_await write_all(stream, std::move(step.answer));
    Delivery delivery = delivery_of(written);
    if (written && step.receipt_follows) delivery = co_await bridge_receipt(reader);
    switch (delivery) {
      case Delivery::Written:
        if (step.sender_of) co_await keep_sender_answered(state, std::move(*step.sender_of));
        break;
      case Delivery::NobodyListening:
        if (step.paid) co_await keep_answer_unheard(state, std::move(*step.paid));
        co_return std::unexpected(std::string("failed to write response"));
      case Delivery::NotHandedOn:
        if (step.paid) co_await keep_answer_unheard(state, std::move(*step.paid));
        co_return std::expected<void, std::string>();
    }
    if (asked_before_answer) co_await keep_answer_unheard(state, std::move(*step.paid));
  }
}

asio::awaitable<bool> write_response(Socket& socket, const McpResponse& response) {
  co_return co_await write_all(socket, response_line(response));
}

namespace {

// A request that needs no human runs at once.
asio::awaitable<void> run_at_once(PendingStart& out, const StateHandle& state, McpRequest& request,
                                  bool claimed_by_key) {
  out = co_await vorn_service::run_token_request(state, std::move(request), claimed_by_key);
}

// What the human is shown of a request: the wallet that would pay as it is
// resolved now, and the key that sent it, if one did.
vorn_service::ShownRequest shown_to_human(const McpRequest& request,
                                          const std::optional<vorn_service::PinnedWallet>& wallet,
                                          const vorn_service::KeyReferral* sent_by_key) {
  McpRequest seen = request;
  if (wallet) *zere_zover::named_wallet(seen) = wallet->shown;
  std::string description = request_description(seen);
  if (wallet) *zere_zover::named_wallet(seen) = wallet->name;
  vorn_json::Value details = zere_zover::request_details(seen);
  if (wallet && wallet->id) {
    details.set("wallet_address", *wallet->address);
    details.set("wallet_id", *wallet->id);
  }
  if (sent_by_key) details.set("sent_by_key", vorn_service::to_value(*sent_by_key));
  vorn_json::sort_keys(details);
  return vorn_service::ShownRequest{request_action_name(request), std::move(description), std::move(details)};
}

// A request that could not be parked is answered with why.
void settle_parked(PendingStart& out, vorn_service::ParkedRequest& parked) {
  if (parked.refusal)
    out = vorn_service::human_answer(parked, std::nullopt);
  else
    out = std::move(parked);
}

}  // namespace

asio::awaitable<void> begin_pending(PendingStart& out, const StateHandle& state, const EventSender& events,
                                    McpRequest& request, const AgentOptions& options,
                                    const vorn_service::KeyReferral* sent_by_key) {
  const bool claimed_by_key = sent_by_key != nullptr;
  // Reading a key by its token, or revoking it, does not wait for the human.
  if (vorn_service::runs_without_approval(request)) {
    co_await run_at_once(out, state, request, claimed_by_key);
    co_return;
  }
  // The human sees the wallet that would pay as it is resolved now, and
  // approving runs against that wallet only.
  const auto pinned = co_await vorn_service::pin_named_wallet(state, request);
  if (!pinned) {
    // Nothing any approval could pay from: the agent is told at once.
    out = vorn_service::mcp_error(zere_zover::request_id(request).value_or(std::string()), pinned.error().to_string());
    co_return;
  }
  const std::optional<vorn_service::PinnedWallet>& wallet = *pinned;
  vorn_service::ShownRequest shown = shown_to_human(request, wallet, sent_by_key);
  // A transfer that repeats an earlier same payment names it on its card; one
  // kept after this look holds the approval.
  shown.earlier_sends_looked_at = vorn_db::now_text();
  vorn_json::Value earlier = co_await vorn_service::earlier_send_for_card(state, request);
  if (!earlier.is_null()) {
    shown.details.set(std::string(vorn_service::kEarlierSendMember), std::move(earlier));
    vorn_json::sort_keys(shown.details);
  }
  const vorn_service::ApprovalWait wait{options.approval_wait, options.clock};
  const vorn_service::AnnounceEvent announce = announcer(events);
  vorn_service::ParkedRequest parked =
      co_await vorn_service::park_for_human(state, request, shown, wait, announce, claimed_by_key);
  settle_parked(out, parked);
}

asio::awaitable<void> begin_with_slk(PendingStart& out, const StateHandle& state, const EventSender& events,
                                     std::string& token, McpRequest& request, const AgentOptions& options) {
  using Kind = vorn_service::KeyedDecision::Kind;
  auto decision = co_await vorn_service::decide_keyed_request(state, std::move(token), request);
  switch (decision.kind) {
    case Kind::Ran:
    case Kind::Refused:
      out = std::move(decision.response);
      co_return;
    case Kind::ToHuman:
      break;
  }
  const vorn_service::KeyReferral* referral = decision.referral ? &*decision.referral : nullptr;
  co_await begin_pending(out, state, events, request, options, referral);
}

asio::awaitable<PendingStart> start_pending(StateHandle state, EventSender events, McpRequest request,
                                            AgentOptions options,
                                            std::optional<vorn_service::KeyReferral> sent_by_key) {
  PendingStart start;
  const vorn_service::KeyReferral* referral = sent_by_key ? &*sent_by_key : nullptr;
  co_await begin_pending(start, state, events, request, options, referral);
  co_return start;
}

asio::awaitable<PendingStart> start_with_slk(StateHandle state, EventSender events, std::string token,
                                             McpRequest request, AgentOptions options) {
  PendingStart start;
  co_await begin_with_slk(start, state, events, token, request, options);
  co_return start;
}

asio::awaitable<McpResponse> finish_pending(StateHandle state, EventSender events, PendingStart start,
                                            WaiterGone gone) {
  auto* parked = std::get_if<vorn_service::ParkedRequest>(&start);
  if (!parked) co_return std::move(std::get<McpResponse>(start));
  const auto end = co_await vorn_service::wait_for_human(std::move(state), *parked, announcer(events), std::move(gone));
  co_return vorn_service::human_answer(*parked, end);
}

asio::awaitable<McpResponse> dispatch_pending(StateHandle state, EventSender events, McpRequest request,
                                              AgentOptions options, WaiterGone gone,
                                              std::optional<vorn_service::KeyReferral> sent_by_key) {
  PendingStart start;
  const vorn_service::KeyReferral* referral = sent_by_key ? &*sent_by_key : nullptr;
  co_await begin_pending(start, state, events, request, options, referral);
  co_return co_await finish_pending(std::move(state), std::move(events), std::move(start), std::move(gone));
}

asio::awaitable<McpResponse> dispatch_with_slk(StateHandle state, EventSender events, std::string token,
                                               McpRequest request, AgentOptions options, WaiterGone gone) {
  PendingStart start;
  co_await begin_with_slk(start, state, events, token, request, options);
  co_return co_await finish_pending(std::move(state), std::move(events), std::move(start), std::move(gone));
}

}  // namespace dadur::agent_listener
