// The bound on concurrent derivations: never more at once than its slots,
// every waiting one runs in the end, and a failing one gives its slot back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "wallet/derivation_slots.hpp"
#include "../support/wait_until.hpp"

namespace vorn_wallet {
namespace {

using namespace std::chrono_literals;

using vorn_test::wait_until;

TEST(DerivationSlotsTest, NoMoreRunAtOnceThanSlotsAndEveryCallerGetsItsTurn) {
  constexpr int kSlots = 3, kCallers = 12;
  DerivationSlots slots(kSlots);
  std::atomic<int> active{0}, most{0}, finished{0};
  std::atomic<bool> open{false};
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&, i] {
      int got = slots.run([&] {
        int now = ++active;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        wait_until([&] { return open.load(); });
        --active;
        return i;
      });
      EXPECT_EQ(got, i);
      ++finished;
    });
  }
  ASSERT_TRUE(wait_until([&] { return active.load() == kSlots; }));
  // A window in which a caller past the bound would show up.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(active.load(), kSlots);
  open = true;
  for (auto& t : callers) t.join();
  EXPECT_EQ(finished.load(), kCallers);
  EXPECT_EQ(most.load(), kSlots);
}

TEST(DerivationSlotsTest, AFailingDerivationGivesItsSlotBack) {
  DerivationSlots slots(1);
  EXPECT_THROW(slots.run([]() -> int { throw std::runtime_error("failed"); }), std::runtime_error);
  EXPECT_EQ(slots.run([] { return 7; }), 7);
}

TEST(DerivationSlotsTest, ZeroSlotsStillLetsOneRun) {
  DerivationSlots slots(0);
  EXPECT_EQ(slots.run([] { return 1; }), 1);
}

}  // namespace
}  // namespace vorn_wallet
