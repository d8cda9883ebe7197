#include "service/whole_blocks.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <unordered_set>

namespace vorn_service {

namespace {

// A range no node could list in this many calls is not read: a send kept
// without the slot of its blockhash on a chain whose slots ran far ahead of
// its heights.
constexpr int kMostPages = 4;

std::string slot_text(std::uint64_t slot) { return "slot " + std::to_string(slot); }

// The blocks read in one pass, each once: its height, and which of the
// signatures looked for it holds (a block's other transactions are not kept).
class BlockReads {
 public:
  struct Read {
    std::uint64_t height = 0;
    std::vector<std::string> held;
  };

  BlockReads(const vorn_wallet::SolanaRpc& rpc, const std::vector<SoughtSend>& sends) : rpc_(rpc) {
    for (const SoughtSend& s : sends) sought_.insert(s.signature);
  }

  const std::expected<Read, std::string>& at(std::uint64_t slot) {
    if (auto known = reads_.find(slot); known != reads_.end()) return known->second;
    auto block = rpc_.block_at(slot, true);
    std::expected<Read, std::string> read =
        block ? std::expected<Read, std::string>(Read{block->height, {}})
              : std::unexpected("the node shows no block at " + slot_text(slot) + ": " + block.error());
    if (block)
      for (std::string& s : block->signatures)
        if (sought_.contains(s)) read->held.push_back(std::move(s));
    return reads_.emplace(slot, std::move(read)).first->second;
  }

 private:
  const vorn_wallet::SolanaRpc& rpc_;
  std::unordered_set<std::string> sought_;
  std::map<std::uint64_t, std::expected<Read, std::string>> reads_;  // by slot
};

// The node's listing of its blocks over one stretch of slots, from `from_`
// up to `next_` (left out), grown page by page as the sends need it. Asked in
// the order of their first slots, overlapping sends share its pages.
class Listing {
 public:
  explicit Listing(const vorn_wallet::SolanaRpc& rpc) : rpc_(rpc) {}

  // The first `count` blocks the node lists from `first` on, no further than
  // the slot before `before`; fewer where it lists fewer.
  std::expected<std::vector<std::uint64_t>, std::string> from(std::uint64_t first, std::uint64_t count,
                                                             std::uint64_t before) {
    if (first < from_ || first > next_) {
      from_ = next_ = first;
      slots_.clear();
    }
    auto listed_from_first = [&] {
      return static_cast<std::uint64_t>(slots_.end() - std::ranges::lower_bound(slots_, first));
    };
    for (int page = 0; listed_from_first() < count && next_ < before; ++page) {
      if (failed_) return std::unexpected(*failed_);
      if (page == kMostPages)
        return std::unexpected("the send's blocks span more slots than " + std::to_string(kMostPages) +
                               " block listings read");
      // Blocks seldom skip slots: the first page asks about twice as many
      // slots as blocks are still needed, later ones as many as a node lists
      // at once.
      const std::uint64_t span = page == 0 ? std::min<std::uint64_t>((count - listed_from_first()) * 2,
                                                                      vorn_wallet::SolanaRpc::kMaxBlocksSpan)
                                           : vorn_wallet::SolanaRpc::kMaxBlocksSpan;
      const std::uint64_t to = std::min(before - 1, next_ + span - 1);
      auto read = rpc_.blocks(next_, to);
      if (!read) {
        failed_ = "the node did not list its blocks: " + read.error();
        return std::unexpected(*failed_);
      }
      slots_.insert(slots_.end(), read->begin(), read->end());
      next_ = to + 1;
    }
    const auto at = std::ranges::lower_bound(slots_, first);
    if (at == slots_.end() || *at != first)
      return std::unexpected("the node's block listing leaves out its block at " + slot_text(first));
    const auto end = at + static_cast<std::ptrdiff_t>(std::min(count, listed_from_first()));
    return std::vector<std::uint64_t>(at, end);
  }

 private:
  const vorn_wallet::SolanaRpc& rpc_;
  std::uint64_t from_ = 0;
  std::uint64_t next_ = 0;
  std::vector<std::uint64_t> slots_;
  std::optional<std::string> failed_;  // a listing refused or failed: none is asked again this pass
};

BlocksShow find_one(const SoughtSend& send, BlockReads& reads, Listing& listing) {
  const LandingRange& range = send.range;
  const auto& first = reads.at(range.first_slot);
  if (!first) return std::unexpected(first.error());
  if (first->height >= range.last_height || range.past_slot <= range.first_slot)
    return std::unexpected("the node's block at " + slot_text(range.first_slot) + " is at or past the send's bound");
  // The blocks from the first one to the one at the bound, both included.
  const std::uint64_t needed = range.last_height - first->height + 1;
  auto listed = listing.from(range.first_slot, needed, range.past_slot);
  if (!listed) return std::unexpected(std::move(listed.error()));
  if (listed->size() < needed)
    return std::unexpected("the node lists " + std::to_string(listed->size()) + " blocks from " +
                           slot_text(range.first_slot) + " where their heights say " + std::to_string(needed));
  for (std::uint64_t k = 0; k < needed; ++k) {
    const std::uint64_t slot = (*listed)[k];
    const auto& block = reads.at(slot);
    if (!block) return std::unexpected(block.error());
    // A height past the count of blocks listed before it: the listing left
    // one out.
    if (block->height != first->height + k)
      return std::unexpected("the node lists " + std::to_string(k + 1) + " blocks from " +
                             slot_text(range.first_slot) + " to " + slot_text(slot) + " where their heights say " +
                             std::to_string(block->height - first->height + 1));
    if (std::ranges::find(block->held, send.signature) != block->held.end()) return std::optional(slot);
  }
  return std::optional<std::uint64_t>();
}

}  // namespace

std::vector<BlocksShow> find_in_blocks(const vorn_wallet::SolanaRpc& rpc, const std::vector<SoughtSend>& sends) {
  BlockReads reads(rpc, sends);
  Listing listing(rpc);
  std::vector<std::size_t> order(sends.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::stable_sort(order, {}, [&](std::size_t i) { return sends[i].range.first_slot; });
  std::vector<BlocksShow> shown(sends.size(), std::unexpected(std::string("not looked for")));
  for (std::size_t i : order) shown[i] = find_one(sends[i], reads, listing);
  return shown;
}

}  // namespace vorn_service
