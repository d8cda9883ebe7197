// What the settler found in a fee payer's history for a send the chain does
// not know past its bound: the transaction it picked to show how far back a
// node's status history reaches. A send no answer can decide is asked on each
// pass beside that witness (a status backend that comes to know it settles the
// send), and its payer's history, up to thousands of entries, is read again
// only after a pause that doubles each time: what a node lists before a
// settled slot seldom changes.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vorn_service {

class HistorySearches {
 public:
  using Clock = std::chrono::steady_clock;

  // The pause after a send's first search, and the longest one.
  static constexpr std::chrono::minutes kFirstPause{5};
  static constexpr std::chrono::minutes kLongestPause{60};

  // The witness the last search at `endpoint` picked for the send; none when
  // it found none or the send was not searched there.
  std::optional<std::string> witness(const std::string& signature, const std::string& endpoint) const;
  // Whether the send's payer's history at `endpoint` is to be read now.
  bool due(const std::string& signature, const std::string& endpoint, Clock::time_point now) const;
  // A search at `endpoint` read the payer's history and picked `witness`.
  void searched(const std::string& signature, const std::string& endpoint, std::optional<std::string> witness,
                Clock::time_point now);
  // The send was settled: nothing more is searched for it.
  void forget(const std::string& signature);

 private:
  struct Search {
    std::string endpoint;
    std::optional<std::string> witness;
    Clock::time_point next;
    Clock::duration pause{};
  };
  mutable std::mutex mu_;                  // guards searches_
  std::map<std::string, Search> searches_;  // by the send's signature
};

}  // namespace vorn_service
