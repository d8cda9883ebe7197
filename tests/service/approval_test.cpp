// The approval road: one id, one request; one decision; expired unlocks go.
#include <gtest/gtest.h>

#include <boost/asio/detached.hpp>
#include <boost/asio/use_future.hpp>

#include "service/approval.hpp"
#include "service_fixture.hpp"

namespace vorn_service {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;

zere_zover::McpRequest list_request(std::string id) {
  return zere_zover::McpRequest{zere_zover::McpRequest::WalletList{std::move(id)}};
}

class ApprovalTest : public test::ServiceFixture {
 protected:
  std::expected<ReplyReceiver, std::string> park(const std::string& id) {
    return run(park_agent_request(handle, list_request(id), "wallet_list", "List wallets"));
  }
};

TEST_F(ApprovalTest, AnIdAlreadyStoredOrParkedIsRefused) {
  auto first = park("r1");
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_TRUE(cstate().pending_requests.contains("r1"));
  EXPECT_EQ(park("r1").error(), "Request id already used: r1");
  EXPECT_EQ(cstate().pending_requests.size(), 1u);

  // Also once its agent stopped waiting and the row stayed.
  ASSERT_TRUE(run(abandon_agent_request(handle, "r1")).has_value());
  EXPECT_EQ(park("r1").error(), "Request id already used: r1");
}

TEST_F(ApprovalTest, TheHumansDecisionIsTakenOnceAndReachesTheWaitingAgent) {
  auto receiver = park("r1");
  ASSERT_TRUE(receiver.has_value());
  auto waiting = asio::co_spawn(rt.io(), receiver->wait(5s), asio::use_future);

  auto decided = run(decide_agent_request(handle, "r1", Decision::Approve));
  ASSERT_TRUE(decided.has_value()) << decided.error();
  ASSERT_TRUE(decided->has_value());
  EXPECT_EQ((*decided)->request, list_request("r1"));
  EXPECT_TRUE((*decided)->reply.send(zere_zover::error_response("r1", "done")));
  EXPECT_EQ(waiting.get().kind, ReplyWait::Received);

  auto again = run(decide_agent_request(handle, "r1", Decision::Deny));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "Failed to deny request: no pending request with id r1");
}

TEST_F(ApprovalTest, ADecisionAfterTheWaitEndedRunsNothing) {
  auto receiver = park("r2");
  ASSERT_TRUE(receiver.has_value());
  EXPECT_EQ(run(receiver->wait(10ms)).kind, ReplyWait::TimedOut);
  ASSERT_TRUE(run(abandon_agent_request(handle, "r2")).has_value());
  auto decided = run(decide_agent_request(handle, "r2", Decision::Approve));
  ASSERT_TRUE(decided.has_value());
  EXPECT_FALSE(decided->has_value());
}

TEST_F(ApprovalTest, ExpiredUnlocksAreDroppedByTheExpiryTask) {
  vorn_config::Config config;
  config.wallet.default_unlock_timeout_secs = 1;
  open(config);
  auto w = run(cstate().create_wallet("w", vorn_wallet::SecretString(""), vorn_wallet::Network::Solana));
  ASSERT_TRUE(run(state().unlock_wallet(w->id, vorn_wallet::SecretString(""))).has_value());
  EXPECT_EQ(cstate().unlocked_wallets.size(), 1u);
  asio::co_spawn(rt.io(), expire_unlocked_wallets(handle, 50ms), asio::detached);
  for (int i = 0; i < 60 && cstate().unlocked_wallets.size() != 0; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(cstate().unlocked_wallets.size(), 0u);
  EXPECT_FALSE(cstate().is_wallet_unlocked(w->id));
}

}  // namespace
}  // namespace vorn_service
