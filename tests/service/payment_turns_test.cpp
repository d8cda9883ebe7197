// One request at a time per payment: a second identical one waits until the
// first kept its send, and learns which; other payments never wait; a stop
// ends the wait.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include "service/payment_turns.hpp"
#include "service_fixture.hpp"

namespace vorn_service {
namespace {

using namespace std::chrono_literals;

PaymentKey payment(std::uint64_t raw_amount) {
  return PaymentKey{vorn_codec::Uuid{}, "Recipient", "", raw_amount};
}

class PaymentTurnsTest : public ::testing::Test {
 protected:
  // A turn taken on the runtime, as a request takes it.
  std::future<std::optional<PaymentTurn>> take(PaymentKey key) {
    return boost::asio::co_spawn(runtime.io(), turns->take(std::move(key), stop), boost::asio::use_future);
  }

  test::Runtime runtime;
  std::shared_ptr<PaymentTurns> turns = std::make_shared<PaymentTurns>();
  std::shared_ptr<std::atomic<bool>> stop = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(PaymentTurnsTest, ASecondIdenticalRequestWaitsForTheFirstToKeepItsSendAndLearnsIt) {
  auto first = take(payment(100)).get();
  ASSERT_TRUE(first && first->held());
  EXPECT_TRUE(first->kept_meanwhile().empty());

  auto second = take(payment(100));
  // Another payment of the wallet has its turn at once.
  auto other = take(payment(200)).get();
  ASSERT_TRUE(other && other->held());
  EXPECT_EQ(second.wait_for(50ms), std::future_status::timeout);

  first->kept("S1");
  EXPECT_FALSE(first->held());
  auto got = second.get();
  ASSERT_TRUE(got && got->held());
  EXPECT_EQ(got->kept_meanwhile(), (std::vector<std::string>{"S1"}));
  // Dropped before keeping anything: the next learns only of S1.
  auto third = take(payment(100));
  EXPECT_EQ(third.wait_for(50ms), std::future_status::timeout);
  got.reset();
  auto last = third.get();
  ASSERT_TRUE(last && last->held());
  EXPECT_EQ(last->kept_meanwhile(), (std::vector<std::string>{"S1"}));
  last.reset();

  // Once nobody holds or waits, what was kept is forgotten.
  auto later = take(payment(100)).get();
  ASSERT_TRUE(later);
  EXPECT_TRUE(later->kept_meanwhile().empty());
}

TEST_F(PaymentTurnsTest, AStopEndsTheWait) {
  auto first = take(payment(100)).get();
  ASSERT_TRUE(first);
  auto waiting = take(payment(100));
  EXPECT_EQ(waiting.wait_for(50ms), std::future_status::timeout);
  stop->store(true);
  EXPECT_FALSE(waiting.get().has_value());
}

}  // namespace
}  // namespace vorn_service
