// An agent behind `vorn link` (over stdio or HTTP) asks to pay; once the send
// is kept the agent goes away, and the node answers late. Only the bridge
// heard that answer: the agent was never told, so its repeat of the same
// payment is held (refused under a key, naming the first send; put before the
// human with the first send on its card). An agent that read its answer is
// not held.
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../wallet/rpc_peer.hpp"
#include "daemon_fixture.hpp"
#include "daemon_process.hpp"
#include "db/connection.hpp"
#include "db/statements.hpp"
#include "flood_scenario.hpp"
#include "json/parse.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;
using vorn_json::Value;
using vorn_wallet::test::fields;
using vorn_wallet::test::RpcPeer;

enum class Transport : std::uint8_t { Stdio, Http };
enum class Road : std::uint8_t { Keyed, Approved };
enum class Agent : std::uint8_t {
  Reads,   // reads its answer
  Leaves,  // closes its pipes, or its request's stream, before the answer
  Killed,  // the bridge itself is killed with SIGKILL before the answer
};

struct Case {
  const char* name;
  Transport transport;
  Road road;
  Agent agent;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Waits up to `timeout` for `fd` to be readable; false on time-out.
bool readable(int fd, std::chrono::milliseconds timeout) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(timeout.count())) == 1;
}

// Reads from `fd` into `text` until `done(text)` or the end; false on time-out.
template <class Done>
bool read_until(int fd, std::string& text, Done done, std::chrono::milliseconds timeout = 90s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[4096];
  while (!done(text)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms || !readable(fd, left)) return false;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return done(text);
    text.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

void write_text(int fd, const std::string& text) {
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26","capabilities":{},"clientInfo":{"name":"agent","version":"1"}}})";
const std::string kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

// The tools/call of wallet_send with id `id`; under the key `token` when given.
std::string send_call(int id, const std::string& to, const std::string& amount, const std::string& token) {
  Value arguments = Value::object().set("wallet", "payer").set("recipient", to).set("amount", amount);
  if (!token.empty()) arguments.set("slk", token);
  return vorn_json::to_compact(Value::object()
                                   .set("jsonrpc", "2.0")
                                   .set("id", id)
                                   .set("method", "tools/call")
                                   .set("params", Value::object().set("name", "wallet_send").set("arguments", arguments)));
}

// The text of a tool result in `message` (a JSON-RPC response), and whether it is an error.
struct ToolText {
  std::string text;
  bool is_error = false;
};
ToolText tool_text(const std::string& message) {
  auto v = vorn_json::parse(message);
  if (!v) vorn_test::stop_test("not JSON: " + message);
  const Value* result = v->find("result");
  if (!result) vorn_test::stop_test("no result: " + message);
  return {result->find("content")->items()[0].find("text")->as_string(), result->find("isError")->as_bool()};
}

// An MCP client of one bridge, over its pipes or over HTTP.
class Bridge {
 public:
  virtual ~Bridge() = default;
  // Sends the call; its answer is read by answer().
  virtual void call(const std::string& message) = 0;
  // The answer to the call, a JSON-RPC response.
  virtual std::string answer() = 0;
  // The agent goes away before the answer.
  virtual void leave() = 0;
  virtual VornProcess& process() = 0;
};

ProcessOptions bridge_options(const std::filesystem::path& root, const std::string& name, bool piped) {
  ProcessOptions o;
  o.home = root / "home";
  o.stderr_file = root / (name + ".err");
  o.extra_env = {"VORN_SOCKET_PATH=" + (root / "s" / "link.sock").string()};
  o.piped = piped;
  return o;
}

class StdioBridge : public Bridge {
 public:
  StdioBridge(const std::filesystem::path& root, const std::string& name)
      : link_({"link"}, bridge_options(root, name, true)) {
    write_text(link_.input(), kInitialize + "\n" + kInitialized + "\n");
    std::string greeting;
    EXPECT_TRUE(read_until(link_.output(), greeting, [](const std::string& t) { return t.find('\n') != t.npos; }))
        << link_.stderr_text();
    out_ = greeting.substr(greeting.find('\n') + 1);
  }
  void call(const std::string& message) override { write_text(link_.input(), message + "\n"); }
  std::string answer() override {
    EXPECT_TRUE(read_until(link_.output(), out_, [](const std::string& t) { return t.find('\n') != t.npos; }))
        << "no answer: " << link_.stderr_text();
    return out_.substr(0, out_.find('\n'));
  }
  void leave() override { link_.close_pipes(); }
  VornProcess& process() override { return link_; }

 private:
  VornProcess link_;
  std::string out_;
};

class HttpBridge : public Bridge {
 public:
  HttpBridge(const std::filesystem::path& root, const std::string& name)
      : port_(flood::free_tcp_port()),
        link_({"link", "--mode", "http", "--bind", "127.0.0.1:" + std::to_string(port_)},
              bridge_options(root, name, false)) {
    EXPECT_TRUE(eventually([&] { return flood::accepts_tcp(port_); }, 60s)) << link_.stderr_text();
    const std::string opened = exchange(kInitialize, "");
    const auto at = opened.find("Mcp-Session-Id: ");
    if (at == std::string::npos) vorn_test::stop_test("no session: " + opened);
    session_ = opened.substr(at + 16, opened.find("\r\n", at) - at - 16);
    const std::string told = exchange(kInitialized, session_);
    EXPECT_TRUE(told.starts_with("HTTP/1.1 202")) << told;
  }
  ~HttpBridge() override {
    if (stream_ >= 0) ::close(stream_);
  }
  void call(const std::string& message) override {
    stream_ = flood::connect_tcp(port_);
    ASSERT_GE(stream_, 0);
    write_text(stream_, request(message, session_, true));
  }
  std::string answer() override {
    std::string text;
    const auto has_event = [](const std::string& t) {
      const auto at = t.find("data: ");
      return at != t.npos && t.find("\n\n", at) != t.npos;
    };
    EXPECT_TRUE(read_until(stream_, text, has_event)) << "no answer: " << text << link_.stderr_text();
    const auto at = text.find("data: ");
    if (at == text.npos) return {};
    return text.substr(at + 6, text.find("\n\n", at) - at - 6);
  }
  void leave() override {
    ::close(stream_);
    stream_ = -1;
  }
  VornProcess& process() override { return link_; }

 private:
  std::string request(const std::string& body, const std::string& session, bool keep) const {
    std::string r = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                    "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n";
    if (!session.empty()) r += "Mcp-Session-Id: " + session + "\r\n";
    if (!keep) r += "Connection: close\r\n";
    return r + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  // One request on a connection of its own, read to its end.
  std::string exchange(const std::string& body, const std::string& session) {
    const int fd = flood::connect_tcp(port_);
    if (fd < 0) vorn_test::stop_test("the bridge does not accept");
    write_text(fd, request(body, session, false));
    std::string text;
    read_until(fd, text, [](const std::string&) { return false; }, 30s);
    ::close(fd);
    return text;
  }

  unsigned short port_;
  VornProcess link_;
  std::string session_;
  int stream_ = -1;
};

// A daemon process on the local RPC peer, and what the tests read of it.
class BridgedDaemon : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RpcPeer::shared().ok()) << "rpc_server.js did not start";
    RpcPeer::shared().control("clearFaults");
    start_daemon("daemon");
  }
  void TearDown() override { RpcPeer::shared().control("clearFaults"); }

  void start_daemon(const std::string& name) {
    daemon = std::make_unique<VornProcess>(
        std::vector<std::string>{"daemon", "--socket-dir", (dir.path() / "s").string()},
        data_dir_options(dir.path(), name, dir.path() / "data"));
    ASSERT_TRUE(eventually([&] { return AgentConnection(client_socket()).ok() && AgentConnection(agent_socket()).ok(); },
                           60s))
        << daemon->stderr_text();
  }

  std::filesystem::path client_socket() const { return dir.path() / "s" / "vorn.sock"; }
  std::filesystem::path agent_socket() const { return dir.path() / "s" / "link.sock"; }
  Value command(zere_zover::DaemonAction action) { return ok_data_at(client_socket(), std::move(action)); }

  // A funded, unlocked cleartext wallet on the local peer and a key over it
  // that may spend 1 SOL; the key's token.
  std::string keyed_wallet() {
    const std::string id =
        funded_unlocked_wallet(client_socket(), "payer", RpcPeer::shared().rpc_url()).find("id")->as_string();
    return command(sending_key_over(id)).find("token")->as_string();
  }
  std::string amount_used() {
    const Value keys = command(Action{Action::SlkList{}});
    if (!keys.is_array() || keys.items().size() != 1) vorn_test::stop_test("not one key");
    return keys.items()[0].find("amount_used")->as_string();
  }

  // The one pending request: its id and the signature of the earlier send its card names ("none").
  std::pair<std::string, std::string> pending_card() {
    const Value listed = command(Action{Action::ListRequests{}});
    if (!listed.is_array()) return {};
    for (const auto& r : listed.items()) {
      if (r.find("status")->as_string() != "Pending") continue;
      const Value* details = r.find("details");
      const Value* earlier = details ? details->find("earlier_send") : nullptr;
      const Value* signature = earlier && !earlier->is_null() ? earlier->find("signature") : nullptr;
      return {r.find("id")->as_string(), signature ? signature->as_string() : "none"};
    }
    return {};
  }
  void approve(const std::string& id) {
    approvals.push_back(std::make_unique<AgentConnection>(client_socket()));
    approvals.back()->send_line(
        zere_zover::to_json(zere_zover::DaemonCommand{"approve", Action{Action::ApproveRequest{id}}}));
  }

  // The send to `to`, read from the running daemon's file: its signature,
  // state, and whether the daemon is done with its answer (its sender told,
  // or kept as never told).
  struct KeptSend {
    std::string signature;
    std::string state;
    bool answer_done = false;
  };
  std::optional<KeptSend> kept_send(const std::string& to) {
    auto db = vorn_db::Connection::open(dir.path() / "data" / "vorn.db");
    if (!db) return std::nullopt;
    auto row = vorn_db::query_optional(
        *db, "SELECT signature, state, sender_waits = 0 OR answered_unsure = 1 FROM sends WHERE recipient = ?",
        [&](vorn_db::Statement& s) { s.bind(1, to); },
        [](const vorn_db::Statement& s) -> std::expected<KeptSend, vorn_db::DbError> {
          auto signature = s.text_at(0);
          if (!signature) return std::unexpected(signature.error());
          auto state = s.text_at(1);
          if (!state) return std::unexpected(state.error());
          auto done = s.integer_at(2);
          if (!done) return std::unexpected(done.error());
          return KeptSend{std::move(*signature), std::move(*state), *done != 0};
        });
    return row && *row ? std::optional<KeptSend>(**row) : std::nullopt;
  }

  TempDir dir;
  std::unique_ptr<VornProcess> daemon;
  std::vector<std::unique_ptr<AgentConnection>> approvals;
};

class BridgedAnswer : public BridgedDaemon, public ::testing::WithParamInterface<Case> {
 protected:
  std::unique_ptr<Bridge> bridge(const std::string& name) {
    if (GetParam().transport == Transport::Http) return std::make_unique<HttpBridge>(dir.path(), name);
    return std::make_unique<StdioBridge>(dir.path(), name);
  }
};

TEST_P(BridgedAnswer, OnlyAnAgentThatGotItsAnswerMayPayAgainAtOnce) {
  const Case c = GetParam();
  const std::string token = keyed_wallet();
  const std::string key = c.road == Road::Keyed ? token : std::string();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  // The node takes the transfer 6 s after it arrives, and answers then.
  Value late = Value::array();
  late.push(fields({{"method", "sendTransaction"}, {"delayMs", 6000}}));
  RpcPeer::shared().control("faults", fields({{"route", "rpc"}, {"faults", std::move(late)}}));

  auto first = bridge("first");
  first->call(send_call(1, to, "0.2", key));
  if (c.road == Road::Approved) {
    ASSERT_TRUE(eventually([&] { return !pending_card().first.empty(); }, 60s));
    approve(pending_card().first);
  }
  ASSERT_TRUE(eventually([&] { return kept_send(to).has_value(); }, 60s));
  switch (c.agent) {
    case Agent::Reads: {
      const ToolText told = tool_text(first->answer());
      EXPECT_FALSE(told.is_error) << told.text;
      EXPECT_NE(told.text.find("Transaction successful!"), std::string::npos) << told.text;
      break;
    }
    case Agent::Leaves:
      // A load that held the test past the node's answer leaves nothing to prove.
      if (kept_send(to)->state != "unsure") GTEST_SKIP() << "the send settled before its agent could leave";
      first->leave();
      break;
    case Agent::Killed:
      if (kept_send(to)->state != "unsure") GTEST_SKIP() << "the send settled before its bridge could be killed";
      ::kill(first->process().pid(), SIGKILL);
      break;
  }
  if (c.transport == Transport::Stdio) {
    // A bridge whose agent left ends by itself, not of a write to nobody.
    first->process().close_pipes();
    const auto ended = first->process().wait_exit(60s);
    ASSERT_TRUE(ended.has_value()) << "the bridge did not end";
    EXPECT_EQ(*ended, c.agent == Agent::Killed ? -SIGKILL : 0) << first->process().stderr_text();
  }
  ASSERT_TRUE(eventually([&] {
    const auto kept = kept_send(to);
    return kept && kept->state == "landed" && kept->answer_done;
  }, 90s));
  const std::string first_signature = kept_send(to)->signature;

  // A new blockhash: a repeat is a new transaction, never the first one's bytes again.
  RpcPeer::shared().control("expireBlockhash");
  auto again = bridge("again");
  again->call(send_call(2, to, "0.2", key));
  const bool held = c.agent != Agent::Reads;
  switch (c.road) {
    case Road::Keyed: {
      const ToolText told = tool_text(again->answer());
      EXPECT_EQ(told.is_error, held) << told.text;
      EXPECT_EQ(told.text.find(first_signature) != std::string::npos, held) << told.text;
      EXPECT_EQ(amount_used(), held ? "0.2" : "0.4");
      EXPECT_EQ(RpcPeer::shared().balance(to), held ? 200'000'000u : 400'000'000u);
      break;
    }
    case Road::Approved:
      ASSERT_TRUE(eventually([&] { return !pending_card().first.empty(); }, 60s));
      EXPECT_EQ(pending_card().second, held ? first_signature : "none");
      EXPECT_EQ(RpcPeer::shared().balance(to), 200'000'000u);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bridges, BridgedAnswer,
    ::testing::Values(Case{"StdioKeyedLeaves", Transport::Stdio, Road::Keyed, Agent::Leaves},
                      Case{"StdioApprovedLeaves", Transport::Stdio, Road::Approved, Agent::Leaves},
                      Case{"StdioKeyedBridgeKilled", Transport::Stdio, Road::Keyed, Agent::Killed},
                      Case{"StdioKeyedReads", Transport::Stdio, Road::Keyed, Agent::Reads},
                      Case{"StdioApprovedReads", Transport::Stdio, Road::Approved, Agent::Reads},
                      Case{"HttpKeyedLeaves", Transport::Http, Road::Keyed, Agent::Leaves},
                      Case{"HttpApprovedLeaves", Transport::Http, Road::Approved, Agent::Leaves},
                      Case{"HttpKeyedReads", Transport::Http, Road::Keyed, Agent::Reads}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dadur::test

namespace dadur::test {
namespace {

// What the bridge's connection does once its payment's answer was written to it.
enum class AfterAnswer : std::uint8_t {
  HandedOn,     // says it handed the answer on
  NotHandedOn,  // says it could not
  Closes,       // closes without a word (a bridge killed)
  Silent,       // stays open and says nothing (its agent reads nothing)
  DaemonKilled  // the daemon is killed before any word comes
};

struct Window {
  const char* name;
  AfterAnswer after;
};
void PrintTo(const Window& w, std::ostream* os) { *os << w.name; }

class ReceiptWindow : public BridgedDaemon, public ::testing::WithParamInterface<Window> {};

// Only the bridge's word that its agent got the answer makes the sender
// answered; until it comes, and whatever else comes, a repeat is held.
TEST_P(ReceiptWindow, ASenderCountsAsAnsweredOnlyOnTheBridgesWord) {
  const AfterAnswer after = GetParam().after;
  const std::string token = keyed_wallet();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  AgentConnection bridge(agent_socket());
  ASSERT_TRUE(bridge.ok());
  bridge.send_line(zere_zover::to_json(
      zere_zover::BridgedRequest{{token, Request{Request::WalletSend{"first", "payer", to, "0.2"}}}, true}));
  const auto told = bridge.read_response(60s);
  const auto* result = told ? std::get_if<Response::TransactionResult>(&told->kind) : nullptr;
  ASSERT_NE(result, nullptr) << (told ? zere_zover::to_json(*told) : "no answer");
  ASSERT_TRUE(result->success) << result->error.value_or("");
  const std::string first_signature = result->signature.value_or("");
  switch (after) {
    case AfterAnswer::HandedOn:
      bridge.send_line(zere_zover::to_json(zere_zover::AnswerReceipt{true}));
      break;
    case AfterAnswer::NotHandedOn:
      bridge.send_line(zere_zover::to_json(zere_zover::AnswerReceipt{false}));
      break;
    case AfterAnswer::Closes:
      break;
    case AfterAnswer::Silent:
      // The daemon stops waiting for the word on its own, the bridge still open.
      ASSERT_TRUE(eventually([&] { return kept_send(to)->answer_done; }, 90s));
      break;
    case AfterAnswer::DaemonKilled:
      // The daemon waits for the word: its sender still waits too.
      ASSERT_EQ(kept_send(to)->answer_done, false);
      ::kill(daemon->pid(), SIGKILL);
      ASSERT_TRUE(daemon->wait_exit(30s).has_value());
      break;
  }
  bridge.close();
  if (after == AfterAnswer::DaemonKilled) start_daemon("again");
  ASSERT_TRUE(eventually([&] { return kept_send(to)->answer_done; }, 60s));

  RpcPeer::shared().control("expireBlockhash");
  AgentConnection again(agent_socket());
  again.send_line(zere_zover::to_json(
      zere_zover::McpRequestEnvelope{token, Request{Request::WalletSend{"again", "payer", to, "0.2"}}}));
  const auto second = again.read_response(60s);
  const auto* repeat = second ? std::get_if<Response::TransactionResult>(&second->kind) : nullptr;
  ASSERT_NE(repeat, nullptr) << (second ? zere_zover::to_json(*second) : "no answer");
  const bool held = after != AfterAnswer::HandedOn;
  EXPECT_EQ(repeat->success, !held) << repeat->error.value_or("");
  EXPECT_EQ(repeat->error.value_or("").find(first_signature) != std::string::npos, held) << repeat->error.value_or("");
  EXPECT_EQ(RpcPeer::shared().balance(to), held ? 200'000'000u : 400'000'000u);
}

INSTANTIATE_TEST_SUITE_P(Bridges, ReceiptWindow,
                         ::testing::Values(Window{"HandedOn", AfterAnswer::HandedOn},
                                           Window{"NotHandedOn", AfterAnswer::NotHandedOn},
                                           Window{"BridgeClosesWithoutAWord", AfterAnswer::Closes},
                                           Window{"BridgeSaysNothingInTime", AfterAnswer::Silent},
                                           Window{"DaemonKilledBeforeTheWord", AfterAnswer::DaemonKilled}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace dadur::test
