#include "daemon/wc_proposals.hpp"

#include <algorithm>

#include "wc/pairing.hpp"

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
  const std::uint64_t now = vorn_wc::now_unix();
  for (const auto& e : entries_) {
    // A proposal past its expiry is no longer offered: its DApp stopped waiting.
    const auto* expiry = e.second.find("expiry_timestamp");
    if (expiry != nullptr && expiry->kind() == vorn_json::Kind::UInt && now >= expiry->as_uint()) continue;
    out.push(e.second);
  }
  return out;
}

}  // namespace dadur
