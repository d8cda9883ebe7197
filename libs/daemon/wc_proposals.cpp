#include "daemon/wc_proposals.hpp"

#include <algorithm>

namespace dadur {

void PendingProposals::add(std::uint64_t proposal_id, vorn_json::Value announced) {
  std::lock_guard lock(mutex_);
  // The same id announced again is the same proposal told anew.
  std::erase_if(entries_, [&](const auto& e) { return e.first == proposal_id; });
  if (entries_.size() >= kCapacity) entries_.erase(entries_.begin());
  entries_.emplace_back(proposal_id, std::move(announced));
}

void PendingProposals::remove(std::uint64_t proposal_id) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const auto& e) { return e.first == proposal_id; });
}

void PendingProposals::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

vorn_json::Value PendingProposals::list() const {
  std::lock_guard lock(mutex_);
  vorn_json::Value out = vorn_json::Value::array();
  for (const auto& e : entries_) out.push(e.second);
  return out;
}

}  // namespace dadur
