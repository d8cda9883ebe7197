// The daemon process stopped while approved sends run (SIGTERM, kill -9, a
// node that never answers): the stop is quick, a new daemon starts, and every
// request's stored outcome comes to match what the chain holds.
#include <signal.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../wallet/rpc_peer.hpp"
#include "core/landing.hpp"
#include "daemon_fixture.hpp"
#include "daemon_process.hpp"
#include "db/connection.hpp"
#include "db/statements.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;
using vorn_wallet::test::fields;
using vorn_wallet::test::RpcPeer;

constexpr std::uint64_t kLamportsEach = 10'000'000;  // 0.01 SOL

class StoppedSends : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(RpcPeer::shared().ok()) << "rpc_server.js did not start";
    RpcPeer::shared().control("clearFaults");
  }
  void TearDown() override { RpcPeer::shared().control("clearFaults"); }

  std::filesystem::path client_socket() const { return dir.path() / "s" / "vorn.sock"; }
  std::filesystem::path agent_socket() const { return dir.path() / "s" / "link.sock"; }

  std::unique_ptr<VornProcess> start_daemon(const std::string& name) {
    auto daemon = std::make_unique<VornProcess>(
        std::vector<std::string>{"daemon", "--socket-dir", (dir.path() / "s").string()},
        data_dir_options(dir.path(), name, dir.path() / "data"));
    EXPECT_TRUE(eventually([&] { return AgentConnection(client_socket()).ok() && AgentConnection(agent_socket()).ok(); },
                           60s))
        << daemon->stderr_text();
    return daemon;
  }

  vorn_json::Value command(zere_zover::DaemonAction action) { return ok_data_at(client_socket(), std::move(action)); }
  // The stored requests, newest first (a copy: a loop over a temporary's items would dangle).
  std::vector<vorn_json::Value> listed() {
    const vorn_json::Value rows = command(Action{Action::ListRequests{}});
    return rows.is_array() ? rows.items() : std::vector<vorn_json::Value>{};
  }

  // A cleartext wallet on the local peer with 2 SOL.
  void funded_wallet() {
    auto created = command(Action{Action::WalletCreate{"payer", std::nullopt, "solana"}});
    ASSERT_NE(created.find("id"), nullptr);
    const std::string id = created.find("id")->as_string();
    command(Action{Action::WalletUpdateSettings{id, std::nullopt, RpcPeer::shared().rpc_url(), std::nullopt}});
    command(Action{Action::WalletAirdrop{id, 2.0}});
  }

  // `count` agents each ask to send 0.01 SOL to `to` and wait for the human.
  void park_sends(int count, const std::string& to) {
    for (int i = 0; i < count; ++i) {
      agents.push_back(std::make_unique<AgentConnection>(agent_socket()));
      ASSERT_TRUE(agents.back()->ok());
      agents.back()->send_line(
          zere_zover::to_json(Request{Request::WalletSend{"send-" + std::to_string(i), "payer", to, "0.01"}}));
    }
    ASSERT_TRUE(eventually([&] { return pending_count() == count; }, 60s)) << pending_count();
  }

  int pending_count() {
    int n = 0;
    for (const auto& r : listed())
      if (r.find("status")->as_string() == "Pending") ++n;
    return n;
  }

  // Each approval on a connection of its own: a connection answers one command at a time.
  void approve_all(int count) {
    for (int i = 0; i < count; ++i) {
      approvals.push_back(std::make_unique<AgentConnection>(client_socket()));
      ASSERT_TRUE(approvals.back()->ok());
      approvals.back()->send_line(zere_zover::to_json(zere_zover::DaemonCommand{
          "approve-" + std::to_string(i), Action{Action::ApproveRequest{"send-" + std::to_string(i)}}}));
    }
    // Every decision is stored before its execution begins.
    ASSERT_TRUE(eventually([&] { return pending_count() == 0; }, 60s));
  }

  // Queues `count` faults of the peer, each for a request of `method` (any when empty).
  static void queue_faults(int count, const std::string& method, vorn_json::Value fault) {
    if (!method.empty()) fault.set("method", method);
    vorn_json::Value list = vorn_json::Value::array();
    for (int i = 0; i < count; ++i) list.push(fault);
    vorn_json::Value f = vorn_json::Value::object();
    f.set("route", "rpc");
    f.set("faults", std::move(list));
    RpcPeer::shared().control("faults", f);
  }

  // A funded, unlocked cleartext wallet on the local peer and a key over it
  // that may spend 1 SOL; the key's token.
  std::string keyed_wallet() {
    funded_wallet();
    std::string id;
    const vorn_json::Value wallets = command(Action{Action::WalletList{}});
    for (const auto& w : wallets.items())
      if (w.find("name")->as_string() == "payer") id = w.find("id")->as_string();
    if (id.empty()) vorn_test::stop_test("no wallet named payer");
    command(Action{Action::UnlockWallet{id, ""}});
    return command(sending_key_over(id)).find("token")->as_string();
  }
  // The key's id and what it has used.
  vorn_json::Value the_key() {
    const vorn_json::Value keys = command(Action{Action::SlkList{}});
    if (!keys.is_array() || keys.items().size() != 1) vorn_test::stop_test("not one key: " + vorn_json::to_compact(keys));
    return keys.items()[0];
  }
  std::string amount_used() { return the_key().find("amount_used")->as_string(); }
  vorn_json::Value newest_use() {
    const vorn_json::Value uses = command(Action{Action::SlkUsageHistory{the_key().find("id")->as_string()}});
    if (!uses.is_array() || uses.items().empty()) vorn_test::stop_test("no use recorded");
    return uses.items()[0];
  }
  // An agent asks, under the key, to send `amount` SOL to `to`; not waited for.
  void keyed_send(const std::string& token, const std::string& request_id, const std::string& to,
                  const std::string& amount) {
    agents.push_back(std::make_unique<AgentConnection>(agent_socket()));
    ASSERT_TRUE(agents.back()->ok());
    agents.back()->send_line(zere_zover::to_json(
        zere_zover::McpRequestEnvelope{token, Request{Request::WalletSend{request_id, "payer", to, amount}}}));
  }

  TempDir dir;
  std::vector<std::unique_ptr<AgentConnection>> agents, approvals;
};

// How many sendTransaction requests the node has had.
std::size_t sends_at_node() {
  vorn_json::Value log = RpcPeer::shared().control("log", fields({{"clear", false}}));
  std::size_t n = 0;
  if (const vorn_json::Value* entries = log.find("log"); entries && entries->is_array())
    for (const auto& e : entries->items())
      if (const vorn_json::Value* m = e.find("rpcMethod"); m && m->is_string() && m->as_string() == "sendTransaction") ++n;
  return n;
}

// How a stored request's outcome reads against the chain.
struct Settled {
  bool done = false;  // has an outcome that is no longer "may have landed"
  std::string problem;
};

Settled check_against_chain(const vorn_json::Value& r) {
  const std::string id = r.find("id")->as_string();
  const vorn_json::Value* outcome = r.find("outcome");
  if (!outcome || outcome->is_null()) return {false, id + ": no outcome"};
  const vorn_json::Value* error = outcome->find("error");
  const std::string error_text = error && error->is_string() ? error->as_string() : "";
  if (vorn_core::may_have_landed_signature(error_text)) return {false, id + ": still may have landed"};
  const vorn_json::Value* signature = outcome->find("signature");
  const bool success = outcome->find("success")->as_bool();
  bool known = false;
  if (signature && signature->is_string())
    known = RpcPeer::shared().control("signatureStatus", fields({{"signature", signature->as_string()}}))
                .find("known")
                ->as_bool();
  if (success != known)
    return {true, id + (success ? " says it paid, and the chain does not hold it" : " says it failed, and it paid")};
  return {true, ""};
}

class StopMidSend : public StoppedSends, public ::testing::WithParamInterface<int> {};

TEST_P(StopMidSend, EveryRequestsOutcomeMatchesTheChainAfterARestart) {
  const int signal = GetParam();
  auto daemon = start_daemon("first");
  funded_wallet();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  constexpr int kSends = 12;
  park_sends(kSends, to);
  // The node takes each transfer only 8 s after it is handed over: more sends
  // than workers, so some are on their way and others not begun at the stop.
  queue_faults(kSends, "sendTransaction", fields({{"delayMs", 8000}}));
  RpcPeer::shared().control("clearLog");
  approve_all(kSends);
  // Stopped once the node holds a transfer: others are on their way, the rest not begun.
  ASSERT_TRUE(eventually([] { return sends_at_node() > 0; }, 30s));
  const auto first_at_node = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(500ms);
  ::kill(daemon->pid(), signal);
  ASSERT_TRUE(daemon->wait_exit(30s).has_value()) << "the daemon did not stop";
  approvals.clear();
  agents.clear();

  auto again = start_daemon("second");
  // Whatever reached the node lands; then the chain moves past every blockhash
  // the first daemon signed with.
  std::this_thread::sleep_until(first_at_node + 10s);
  RpcPeer::shared().control("advanceBlocks", fields({{"count", 300}}));
  std::vector<std::string> problems;
  int unsettled = kSends;
  ASSERT_TRUE(eventually(
      [&] {
        problems.clear();
        unsettled = 0;
        for (const auto& r : listed()) {
          const Settled s = check_against_chain(r);
          if (!s.done) ++unsettled;
          if (!s.problem.empty()) problems.push_back(s.problem);
        }
        return unsettled == 0;
      },
      60s))
      << unsettled << " requests unsettled; " << (problems.empty() ? "" : problems.front()) << "\n"
      << again->stderr_text();
  EXPECT_TRUE(problems.empty()) << problems.front();
  // What the recipient holds is what the requests say was paid.
  std::uint64_t paid = 0;
  int never_left = 0;
  for (const auto& r : listed()) {
    const vorn_json::Value& outcome = *r.find("outcome");
    if (outcome.find("success")->as_bool()) paid += kLamportsEach;
    const vorn_json::Value* signature = outcome.find("signature");
    if (!signature || signature->is_null()) ++never_left;
  }
  EXPECT_EQ(RpcPeer::shared().balance(to), paid);
  EXPECT_GT(paid, 0u) << "no send was under way at the stop";
  EXPECT_GT(never_left, 0) << "every send had begun at the stop";
}

INSTANTIATE_TEST_SUITE_P(Signals, StopMidSend, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "Term" : "Kill"); });

TEST_F(StoppedSends, AStopWithTwoHundredApprovalsOnASilentNodeEndsInSecondsAndANewDaemonStarts) {
  auto daemon = start_daemon("first");
  funded_wallet();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  constexpr int kSends = 200;
  park_sends(kSends, to);
  // From now on the node takes every request and never answers.
  queue_faults(4 * kSends, "", fields({{"silent", true}}));
  approve_all(kSends);
  std::this_thread::sleep_for(1s);
  const auto asked = std::chrono::steady_clock::now();
  ::kill(daemon->pid(), SIGTERM);
  const auto status = daemon->wait_exit(10s);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
  ASSERT_TRUE(status.has_value()) << "still stopping 10 s after SIGTERM\n" << daemon->stderr_text();
  EXPECT_EQ(*status, 0) << daemon->stderr_text();
  std::printf("stop with %d approvals on a silent node: %lld ms\n", kSends, static_cast<long long>(took.count()));
  approvals.clear();
  agents.clear();
  RpcPeer::shared().control("clearFaults");
  auto again = start_daemon("second");
  // None of the sends left: each is stored as failed, none as may have landed.
  int not_sent = 0;
  for (const auto& r : listed()) {
    const vorn_json::Value* outcome = r.find("outcome");
    ASSERT_TRUE(outcome && !outcome->is_null()) << vorn_json::to_compact(r);
    EXPECT_FALSE(outcome->find("success")->as_bool());
    const vorn_json::Value* signature = outcome->find("signature");
    if (!signature || signature->is_null()) ++not_sent;
  }
  EXPECT_EQ(not_sent, kSends);
  EXPECT_EQ(RpcPeer::shared().balance(to), 0u);
}

// A keyed send under way when the daemon is killed before it left: charged to
// the key, and given back at the next start.
TEST_F(StoppedSends, AKeyedSendKilledBeforeItLeftGivesItsKeysClaimBack) {
  auto daemon = start_daemon("first");
  const std::string token = keyed_wallet();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  // Charged to the key, then held while it asks for a blockhash: it never leaves.
  queue_faults(1, "getLatestBlockhash", fields({{"delayMs", 20000}}));
  keyed_send(token, "never-left", to, "0.2");
  ASSERT_TRUE(eventually([&] { return amount_used() == "0.2"; }, 30s)) << amount_used();
  ::kill(daemon->pid(), SIGKILL);
  ASSERT_TRUE(daemon->wait_exit(30s).has_value());
  agents.clear();
  RpcPeer::shared().control("clearFaults");
  daemon = start_daemon("second");
  EXPECT_EQ(amount_used(), "0");
  EXPECT_EQ(newest_use().find("outcome")->as_string(), "failed");
  const vorn_json::Value given_back = newest_use();
  const vorn_json::Value* error = given_back.find("error");
  ASSERT_TRUE(error && error->is_string()) << vorn_json::to_compact(given_back);
  EXPECT_EQ(error->as_string(), "Not sent: the daemon stopped before the transaction left; nothing was paid");
}

// One the node held and ran after the daemon was killed keeps its claim, and
// its use says that it paid, with the transaction that did.
TEST_F(StoppedSends, AKeyedSendThatLandedAcrossAKillKeepsItsKeysClaim) {
  auto daemon = start_daemon("first");
  const std::string token = keyed_wallet();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  // Held by the node, which runs it after the daemon is gone.
  RpcPeer::shared().control("clearLog");
  queue_faults(1, "sendTransaction", fields({{"delayMs", 3000}}));
  keyed_send(token, "landed", to, "0.3");
  ASSERT_TRUE(eventually([] { return sends_at_node() > 0; }, 30s));
  ::kill(daemon->pid(), SIGKILL);
  ASSERT_TRUE(daemon->wait_exit(30s).has_value());
  agents.clear();
  ASSERT_TRUE(eventually([&] { return RpcPeer::shared().balance(to) == 300'000'000u; }, 30s));
  daemon = start_daemon("second");
  ASSERT_TRUE(eventually([&] { return newest_use().find("outcome")->as_string() == "success"; }, 30s))
      << vorn_json::to_compact(newest_use());
  EXPECT_EQ(amount_used(), "0.3");
  const vorn_json::Value kept = newest_use();
  const vorn_json::Value* paid_by = kept.find("tx_id");
  ASSERT_TRUE(paid_by && paid_by->is_string());
  EXPECT_TRUE(RpcPeer::shared().control("signatureStatus", fields({{"signature", paid_by->as_string()}}))
                  .find("known")
                  ->as_bool());
}

// Killed after an approved send landed, was settled landed and its agent was
// answered success, but before the request's outcome was stored: the next
// start gives the request its send's outcome, success with its signature.
TEST_F(StoppedSends, AnApprovedSendSettledLandedBeforeAKillIsASuccessAfterTheStart) {
  auto daemon = start_daemon("first");
  funded_wallet();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  agents.push_back(std::make_unique<AgentConnection>(agent_socket()));
  agents.back()->send_line(zere_zover::to_json(Request{Request::WalletSend{"paid", "payer", to, "0.05"}}));
  ASSERT_TRUE(eventually([&] { return pending_count() == 1; }, 60s));
  command(Action{Action::ApproveRequest{"paid"}});
  auto told = agents.back()->read_response(30s);
  auto* paid = told ? std::get_if<Response::TransactionResult>(&told->kind) : nullptr;
  ASSERT_TRUE(paid && paid->success && paid->signature) << (told ? zere_zover::to_json(*told) : "no answer");
  ::kill(daemon->pid(), SIGKILL);
  ASSERT_TRUE(daemon->wait_exit(30s).has_value());
  agents.clear();
  {
    // The stop came before the request's outcome was stored; its send was kept landed.
    auto db = vorn_db::Connection::open(dir.path() / "data" / "vorn.db");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("UPDATE requests SET outcome_success = NULL, outcome_error = NULL WHERE id = 'paid'"));
    auto state = vorn_db::query_optional(
        *db, "SELECT state FROM sends WHERE request_id = 'paid'", [](vorn_db::Statement&) {},
        [](const vorn_db::Statement& s) { return s.text_at(0); });
    ASSERT_TRUE(state && *state);
    ASSERT_EQ(**state, "landed");
  }
  daemon = start_daemon("second");
  std::this_thread::sleep_for(500ms);  // a settling pass, which would find nothing unsure
  const std::vector<vorn_json::Value> rows = listed();
  ASSERT_EQ(rows.size(), 1u);
  const vorn_json::Value* outcome = rows[0].find("outcome");
  ASSERT_TRUE(outcome && !outcome->is_null()) << vorn_json::to_compact(rows[0]);
  EXPECT_TRUE(outcome->find("success")->as_bool()) << vorn_json::to_compact(rows[0]);
  const vorn_json::Value* error = outcome->find("error");
  EXPECT_TRUE(!error || error->is_null()) << vorn_json::to_compact(rows[0]);
  const vorn_json::Value* signature = outcome->find("signature");
  ASSERT_TRUE(signature && signature->is_string());
  EXPECT_EQ(signature->as_string(), *paid->signature);
  EXPECT_EQ(RpcPeer::shared().balance(to), 50'000'000u);
}

// The node runs each send at once but never answers it: the settling pass
// finds the three sends landed (under a key, approved by the human, the
// human's own) while each sender still waits; then the daemon stops. After
// the start each sender counts as told "may have landed": the agent's repeat
// under a new id is refused naming its send, the next approval card names its
// earlier send, and the wallet lists every one of them with its outcome.
// The same file in the shape of a release that kept no mark of a waiting
// sender shows it all the same for the agents: the keyed use's claim is still
// open, the approved request has no outcome.
class StoppedWhileSettled : public StoppedSends, public ::testing::WithParamInterface<int> {
 protected:
  std::string wallet_id() {
    const vorn_json::Value wallets = command(Action{Action::WalletList{}});
    for (const auto& w : wallets.items())
      if (w.find("name")->as_string() == "payer") return w.find("id")->as_string();
    vorn_test::stop_test("no wallet named payer");
  }
  // The kept sends to `to`, read from the stopped daemon's file: signature and state.
  std::vector<std::pair<std::string, std::string>> sends_to(const std::string& to) {
    auto db = vorn_db::Connection::open(dir.path() / "data" / "vorn.db");
    if (!db) vorn_test::stop_test("the database does not open: " + db.error().to_string());
    auto rows = vorn_db::query_all(
        *db, "SELECT signature, state FROM sends WHERE recipient = ? ORDER BY rowid",
        [&](vorn_db::Statement& s) { s.bind(1, to); },
        [](const vorn_db::Statement& s) -> std::expected<std::pair<std::string, std::string>, vorn_db::DbError> {
          auto signature = s.text_at(0);
          if (!signature) return std::unexpected(signature.error());
          auto state = s.text_at(1);
          if (!state) return std::unexpected(state.error());
          return std::pair{std::move(*signature), std::move(*state)};
        });
    if (!rows) vorn_test::stop_test("the sends do not read: " + rows.error().to_string());
    return std::move(*rows);
  }
  // How many of the wallet's sends are kept landed, read while the daemon runs.
  std::int64_t landed_count() {
    auto db = vorn_db::Connection::open(dir.path() / "data" / "vorn.db");
    if (!db) return -1;
    auto n = vorn_db::query_optional(
        *db, "SELECT COUNT(*) FROM sends WHERE state = 'landed'", [](vorn_db::Statement&) {},
        [](const vorn_db::Statement& s) { return s.integer_at(0); });
    return n && *n ? **n : -1;
  }
  // The wallet's kept sends as an interface reads them: signature to state.
  std::map<std::string, std::string> kept_sends(const std::string& id) {
    const vorn_json::Value details = command(Action{Action::WalletDetails{id}});
    const vorn_json::Value* kept = details.find("kept_sends");
    if (!kept || !kept->is_array()) vorn_test::stop_test("no kept sends listed: " + vorn_json::to_compact(details));
    std::map<std::string, std::string> listed;
    for (const auto& k : kept->items()) listed[k.find("signature")->as_string()] = k.find("state")->as_string();
    return listed;
  }
  // The earlier send the card of the listed request `id` names; "none".
  std::string earlier_on_card(const std::string& id) {
    for (const auto& r : listed()) {
      if (r.find("id")->as_string() != id) continue;
      const vorn_json::Value* details = r.find("details");
      const vorn_json::Value* earlier = details ? details->find("earlier_send") : nullptr;
      if (!earlier || earlier->is_null()) return "none";
      const vorn_json::Value* signature = earlier->find("signature");
      return signature && signature->is_string() ? signature->as_string() : vorn_json::to_compact(*earlier);
    }
    return "no request " + id;
  }
  // Which file the next start finds.
  enum class FileShape : std::uint8_t { ThisRelease, EarlierRelease };
  void settle_while_waiting_stop_and_start(int signal, FileShape shape);
};

void StoppedWhileSettled::settle_while_waiting_stop_and_start(int signal, FileShape shape) {
  auto daemon = start_daemon("first");
  const std::string token = keyed_wallet();
  const std::string id = wallet_id();
  const std::string keyed_to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  const std::string approved_to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  const std::string own_to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  agents.push_back(std::make_unique<AgentConnection>(agent_socket()));
  agents.back()->send_line(zere_zover::to_json(Request{Request::WalletSend{"approved", "payer", approved_to, "0.1"}}));
  ASSERT_TRUE(eventually([&] { return pending_count() == 1; }, 60s));

  RpcPeer::shared().control("clearLog");
  queue_faults(3, "sendTransaction", fields({{"afterRun", true}, {"silent", true}}));
  keyed_send(token, "keyed", keyed_to, "0.1");
  approvals.push_back(std::make_unique<AgentConnection>(client_socket()));
  approvals.back()->send_line(
      zere_zover::to_json(zere_zover::DaemonCommand{"approve", Action{Action::ApproveRequest{"approved"}}}));
  approvals.push_back(std::make_unique<AgentConnection>(client_socket()));
  approvals.back()->send_line(zere_zover::to_json(
      zere_zover::DaemonCommand{"own", Action{Action::WalletSend{id, own_to, "0.1", std::nullopt}}}));
  ASSERT_TRUE(eventually([] { return sends_at_node() == 3; }, 30s)) << sends_at_node();
  // Settled landed by the settling pass while every sender still waits.
  ASSERT_TRUE(eventually([&] { return landed_count() == 3; }, 40s)) << landed_count();
  ::kill(daemon->pid(), signal);
  ASSERT_TRUE(daemon->wait_exit(30s).has_value()) << "the daemon did not stop";
  for (const auto& a : agents) EXPECT_FALSE(a->read_line(100ms).has_value()) << "an agent was answered";
  approvals.clear();
  agents.clear();
  RpcPeer::shared().control("clearFaults");
  std::map<std::string, std::string> landed;
  for (const std::string& to : {keyed_to, approved_to, own_to}) {
    const auto kept = sends_to(to);
    ASSERT_EQ(kept.size(), 1u) << to;
    ASSERT_EQ(kept[0].second, "landed") << to;
    landed[kept[0].first] = "landed";
  }
  const std::string keyed_signature = sends_to(keyed_to)[0].first;
  const std::string approved_signature = sends_to(approved_to)[0].first;
  switch (shape) {
    case FileShape::ThisRelease:
      break;
    case FileShape::EarlierRelease: {
      auto db = vorn_db::Connection::open(dir.path() / "data" / "vorn.db");
      ASSERT_TRUE(db);
      ASSERT_TRUE(db->exec("ALTER TABLE sends DROP COLUMN sender_waits"));
      // As a stop leaves it between a send's landing and its answer: the key's
      // use not yet ended, the approved request without an outcome.
      ASSERT_TRUE(db->exec("UPDATE slk_usage SET claim = 'open', outcome = NULL, success = 0 WHERE request_id = 'keyed'"));
      ASSERT_TRUE(db->exec("UPDATE requests SET outcome_success = NULL, outcome_error = NULL WHERE id = 'approved'"));
      // Nothing in that file tells of the human's own send's answer.
      landed.erase(sends_to(own_to)[0].first);
      break;
    }
  }

  daemon = start_daemon("second");
  // A new blockhash: a repeat is a new transaction, never the first one's bytes again.
  RpcPeer::shared().control("expireBlockhash");
  // Every lost answer is shown with how its send ended.
  EXPECT_EQ(kept_sends(id), landed);
  // The agent's repeat under a new id is held, naming its send, and costs nothing.
  agents.push_back(std::make_unique<AgentConnection>(agent_socket()));
  agents.back()->send_line(zere_zover::to_json(
      zere_zover::McpRequestEnvelope{token, Request{Request::WalletSend{"keyed-again", "payer", keyed_to, "0.1"}}}));
  auto told = agents.back()->read_response(30s);
  auto* result = told ? std::get_if<Response::TransactionResult>(&told->kind) : nullptr;
  ASSERT_NE(result, nullptr) << (told ? zere_zover::to_json(*told) : "no answer");
  EXPECT_FALSE(result->success);
  EXPECT_EQ(vorn_core::held_for_earlier_signature(result->error.value_or("")), keyed_signature)
      << result->error.value_or("");
  EXPECT_EQ(result->code, std::optional<std::string>("earlier_send_may_land"));
  EXPECT_EQ(amount_used(), "0.1");
  // The approved one's repeat is put before the human naming it.
  agents.push_back(std::make_unique<AgentConnection>(agent_socket()));
  agents.back()->send_line(
      zere_zover::to_json(Request{Request::WalletSend{"approved-again", "payer", approved_to, "0.1"}}));
  ASSERT_TRUE(eventually([&] { return pending_count() == 1; }, 60s));
  EXPECT_EQ(earlier_on_card("approved-again"), approved_signature);
  EXPECT_EQ(RpcPeer::shared().balance(keyed_to), 100'000'000u);
  EXPECT_EQ(RpcPeer::shared().balance(approved_to), 100'000'000u);
}

TEST_P(StoppedWhileSettled, EverySenderCountsAsToldMayHaveLandedAfterTheStart) {
  settle_while_waiting_stop_and_start(GetParam(), FileShape::ThisRelease);
}

TEST_P(StoppedWhileSettled, AnEarlierReleasesFileHoldsTheAgentsRepeatsAfterTheStart) {
  settle_while_waiting_stop_and_start(GetParam(), FileShape::EarlierRelease);
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedWhileSettled, ::testing::Values(SIGTERM, SIGKILL),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "Term" : "Kill"); });

// An approved send's agent closes its connection once the send is kept; the
// node lands it and answers late, and the approval answers success to nobody.
// Its sender was never answered: the agent's repeat on a new connection is put
// before the human naming it, while the daemon runs and after a stop (0: none).
class AnswerToAGoneAgent : public StoppedWhileSettled {};

TEST_P(AnswerToAGoneAgent, TheRepeatsCardNamesTheSendItNeverHeardOf) {
  auto daemon = start_daemon("first");
  funded_wallet();
  const std::string to = vorn_wallet::test::random_keypair().pubkey().to_base58();
  agents.push_back(std::make_unique<AgentConnection>(agent_socket()));
  agents.back()->send_line(zere_zover::to_json(Request{Request::WalletSend{"gone", "payer", to, "0.2"}}));
  ASSERT_TRUE(eventually([&] { return pending_count() == 1; }, 60s));
  // The node lands the send 6 s after it arrives, and answers then.
  queue_faults(1, "sendTransaction", fields({{"delayMs", 6000}}));
  approvals.push_back(std::make_unique<AgentConnection>(client_socket()));
  approvals.back()->send_line(
      zere_zover::to_json(zere_zover::DaemonCommand{"approve", Action{Action::ApproveRequest{"gone"}}}));
  ASSERT_TRUE(eventually([&] { return sends_to(to).size() == 1; }, 60s));
  // A load that held the test past the node's answer leaves nothing to prove.
  if (agents.back()->read_line(1ms)) GTEST_SKIP() << "the agent was answered before it could close its connection";
  agents.back()->close();
  // The approval's answer: success.
  auto approved_outcome = [&]() -> std::optional<bool> {
    for (const auto& r : listed()) {
      if (r.find("id")->as_string() != "gone") continue;
      const vorn_json::Value* outcome = r.find("outcome");
      if (!outcome || outcome->is_null()) return std::nullopt;
      return outcome->find("success")->as_bool();
    }
    return std::nullopt;
  };
  ASSERT_TRUE(eventually([&] { return approved_outcome().has_value(); }, 60s));
  ASSERT_EQ(approved_outcome(), std::optional<bool>(true)) << vorn_json::to_compact(listed()[0]);
  const auto kept = sends_to(to);
  ASSERT_EQ(kept.size(), 1u);
  ASSERT_EQ(kept[0].second, "landed");
  if (GetParam() != 0) {
    ::kill(daemon->pid(), GetParam());
    ASSERT_TRUE(daemon->wait_exit(30s).has_value()) << "the daemon did not stop";
    approvals.clear();
    daemon = start_daemon("second");
  }
  RpcPeer::shared().control("expireBlockhash");
  agents.push_back(std::make_unique<AgentConnection>(agent_socket()));
  agents.back()->send_line(zere_zover::to_json(Request{Request::WalletSend{"gone-again", "payer", to, "0.2"}}));
  ASSERT_TRUE(eventually([&] { return pending_count() == 1; }, 60s));
  EXPECT_EQ(earlier_on_card("gone-again"), kept[0].first);
  EXPECT_EQ(RpcPeer::shared().balance(to), 200'000'000u);
}

INSTANTIATE_TEST_SUITE_P(Stops, AnswerToAGoneAgent, ::testing::Values(0, SIGTERM),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "Term" : "Running"); });

}  // namespace
}  // namespace dadur::test
