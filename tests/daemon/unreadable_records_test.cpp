// Records the daemon's store cannot read: the human's interfaces learn how
// many from the status (the terminal's notice and the web page's banner show
// it), and an agent presenting the token of a key hidden that way hears the
// ordinary "SLK not found or invalid", not a database error.
#include "daemon_fixture.hpp"
#include "db/block_on.hpp"

namespace dadur::test {
namespace unreadable_records {

using namespace std::chrono_literals;

using UnreadableRecords = DaemonFixture;

void plant(const vorn_db::DbPool& pool, const std::string& sql) {
  auto done = vorn_db::block_on(pool.run([&sql](vorn_db::Connection& c) { return c.exec(sql); }));
  ASSERT_TRUE(done) << done.error().to_string();
}

TEST_F(UnreadableRecords, AHiddenKeyIsNoKeyToTheAgentAndTheStatusTellsTheHumanHowManyAndWhereToLook) {
  // A key row and a wallet row with a value of another kind where a time and
  // a number belong, as another program or a stray write leaves them.
  ASSERT_NO_FATAL_FAILURE(plant(
      db_pool(),
      "INSERT INTO slks (id, token, name, wallet_ids, valid_from, valid_until, created_at) VALUES "
      "('67e55044-10b1-426f-9247-bb680e5fe0c9', 'vorn_slk_hidden', 'hidden', '[]', '2025-01-01T00:00:00Z', 'soon', "
      "'2025-01-02T00:00:00Z');"
      "INSERT INTO wallets (id, name, network, public_address, private_key_hash, created_at, unlock_timeout_secs) "
      "VALUES ('67e55044-10b1-426f-9247-bb680e5fe0c2', 'hidden', 'solana', 'B', '', '2024-05-01T07:00:00+00:00', "
      "'soon')"));

  AgentConnection agent(daemon->agent_socket());
  agent.send_line(R"j({"slk":"vorn_slk_hidden","request":{"type":"wallet_list","request_id":"k1"}})j");
  auto answer = agent.read_response();
  ASSERT_TRUE(answer);
  EXPECT_EQ(zere_zover::to_json(*answer),
            R"j({"type":"error","request_id":"k1","message":"SLK not found or invalid"})j");

  EXPECT_EQ(ok_data(Action{Action::WalletList{}}).items().size(), 0u);
  const vorn_json::Value status = ok_data(Action{Action::DaemonStatus{}});
  const vorn_json::Value* notice = status.find("storage_notice");
  ASSERT_NE(notice, nullptr) << json(status);
  EXPECT_NE(notice->as_string().find(" records could not be read; the daemon's log names each one"),
            std::string::npos)
      << json(status);
}

}  // namespace unreadable_records
}  // namespace dadur::test
