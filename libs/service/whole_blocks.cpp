#include "service/whole_blocks.hpp"

#include <algorithm>
#include <vector>

namespace vorn_service {

namespace {

// A range no node could list in this many calls is not read: a send kept
// without the slot of its blockhash on a chain whose slots ran far ahead of
// its heights.
constexpr int kMostPages = 4;

std::string slot_text(std::uint64_t slot) { return "slot " + std::to_string(slot); }

}  // namespace

std::expected<WholeBlocks, std::string> shows_every_block(const vorn_wallet::SolanaRpc& rpc,
                                                          const LandingRange& range) {
  auto first = rpc.block_at(range.first_slot, false);
  if (!first)
    return std::unexpected("the node shows no block at " + slot_text(range.first_slot) + ": " + first.error());
  if (first->height >= range.last_height || range.past_slot <= range.first_slot)
    return std::unexpected("the node's block at " + slot_text(range.first_slot) + " is at or past the send's bound");
  // The blocks from the first one to the one at the bound, both included.
  const std::uint64_t needed = range.last_height - first->height + 1;
  std::vector<std::uint64_t> listed;
  // Blocks seldom skip slots: the first page asks about twice as many slots
  // as blocks are needed, later ones as many as a node lists at once.
  std::uint64_t span = std::min<std::uint64_t>(needed * 2, vorn_wallet::SolanaRpc::kMaxBlocksSpan);
  std::uint64_t from = range.first_slot;
  for (int page = 0; listed.size() < needed && from < range.past_slot; ++page) {
    if (page == kMostPages)
      return std::unexpected("the send's blocks span more slots than " + std::to_string(kMostPages) +
                             " block listings read");
    const std::uint64_t to = std::min(range.past_slot - 1, from + span - 1);
    auto read = rpc.blocks(from, to);
    if (!read) return std::unexpected("the node did not list its blocks: " + read.error());
    if (page == 0 && (read->empty() || read->front() != range.first_slot))
      return std::unexpected("the node's block listing leaves out its block at " + slot_text(range.first_slot));
    listed.insert(listed.end(), read->begin(), read->end());
    from = to + 1;
    span = vorn_wallet::SolanaRpc::kMaxBlocksSpan;
  }
  if (listed.size() < needed)
    return std::unexpected("the node lists " + std::to_string(listed.size()) + " blocks from " +
                           slot_text(range.first_slot) + " where their heights say " + std::to_string(needed));
  const std::uint64_t last_slot = listed[needed - 1];
  auto last = rpc.block_at(last_slot, false);
  if (!last) return std::unexpected("the node shows no block at " + slot_text(last_slot) + ": " + last.error());
  // Fewer blocks listed than heights passed: a hole.
  if (last->height != range.last_height)
    return std::unexpected("the node lists " + std::to_string(needed) + " blocks from " +
                           slot_text(range.first_slot) + " to " + slot_text(last_slot) + " where their heights say " +
                           std::to_string(last->height - first->height + 1));
  // The first block the send could have landed in: its transactions show how
  // far back a status answer's history reaches.
  auto earliest = rpc.block_at(listed[1], true);
  if (!earliest)
    return std::unexpected("the node shows no block at " + slot_text(listed[1]) + ": " + earliest.error());
  if (earliest->signatures.empty())
    return std::unexpected("the node's block at " + slot_text(listed[1]) + " holds no transaction");
  return WholeBlocks{std::move(earliest->signatures.front())};
}

}  // namespace vorn_service
