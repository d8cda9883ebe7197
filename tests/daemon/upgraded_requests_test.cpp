// A database an earlier version wrote, its requests table without the columns
// added since: a start keeps every stored signature, calls nothing unpaid, and
// settles an approved send that has a signature from the chain.
#include <sys/stat.h>

#include "../wallet/rpc_peer.hpp"
#include "core/landing.hpp"
#include "daemon_fixture.hpp"
#include "db/connection.hpp"
#include "wallet/rpc.hpp"

namespace dadur::test {
namespace {

using namespace std::chrono_literals;
using vorn_wallet::test::fields;
using vorn_wallet::test::RpcPeer;

class UpgradedRequests : public DaemonFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(RpcPeer::shared().ok()) << "rpc_server.js did not start"; }

  // A transfer that landed on the peer; its signature.
  static std::string landed_signature() {
    const vorn_wallet::Keypair payer = vorn_wallet::test::random_keypair();
    RpcPeer::shared().control("airdrop", fields({{"address", payer.pubkey().to_base58()}, {"lamports", 1'000'000'000}}));
    vorn_wallet::SolanaRpc rpc(RpcPeer::shared().rpc_url(), "localnet");
    auto sent = rpc.send_lamports(payer, vorn_wallet::test::random_keypair().pubkey().to_base58(), 1'000'000);
    if (!sent) vorn_test::stop_test("the transfer did not land: " + sent.error().to_string());
    return *sent;
  }

  // The database as the earlier version left it: the requests table with its
  // own seven columns, and `rows` in it.
  void write_old_database(const std::string& rows) {
    const auto data = dir.path() / "data";
    std::filesystem::create_directories(data);
    ::chmod(data.c_str(), 0700);
    {
      auto c = vorn_db::Connection::open(data / "vorn.db");
      ASSERT_TRUE(c) << c.error().to_string();
      ASSERT_TRUE(c->exec(R"(
        CREATE TABLE requests (id TEXT PRIMARY KEY, action TEXT NOT NULL, description TEXT NOT NULL,
          status TEXT NOT NULL CHECK (status IN ('pending', 'approved', 'denied')), received_at TEXT NOT NULL,
          decided_at TEXT, tx_signature TEXT);
        CREATE INDEX idx_requests_status ON requests(status);
        CREATE INDEX idx_requests_received_at ON requests(received_at DESC);
      )" + rows));
    }
    ::chmod((data / "vorn.db").c_str(), 0600);
  }

  // The stored request `id` as the human's list shows it.
  vorn_json::Value stored(const std::string& id) {
    const vorn_json::Value rows = ok_data(Action{Action::ListRequests{}});
    for (const auto& r : rows.items())
      if (r.find("id")->as_string() == id) return r;
    vorn_test::stop_test("no stored request " + id);
    return {};
  }
};

TEST_F(UpgradedRequests, ApprovedRowsKeepTheirSignaturesAndAPaidSendIsSettledFromTheChain) {
  const std::string signature = landed_signature();
  write_old_database(
      "INSERT INTO requests VALUES ('paid', 'wallet_send', 'Send 0.001 SOL', 'approved', "
      "'2025-01-01T00:00:00+00:00', '2025-01-01T00:00:01+00:00', '" +
      signature +
      "');"
      "INSERT INTO requests VALUES ('looked', 'wallet_balance', 'Balance', 'approved', "
      "'2025-01-01T00:00:02+00:00', '2025-01-01T00:00:03+00:00', NULL);");
  DaemonOptions o = test_options(dir.path());
  o.service.unsure_send_check = 100ms;
  start(std::move(o));

  // Nothing is called unpaid: the send may have landed, under its signature;
  // the balance read keeps no outcome it never had.
  const vorn_json::Value paid = stored("paid");
  EXPECT_EQ(paid.find("tx_signature")->as_string(), signature) << json(paid);
  const vorn_json::Value* outcome = paid.find("outcome");
  ASSERT_TRUE(outcome && outcome->is_object()) << json(paid);
  const vorn_json::Value* error = outcome->find("error");
  ASSERT_TRUE(error && error->is_string()) << json(paid);
  EXPECT_EQ(vorn_core::may_have_landed_signature(error->as_string()), signature) << error->as_string();
  EXPECT_EQ(error->as_string().find("nothing was paid"), std::string::npos) << error->as_string();
  const vorn_json::Value looked = stored("looked");
  EXPECT_TRUE(looked.find("outcome")->is_null()) << json(looked);
  EXPECT_EQ(looked.find("status")->as_string(), "Approved");

  // Its wallet is not known: it is asked of the configured endpoint.
  const std::string peer = RpcPeer::shared().rpc_url();
  ok_data(Action{Action::UpdateRpcOverrides{peer, peer, peer}});
  ASSERT_TRUE(eventually([&] { return stored("paid").find("outcome")->find("success")->as_bool(); }, 30s))
      << json(stored("paid"));
  EXPECT_EQ(stored("paid").find("tx_signature")->as_string(), signature);

  // Started again, nothing changes.
  daemon->stop();
  daemon.reset();
  start();
  EXPECT_TRUE(stored("paid").find("outcome")->find("success")->as_bool());
  EXPECT_TRUE(stored("looked").find("outcome")->is_null());
}

}  // namespace
}  // namespace dadur::test
