/*
 * Fans events out to subscribers. The bus keeps only weak pointers, so a subscription lives as
 * long as its holder keeps the shared pointer, and every subscribe and send sweeps out the expired
 * entries. Each subscription has its own bounded queue behind a mutex, plus a one-slot channel
 * used purely as a wake-up signal: deliver() pushes an event and pokes the channel, while next()
 * drains the queue and otherwise waits on the channel. send() and send_last() copy the live
 * subscribers out under the bus lock and deliver after releasing it.
 */
#include "daemon/event_bus.hpp"

#include <algorithm>
#include <thread>
#include <tuple>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace dadur {

// The channel's single slot holds at most one pending wake-up, so several deliveries before a wait
// collapse into one look at the queue.
EventSubscription::EventSubscription(boost::asio::any_io_executor executor, std::size_t capacity)
    : capacity_(capacity), wake_(std::move(executor), 1) {}

boost::asio::awaitable<std::optional<zere_zover::DaemonEvent>> EventSubscription::next() {
  for (;;) {
    {
      std::lock_guard lock(mu_);
      // Closed is checked before the queue, and close() also clears the queue, so nothing is
      // returned once the subscription is closed.
      if (closed_) co_return std::nullopt;
      if (!queue_.empty()) {
        zere_zover::DaemonEvent event = std::move(queue_.front());
        queue_.pop_front();
        co_return event;
      }
    }
    // A receive error, as close() causes by closing the channel, marks the subscription closed, so
    // the next pass returns nullopt.
    auto [ec] = co_await wake_.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
    if (ec) {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
  }
}

void EventSubscription::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    queue_.clear();
  }
  wake_.close();
}

std::size_t EventSubscription::dropped() const {
  std::lock_guard lock(mu_);
  return dropped_;
}

void EventSubscription::deliver(const zere_zover::DaemonEvent& event) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    queue_.push_back(event);
    // Drops from the front, so the newest events survive. Example: with capacity 256 and 256
    // queued, the 257th push drops the oldest and adds one to dropped_.
    while (queue_.size() > capacity_) {
      queue_.pop_front();
      ++dropped_;
    }
  }
  // A full wake-up slot already means "look again".
  wake_.try_send(boost::system::error_code{});
}

std::shared_ptr<EventSubscription> EventBus::subscribe(boost::asio::any_io_executor executor) {
  auto sub = std::make_shared<EventSubscription>(std::move(executor), capacity_);
  std::lock_guard lock(mu_);
  // The sweep keeps the vector from growing with subscriptions that were let go.
  std::erase_if(subscribers_, [](const auto& w) { return w.expired(); });
  subscribers_.push_back(sub);
  if (last_) sub->deliver(*last_);
  return sub;
}

std::size_t EventBus::send_last(const zere_zover::DaemonEvent& event) {
  std::vector<std::shared_ptr<EventSubscription>> live;
  {
    // Under the same guard as subscribe(): every subscriber gets it once.
    std::lock_guard lock(mu_);
    last_ = event;
    std::erase_if(subscribers_, [](const auto& w) { return w.expired(); });
    for (const auto& w : subscribers_)
      if (auto s = w.lock()) live.push_back(std::move(s));
  }
  for (const auto& s : live) s->deliver(event);
  return live.size();
}

// Polls every 5 ms instead of waiting on a signal. With a limit of 0 it checks once: the deadline
// is already reached, so it returns false if any subscriber is left.
bool EventBus::wait_until_unsubscribed(std::chrono::milliseconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (subscriber_count() == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::size_t EventBus::send(const zere_zover::DaemonEvent& event) {
  std::vector<std::shared_ptr<EventSubscription>> live;
  {
    std::lock_guard lock(mu_);
    std::erase_if(subscribers_, [](const auto& w) { return w.expired(); });
    for (const auto& w : subscribers_)
      if (auto s = w.lock()) live.push_back(std::move(s));
  }
  for (const auto& s : live) s->deliver(event);
  return live.size();
}

// Counts live entries without sweeping, so an expired one may stay in the vector until the next
// subscribe or send.
std::size_t EventBus::subscriber_count() const {
  std::lock_guard lock(mu_);
  return static_cast<std::size_t>(
      std::count_if(subscribers_.begin(), subscribers_.end(), [](const auto& w) { return !w.expired(); }));
}

}  // namespace dadur
