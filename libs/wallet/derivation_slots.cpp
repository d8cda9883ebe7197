/*
 * Implements a counting semaphore: acquire waits under the mutex until a slot is free and takes
 * it, while release returns the slot and wakes one waiter after unlocking.
 */
#include "wallet/derivation_slots.hpp"

#include <thread>

namespace vorn_wallet {

void DerivationSlots::acquire() {
  std::unique_lock lock(mu_);
  freed_.wait(lock, [this] { return free_ > 0; });
  --free_;
}

void DerivationSlots::release() {
  {
    std::lock_guard lock(mu_);
    ++free_;
  }
  freed_.notify_one();
}

DerivationSlots& argon2_slots() {
  static DerivationSlots slots([] {
    const std::size_t cores = std::thread::hardware_concurrency();
    // For example, 8 cores gives 6 slots, and 2 or fewer cores, or 0 when the count is unknown,
    // gives 1.
    return cores > 2 ? cores - 2 : std::size_t{1};
  }());
  return slots;
}

}  // namespace vorn_wallet
