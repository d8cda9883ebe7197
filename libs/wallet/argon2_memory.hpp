// Argon2id's working memory (19 MiB per derivation), as the library's
// allocation callbacks. Mappings are kept for the next derivation and their
// pages go back to the kernel when a derivation ends: giving pages back needs
// only a shared hold of the process's memory map, while mapping and unmapping
// afresh take it exclusively (and a fresh mapping's first fault takes it
// again), which made every other thread's page faults wait during unlocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn_wallet {

// 0 (ARGON2_OK) with `*memory` set, or ARGON2_MEMORY_ALLOCATION_ERROR.
int allocate_argon2_memory(std::uint8_t** memory, std::size_t bytes);
// Wipes the block (password-derived state) and gives its pages back; the
// mapping stays for the next derivation.
void release_argon2_memory(std::uint8_t* memory, std::size_t bytes);

}  // namespace vorn_wallet
