// A file of the release that kept no mark of a waiting sender. Its settling
// pass found each send landed while its sender still waited and, in the same
// commit, ended the keyed use's claim as kept and wrote the approved
// request's outcome; then the daemon stopped, and no agent was answered. The
// file reads the same whether an agent heard or not, so after the start an
// agent's repeat of a send that landed within the ten minutes before is held
// as a send its agent never heard of; one that landed earlier is not, and the
// human's own send keeps the human's road's hold.
#include <map>
#include <memory>
#include <vector>

#include "core/landing.hpp"
#include "db/connection.hpp"
#include "db/statements.hpp"
#include "db/time_text.hpp"
#include "key_route_fixture.hpp"

namespace dadur::test {
namespace {

enum class Road : std::uint8_t { Keyed, Approved, Human };

struct Landing {
  const char* name;  // the request's id, or the human's command's
  Road road;
  const char* amount;
  int landed_minutes_before;  // before the start
};

constexpr Landing kLandings[] = {
    {"keyed", Road::Keyed, "0.1", 0},
    {"approved", Road::Approved, "0.2", 0},
    {"keyed-long-ago", Road::Keyed, "0.1", 11},
    {"approved-long-ago", Road::Approved, "0.2", 11},
    {"own", Road::Human, "0.1", 0},
};

class EarlierReleaseLandings : public KeyRoute {
 protected:
  void SetUp() override {
    KeyRoute::SetUp();
    restart();
  }

  // The daemon (again, when one runs) over the same file: sends that may
  // still land asked of the chain every 100 ms, and a node that keeps silent
  // waited for long enough that its senders still wait at the stop.
  void restart() {
    if (daemon) daemon->stop();
    daemon.reset();
    DaemonOptions o = test_options(dir.path());
    o.service.unsure_send_check = 100ms;
    o.service.rpc_tuning.http.total_timeout = 60s;
    start(std::move(o));
  }

  std::filesystem::path database() const { return dir.path() / "data" / "vorn.db"; }

  // One number the file answers to `sql`.
  std::int64_t file_number(const std::string& sql) {
    auto db = vorn_db::Connection::open(database());
    if (!db) vorn_test::stop_test("the database does not open: " + db.error().to_string());
    auto n = vorn_db::query_optional(
        *db, sql, [](vorn_db::Statement&) {}, [](const vorn_db::Statement& s) { return s.integer_at(0); });
    if (!n || !*n) vorn_test::stop_test("no number for " + sql);
    return **n;
  }

  // The signature of the one send kept to `to`.
  std::string signature_to(const std::string& to) {
    auto db = vorn_db::Connection::open(database());
    if (!db) vorn_test::stop_test("the database does not open: " + db.error().to_string());
    auto kept = vorn_db::query_all(
        *db, "SELECT signature FROM sends WHERE recipient = ?", [&](vorn_db::Statement& s) { s.bind(1, to); },
        [](const vorn_db::Statement& s) { return s.text_at(0); });
    if (!kept || kept->size() != 1) vorn_test::stop_test("not one send kept to " + to);
    return kept->front();
  }

  // The signature of the earlier send the card of the listed request `id`
  // names; "none".
  std::string named_on_card(const std::string& id) {
    const vorn_json::Value rows = ok_data(Action{Action::ListRequests{}});
    for (const auto& r : rows.items()) {
      if (r.find("id")->as_string() != id) continue;
      const vorn_json::Value* details = r.find("details");
      const vorn_json::Value* earlier = details ? details->find("earlier_send") : nullptr;
      if (!earlier || earlier->is_null()) return "none";
      return earlier->find("signature")->as_string();
    }
    return "no request " + id;
  }

  // The file as the earlier release leaves it: the same rows, no such column,
  // and each send landed as long before the start as kLandings says.
  void as_the_earlier_release_left_it(const std::map<std::string, std::string>& to) {
    auto db = vorn_db::Connection::open(database());
    ASSERT_TRUE(db) << db.error().to_string();
    ASSERT_TRUE(db->exec("ALTER TABLE sends DROP COLUMN sender_waits"));
    for (const Landing& l : kLandings) {
      if (l.landed_minutes_before == 0) continue;
      const std::string at = vorn_db::utc_text(vorn_codec::utc_now() - std::chrono::minutes(l.landed_minutes_before));
      auto moved = vorn_db::execute(*db, "UPDATE sends SET sent_at = ?, settled_at = ? WHERE recipient = ?",
                                    [&](vorn_db::Statement& s) { s.bind(1, at).bind(2, at).bind(3, to.at(l.name)); });
      ASSERT_TRUE(moved && *moved == 1) << l.name;
    }
  }
};

TEST_F(EarlierReleaseLandings, AnAgentsRepeatOfASendLandedWithinTenMinutesBeforeTheStartIsHeld) {
  const std::string wallet = funded_wallet("payer").find("id")->as_string();
  const std::string token = create_key(wallet, "1");
  std::map<std::string, std::string> to;
  for (const Landing& l : kLandings) to[l.name] = new_address();

  std::vector<std::unique_ptr<AgentConnection>> agents, clients;
  for (const Landing& l : kLandings) {
    if (l.road != Road::Approved) continue;
    agents.push_back(std::make_unique<AgentConnection>(daemon->agent_socket()));
    agents.back()->send_line(zere_zover::to_json(Request{Request::WalletSend{l.name, "payer", to[l.name], l.amount}}));
    wait_pending(l.name);
  }
  // From now on the node runs each transfer and never answers it.
  for (std::size_t i = 0; i < std::size(kLandings); ++i)
    fault("sendTransaction", fields({{"afterRun", true}, {"silent", true}}));
  for (const Landing& l : kLandings) {
    switch (l.road) {
      case Road::Keyed:
        agents.push_back(std::make_unique<AgentConnection>(daemon->agent_socket()));
        agents.back()->send_line(send_line(token, l.name, "payer", to[l.name], l.amount));
        break;
      case Road::Approved:
        clients.push_back(std::make_unique<AgentConnection>(daemon->client_socket()));
        clients.back()->send_line(
            zere_zover::to_json(zere_zover::DaemonCommand{l.name, Action{Action::ApproveRequest{l.name}}}));
        break;
      case Road::Human:
        clients.push_back(std::make_unique<AgentConnection>(daemon->client_socket()));
        clients.back()->send_line(zere_zover::to_json(
            zere_zover::DaemonCommand{l.name, Action{Action::WalletSend{wallet, to[l.name], l.amount, std::nullopt}}}));
        break;
    }
  }
  // The settling pass finds every one landed while its sender waits: the
  // keyed claims end kept, the approved requests have their outcomes.
  const auto landed = static_cast<std::int64_t>(std::size(kLandings));
  ASSERT_TRUE(eventually([&] { return file_number("SELECT COUNT(*) FROM sends WHERE state = 'landed'") == landed; },
                         60s));
  ASSERT_TRUE(eventually([&] { return file_number("SELECT COUNT(*) FROM slk_usage WHERE claim = 'kept'") == 2; }));
  ASSERT_EQ(file_number("SELECT COUNT(*) FROM requests WHERE outcome_success = 1"), 2);
  daemon->stop();
  daemon.reset();
  for (const auto& a : agents) ASSERT_FALSE(a->read_line(100ms).has_value()) << "an agent was answered";
  agents.clear();
  clients.clear();
  ASSERT_NO_FATAL_FAILURE(as_the_earlier_release_left_it(to));

  restart();
  // A new blockhash: a repeat paid is a new transaction, not the first again.
  RpcPeer::shared().control("expireBlockhash");
  for (const Landing& l : kLandings) {
    SCOPED_TRACE(l.name);
    const bool held = l.landed_minutes_before < 10;
    const std::string first = signature_to(to[l.name]);
    const std::string again = std::string(l.name) + "-again";
    switch (l.road) {
      case Road::Keyed: {
        auto r = keyed(token, Request{Request::WalletSend{again, "payer", to[l.name], l.amount}});
        auto* t = std::get_if<Response::TransactionResult>(&r.kind);
        ASSERT_NE(t, nullptr) << zere_zover::to_json(r);
        EXPECT_EQ(t->success, !held) << t->error.value_or("");
        if (held) {
          EXPECT_EQ(vorn_core::held_for_earlier_signature(t->error.value_or("")), first) << t->error.value_or("");
          EXPECT_EQ(t->code, std::optional<std::string>("earlier_send_may_land"));
        }
        break;
      }
      case Road::Approved:
        agents.push_back(std::make_unique<AgentConnection>(daemon->agent_socket()));
        agents.back()->send_line(
            zere_zover::to_json(Request{Request::WalletSend{again, "payer", to[l.name], l.amount}}));
        wait_pending(again);
        EXPECT_EQ(named_on_card(again), held ? first : "none");
        break;
      case Road::Human: {
        auto r = command(Action{Action::WalletSend{wallet, to[l.name], l.amount, std::nullopt}}, again);
        EXPECT_EQ(r.code, zere_zover::DaemonErrorCode::EarlierSendMayLand) << r.error.value_or("");
        EXPECT_EQ(r.error.value_or(""), vorn_core::held_for_landed_text(first));
        break;
      }
    }
  }
  // Only the repeat of the keyed send that landed long ago was paid.
  EXPECT_EQ(amount_used(), "0.3");
  EXPECT_EQ(RpcPeer::shared().balance(to["keyed"]), 100'000'000u);
  EXPECT_EQ(RpcPeer::shared().balance(to["keyed-long-ago"]), 200'000'000u);
  EXPECT_EQ(RpcPeer::shared().balance(to["approved"]), 200'000'000u);
  EXPECT_EQ(RpcPeer::shared().balance(to["own"]), 100'000'000u);
}

}  // namespace
}  // namespace dadur::test
