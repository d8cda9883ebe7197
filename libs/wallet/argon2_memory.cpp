#include "wallet/argon2_memory.hpp"

#include <sys/mman.h>

#include <mutex>
#include <vector>

#include <argon2.h>

#include "codec/wipe.hpp"

namespace vorn_wallet {
namespace {

// More than any machine runs derivations at once; beyond it mappings are unmapped.
constexpr std::size_t kMostKept = 64;

struct Mapping {
  std::uint8_t* memory;
  std::size_t bytes;
};

class KeptMappings {
 public:
  std::uint8_t* take(std::size_t bytes) {
    std::lock_guard lock(mu_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (it->bytes == bytes) {
        std::uint8_t* memory = it->memory;
        kept_.erase(it);
        return memory;
      }
    }
    return nullptr;
  }
  bool keep(std::uint8_t* memory, std::size_t bytes) {
    std::lock_guard lock(mu_);
    if (kept_.size() >= kMostKept) return false;
    kept_.push_back({memory, bytes});
    return true;
  }

 private:
  std::mutex mu_;               // guards kept_
  std::vector<Mapping> kept_;  // protected by mu_
};

KeptMappings& kept_mappings() {
  static KeptMappings* kept = new KeptMappings;  // never destroyed: derivations may outlive static destruction
  return *kept;
}

}  // namespace

int allocate_argon2_memory(std::uint8_t** memory, std::size_t bytes) {
  if (std::uint8_t* kept = kept_mappings().take(bytes)) {
    *memory = kept;
    return ARGON2_OK;
  }
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    *memory = nullptr;
    return ARGON2_MEMORY_ALLOCATION_ERROR;
  }
  *memory = static_cast<std::uint8_t*>(p);
  return ARGON2_OK;
}

void release_argon2_memory(std::uint8_t* memory, std::size_t bytes) {
  if (memory == nullptr) return;
  vorn_codec::wipe_bytes(memory, bytes);
  // The pages go back to the kernel at once, so the daemon's memory does not
  // stay high after a few unlocks; the mapping's range stays reserved.
  if (::madvise(memory, bytes, MADV_DONTNEED) != 0 || !kept_mappings().keep(memory, bytes)) ::munmap(memory, bytes);
}

}  // namespace vorn_wallet
