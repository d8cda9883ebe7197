#include "wallet/secret_buffer.hpp"

#include <atomic>

#include <sodium.h>

namespace vorn_wallet {

void wipe_memory(void* p, std::size_t n) {
  if (p != nullptr && n > 0) sodium_memzero(p, n);
}

namespace detail {
namespace {
std::atomic<ReleaseObserver> g_observer{nullptr};
}

void set_release_observer(ReleaseObserver observer) { g_observer.store(observer); }

void notify_release(const void* p, std::size_t n) {
  if (auto observer = g_observer.load(std::memory_order_relaxed)) observer(p, n);
}
}  // namespace detail

}  // namespace vorn_wallet
