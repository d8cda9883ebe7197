/*
 * Keeps one record per send signature: the endpoint last searched, the witness picked there, and
 * when that endpoint's history is next due. A record made at another endpoint counts as none for
 * witness and due. Every method holds mu_ for its whole body.
 */
#include "service/history_searches.hpp"

#include <algorithm>

namespace vorn_service {

std::optional<std::string> HistorySearches::witness(const std::string& signature, const std::string& endpoint) const {
  std::lock_guard lock(mu_);
  auto found = searches_.find(signature);
  if (found == searches_.end() || found->second.endpoint != endpoint) return std::nullopt;
  return found->second.witness;
}

bool HistorySearches::due(const std::string& signature, const std::string& endpoint, Clock::time_point now) const {
  std::lock_guard lock(mu_);
  auto found = searches_.find(signature);
  // Another endpoint's history says nothing of this one's.
  return found == searches_.end() || found->second.endpoint != endpoint || now >= found->second.next;
}

void HistorySearches::searched(const std::string& signature, const std::string& endpoint,
                               std::optional<std::string> witness, Clock::time_point now) {
  std::lock_guard lock(mu_);
  Search& search = searches_[signature];
  // An entry just made by operator[] has a zero pause, so a first search, or one at a new
  // endpoint, waits kFirstPause; repeats at the same endpoint wait 5, 10, 20, 40, then 60 minutes
  // each time.
  const bool again = search.endpoint == endpoint && search.pause > Clock::duration::zero();
  const Clock::duration pause =
      again ? std::min<Clock::duration>(search.pause * 2, kLongestPause) : Clock::duration(kFirstPause);
  search = Search{endpoint, std::move(witness), now + pause, pause};
}

void HistorySearches::forget(const std::string& signature) {
  std::lock_guard lock(mu_);
  searches_.erase(signature);
}

}  // namespace vorn_service
