/*
 * Implements the listener's shared budget and its accept backoff. admit raises the open count with
 * a compare-exchange loop and hands out a ticket. Each ticket moves bytes through take_bytes and
 * give_bytes, and its destructor returns both its bytes and its place.
 */
#include "client/connection_limits.hpp"

#include <algorithm>

namespace ziza_dodezi {

ConnectionTicket::~ConnectionTicket() {
  if (!budget_) return;
  budget_->give_bytes(charged_);
  budget_->connections_.fetch_sub(1);
}

bool ConnectionTicket::charge(std::size_t bytes) {
  if (!budget_) return false;
  // Only the difference moves: charge(10) then charge(4) gives back 6 bytes, while charge(4) then
  // charge(10) must take 6 more.
  if (bytes > charged_) {
    if (!budget_->take_bytes(bytes - charged_)) return false;
  } else {
    budget_->give_bytes(charged_ - bytes);
  }
  charged_ = bytes;
  return true;
}

std::shared_ptr<ConnectionBudget> ConnectionBudget::make(std::size_t max_connections, std::size_t max_buffered_bytes) {
  return std::shared_ptr<ConnectionBudget>(new ConnectionBudget(max_connections, max_buffered_bytes));
}

std::optional<ConnectionTicket> ConnectionBudget::admit() {
  std::size_t open = connections_.load();
  do {
    if (open >= max_connections_) return std::nullopt;
  } while (!connections_.compare_exchange_weak(open, open + 1));
  return ConnectionTicket(shared_from_this());
}

bool ConnectionBudget::take_bytes(std::size_t n) {
  std::size_t held = bytes_.load();
  do {
    // Checking held > max - n after n > max keeps the test free of overflow, since the subtraction
    // can no longer wrap.
    if (n > max_bytes_ || held > max_bytes_ - n) return false;
  } while (!bytes_.compare_exchange_weak(held, held + n));
  return true;
}

AcceptBackoff::Pause AcceptBackoff::failed() {
  Pause pause{next_, !in_episode_};
  in_episode_ = true;
  // The pause returned is the one before doubling, so successive failures wait 100, 200, 400, 800,
  // 1600, 1600 ms.
  next_ = std::min(next_ * 2, kLongestPause);
  return pause;
}

bool AcceptBackoff::succeeded() {
  next_ = kFirstPause;
  return std::exchange(in_episode_, false);
}

}  // namespace ziza_dodezi
