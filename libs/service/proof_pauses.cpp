/*
 * Keeps one pause per send signature behind one mutex: unproven starts or doubles it, due checks
 * it for the asking endpoint, forget drops it.
 */
#include "service/proof_pauses.hpp"

#include <algorithm>

namespace vorn_service {

bool ProofPauses::due(const std::string& signature, const std::string& endpoint, Clock::time_point now) const {
  std::lock_guard lock(mu_);
  auto found = pauses_.find(signature);
  // Another endpoint's blocks say nothing of this one's.
  return found == pauses_.end() || found->second.endpoint != endpoint || now >= found->second.next;
}

void ProofPauses::unproven(const std::string& signature, const std::string& endpoint, Clock::time_point now) {
  std::lock_guard lock(mu_);
  Pause& pause = pauses_[signature];
  // Only a repeat on the same endpoint doubles, as in 5, 10, 20, 40, then 60 minutes; a new entry
  // (length zero) or another endpoint restarts at five.
  const bool again = pause.endpoint == endpoint && pause.length > Clock::duration::zero();
  const Clock::duration length =
      again ? std::min<Clock::duration>(pause.length * 2, kLongestPause) : Clock::duration(kFirstPause);
  pause = Pause{endpoint, now + length, length};
}

void ProofPauses::forget(const std::string& signature) {
  std::lock_guard lock(mu_);
  pauses_.erase(signature);
}

}  // namespace vorn_service
