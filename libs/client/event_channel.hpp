// An unbounded channel of DaemonEvent: senders never wait. The channel is closed
// for the receiver once every sender is gone and the queue is drained.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "proto/daemon_messages.hpp"

namespace ziza_dodezi {

namespace detail {
struct EventChannelState;
struct SenderToken;
}  // namespace detail

class EventSender {
 public:
  // Queues the event; false when the receiver is gone (the event is dropped).
  bool send(zere_zover::DaemonEvent event) const;
  bool receiver_alive() const;

 private:
  friend std::pair<EventSender, class EventReceiver> event_channel();
  explicit EventSender(std::shared_ptr<detail::SenderToken> token) : token_(std::move(token)) {}
  std::shared_ptr<detail::SenderToken> token_;  // copies share it; the last one closes the channel
};

class EventReceiver {
 public:
  EventReceiver(EventReceiver&&) noexcept = default;
  EventReceiver& operator=(EventReceiver&&) noexcept = default;
  ~EventReceiver();

  // The next queued event, without waiting.
  std::optional<zere_zover::DaemonEvent> try_receive();
  // Waits up to `timeout` for an event; none when it times out or the channel is closed.
  std::optional<zere_zover::DaemonEvent> receive_for(std::chrono::milliseconds timeout);
  // Waits for the next event on the caller's executor; none once the channel is closed.
  boost::asio::awaitable<std::optional<zere_zover::DaemonEvent>> async_receive();
  // True when every sender is gone and nothing is queued.
  bool closed() const;

 private:
  friend std::pair<EventSender, EventReceiver> event_channel();
  explicit EventReceiver(std::shared_ptr<detail::EventChannelState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::EventChannelState> state_;
};

std::pair<EventSender, EventReceiver> event_channel();

}  // namespace ziza_dodezi
