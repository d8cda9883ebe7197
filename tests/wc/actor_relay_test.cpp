// The actor over a real WebSocket connection: connects, pairs, and ends when
// the relay hangs up.

#include <atomic>
#include <cstdio>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "actor_harness.hpp"

using namespace actor_test;
using namespace vorn_wc;
namespace beast = boost::beast;
using asio::ip::tcp;

namespace {

// Answers every relay call with success and hangs up after the first subscription.
class HangUpRelay {
 public:
  // Binding to port 0 lets the OS pick a free port, which is read back for the URL; the acceptor
  // is already listening before the thread starts, so the actor's connect cannot arrive too early.
  HangUpRelay() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
  }
  ~HangUpRelay() {
    // If the actor never connected, serve would stay blocked in accept and join would hang; this
    // throwaway connection completes the accept and closes at the end of the block, so the
    // handshake in serve fails and the thread returns.
    if (!accepted_) {  // never reached: unblock the accept
      asio::io_context io;
      tcp::socket poke(io);
      boost::system::error_code ec;
      poke.connect({asio::ip::make_address("127.0.0.1"), port_}, ec);
    }
    join();
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  unsigned short port() const { return port_; }
  // Written only by the server thread; read only after join.
  std::vector<std::string> methods;

 private:
  void serve() {
    tcp::socket socket(io_);
    // Serves exactly one connection, then the thread ends.
    acceptor_.accept(socket);
    accepted_ = true;
    beast::websocket::stream<tcp::socket> ws(std::move(socket));
    boost::system::error_code ec;
    // A failed handshake leaves ec set, so the loop is skipped.
    ws.accept(ec);
    while (!ec) {
      beast::flat_buffer buffer;
      ws.read(buffer, ec);
      if (ec) return;
      auto msg = vorn_json::parse(beast::buffers_to_string(buffer.data()));
      // Messages without a method, such as the actor's responses, get no answer.
      if (!msg || msg->find("method") == nullptr) continue;
      const std::string method = msg->find("method")->as_string();
      methods.push_back(method);
      // Every call is answered with success, echoing its numeric id with the result "sub-1".
      const std::string reply =
          R"({"id":)" + std::to_string(msg->find("id")->as_uint()) + R"(,"jsonrpc":"2.0","result":"sub-1"})";
      ws.text(true);
      ws.write(asio::buffer(reply), ec);
      // After answering the first irn_subscribe, the server closes the WebSocket; the next read
      // then fails and serve returns.
      if (method == "irn_subscribe") ws.close(beast::websocket::close_code::normal, ec);
    }
  }
  asio::io_context io_;
  tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  // Atomic because the destructor reads it on the test thread while serve sets it on the server
  // thread.
  std::atomic<bool> accepted_{false};
  std::thread thread_;
};

}  // namespace

TEST(WcActorRelay, ConnectsPairsAndEndsWhenTheRelayHangsUp) {
  HangUpRelay server;
  ScratchDb db("wsrelay");
  ScriptedDApp dapp;
  ActorRun run;
  const std::string url = "ws://127.0.0.1:" + std::to_string(server.port());
  WcActorConfig config;
  config.relay_url = url;
  // Five-second limits bound how long a stuck connect or call can hold up the test.
  config.relay_options.connect_timeout = std::chrono::seconds(5);
  config.relay_options.call_timeout = std::chrono::seconds(5);

  std::vector<WcEvent> seen;
  // Sends one Pair, then collects events until the relay-closed Log or two seconds of silence.
  auto script = [&](ActorRun& r) -> asio::awaitable<void> {
    {
      zere_zover::WcCommand c = zere_zover::wc_command::Pair{dapp.uri()};
      co_await r.send(std::move(c));
    }
    while (true) {
      auto e = co_await r.next();
      seen.push_back(e);
      auto* log = std::get_if<events::Log>(&e);
      if (log != nullptr && (log->level == "timeout" || log->message == "WC: relay connection closed")) co_return;
    }
  };
  // run_wc_actor is spawned directly with the config, so the actor connects to HangUpRelay over
  // WebSocket and run.relay is not used.
  asio::co_spawn(run.io, run_wc_actor(config, run.commands, run.events, db.store()), asio::detached);
  asio::co_spawn(run.io, script(run), asio::detached);
  run.io.run();
  // Joining first makes server.methods complete and safe to read.
  server.join();

  // At least four events are expected; the first and the last are checked exactly below.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(log_text(seen.front()), "info WC: relay connected to " + url);
  bool subscribed = false;
  for (const auto& e : seen) {
    // Keeps the outcome of the last PairingSubscribed seen.
    if (auto* p = std::get_if<events::PairingSubscribed>(&e)) subscribed = p->topic == dapp.pairing_topic;
  }
  EXPECT_TRUE(subscribed);
  EXPECT_EQ(log_text(seen.back()), "warn WC: relay connection closed");
  // The server saw one call only: it hung up right after answering the subscribe.
  EXPECT_EQ(server.methods, std::vector<std::string>{"irn_subscribe"});
  // Once the relay has gone, the actor has closed its command channel.
  EXPECT_FALSE(run.commands->is_open());
}

namespace {

// Answers every call and pushes a message right after each answer, so that the
// connection's reader (and its acknowledgements) is busy while the actor writes.
class PushingRelay {
 public:
  // The number of pairings the test sends; the server hangs up only after this many subscribes and
  // this many acknowledgements.
  static constexpr int kExpected = 40;
  PushingRelay() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
  }
  ~PushingRelay() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  unsigned short port() const { return port_; }
  // Read once joined.
  int subscribes = 0;
  int acks = 0;

 private:
  void serve() {
    tcp::socket socket(io_);
    acceptor_.accept(socket);
    beast::websocket::stream<tcp::socket> ws(std::move(socket));
    boost::system::error_code ec;
    ws.accept(ec);
    // Set once, so the answer and the push written after each call both go out as text frames.
    ws.text(true);
    for (int pushed = 0; !ec;) {
      beast::flat_buffer buffer;
      ws.read(buffer, ec);
      if (ec) return;
      auto msg = vorn_json::parse(beast::buffers_to_string(buffer.data()));
      if (!msg) continue;
      // A message without a method is the actor's response to a push and is counted as an
      // acknowledgement; at 40 acks with 40 subscribes the server closes the connection.
      if (msg->find("method") == nullptr) {
        // Everything answered and acknowledged: hang up, which ends the actor.
        if (++acks == kExpected && subscribes == kExpected) ws.close(beast::websocket::close_code::normal, ec);
        continue;
      }
      // Only subscribe calls are counted; every other call is answered and followed by a push all
      // the same.
      if (msg->find("method")->as_string() == "irn_subscribe") ++subscribes;
      const std::string reply =
          R"({"id":)" + std::to_string(msg->find("id")->as_uint()) + R"(,"jsonrpc":"2.0","result":"sub-1"})";
      ws.write(asio::buffer(reply), ec);
      // After each answer, a subscription push on the topic "elsewhere" with ids 1000, 1001 and so
      // on, which keeps the actor's reader and its acknowledgements running while further calls
      // arrive.
      const std::string push = R"({"id":)" + std::to_string(1000 + pushed++) +
                               R"(,"jsonrpc":"2.0","method":"irn_subscription","params":{"id":"s","data":)"
                               R"({"topic":"elsewhere","message":"AA==","publishedAt":1,"tag":1}}})";
      // The push is skipped if writing the answer failed.
      if (!ec) ws.write(asio::buffer(push), ec);
    }
  }
  asio::io_context io_;
  tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::thread thread_;
};

}  // namespace

// The daemon runs its executor on several threads; the connection must still be
// used from one strand only (reads, acknowledgements and the actor's writes).
TEST(WcActorRelay, ServesOverOneConnectionFromAnExecutorOnSeveralThreads) {
  PushingRelay server;
  ScratchDb db("threads");
  ActorRun run;
  WcActorConfig config;
  config.relay_url = "ws://127.0.0.1:" + std::to_string(server.port());
  config.relay_options.connect_timeout = std::chrono::seconds(10);
  config.relay_options.call_timeout = std::chrono::seconds(10);

  // Equal to the server's count, so the hang-up comes exactly when every pairing has been
  // subscribed and every push acknowledged.
  constexpr int kPairings = PushingRelay::kExpected;
  auto pair_all = [&](ActorRun& r) -> asio::awaitable<void> {
    for (int i = 0; i < kPairings; ++i) {
      char key[65];
      // A 64-digit zero-padded hex key, e.g. i = 0 gives 63 zeros and then "1", so each pairing
      // has its own key and topic.
      std::snprintf(key, sizeof key, "%064x", i + 1);
      zere_zover::WcCommand c = zere_zover::wc_command::Pair{std::string("wc:t@2?relay-protocol=irn&symKey=") + key};
      co_await r.send(std::move(c));
    }
  };
  int subscribed = 0;
  bool hung_up = false;
  auto script = [&](ActorRun& r) -> asio::awaitable<void> {
    // Pairing runs as its own coroutine, so commands keep being sent while this loop drains
    // events.
    asio::co_spawn(r.io, pair_all(r), asio::detached);
    while (!hung_up) {
      auto e = co_await r.next();
      if (std::holds_alternative<events::PairingSubscribed>(e)) ++subscribed;
      auto* log = std::get_if<events::Log>(&e);
      // On a time-out the loop stops with hung_up still false, which fails the first expectation.
      if (log != nullptr && log->level == "timeout") break;
      hung_up = log != nullptr && log->message == "WC: relay connection closed";
    }
    r.commands->close();  // ends the actor on a time-out too
  };
  asio::co_spawn(run.io, run_wc_actor(config, run.commands, run.events, db.store()), asio::detached);
  asio::co_spawn(run.io, script(run), asio::detached);
  std::vector<std::thread> threads;
  // Four threads run the same io_context, so the actor's handlers may run on any of them at once.
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { run.io.run(); });
  for (auto& t : threads) t.join();
  server.join();

  EXPECT_TRUE(hung_up);
  EXPECT_EQ(subscribed, kPairings);
  // The server saw one subscribe per pairing and one acknowledgement per push.
  EXPECT_EQ(server.subscribes, kPairings);
  EXPECT_EQ(server.acks, kPairings);
}
