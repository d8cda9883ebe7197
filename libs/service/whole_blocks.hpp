// Whether a send never landed, read from the blocks themselves. A status
// answer does not tell: an endpoint may answer statuses from another backend
// than blocks, one that fell behind and caught up from a later snapshot and
// knows nothing of what landed meanwhile. Only a node that shows every block
// the send could have landed in, none of them holding it, says it never did.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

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

// One send looked for in the blocks it could have landed in.
struct SoughtSend {
  LandingRange range;
  std::string signature;
};

// What a node's blocks show of one send: the slot of the block that holds it,
// or none when the node shows every block of its range (as many as their
// heights say) and none holds it; else why they show neither (a hole, a block
// it lacks, a reading refused or failed).
using BlocksShow = std::expected<std::optional<std::uint64_t>, std::string>;

// Looks for each of `sends` in the node's blocks over its range (getBlock
// with the block's signatures, getBlocks for the slots between), each block
// read once for every send whose range holds it. The answers are in the
// order of `sends`.
std::vector<BlocksShow> find_in_blocks(const vorn_wallet::SolanaRpc& rpc, const std::vector<SoughtSend>& sends);

}  // namespace vorn_service
