// Runs the WalletConnect actor on one io_context against an in-memory relay
// and a scripted DApp, with a scratch database.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "codec/bytes.hpp"
#include "db/block_on.hpp"
#include "db/request_db.hpp"
#include "db/schema.hpp"
#include "db/wc_session_db.hpp"
#include "json/parse.hpp"
#include "wc/actor.hpp"
#include "wc/crypto.hpp"

namespace actor_test {

namespace asio = boost::asio;
using boost::system::error_code;
// Awaited operations finish with their error code as a tuple element instead of throwing, so a
// closed or cancelled channel or a fired timer comes back as a value the harness can test.
inline constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// One recorded publish call; the ttl argument that publish receives is not kept.
struct Published {
  std::string topic;
  std::string message;
  std::uint32_t tag = 0;
};

// Records what the session layer asks of the relay; the test pushes messages in.
class MemoryRelay : public vorn_wc::ActorRelay {
 public:
  // The push buffer holds up to 64 messages; push uses try_send, so a 65th message that nobody has
  // received fails the test instead of blocking it.
  explicit MemoryRelay(asio::any_io_executor ex) : pushes_(ex, 64) {}

  // Topics listed in refuse fail with a relay time-out and are not recorded; any other topic is
  // recorded and gets an id of "sub-" plus its first four characters, e.g. "older-session" gives
  // "sub-olde".
  vorn_wc::WcTask<std::string> subscribe(std::string topic) override {
    if (refuse.contains(topic)) co_return std::unexpected(vorn_wc::WcError::relay_timeout("irn_subscribe"));
    subscribed.push_back(topic);
    co_return "sub-" + topic.substr(0, 4);
  }
  vorn_wc::WcTask<void> unsubscribe(std::string topic) override {
    unsubscribed.push_back(topic);
    co_return std::expected<void, vorn_wc::WcError>{};
  }
  vorn_wc::WcTask<void> publish(std::string topic, std::string message, std::uint64_t, std::uint32_t tag) override {
    published.push_back({topic, message, tag});
    co_return std::expected<void, vorn_wc::WcError>{};
  }
  // When the channel reports an error, after close or after hang_up, this returns nullopt rather
  // than throwing, so the caller sees the end of the incoming stream.
  asio::awaitable<std::optional<vorn_wc::RelayPush>> next_incoming() override {
    auto [ec, push] = co_await pushes_.async_receive(kTuple);
    if (ec) co_return std::nullopt;
    co_return push;
  }
  // The pending receive is cancelled before the channel closes, so a next_incoming that is already
  // waiting wakes with an error; closed lets tests check that the actor called this.
  void close() override {
    closed = true;
    pushes_.cancel();
    pushes_.close();
  }

  // try_send never waits: the expectation fails if the buffer is full or the channel is already
  // closed.
  void push(vorn_wc::RelayPush p) { EXPECT_TRUE(pushes_.try_send(error_code{}, std::move(p))); }
  // The server side hangs up.
  void hang_up() { pushes_.close(); }

  // Filled by the test before the run; read by subscribe to choose which topics fail.
  std::set<std::string> refuse;
  std::vector<std::string> subscribed, unsubscribed;
  std::vector<Published> published;
  bool closed = false;

 private:
  // Messages go from the test's push into next_incoming; a concurrent_channel accepts sends and
  // receives from different threads.
  asio::experimental::concurrent_channel<void(error_code, vorn_wc::RelayPush)> pushes_;
};

// Both the DApp's pairing key and the key carried in its URI come from this value, so the wallet
// and the DApp derive the same pairing topic.
inline const std::string kPairKeyHex = "587d5484ce2a2a6ee3ba1962fdd7e8588e06200c46823bd18fbd67def96ad303";
inline const std::string kWalletAddress = "WalletAddr1111111111111111111111111111111111";

// The wire form of a relay message: the text is encrypted into an envelope under key, then
// base64-encoded.
inline std::string seal(const vorn_wc::SymKey& key, const std::string& text) {
  return vorn_codec::base64_encode(*vorn_wc::encrypt_envelope(key, vorn_codec::as_bytes(text)));
}
// The inverse of seal: base64-decode, decrypt under key, then parse the plain text as JSON.
inline vorn_json::Value open_sealed(const vorn_wc::SymKey& key, const std::string& b64) {
  auto bytes = vorn_wc::decrypt_envelope(key, *vorn_codec::base64_decode(b64));
  return *vorn_json::parse(std::string(bytes->begin(), bytes->end()));
}

// A DApp holding its own pairing key and key pair.
struct ScriptedDApp {
  // pairing_topic is initialised from pairing_key, so pairing_key must stay declared first.
  vorn_wc::SymKey pairing_key = *vorn_wc::parse_sym_key(kPairKeyHex);
  std::string pairing_topic = vorn_wc::derive_topic(pairing_key);
  std::pair<vorn_wc::X25519Secret, vorn_wc::X25519Public> keys = vorn_wc::generate_x25519_keypair();

  // The symKey parameter carries the same hex as pairing_key, so an actor pairing with this URI
  // lands on pairing_topic.
  std::string uri() const { return "wc:abc@2?relay-protocol=irn&symKey=" + kPairKeyHex; }

  // The same id serves as the JSON-RPC id and as params.id; the proposer's public key comes from
  // keys.second, and the request is sealed under the pairing key and pushed on the pairing topic.
  vorn_wc::RelayPush propose(std::uint64_t id) {
    std::string text = R"({"id":)" + std::to_string(id) +
                       R"(,"jsonrpc":"2.0","method":"wc_sessionPropose","params":{"id":)" + std::to_string(id) +
                       R"(,"proposer":{"publicKey":")" + vorn_wc::pubkey_to_hex(keys.second) +
                       R"(","metadata":{"name":"Demo","description":"d","url":"https://demo","icons":[]}},)" +
                       R"("requiredNamespaces":{"solana":{"chains":["solana:dev"],"methods":["solana_signMessage"]}}}})";
    return {pairing_topic, seal(pairing_key, text), 0, 1100};
  }

  // The session key, from the wallet's answer to the proposal.
  vorn_wc::SymKey session_key(const std::string& answer_b64) {
    // The answer is sealed under the pairing key, like the proposal.
    auto answer = open_sealed(pairing_key, answer_b64);
    auto responder = *vorn_wc::pubkey_from_hex(answer.find("result")->find("responderPublicKey")->as_string());
    // X25519 agreement between the DApp's secret and the responder's public key, which gives the
    // key the wallet derives from its own secret and the DApp's public key.
    return *vorn_wc::derive_session_key(keys.first, responder);
  }
};

// A migrated database in a private temporary folder, removed at the end.
struct ScratchDb {
  std::filesystem::path dir;
  std::optional<vorn_db::RequestDb> db;

  explicit ScratchDb(const std::string& name) {
    // The folder name joins the test's name and the process id, so tests and concurrent test
    // processes get separate folders.
    dir = std::filesystem::temp_directory_path() / ("vorn-wcactor-" + name + "-" + std::to_string(::getpid()));
    // Clears anything left from an earlier run with the same name and pid before the database is
    // created.
    std::filesystem::remove_all(dir);
    auto opened = vorn_db::block_on(vorn_db::RequestDb::open(dir / "vorn.db"));
    EXPECT_TRUE(opened);
    db.emplace(std::move(*opened));
    // Migrations run once, right after opening, so the session tables exist before any actor or
    // store uses the pool.
    EXPECT_TRUE(vorn_db::block_on(vorn_db::run_all_migrations(db->pool())));
  }
  ~ScratchDb() { std::filesystem::remove_all(dir); }
  // Each call builds a fresh WcSessionDb over the same pool; rows() reads through one too.
  vorn_db::WcSessionDb store() const { return vorn_db::WcSessionDb(db->pool()); }
  std::vector<vorn_db::WcSessionRow> rows() const { return *vorn_db::block_on(store().list_active()); }
};

// One actor run: the test's script talks to it through the two channels.
struct ActorRun {
  // The channels and the relay below are bound to this io_context's executor, so the actor and the
  // script share one event loop.
  asio::io_context io;
  std::shared_ptr<vorn_wc::WcCommandChannel> commands =
      std::make_shared<vorn_wc::WcCommandChannel>(io.get_executor(), vorn_wc::kWcCommandCapacity);
  std::shared_ptr<vorn_wc::WcEventChannel> events =
      std::make_shared<vorn_wc::WcEventChannel>(io.get_executor(), vorn_wc::kWcEventCapacity);
  std::shared_ptr<MemoryRelay> relay = std::make_shared<MemoryRelay>(io.get_executor());
  bool ended = false;

  // ended turns true only after serve_wc_actor has returned.
  asio::awaitable<void> actor_body(vorn_db::WcSessionDb store) {
    vorn_wc::WcActorConfig config;
    co_await vorn_wc::serve_wc_actor(relay, std::move(config), commands, events, std::move(store));
    ended = true;
  }

  // Runs the actor and the script until both are done.
  template <class Script>
  void run(vorn_db::WcSessionDb store, Script& script) {
    // The actor is spawned before the script; io.run then blocks until no handler or wait remains,
    // which needs both coroutines to finish.
    asio::co_spawn(io, actor_body(std::move(store)), asio::detached);
    asio::co_spawn(io, script(*this), asio::detached);
    io.run();
  }

  // Waits while the command channel is full; a closed channel returns an error code and fails the
  // expectation.
  asio::awaitable<void> send(zere_zover::WcCommand command) {
    auto [ec] = co_await commands->async_send(error_code{}, std::move(command), kTuple);
    EXPECT_FALSE(ec);
  }

  // The next event, or a Log at level "timeout" after two seconds.
  asio::awaitable<vorn_wc::WcEvent> next() {
    using namespace asio::experimental::awaitable_operators;
    // The || operator waits for whichever finishes first and cancels the other; variant index 0 is
    // the receive, index 1 the timer.
    asio::steady_timer timer(io, std::chrono::seconds(2));
    auto r = co_await (events->async_receive(kTuple) || timer.async_wait(kTuple));
    // An event is returned only if the receive won and had no error; for example, after the actor
    // closes the event channel the receive wins with an error and falls through to the time-out
    // Log.
    if (r.index() == 0 && !std::get<0>(std::get<0>(r))) co_return std::move(std::get<1>(std::get<0>(r)));
    // A synthetic Log with level "timeout" and an empty message, which until and logs_until
    // recognise.
    co_return vorn_wc::events::Log{"timeout", ""};
  }

  // Events up to and including the first of kind E (all of them on a time-out).
  template <class E>
  asio::awaitable<std::vector<vorn_wc::WcEvent>> until() {
    std::vector<vorn_wc::WcEvent> seen;
    while (true) {
      auto e = co_await next();
      // Only a Log whose level is "timeout" counts; a real Log of any other level is collected
      // like any other event.
      const bool timeout = std::holds_alternative<vorn_wc::events::Log>(e) &&
                           std::get<vorn_wc::events::Log>(e).level == "timeout";
      seen.push_back(std::move(e));
      // The time-out Log is included in the result, so a caller can look at the last element to
      // tell whether E arrived.
      if (timeout || std::holds_alternative<E>(seen.back())) co_return seen;
    }
  }

  // Log messages up to and including one that starts with `prefix`.
  asio::awaitable<std::vector<std::string>> logs_until(std::string prefix) {
    std::vector<std::string> seen;
    while (true) {
      auto e = co_await next();
      auto* log = std::get_if<vorn_wc::events::Log>(&e);
      // Events that are not Logs are skipped and not collected.
      if (log == nullptr) continue;
      // Unlike until, the time-out marker itself is not added to the result.
      if (log->level == "timeout") co_return seen;
      // Stored as level, a space and the message, e.g. "info WC: restored 2 session(s)".
      seen.push_back(log->level + " " + log->message);
      if (log->message.starts_with(prefix)) co_return seen;
    }
  }
};

// Logs become "level message"; any other event becomes its event_name.
inline std::string log_text(const vorn_wc::WcEvent& e) {
  auto* log = std::get_if<vorn_wc::events::Log>(&e);
  return log ? log->level + " " + log->message : std::string(vorn_wc::event_name(e));
}

}  // namespace actor_test
