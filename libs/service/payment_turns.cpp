#include "service/payment_turns.hpp"

#include <chrono>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vorn_service {

namespace {
// How often a waiting request looks again: the holder's own network waits are
// bounded, so the wait is too.
constexpr std::chrono::milliseconds kRecheck{5};
}  // namespace

PaymentTurn::PaymentTurn(PaymentTurn&& other) noexcept
    : turns_(std::move(other.turns_)), key_(std::move(other.key_)), kept_meanwhile_(std::move(other.kept_meanwhile_)) {
  other.turns_.reset();
}

PaymentTurn& PaymentTurn::operator=(PaymentTurn&& other) noexcept {
  if (this != &other) {
    end(std::nullopt);
    turns_ = std::move(other.turns_);
    other.turns_.reset();
    key_ = std::move(other.key_);
    kept_meanwhile_ = std::move(other.kept_meanwhile_);
  }
  return *this;
}

void PaymentTurn::end(std::optional<std::string> kept_signature) {
  if (!turns_) return;
  turns_->release(key_, std::move(kept_signature));
  turns_.reset();
}

void PaymentTurns::start_waiting(const PaymentKey& key) {
  std::lock_guard lock(mu_);
  ++entries_[key].waiting;
}

std::optional<std::vector<std::string>> PaymentTurns::try_take(const PaymentKey& key) {
  std::lock_guard lock(mu_);
  Entry& entry = entries_.at(key);  // kept by this waiter
  if (entry.held) return std::nullopt;
  entry.held = true;
  return entry.kept;
}

void PaymentTurns::stop_waiting(const PaymentKey& key) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  --it->second.waiting;
  forget_if_unused(it);
}

void PaymentTurns::release(const PaymentKey& key, std::optional<std::string> kept_signature) {
  std::lock_guard lock(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return;
  it->second.held = false;
  if (kept_signature) it->second.kept.push_back(std::move(*kept_signature));
  forget_if_unused(it);
}

void PaymentTurns::forget_if_unused(std::map<PaymentKey, Entry>::iterator it) {
  // What was kept meanwhile matters only to requests that overlapped it.
  if (!it->second.held && it->second.waiting == 0) entries_.erase(it);
}

boost::asio::awaitable<std::optional<PaymentTurn>> PaymentTurns::take(PaymentKey key,
                                                                     std::shared_ptr<const std::atomic<bool>> stop) {
  // Counted as waiting until it has the turn, also when the wait is cut short
  // (a stop ends the coroutine where it waits).
  start_waiting(key);
  struct Waiting {
    PaymentTurns& turns;
    const PaymentKey& key;
    ~Waiting() { turns.stop_waiting(key); }
  } waiting{*this, key};
  std::optional<std::vector<std::string>> kept = try_take(key);
  if (!kept) {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    while (!kept) {
      timer.expires_after(kRecheck);
      co_await timer.async_wait(boost::asio::use_awaitable);
      if (stop && stop->load()) co_return std::nullopt;
      kept = try_take(key);
    }
  }
  PaymentTurn turn;
  turn.turns_ = shared_from_this();
  turn.key_ = key;
  turn.kept_meanwhile_ = std::move(*kept);
  co_return turn;
}

}  // namespace vorn_service
