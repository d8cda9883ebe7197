// The relay client against a small WebSocket relay on 127.0.0.1.

#include <gtest/gtest.h>

#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "json/parse.hpp"
#include "json/write.hpp"
#include "wc/relay.hpp"

using namespace vorn_wc;
using vorn_json::Value;
namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

// Answers subscribe with "sub-1" and then pushes one message; answers publish
// with true; refuses unsubscribe with a malformed error; closes on topic "bye".
class LocalRelay {
 public:
  // Binding to port 0 lets the system pick a free port. The serving thread starts at once and
  // handles exactly one connection.
  LocalRelay() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
  }
  // Blocks until serve returns, which happens when the client's socket fails or it publishes to
  // topic "bye".
  ~LocalRelay() { thread_.join(); }
  unsigned short port() const { return port_; }
  // Both fields are filled by the serving thread: the request target from the handshake, and every
  // text frame received.
  std::string target;
  std::vector<std::string> frames;

 private:
  void serve() {
    asio::ip::tcp::socket socket(io_);
    acceptor_.accept(socket);
    beast::websocket::stream<asio::ip::tcp::socket> ws(std::move(socket));
    beast::http::request<beast::http::empty_body> req;
    beast::flat_buffer hb;
    // The upgrade request is read by hand so its target, which carries the query string, can be
    // captured before accepting.
    beast::http::read(ws.next_layer(), hb, req);
    target = std::string(req.target());
    ws.accept(req);
    while (true) {
      beast::flat_buffer buffer;
      boost::system::error_code ec;
      ws.read(buffer, ec);
      if (ec) return;
      auto text = beast::buffers_to_string(buffer.data());
      frames.push_back(text);
      auto msg = *vorn_json::parse(text);
      const Value* method = msg.find("method");
      // Frames without a method are the client's own replies, such as its acknowledgement of the
      // pushed message.
      if (method == nullptr) continue;  // an acknowledgement
      // The reply echoes the request id as a number, so the client can match it to its call.
      const std::string id = std::to_string(msg.find("id")->as_uint());
      const std::string m = method->as_string();
      if (m == "irn_publish" && msg.find("params")->find("topic")->as_string() == "bye") {
        ws.close(beast::websocket::close_code::normal, ec);
        return;
      }
      // Any other method, such as irn_unsubscribe, gets an error with the fractional code 1.5.
      std::string reply = m == "irn_subscribe"   ? R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":"sub-1"})"
                          : m == "irn_publish"   ? R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":true})"
                                                 : R"({"id":)" + id + R"(,"jsonrpc":"2.0","error":{"code":1.5}})";
      ws.text(true);
      ws.write(asio::buffer(reply));
      if (m == "irn_subscribe") {
        // The push uses id 99, a negative publishedAt and a tag of 2^32 + 1. This checks how the
        // client clamps these values and acknowledges the push.
        std::string push = R"({"id":99,"jsonrpc":"2.0","method":"irn_subscription","params":{"id":"sub-1","data":{"topic":"t1","message":"bWVzc2FnZQ==","publishedAt":-1,"tag":4294967297}}})";
        ws.write(asio::buffer(push));
      }
    }
  }
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  unsigned short port_ = 0;
  std::thread thread_;
};

}  // namespace

// auth, projectId and ua are appended in that order.
TEST(WcRelay, UrlAndIds) {
  auto a = build_relay_url("wss://relay.example.com", "J.W.T", "pid");
  EXPECT_EQ(a, "wss://relay.example.com/?auth=J.W.T&projectId=pid&ua=" + relay_user_agent());
  // A base URL that already ends in '/' gets no second slash.
  EXPECT_EQ(build_relay_url("wss://r/", "j", "p").substr(0, 15), "wss://r/?auth=j");
  // Redaction replaces only the auth value.
  EXPECT_EQ(redact_relay_url(a), "wss://relay.example.com/?auth=[redacted]&projectId=pid&ua=" + relay_user_agent());
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  const auto id = generate_request_id();
  // Dividing by one million must give a millisecond time from just before the call, at most one
  // second later. So the id is a millisecond clock times one million plus a smaller remainder.
  EXPECT_GE(id / 1'000'000, static_cast<std::uint64_t>(before));
  EXPECT_LE(id / 1'000'000, static_cast<std::uint64_t>(before) + 1000);
}

TEST(WcRelay, SubscriptionData) {
  auto d = parse_subscription_data(*vorn_json::parse(R"({"topic":"t","message":"m","publishedAt":-3,"tag":4294967297})"));
  ASSERT_TRUE(d);
  // 4294967297 is 2^32 + 1, and keeping its low 32 bits gives 1. The negative publishedAt becomes
  // 0.
  EXPECT_EQ(d->tag, 1u);
  EXPECT_EQ(d->published_at, 0u);
  // A non-string topic makes the parse fail.
  EXPECT_FALSE(parse_subscription_data(*vorn_json::parse(R"({"topic":1,"message":"m"})")));
}

// One io_context runs the whole client conversation as a coroutine, and io.run returns when body
// finishes. log must end with exactly four entries, and the closing publish is recorded
// separately.
TEST(WcRelay, TalksToALocalRelay) {
  LocalRelay relay;
  asio::io_context io;
  auto key = Ed25519Key::generate();
  std::vector<std::string> log;
  std::optional<RelayPush> pushed;
  // Starts engaged, so the final check shows next_incoming really returned nothing after the
  // close.
  std::optional<RelayPush> after_close = RelayPush{};
  std::string closed_error;
  auto body = [&]() -> asio::awaitable<void> {
    RelayOptions options;
    options.call_timeout = std::chrono::seconds(5);
    auto client = co_await RelayClient::connect_to_url("ws://127.0.0.1:" + std::to_string(relay.port()), "proj", key,
                                                       options);
    if (!client) {
      log.push_back(client.error().to_string());
      co_return;
    }
    auto sub = co_await (*client)->subscribe("t1");
    log.push_back(sub ? *sub : sub.error().to_string());
    pushed = co_await (*client)->next_incoming();
    auto pub = co_await (*client)->publish("t1", "bWVzc2FnZQ==", 86400, 1101);
    log.push_back(pub ? "published" : pub.error().to_string());
    auto unsub = co_await (*client)->unsubscribe("t1");
    log.push_back(unsub ? "unsubscribed" : unsub.error().to_string());
    // t2 was never subscribed. The client refuses this itself, which is why the text differs from
    // the relay's own error for t1.
    auto never = co_await (*client)->unsubscribe("t2");
    log.push_back(never ? "?" : never.error().to_string());
    auto bye = co_await (*client)->publish("bye", "x", 1, 1);
    closed_error = bye ? "?" : bye.error().to_string();
    // After the relay has closed, next_incoming must give an empty result.
    after_close = co_await (*client)->next_incoming();
  };
  asio::co_spawn(io, body(), asio::detached);
  io.run();

  EXPECT_TRUE(relay.target.starts_with("/?auth=")) << relay.target;
  EXPECT_NE(relay.target.find("&projectId=proj&ua="), std::string::npos);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "sub-1");
  EXPECT_EQ(log[1], "published");
  // The malformed error, with its fractional code, is reported as code 0 with a generic message.
  EXPECT_EQ(log[2], "Protocol error: relay error 0: unknown error");
  EXPECT_EQ(log[3], "Protocol error: not subscribed to topic: t2");
  EXPECT_EQ(closed_error, "Relay connection closed");
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->topic, "t1");
  EXPECT_EQ(pushed->tag, 1u);
  EXPECT_FALSE(after_close);

  // Wire forms: sorted keys; the push was acknowledged with its own id.
  ASSERT_GE(relay.frames.size(), 3u);
  // Object keys are written in sorted order, so "id" comes before "jsonrpc" and params is the last
  // key.
  EXPECT_TRUE(relay.frames[0].find(R"("jsonrpc":"2.0","method":"irn_subscribe","params":{"topic":"t1"}})") !=
              std::string::npos);
  bool acked = false;
  // The client answered the push with a result of true under the push's own id, 99.
  for (const auto& f : relay.frames) acked = acked || f == R"({"id":99,"jsonrpc":"2.0","result":true})";
  EXPECT_TRUE(acked);
  bool publish_form = false;
  for (const auto& f : relay.frames)
    publish_form = publish_form ||
                   f.find(R"("params":{"message":"bWVzc2FnZQ==","prompt":false,"tag":1101,"topic":"t1","ttl":86400}})") !=
                       std::string::npos;
  EXPECT_TRUE(publish_form);
}
