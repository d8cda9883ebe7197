// DApp session proposals that wait for the human. The WalletConnect actor
// announces each one once, as an event; an interface that opens later (a page
// reloaded, a second tab) still has to find it, so the daemon keeps what it
// announced until a client decides or the actor ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "json/value.hpp"

namespace dadur {

class PendingProposals {
 public:
  // Beyond this many the oldest goes: a DApp cannot grow the table without end.
  static constexpr std::size_t kCapacity = 64;

  // `announced` is the event's data ({"kind": "SessionProposed", ...}).
  void add(std::uint64_t proposal_id, vorn_json::Value announced);
  void remove(std::uint64_t proposal_id);
  void clear();
  // The announcements, oldest first.
  vorn_json::Value list() const;

 private:
  mutable std::mutex mutex_;  // guards entries_
  std::vector<std::pair<std::uint64_t, vorn_json::Value>> entries_;
};

}  // namespace dadur
