#include "wallet/secret_buffer.hpp"

#include <sys/mman.h>

#include <array>
#include <atomic>
#include <bit>
#include <mutex>

namespace vorn_wallet {

namespace {

// Secrets live in one arena per process: chunks mapped, left out of core dumps
// and locked once each, carved into blocks of power-of-two sizes that go back
// wiped onto a free list of their size and are handed out again. An allocation
// then costs no system call; only a new chunk does (three calls per 64 KiB).
// Blocks larger than a quarter chunk get a mapping of their own, treated alike.
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;
constexpr std::size_t kSmallestBlock = 16;
constexpr std::size_t kLargestBlock = kChunkBytes / 4;
constexpr std::size_t kClasses = std::countr_zero(kLargestBlock) - std::countr_zero(kSmallestBlock) + 1;

std::size_t class_of(std::size_t n) {
  const std::size_t block = std::bit_ceil(n < kSmallestBlock ? kSmallestBlock : n);
  return static_cast<std::size_t>(std::countr_zero(block) - std::countr_zero(kSmallestBlock));
}
constexpr std::size_t block_bytes(std::size_t cls) { return kSmallestBlock << cls; }

// Anonymous memory for secrets: both calls are best effort (core dumps are
// already off for the whole process, and the locked-memory limit may be small).
void* map_secret_memory(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  (void)::madvise(p, bytes, MADV_DONTDUMP);
  (void)::mlock(p, bytes);
  return p;
}

std::size_t mapping_bytes(std::size_t n) {
  constexpr std::size_t kPage = 4096;  // a multiple of the page size is all munmap needs
  return (n + kPage - 1) / kPage * kPage;
}

struct FreeBlock {
  FreeBlock* next;
};

class SecretArena {
 public:
  void* allocate(std::size_t n) {
    if (n > kLargestBlock) return map_secret_memory(mapping_bytes(n));
    const std::size_t cls = class_of(n);
    std::lock_guard lock(mu_);
    if (FreeBlock* b = free_[cls]) {
      free_[cls] = b->next;
      b->next = nullptr;  // the block goes out all zero, as it was wiped
      return b;
    }
    const std::size_t size = block_bytes(cls);
    if (chunk_left_ < size) {
      // The rest of the old chunk stays unused: blocks are never split.
      chunk_next_ = static_cast<std::byte*>(map_secret_memory(kChunkBytes));
      chunk_left_ = kChunkBytes;
    }
    void* p = chunk_next_;
    chunk_next_ += size;
    chunk_left_ -= size;
    return p;
  }

  void release(void* p, std::size_t n) noexcept {
    if (n > kLargestBlock) {
      vorn_codec::wipe_bytes(p, n);
      detail::notify_release(p, n);
      ::munmap(p, mapping_bytes(n));  // also ends the lock
      return;
    }
    const std::size_t cls = class_of(n);
    vorn_codec::wipe_bytes(p, block_bytes(cls));
    detail::notify_release(p, n);
    auto* b = static_cast<FreeBlock*>(p);
    std::lock_guard lock(mu_);
    b->next = free_[cls];
    free_[cls] = b;
  }

 private:
  std::mutex mu_;                            // guards free_, chunk_next_ and chunk_left_
  std::array<FreeBlock*, kClasses> free_{};  // protected by mu_
  std::byte* chunk_next_ = nullptr;          // protected by mu_
  std::size_t chunk_left_ = 0;               // protected by mu_
};

// Constant-initialised and never destroyed: secrets released by other static
// objects' destructors still find it.
constinit SecretArena g_arena;

}  // namespace

void* allocate_secret(std::size_t n) { return g_arena.allocate(n); }

void release_secret(void* p, std::size_t n) noexcept {
  if (p != nullptr) g_arena.release(p, n);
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
