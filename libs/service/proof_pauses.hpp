// When the settler may again ask a node to show its blocks whole for a send
// the chain does not know past its bound. A node that could not show them (a
// hole, a range it no longer holds, a reading refused or failed) is seldom
// whole a few seconds later: its blocks are read again only after a pause
// that doubles each time, while the send's status is still read every pass,
// so a landing found meanwhile settles it.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace vorn_service {

class ProofPauses {
 public:
  using Clock = std::chrono::steady_clock;

  // The pause after a send's first unproven reading, and the longest one.
  static constexpr std::chrono::minutes kFirstPause{5};
  static constexpr std::chrono::minutes kLongestPause{60};

  // Whether `endpoint` may be asked now to show the send's blocks.
  bool due(const std::string& signature, const std::string& endpoint, Clock::time_point now) const;
  // `endpoint` did not show the send's blocks whole at `now`.
  void unproven(const std::string& signature, const std::string& endpoint, Clock::time_point now);
  // The send was settled: nothing more is asked for it.
  void forget(const std::string& signature);

 private:
  struct Pause {
    std::string endpoint;
    Clock::time_point next;
    Clock::duration length{};
  };
  mutable std::mutex mu_;               // guards pauses_
  std::map<std::string, Pause> pauses_;  // by the send's signature
};

}  // namespace vorn_service
