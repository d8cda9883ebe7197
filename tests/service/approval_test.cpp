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

// Builds a WalletList request whose request id is the given id, so one id maps to one request.
zere_zover::McpRequest list_request(std::string id) {
  return zere_zover::McpRequest{zere_zover::McpRequest::WalletList{std::move(id)}};
}

class ApprovalTest : public test::ServiceFixture {
 protected:
  // Stores and parks the request, returning the receiver an agent waits on, or the refusal error.
  std::expected<ReplyReceiver, ServiceError> park(const std::string& id) {
    return run(park_agent_request(handle, list_request(id), "wallet_list", "List wallets"));
  }
  // A decision's result, held in a value a future can default-construct.
  std::expected<PendingAgentRequest, ServiceError> decide(std::string id, Decision decision) {
    auto op = [](StateHandle h, std::string i,
                 Decision d) -> asio::awaitable<std::optional<std::expected<PendingAgentRequest, ServiceError>>> {
      co_return co_await decide_agent_request(std::move(h), std::move(i), d);
    };
    // op always returns a filled optional, so the dereference only unwraps it.
    return std::move(*run(op(handle, std::move(id), decision)));
  }
};

TEST_F(ApprovalTest, AnIdAlreadyStoredOrParkedIsRefused) {
  auto first = park("r1");
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_TRUE(cstate().pending_requests.contains("r1"));
  EXPECT_EQ(park("r1").error(), "Request id already used: r1");
  // The refused duplicate adds no second pending entry.
  EXPECT_EQ(cstate().pending_requests.size(), 1u);

  // Also once its agent stopped waiting and the row stayed.
  ASSERT_TRUE(run(withdraw_agent_request(handle, "r1")).has_value());
  // After withdrawal the pending entry is gone, but the stored row keeps the id in use.
  EXPECT_EQ(park("r1").error(), "Request id already used: r1");
}

TEST_F(ApprovalTest, TheHumansDecisionIsTakenOnceAndReachesTheWaitingAgent) {
  auto receiver = park("r1");
  ASSERT_TRUE(receiver.has_value());
  // The wait starts before the decision, so the reply sent below reaches an agent that is already
  // waiting; the future lets the test block for the result.
  auto waiting = asio::co_spawn(rt.io(), receiver->wait(5s), asio::use_future);

  auto decided = decide("r1", Decision::Approve);
  ASSERT_TRUE(decided.has_value()) << decided.error();
  // Approval hands back the original request with its reply channel, and the test sends a reply
  // through that channel.
  EXPECT_EQ(decided->request, list_request("r1"));
  EXPECT_TRUE(decided->reply.send(zere_zover::error_response("r1", "done")));
  EXPECT_EQ(waiting.get().kind, ReplyWait::Received);

  // The first decision removed the pending entry, so a second one fails, with a prefix that names
  // the verb ("deny").
  auto again = decide("r1", Decision::Deny);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "Failed to deny request: no pending request with id r1");
}

// The status and decision time of one stored request.
std::pair<vorn_db::RequestStatus, std::optional<vorn_codec::UtcTime>> row_of(const vorn_db::RequestDb& db, std::string_view id,
                                                                     test::Runtime& rt) {
  // Scans every stored row; a missing id records a test failure and returns Pending with no time.
  auto rows = rt.run(db.list_requests());
  EXPECT_TRUE(rows.has_value());
  for (const auto& r : *rows)
    if (r.id == id) return {r.status, r.decided_at};
  ADD_FAILURE() << "no row " << id;
  return {vorn_db::RequestStatus::Pending, std::nullopt};
}

TEST_F(ApprovalTest, AWithdrawnRequestIsClosedAsDeniedAndCannotBeDecided) {
  auto receiver = park("r2");
  ASSERT_TRUE(receiver.has_value());
  // A short wait times out and leaves the request parked.
  EXPECT_EQ(run(receiver->wait(10ms)).kind, ReplyWait::TimedOut);
  // Withdrawal drops the pending entry and closes the stored row as Denied with a decision time.
  ASSERT_TRUE(run(withdraw_agent_request(handle, "r2")).has_value());
  EXPECT_FALSE(cstate().pending_requests.contains("r2"));
  auto [status, decided_at] = row_of(cstate().request_db, "r2", rt);
  EXPECT_EQ(status, vorn_db::RequestStatus::Denied);
  EXPECT_TRUE(decided_at.has_value());

  for (auto decision : {Decision::Approve, Decision::Deny}) {
    auto decided = decide("r2", decision);
    ASSERT_FALSE(decided.has_value());
    // The error prefix depends on the decision: approve or deny.
    EXPECT_EQ(decided.error(), std::string(decision == Decision::Approve ? "Failed to approve request: "
                                                                          : "Failed to deny request: ") +
                                   "no pending request with id r2");
  }
  // A second withdrawal finds nothing and changes nothing.
  EXPECT_FALSE(run(withdraw_agent_request(handle, "r2")).has_value());
}

TEST_F(ApprovalTest, AStoredRowWithoutAWaiterCannotBeApproved) {
  // What a daemon that was killed leaves behind: a pending row, nobody parked.
  ASSERT_TRUE(run(cstate().request_db.insert_request("r3", "wallet_list", "List wallets")).has_value());
  // Approval needs a parked waiter, so a bare Pending row is refused and stays Pending.
  auto decided = decide("r3", Decision::Approve);
  ASSERT_FALSE(decided.has_value());
  EXPECT_EQ(decided.error(), "Failed to approve request: no pending request with id r3");
  EXPECT_EQ(row_of(cstate().request_db, "r3", rt).first, vorn_db::RequestStatus::Pending);

  // Closing unwaited requests marks that row Denied and reports a count of 1.
  auto closed = run(close_unwaited_requests(cstate().request_db));
  ASSERT_TRUE(closed.has_value()) << closed.error();
  EXPECT_EQ(*closed, 1);
  auto [status, decided_at] = row_of(cstate().request_db, "r3", rt);
  EXPECT_EQ(status, vorn_db::RequestStatus::Denied);
  EXPECT_TRUE(decided_at.has_value());
}

TEST_F(ApprovalTest, ExpiredUnlocksAreDroppedByTheExpiryTask) {
  vorn_config::Config config;
  // A one-second unlock timeout lets the expiry task drop the unlock within the test.
  config.wallet.default_unlock_timeout_secs = 1;
  open(config);
  auto w = run(ops().create_wallet("w", vorn_wallet::SecretString(""), vorn_wallet::Network::Solana));
  ASSERT_TRUE(run(ops().unlock_wallet(w->id, vorn_wallet::SecretString(""))).has_value());
  EXPECT_EQ(cstate().unlocked_wallets.size(), 1u);
  // The expiry task runs detached with a 50 ms argument, and the test only watches the shared
  // state.
  asio::co_spawn(rt.io(), expire_unlocked_wallets(handle, 50ms), asio::detached);
  // Polls for up to 60 × 50 ms = 3 s, stopping early once no wallet is unlocked.
  for (int i = 0; i < 60 && cstate().unlocked_wallets.size() != 0; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(cstate().unlocked_wallets.size(), 0u);
  EXPECT_FALSE(cstate().is_wallet_unlocked(w->id));
}

}  // namespace
}  // namespace vorn_service
