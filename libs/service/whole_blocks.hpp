// Whether a node shows it holds every block a send could have landed in. A
// node that fell behind and caught up from a later snapshot, or one that no
// longer keeps old blocks, answers "unknown" for a send that is on the chain;
// only one whose blocks are whole over the send's range can say it never
// landed.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "wallet/rpc.hpp"

namespace vorn_service {

// The blocks a send could have landed in: from the block at `first_slot` (the
// slot its blockhash bound was read at) to the block at height `last_height`
// (its last valid block height), which lies before `past_slot` (a slot where
// the chain was past that height).
struct LandingRange {
  std::uint64_t first_slot = 0;
  std::uint64_t last_height = 0;
  std::uint64_t past_slot = 0;
};

// What a node showed of a range whose blocks it holds whole: a transaction of
// the first block the send could have landed in, the one after its
// blockhash's (a block always holds votes), which a status answer whose
// history reaches the send must know too.
struct WholeBlocks {
  std::string first_transaction;
};

// The node lists as many blocks over `range` as their heights say (getBlock at
// both ends, getBlocks between, getBlock for the first block after its
// blockhash's); else why it does not show them whole: a hole, a range it no
// longer holds, a reading refused or failed.
std::expected<WholeBlocks, std::string> shows_every_block(const vorn_wallet::SolanaRpc& rpc,
                                                          const LandingRange& range);

}  // namespace vorn_service
