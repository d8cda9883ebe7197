#include "wallet/secret_buffer.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include <sodium.h>

#include <algorithm>

namespace vorn_wallet {

void wipe_memory(void* p, std::size_t n) {
  if (p != nullptr && n > 0) sodium_memzero(p, n);
}

namespace {

std::size_t page_size() {
  static const std::size_t size = [] {
    const long n = ::sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<std::size_t>(n) : std::size_t{4096};
  }();
  return size;
}

std::size_t pages_for(std::size_t n) {
  const std::size_t page = page_size();
  return std::max<std::size_t>((n + page - 1) / page, 1) * page;
}

}  // namespace

void* allocate_secret_pages(std::size_t n) {
  const std::size_t span = pages_for(n);
  void* p = ::operator new(span, std::align_val_t{page_size()});
  // Both are best effort: a core dump is already off for the whole process,
  // and the locked-memory limit may be small.
  (void)::madvise(p, span, MADV_DONTDUMP);
  (void)::mlock(p, span);
  return p;
}

void release_secret_pages(void* p, std::size_t n) noexcept {
  if (p == nullptr) return;
  const std::size_t span = pages_for(n);
  wipe_memory(p, span);
  detail::notify_release(p, n);
  (void)::munlock(p, span);
  (void)::madvise(p, span, MADV_DODUMP);
  ::operator delete(p, std::align_val_t{page_size()});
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
