/*
 * Runs the WalletConnect actor: it connects to the relay, restores stored sessions, then serves
 * relay pushes and daemon commands one at a time until a source ends. Two pump coroutines move
 * relay pushes and commands into a one-slot inbox. serve_body takes each item, hands it to the
 * Actor, then saves handled ids and forwards the session manager's events. Actor owns the
 * SessionManager and turns each command into a manager call and a log event, plus a done callback
 * for proposal commands. Every event leaves through send_wc_event, which waits a bounded time for
 * room and otherwise drops the event. When serving ends, serve_wc_actor closes the inbox, the
 * command channel and the relay, so the pumps and later daemon sends stop.
 */
#include "wc/actor.hpp"

#include <cstdlib>
#include <exception>
#include <utility>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "wc/crypto.hpp"
#include "wc/diag.hpp"
#include "wc/pairing.hpp"
#include "wc/persistence.hpp"
#include "wc/restore.hpp"
#include "wc/session.hpp"

namespace vorn_wc {

namespace asio = boost::asio;
using boost::system::error_code;
using zere_zover::WcCommand;
namespace cmd = zere_zover::wc_command;

namespace {

// Completion token that returns (error_code, ...) tuples instead of throwing, so channel closure
// and cancellation arrive as values the pumps and loops can check.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

void diag_actor(DiagLevel level, const std::string& message) { diag(level, kActorTarget, message); }

bool is_valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // Sequence length comes from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
    // 11110xxx is 4. A stray continuation byte, or 0xF8 and above, gives 0 and fails.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    std::uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Smallest code point each length may encode; anything smaller is an overlong form. Example:
    // bytes C0 80 decode to 0, which is below kMin[2] = 0x80, so the text is rejected.
    static constexpr std::uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

// Unset and non-UTF-8 values both give nullopt, so callers keep their default.
std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

// The first 8 characters, never splitting a multi-byte character (the label
// comes from user input).
std::string short_label(std::string_view label) {
  // i passes one lead byte and then its continuation bytes for each character. Example: for "né"
  // followed by ASCII letters, the loop stops after 8 characters at byte 9, because é takes two
  // bytes.
  std::size_t i = 0;
  for (int chars = 0; i < label.size() && chars < 8; ++chars) {
    ++i;
    while (i < label.size() && (static_cast<unsigned char>(label[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(label.substr(0, i));
}

// The real relay client behind the actor's relay interface.
class RelayClientLink : public ActorRelay {
 public:
  // Forwards each call unchanged to the shared client, which stays alive as long as this link
  // does.
  explicit RelayClientLink(std::shared_ptr<RelayClient> client) : client_(std::move(client)) {}
  WcTask<std::string> subscribe(std::string topic) override { return client_->subscribe(std::move(topic)); }
  WcTask<void> unsubscribe(std::string topic) override { return client_->unsubscribe(std::move(topic)); }
  WcTask<void> publish(std::string topic, std::string message, std::uint64_t ttl, std::uint32_t tag) override {
    return client_->publish(std::move(topic), std::move(message), ttl, tag);
  }
  asio::awaitable<std::optional<RelayPush>> next_incoming() override { return client_->next_incoming(); }
  void close() override { client_->close(); }

 private:
  std::shared_ptr<RelayClient> client_;
};

// One item for the actor's turn: a relay push, a command, or the end of a source.
struct RelayEnded {};
// CommandsEnded is queued once receiving from the command channel fails, and the command pump
// stops after it.
struct CommandsEnded {};
using InboxItem = std::variant<RelayPush, WcCommand, RelayEnded, CommandsEnded>;
using Inbox = asio::experimental::concurrent_channel<void(error_code, InboxItem)>;

// The relay's pushes and the daemon's commands meet in one small queue, so the
// actor serves them one at a time in the order they became ready.
asio::awaitable<void> pump_relay(std::shared_ptr<ActorRelay> relay, std::shared_ptr<Inbox> inbox) {
  // A push is forwarded as is, while a closed relay (nullopt) becomes one RelayEnded item and ends
  // the pump. A failed send means the inbox was cancelled or closed, which also ends it. Because
  // the inbox holds one item, the pump waits at the send until the actor has taken the previous
  // item.
  while (true) {
    auto push = co_await relay->next_incoming();
    InboxItem item = push ? InboxItem(std::move(*push)) : InboxItem(RelayEnded{});
    auto [ec] = co_await inbox->async_send(error_code{}, std::move(item), kTuple);
    if (ec || !push) co_return;
  }
}

// Any receive error, including the daemon closing the channel, becomes a single CommandsEnded
// item. The pump then returns whether or not that send got through.
asio::awaitable<void> pump_commands(std::shared_ptr<WcCommandChannel> commands, std::shared_ptr<Inbox> inbox) {
  while (true) {
    auto [rec, command] = co_await commands->async_receive(kTuple);
    InboxItem item = rec ? InboxItem(CommandsEnded{}) : InboxItem(std::move(command));
    auto [ec] = co_await inbox->async_send(error_code{}, std::move(item), kTuple);
    if (ec || rec) co_return;
  }
}

// Holds the session manager and the send state. Config, event channel and store are borrowed, so
// they must outlive the actor; serve_body keeps them alive because it awaits the actor to the end.
class Actor {
 public:
  // The manager is built around the relay reference, so the relay object must stay alive as long
  // as the actor does.
  Actor(ActorRelay& relay, const WcActorConfig& config, WcEventChannel& events, const vorn_db::WcSessionDb& store)
      : manager_(relay, wallet_app_metadata()), config_(config), events_(events), store_(store) {}

  // Loads stored sessions into the manager before any item is served. The caller forwards the
  // events this causes afterwards.
  asio::awaitable<void> restore() {
    co_await restore_sessions(store_, manager_, events_, config_.event_send_timeout);
  }

  // Serves one item; false when the actor must end.
  asio::awaitable<bool> serve(InboxItem item) {
    // Relay and command items always return true; only the two end markers stop the loop. A relay
    // message error does not end the actor.
    if (auto* push = std::get_if<RelayPush>(&item)) {
      co_await on_relay_message(std::move(*push));
      co_return true;
    }
    if (auto* command = std::get_if<WcCommand>(&item)) {
      co_await on_command(std::move(*command));
      co_return true;
    }
    if (std::holds_alternative<RelayEnded>(item)) {
      diag_actor(DiagLevel::Warn, "Relay connection closed");
      co_await log("warn", "WC: relay connection closed");
      co_return false;
    }
    // Reached only for CommandsEnded, the last remaining alternative.
    diag_actor(DiagLevel::Info, "WC actor shutting down");
    co_await log("info", "WC: actor shutting down");
    co_return false;
  }

  // Stores the ids the sessions handled during the last item, so that a relay's
  // redelivery after a restart finds them.
  asio::awaitable<void> save_handled_ids() {
    // take_handled_changes drains the pending changes, so each one is written once. A failed write
    // is only warned about and is not retried here.
    for (auto& [topic, text] : manager_.take_handled_changes()) {
      auto saved = co_await store_.save_handled_ids(topic, std::move(text));
      if (!saved) {
        diag_actor(DiagLevel::Warn,
                   "WC [" + short_topic(topic) + "]: failed to persist handled ids: " + saved.error().to_string());
      }
    }
  }

  // Forwards what the session layer reported; false once the daemon's end is gone.
  asio::awaitable<bool> forward_manager_events() {
    // Each event first updates the database, and a SessionSettled also stores the session; only
    // then is the event sent. The store is therefore tried before the daemon hears of a
    // settlement. A dropped event is skipped, while a closed channel stops the actor and leaves
    // the remaining events unsent.
    auto reported = manager_.take_events();
    for (auto& event : reported) {
      diag_actor(DiagLevel::Info, std::string("WC actor forwarding event: ") + event_name(event));
      co_await handle_session_db_event(store_, event);
      if (const auto* settled = std::get_if<events::SessionSettled>(&event)) co_await store_settled(settled->topic);
      if (co_await send(std::move(event)) == EventSend::Closed) {
        diag_actor(DiagLevel::Warn, "WC event channel closed, shutting down actor");
        co_return false;
      }
    }
    co_return true;
  }

 private:
  // The send outcome is ignored, even Closed, so only forward_manager_events reacts to a closed
  // channel.
  asio::awaitable<void> log(std::string level, std::string message) {
    WcEvent event = events::Log{std::move(level), std::move(message)};
    (void)co_await send(std::move(event));
  }
  // Once an event found no room in time, later ones do not wait until the
  // daemon takes one again: an undrained channel must not slow every item.
  asio::awaitable<EventSend> send(WcEvent event) {
    // Example: with the 500 ms default, the first blocked event waits up to 500 ms. If it is
    // dropped, the next event only tries once without waiting. The first event that is sent or
    // refused as Closed lets later events wait again.
    const auto bound = undrained_ ? std::chrono::milliseconds(0) : config_.event_send_timeout;
    const auto outcome = co_await send_wc_event(events_, std::move(event), bound);
    undrained_ = outcome == EventSend::Dropped;
    co_return outcome;
  }

  asio::awaitable<void> on_relay_message(RelayPush push) {
    // A failure never stops the actor: it goes to the diagnostic log and to the daemon as a
    // warning.
    auto done = co_await manager_.handle_relay_message(std::move(push));
    if (done) co_return;
    const std::string e = done.error().to_string();
    diag_actor(DiagLevel::Warn, "Error processing relay message: " + e);
    co_await log("warn", "WC: relay message error: " + e);
  }

  // Any alternative not listed here is ignored, with no log.
  asio::awaitable<void> on_command(WcCommand command) {
    if (auto* c = std::get_if<cmd::Pair>(&command)) co_await on_pair(std::move(c->uri));
    else if (auto* c = std::get_if<cmd::ApproveProposal>(&command)) co_await on_approve_proposal(std::move(*c));
    else if (auto* c = std::get_if<cmd::RejectProposal>(&command)) co_await on_reject_proposal(std::move(*c));
    else if (auto* c = std::get_if<cmd::ApproveRequest>(&command)) co_await on_approve_request(std::move(*c));
    else if (auto* c = std::get_if<cmd::RejectRequest>(&command)) co_await on_reject_request(c->request_id);
    else if (auto* c = std::get_if<cmd::Disconnect>(&command)) co_await on_disconnect(std::move(c->topic));
  }

  // The URI carries the pairing key: only its label topic is ever shown.
  asio::awaitable<void> on_pair(std::string uri) {
    // The label is computed before the URI is moved into the manager, so the logs and both outcome
    // events can name the pairing even when it fails.
    const std::string label = pairing_label_topic(uri);
    const std::string short_l = short_label(label);
    co_await log("info", "WC [" + short_l + "]: pairing with URI");
    auto topic = co_await manager_.pair(std::move(uri));
    if (topic) {
      WcEvent subscribed = events::PairingSubscribed{label, *topic};
      (void)co_await send(std::move(subscribed));
      co_await log("info", "WC [" + short_topic(*topic) + "]: subscribed, waiting for proposal");
      co_return;
    }
    // The parser names the faulty piece of the query, which may be the key.
    const std::string e = without_uri_query(topic.error().to_string());
    diag_actor(DiagLevel::Error, "Pairing failed: " + e);
    // The failure event carries the same label a success would, with the URI query removed from
    // the error text.
    WcEvent failed = events::PairingFailed{label, e};
    (void)co_await send(std::move(failed));
    co_await log("error", "WC [" + short_l + "]: pairing failed: " + e);
  }

  // The human's client waits for the outcome: it hears the failure, not
  // only the log.
  asio::awaitable<void> on_approve_proposal(cmd::ApproveProposal c) {
    // Only a shortened address is logged; a 44-character address, for example, becomes its first 5
    // characters, "..." and its last 4.
    co_await log("info", "WC: approving proposal " + std::to_string(c.proposal_id) + " with wallet " +
                             short_address(c.wallet_address));
    auto topic = co_await manager_.approve_proposal(c.proposal_id, std::move(c.wallet_id), std::move(c.wallet_address),
                                                    std::move(c.chain_id));
    if (!topic) {
      const std::string e = topic.error().to_string();
      diag_actor(DiagLevel::Error, "Approve proposal failed: " + e);
      // done is called before the error log is sent, so the waiting client is answered even if
      // that log send has to wait for room.
      c.done(e);
      co_await log("error", "WC: approve proposal failed: " + e);
      co_return;
    }
    // The settlement is on its way; the session is stored once the DApp
    // acknowledges it (a DApp that never does leaves nothing behind).
    diag_actor(DiagLevel::Info, "WC [" + short_topic(*topic) + "]: settlement sent, waiting for the DApp");
    // Success here only means the settlement was sent; the session is stored later, in
    // store_settled, when SessionSettled is reported.
    c.done(std::nullopt);
  }

  // A session the DApp settled is stored, so a restart restores it.
  asio::awaitable<void> store_settled(const std::string& topic) {
    // A topic the manager no longer knows is skipped silently. A failed save goes to both the
    // diagnostic log and the daemon, but the session stays live in the manager.
    const std::string short_t = short_topic(topic);
    const WcSession* session = manager_.get_session(topic);
    if (session == nullptr) co_return;
    diag_actor(DiagLevel::Info, "WC [" + short_t + "]: session settled, persisting to DB");
    vorn_db::WcSessionRow row = wc_session_to_row(*session);
    auto saved = co_await store_.save_session(std::move(row));
    if (!saved) {
      diag_actor(DiagLevel::Warn, "WC [" + short_t + "]: failed to persist session: " + saved.error().to_string());
      co_await log("error", "WC [" + short_t + "]: the session was settled but could not be saved: " +
                                saved.error().to_string());
    }
  }

  asio::awaitable<void> on_reject_proposal(cmd::RejectProposal c) {
    const std::uint64_t id = c.proposal_id;
    auto done = co_await manager_.reject_proposal(id);
    // As with approval, done is called before the log send, so a full event channel does not delay
    // the answer.
    if (done) {
      c.done(std::nullopt);
      co_await log("info", "WC: proposal " + std::to_string(id) + " rejected on relay");
      co_return;
    }
    const std::string e = done.error().to_string();
    diag_actor(DiagLevel::Error, "Reject proposal failed: " + e);
    c.done(e);
    co_await log("error", "WC: reject proposal failed: " + e);
  }

  // Request commands carry no done callback, so the daemon learns their outcome only through a log
  // event.
  asio::awaitable<void> on_approve_request(cmd::ApproveRequest c) {
    auto done = co_await manager_.approve_request(c.request_id, std::move(c.result));
    if (done) {
      co_await log("info", "WC: request " + std::to_string(c.request_id) + " approved on relay");
      co_return;
    }
    const std::string e = done.error().to_string();
    diag_actor(DiagLevel::Error, "Approve request failed: " + e);
    co_await log("error", "WC: approve request failed: " + e);
  }

  asio::awaitable<void> on_reject_request(std::uint64_t id) {
    auto done = co_await manager_.reject_request(id);
    if (done) {
      co_await log("info", "WC: request " + std::to_string(id) + " rejected on relay");
      co_return;
    }
    const std::string e = done.error().to_string();
    diag_actor(DiagLevel::Error, "Reject request failed: " + e);
    co_await log("error", "WC: reject request failed: " + e);
  }

  asio::awaitable<void> on_disconnect(std::string topic) {
    const std::string short_t = short_topic(topic);
    // The session is deleted on the relay first, and the database row is removed only after that
    // succeeds. A relay failure therefore leaves the stored row in place for the next restore.
    auto done = co_await manager_.delete_session(topic);
    if (!done) {
      const std::string e = done.error().to_string();
      diag_actor(DiagLevel::Error, "Delete session failed: " + e);
      co_await log("error", "WC [" + short_t + "]: delete session failed: " + e);
      co_return;
    }
    auto removed = co_await store_.delete_session(topic);
    // A database failure is only a warning: the session is already gone on the relay, and the
    // deletion is still logged as done.
    if (!removed) {
      diag_actor(DiagLevel::Warn,
                 "WC [" + short_t + "]: failed to delete session from DB: " + removed.error().to_string());
    }
    co_await log("info", "WC [" + short_t + "]: session deleted on relay");
  }

  SessionManager manager_;
  // True after the last event was dropped; send then stops waiting for room.
  bool undrained_ = false;
  const WcActorConfig& config_;
  WcEventChannel& events_;
  const vorn_db::WcSessionDb& store_;
};

// Steps run in this order: restore, forward the events from the restore, then start the pumps. No
// push or command is served before stored sessions are back, and a closed event channel at this
// point ends the actor before any pump starts.
asio::awaitable<void> serve_body(std::shared_ptr<ActorRelay> relay, const WcActorConfig& config,
                                 std::shared_ptr<WcCommandChannel> commands, std::shared_ptr<WcEventChannel> events,
                                 const vorn_db::WcSessionDb& store, std::shared_ptr<Inbox> inbox) {
  Actor actor(*relay, config, *events, store);
  co_await actor.restore();
  if (!co_await actor.forward_manager_events()) co_return;

  // The pumps run detached on the same executor, which is the strand from run_wc_actor. They stop
  // when serve_wc_actor cancels and closes the inbox.
  auto ex = co_await asio::this_coro::executor;
  asio::co_spawn(ex, pump_relay(relay, inbox), asio::detached);
  asio::co_spawn(ex, pump_commands(commands, inbox), asio::detached);

  while (true) {
    // An error here means the inbox was cancelled or closed.
    auto [ec, item] = co_await inbox->async_receive(kTuple);
    if (ec) co_return;
    const bool go_on = co_await actor.serve(std::move(item));
    // Handled ids are saved and events forwarded even after an end marker, so work finished before
    // it is not lost; go_on is checked only afterwards.
    co_await actor.save_handled_ids();
    if (!co_await actor.forward_manager_events()) co_return;
    if (!go_on) co_return;
  }
}

}  // namespace

// The project id keeps its default unless the variable holds valid UTF-8. relay_url is overwritten
// either way and becomes absent when the variable is unset.
WcActorConfig wc_actor_config_from_env() {
  WcActorConfig config;
  if (auto id = env_text("VORN_WC_PROJECT_ID")) config.project_id = std::move(*id);
  config.relay_url = env_text("VORN_WC_RELAY_URL");
  return config;
}

std::string effective_relay_url(const WcActorConfig& config) {
  return config.relay_url ? *config.relay_url : std::string(kDefaultRelayUrl);
}

AppMetadata wallet_app_metadata() {
  return AppMetadata{"VORN Wallet", "Human-in-the-loop wallet for crypto agents", "https://vorn.app",
                     {"https://vorn.app/icon.png"}};
}

// Example: "ABCDEFGHIJKLM" (13 characters) gives "ABCDE...JKLM", while a 12-character address is
// returned whole. Lengths are counted in bytes.
std::string short_address(std::string_view address) {
  if (address.size() < 13) return std::string(address);
  return std::string(address.substr(0, 5)) + "..." + std::string(address.substr(address.size() - 4));
}

// Example: "wc:abc123@2?..." gives "abc123". With neither '@' nor '?', find_first_of returns npos
// and substr keeps the whole rest.
std::string pairing_label_topic(std::string_view uri) {
  if (!uri.starts_with("wc:")) return "unknown";
  auto rest = uri.substr(3);
  return std::string(rest.substr(0, rest.find_first_of("@?")));
}

asio::awaitable<EventSend> send_wc_event(WcEventChannel& events, WcEvent event, std::chrono::milliseconds bound) {
  using namespace asio::experimental::awaitable_operators;
  // Checks run in this order: a closed channel is Closed, an immediate try_send is Sent, and a
  // failed try_send on a channel that is now closed is Closed. The name is taken before the event
  // can be moved into async_send.
  if (!events.is_open()) co_return EventSend::Closed;
  if (events.try_send(error_code{}, event)) co_return EventSend::Sent;
  if (!events.is_open()) co_return EventSend::Closed;
  const std::string name = event_name(event);
  // A zero bound skips waiting, so a full channel drops the event at once. Otherwise the send
  // races a timer, and the || operator cancels whichever is still pending. Only a send that
  // finishes first without error is Sent; a send error on a closed channel is Closed, and a
  // timeout or any other error is Dropped.
  if (bound.count() > 0) {
    asio::steady_timer timer(co_await asio::this_coro::executor, bound);
    auto outcome = co_await (events.async_send(error_code{}, std::move(event), kTuple) || timer.async_wait(kTuple));
    if (outcome.index() == 0) {
      if (!std::get<0>(std::get<0>(outcome))) co_return EventSend::Sent;
      if (!events.is_open()) co_return EventSend::Closed;
    }
  }
  diag_actor(DiagLevel::Warn, "WC event channel full, dropped event: " + name);
  co_return EventSend::Dropped;
}

asio::awaitable<void> serve_wc_actor(std::shared_ptr<ActorRelay> relay, WcActorConfig config,
                                     std::shared_ptr<WcCommandChannel> commands,
                                     std::shared_ptr<WcEventChannel> events, vorn_db::WcSessionDb store) {
  // With capacity 1, each pump can be at most one item ahead of the actor, so items are taken
  // close to the order in which they became ready.
  auto inbox = std::make_shared<Inbox>(co_await asio::this_coro::executor, 1);
  // Exceptions from serving are logged and swallowed, so the cleanup below always runs and the
  // coroutine does not throw from here.
  try {
    co_await serve_body(relay, config, commands, events, store, inbox);
  } catch (const std::exception& e) {
    diag_actor(DiagLevel::Error, std::string("WC actor failed: ") + e.what());
  }
  // Ended: later commands fail at once, the pumps and the connection wind down.
  inbox->cancel();
  inbox->close();
  // Cancelling fails any pending operations on the command channel, and closing makes later sends
  // fail at once.
  commands->cancel();
  commands->close();
  relay->close();
}

namespace {

asio::awaitable<void> connect_and_serve(WcActorConfig config, std::shared_ptr<WcCommandChannel> commands,
                                        std::shared_ptr<WcEventChannel> events, vorn_db::WcSessionDb store) {
  // Any exception while connecting, including one from key generation, becomes a websocket error
  // and takes the failure path below.
  const std::string relay_url = effective_relay_url(config);
  std::shared_ptr<RelayClient> client;
  std::optional<WcError> failure;
  try {
    // A fresh identity each start; it only signs the relay token and is wiped with the key.
    auto identity = Ed25519Key::generate();
    auto connected = co_await RelayClient::connect_to_url(relay_url, config.project_id, identity, config.relay_options);
    if (connected) client = std::move(*connected);
    else failure = std::move(connected.error());
  } catch (const std::exception& e) {
    failure = WcError::websocket(e.what());
  }
  // Without a client, the daemon gets an error log and the command channel is cancelled and
  // closed, so later commands fail instead of queuing unread.
  if (!client) {
    const std::string e = failure ? failure->to_string() : std::string("unknown error");
    diag_actor(DiagLevel::Error, "Failed to connect to WalletConnect relay: " + e);
    WcEvent log = events::Log{"error", "WC: failed to connect to relay: " + e};
    (void)co_await send_wc_event(*events, std::move(log), config.event_send_timeout);
    commands->cancel();
    commands->close();
    co_return;
  }
  diag_actor(DiagLevel::Info, "WalletConnect relay connected (" + relay_url + ")");
  WcEvent connected_log = events::Log{"info", "WC: relay connected to " + relay_url};
  (void)co_await send_wc_event(*events, std::move(connected_log), config.event_send_timeout);

  // From here on, the link owns the connection, and serve_wc_actor closes it when serving ends.
  auto relay = std::make_shared<RelayClientLink>(std::move(client));
  co_await serve_wc_actor(std::move(relay), std::move(config), std::move(commands), std::move(events),
                          std::move(store));
}

}  // namespace

asio::awaitable<void> run_wc_actor(WcActorConfig config, std::shared_ptr<WcCommandChannel> commands,
                                   std::shared_ptr<WcEventChannel> events, vorn_db::WcSessionDb store) {
  // The relay's WebSocket may only be used from one strand, and the daemon's
  // executor runs on several threads: the connection's reader, the pumps and
  // the actor itself all run on one strand of it.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  // Awaiting with use_awaitable makes run_wc_actor return only after the actor has ended.
  co_await asio::co_spawn(strand,
                          connect_and_serve(std::move(config), std::move(commands), std::move(events), std::move(store)),
                          asio::use_awaitable);
}

}  // namespace vorn_wc
