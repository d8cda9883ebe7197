// A bound on how many Argon2id derivations run at once. Each takes a core and
// 19 MiB for tens of milliseconds; with one per worker thread a burst of
// unlocks fills every core, and the daemon's event loop waits for CPU. The
// bound leaves cores free; the derivations beyond it wait their turn.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>

namespace vorn_wallet {

class DerivationSlots {
 public:
  explicit DerivationSlots(std::size_t slots) : free_(slots == 0 ? 1 : slots) {}
  DerivationSlots(const DerivationSlots&) = delete;
  DerivationSlots& operator=(const DerivationSlots&) = delete;

  // Runs `work` once a slot is free (in order of the lock, not of arrival).
  template <class F>
  auto run(F&& work) {
    acquire();
    struct Release {
      DerivationSlots* self;
      ~Release() { self->release(); }
    } release{this};
    return std::forward<F>(work)();
  }

 private:
  void acquire();
  void release();

  std::mutex mu_;                  // guards free_
  std::condition_variable freed_;  // woken when a slot is freed; waited on under mu_
  std::size_t free_;               // protected by mu_
};

// The process's bound: all cores but two (at least one), so that the event
// loop and the clients it answers still find a free core.
DerivationSlots& argon2_slots();

}  // namespace vorn_wallet
