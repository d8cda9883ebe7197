// The daemon's event broadcast: every client connection subscribes and gets
// each event sent after it subscribed. A subscriber that falls more than the
// capacity behind loses its oldest events; the others are not held back.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>

#include "proto/daemon_messages.hpp"

namespace dadur {

inline constexpr std::size_t kEventCapacity = 256;

class EventSubscription {
 public:
  EventSubscription(boost::asio::any_io_executor executor, std::size_t capacity);
  EventSubscription(const EventSubscription&) = delete;
  EventSubscription& operator=(const EventSubscription&) = delete;

  // The next event; none once the subscription is closed.
  boost::asio::awaitable<std::optional<zere_zover::DaemonEvent>> next();
  // Ends every wait; later events are not kept.
  void close();
  // Events lost because this subscriber lagged.
  std::size_t dropped() const;

 private:
  friend class EventBus;
  void deliver(const zere_zover::DaemonEvent& event);

  mutable std::mutex mu_;  // guards queue_, dropped_ and closed_
  std::deque<zere_zover::DaemonEvent> queue_;
  std::size_t capacity_;
  std::size_t dropped_ = 0;
  bool closed_ = false;
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> wake_;
};

class EventBus {
 public:
  explicit EventBus(std::size_t capacity = kEventCapacity) : capacity_(capacity) {}

  // A new subscriber; it stays subscribed while the caller holds it. After
  // the last event, a new subscriber gets that event at once.
  std::shared_ptr<EventSubscription> subscribe(boost::asio::any_io_executor executor);
  // Hands the event to every live subscriber; the number reached. Never waits.
  std::size_t send(const zere_zover::DaemonEvent& event);
  // The bus's last event (the daemon is stopping): sent like any other, and
  // kept for subscribers that arrive later. Each subscriber lets go of its
  // subscription once it has passed the event on.
  std::size_t send_last(const zere_zover::DaemonEvent& event);
  std::size_t subscriber_count() const;
  // Blocks until no subscriber is left or `limit` has passed; true when none
  // is left. Not for a thread of the loop that serves the subscribers.
  bool wait_until_unsubscribed(std::chrono::milliseconds limit) const;

 private:
  mutable std::mutex mu_;  // guards subscribers_ and last_
  std::size_t capacity_;
  std::vector<std::weak_ptr<EventSubscription>> subscribers_;
  std::optional<zere_zover::DaemonEvent> last_;
};

using EventSender = std::shared_ptr<EventBus>;

}  // namespace dadur
