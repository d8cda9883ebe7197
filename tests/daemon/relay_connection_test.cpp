#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "daemon/relay_listener.hpp"
#include "daemon_fixture.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
namespace beast = boost::beast;
using zere_zover::RelayMessage;

// The relay service's side of one connection, driven synchronously from the
// test; every read gives up after a few seconds.
class FakeRelay {
 public:
  FakeRelay() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {}
  unsigned short port() const { return acceptor_.local_endpoint().port(); }

  bool accept() {
    asio::ip::tcp::socket socket(io_);
    acceptor_.accept(socket);
    timeval tv{5, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ws_ = std::make_unique<beast::websocket::stream<asio::ip::tcp::socket>>(std::move(socket));
    beast::error_code ec;
    ws_->accept(ec);
    return !ec;
  }
  // False when the daemon closed the connection meanwhile.
  bool send(const std::string& text) {
    ws_->text(true);
    beast::error_code ec;
    ws_->write(asio::buffer(text), ec);
    return !ec;
  }
  void close() {
    beast::error_code ec;
    ws_->close(beast::websocket::close_code::normal, ec);
  }
  // Sends a frame and closes the connection at once, as a relay whose agent
  // gave up does, before the daemon can have read the frame: the socket is
  // corked, so the frame leaves with the connection's end in one segment and
  // the daemon never sees the one without the other.
  void send_then_hang_up(const std::string& text) {
    const int on = 1;
    ::setsockopt(ws_->next_layer().native_handle(), IPPROTO_TCP, TCP_CORK, &on, sizeof on);
    send(text);
    beast::error_code ec;
    ws_->next_layer().close(ec);
  }
  std::optional<RelayMessage> read() {
    beast::flat_buffer buffer;
    beast::error_code ec;
    ws_->read(buffer, ec);
    if (ec) return std::nullopt;
    auto m = zere_zover::relay_message_from_text(beast::buffers_to_string(buffer.data()));
    EXPECT_TRUE(m.has_value());
    if (!m) return std::nullopt;
    return *m;
  }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::unique_ptr<beast::websocket::stream<asio::ip::tcp::socket>> ws_;
};

class RelayConnection : public DaemonFixture {
 protected:
  void SetUp() override {
    auto options = test_options(dir.path());
    options.relay_connector = RelayConnector(relay_listener::run);
    start(std::move(options));
  }
  void connect(FakeRelay& relay) {
    std::string url = "ws://127.0.0.1:" + std::to_string(relay.port()) + "/v1/ws?secret=s3cret";
    ASSERT_TRUE(send_relay_control(vorn_service::RelayControl{vorn_service::RelayControl::Start{url}}));
    ASSERT_TRUE(relay.accept());
  }
  static std::string request_frame(const std::string& id, std::optional<std::string> token, Request request) {
    return zere_zover::to_json(RelayMessage{RelayMessage::Request{id, {std::move(token), std::move(request)}}});
  }
};

TEST_F(RelayConnection, ARequestStillWaitingWhenTheConnectionEndsIsWithdrawn) {
  FakeRelay relay;
  connect(relay);
  relay.send(request_frame("f9", std::nullopt, Request{Request::WalletList{"r9"}}));
  for (int i = 0; i < 400 && !parked("r9"); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(parked("r9"));
  relay.close();
  for (int i = 0; i < 2000 && parked("r9"); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(parked("r9"));
  EXPECT_EQ(error_of(Action{Action::ApproveRequest{"r9"}}), "Failed to approve request: no pending request with id r9");
}

TEST_F(RelayConnection, AKeyedFrameOnAConnectionTheRelayClosedIsWithdrawnNotRun) {
  FakeRelay relay;
  connect(relay);
  Action::SlkCreate k;
  k.name = "remote";
  k.all_wallets = true;
  k.duration_secs = 600;
  k.can_balance = true;
  const vorn_json::Value created = ok_data(Action{k});
  ASSERT_NE(created.find("token"), nullptr);
  const std::string token = created.find("token")->as_string();
  const std::string slk_id = created.find("id")->as_string();
  // Control: while the connection is open the key runs the request at once.
  relay.send(request_frame("f1", token, Request{Request::WalletList{"open"}}));
  auto answer = relay.read();
  ASSERT_TRUE(answer);
  EXPECT_TRUE(std::holds_alternative<Response::WalletList>(std::get<RelayMessage::Response>(answer->kind).response.kind));

  relay.send_then_hang_up(request_frame("f2", token, Request{Request::WalletList{"gone"}}));
  auto status_of = [&](const std::string& id) -> std::string {
    const vorn_json::Value rows = ok_data(Action{Action::ListRequests{}});
    for (const auto& row : rows.items())
      if (row.find("id")->as_string() == id) return row.find("status")->as_string();
    return "";
  };
  for (int i = 0; i < 400 && status_of("gone").empty(); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(status_of("gone"), "Denied");
  // Only the control request was a use of the key.
  const vorn_json::Value uses = ok_data(Action{Action::SlkUsageHistory{slk_id}});
  EXPECT_EQ(uses.items().size(), 1u) << vorn_json::to_compact(uses);
}

TEST_F(RelayConnection, AFrameLargerThanALineEndsTheConnectionAndItReconnects) {
  FakeRelay relay;
  connect(relay);
  relay.send(std::string(1'048'577, 'x'));
  EXPECT_FALSE(relay.read().has_value());  // closed by the daemon
  ASSERT_TRUE(relay.accept());             // and opened again after its back-off
  relay.send(R"({"type":"ping"})");
  auto pong = relay.read();
  ASSERT_TRUE(pong);
  EXPECT_TRUE(std::holds_alternative<RelayMessage::Pong>(pong->kind));
}

TEST_F(RelayConnection, AnswersPingsSkipsJunkAndRoutesRequests) {
  FakeRelay relay;
  connect(relay);
  relay.send("not json");
  relay.send(R"({"type":"ping"})");
  auto pong = relay.read();
  ASSERT_TRUE(pong);
  EXPECT_TRUE(std::holds_alternative<RelayMessage::Pong>(pong->kind));

  // Without a key and without an Active key: the human decides.
  relay.send(request_frame("f1", std::nullopt, Request{Request::WalletList{"r1"}}));
  for (int i = 0; i < 400 && !parked("r1"); ++i)
    std::this_thread::sleep_for(5ms);
  ok_data(Action{Action::ApproveRequest{"r1"}});
  auto answer = relay.read();
  ASSERT_TRUE(answer);
  auto* frame = std::get_if<RelayMessage::Response>(&answer->kind);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->request_id, "f1");
  EXPECT_TRUE(std::holds_alternative<Response::WalletList>(frame->response.kind));

  // With an Active key too: a frame that presents no key runs under none; the
  // human decides.
  Action::SlkCreate k;
  k.name = "remote";
  k.all_wallets = true;
  k.duration_secs = 600;
  k.can_balance = true;
  ok_data(Action{k});
  relay.send(request_frame("f2", std::nullopt, Request{Request::WalletList{"r2"}}));
  for (int i = 0; i < 400 && !parked("r2"); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(parked("r2"));
  ok_data(Action{Action::ApproveRequest{"r2"}});
  answer = relay.read();
  ASSERT_TRUE(answer);
  frame = std::get_if<RelayMessage::Response>(&answer->kind);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->request_id, "f2");
  EXPECT_TRUE(std::holds_alternative<Response::WalletList>(frame->response.kind))
      << zere_zover::to_json(frame->response);

  // A token that names no key (an empty one too, as on every other road) is
  // refused, never sent to the human.
  for (const char* token : {"vorn_slk_nope", ""}) {
    const std::string id = std::string("r3") + token;
    relay.send(request_frame("f3", std::string(token), Request{Request::WalletList{id}}));
    answer = relay.read();
    ASSERT_TRUE(answer);
    EXPECT_EQ(zere_zover::to_json(std::get<RelayMessage::Response>(answer->kind).response),
              R"({"type":"error","request_id":")" + id + R"(","message":"SLK not found or invalid"})");
  }
}

TEST_F(RelayConnection, RequestsBeyondTheConnectionsBoundAreRefusedAndTheHumanIsStillServed) {
  FakeRelay relay;
  connect(relay);
  const std::size_t sent = relay_listener::kMaxRequestsInFlight + 20;
  for (std::size_t i = 0; i < sent; ++i)
    ASSERT_TRUE(relay.send(request_frame("f" + std::to_string(i), std::nullopt,
                                         Request{Request::WalletList{"r" + std::to_string(i)}})));
  // Every frame beyond the bound is answered at once, and nothing of it is stored.
  std::size_t refused = 0;
  while (refused < sent - relay_listener::kMaxRequestsInFlight) {
    auto answer = relay.read();
    ASSERT_TRUE(answer) << refused;
    auto* frame = std::get_if<RelayMessage::Response>(&answer->kind);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(zere_zover::to_json(frame->response),
              R"({"type":"error","request_id":"r)" + frame->request_id.substr(1) +
                  R"(","message":"Too many requests in flight on this relay connection (max 512); try again later"})");
    ++refused;
  }
  for (int i = 0; i < 2000 && !parked("r" + std::to_string(relay_listener::kMaxRequestsInFlight - 1)); ++i)
    std::this_thread::sleep_for(5ms);
  // The human's socket answers, and the list holds what waits and nothing more.
  EXPECT_EQ(ok_data(Action{Action::ListRequests{}}).items().size(), relay_listener::kMaxRequestsInFlight);

  // An answered request makes room for the next frame.
  ok_data(Action{Action::DenyRequest{"r0"}});
  auto denied = relay.read();
  ASSERT_TRUE(denied);
  EXPECT_EQ(std::get<RelayMessage::Response>(denied->kind).request_id, "f0");
  relay.send(request_frame("g", std::nullopt, Request{Request::WalletList{"next"}}));
  for (int i = 0; i < 400 && !parked("next"); ++i) std::this_thread::sleep_for(5ms);
  EXPECT_TRUE(parked("next"));
}

TEST(RelayBackoff, DoublesUpToOneMinute) {
  std::vector<int> seen;
  for (int b = 1, i = 0; i < 9; ++i, b = relay_listener::next_backoff(b)) seen.push_back(b);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
}

TEST(RelayUrl, SavedSettingsGiveTheWebSocketUrl) {
  EXPECT_EQ(saved_relay_ws_url(std::string("https://relay.example/"), "wss://default", "S"),
            "wss://relay.example//v1/ws?secret=S");
  EXPECT_EQ(saved_relay_ws_url(std::string("http://127.0.0.1:8080"), "wss://default", "S"),
            "ws://127.0.0.1:8080/v1/ws?secret=S");
  EXPECT_EQ(saved_relay_ws_url(std::nullopt, "wss://default", "S"), "wss://default/v1/ws?secret=S");
}

}  // namespace
}  // namespace dadur::test
