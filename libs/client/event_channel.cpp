/*
 * Implements an unbounded event queue shared by senders and one receiver under one mutex. Senders
 * share a SenderToken; when the token is destroyed it marks the senders gone. The receiver's
 * destructor marks itself gone and drops whatever is queued. Each change wakes both kinds of
 * waiter: a condition variable for blocking receives, and a one-slot Signal channel for the
 * coroutine receive, which async_receive creates on first use.
 */
#include "client/event_channel.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace ziza_dodezi {

namespace asio = boost::asio;
using zere_zover::DaemonEvent;

namespace detail {

// A wake-up for an awaiting receiver: capacity one, so a signal given while
// nobody waits is kept for the next wait.
using Signal = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

struct EventChannelState {
  std::mutex mutex;  // guards queue, senders_gone, receiver_gone and signal
  std::condition_variable cv;
  std::deque<DaemonEvent> queue;
  bool senders_gone = false;
  bool receiver_gone = false;
  std::shared_ptr<Signal> signal;

  // The signal is copied and the lock released before notifying, so try_send runs outside the
  // mutex. A try_send into a full slot is dropped, which loses nothing: one pending wake-up makes
  // the receiver recheck the whole queue.
  void wake(std::unique_lock<std::mutex>& lock) {
    auto s = signal;
    lock.unlock();
    cv.notify_all();
    if (s) s->try_send(boost::system::error_code{});
  }
};

struct SenderToken {
  std::shared_ptr<EventChannelState> state;
  // Runs when the last holder of the token releases it, so the receiver sees the end only after
  // that.
  ~SenderToken() {
    std::unique_lock lock(state->mutex);
    state->senders_gone = true;
    state->wake(lock);
  }
};

}  // namespace detail

bool EventSender::send(DaemonEvent event) const {
  auto& state = *token_->state;
  std::unique_lock lock(state.mutex);
  // Once the receiver is gone, the event is refused and not queued; the false result lets a sender
  // stop early.
  if (state.receiver_gone) return false;
  state.queue.push_back(std::move(event));
  state.wake(lock);
  return true;
}

bool EventSender::receiver_alive() const {
  std::lock_guard lock(token_->state->mutex);
  return !token_->state->receiver_gone;
}

EventReceiver::~EventReceiver() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->receiver_gone = true;
  // Clearing under the lock frees queued events now, and receiver_gone makes every later send
  // refuse.
  state_->queue.clear();
}

std::optional<DaemonEvent> EventReceiver::try_receive() {
  std::lock_guard lock(state_->mutex);
  if (state_->queue.empty()) return std::nullopt;
  DaemonEvent e = std::move(state_->queue.front());
  state_->queue.pop_front();
  return e;
}

std::optional<DaemonEvent> EventReceiver::receive_for(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  // Wakes early when the senders are gone, but queued events are still handed out first; an empty
  // queue gives none, whether from time-out or end.
  state_->cv.wait_for(lock, timeout, [&] { return !state_->queue.empty() || state_->senders_gone; });
  if (state_->queue.empty()) return std::nullopt;
  DaemonEvent e = std::move(state_->queue.front());
  state_->queue.pop_front();
  return e;
}

asio::awaitable<std::optional<DaemonEvent>> EventReceiver::async_receive() {
  auto state = state_;
  std::shared_ptr<detail::Signal> signal;
  {
    std::lock_guard lock(state->mutex);
    // The signal is bound to the executor of the first coroutine that waits here; its one slot
    // holds a single pending wake-up.
    if (!state->signal) state->signal = std::make_shared<detail::Signal>(co_await asio::this_coro::executor, 1);
    signal = state->signal;
  }
  for (;;) {
    {
      std::lock_guard lock(state->mutex);
      if (!state->queue.empty()) {
        DaemonEvent e = std::move(state->queue.front());
        state->queue.pop_front();
        co_return e;
      }
      // The queue is drained before the end is reported, so events sent just before the senders
      // went still arrive.
      if (state->senders_gone) co_return std::nullopt;
    }
    // The error code is ignored; either way the loop rechecks the queue and senders_gone.
    auto [ec] = co_await signal->async_receive(asio::as_tuple(asio::use_awaitable));
    (void)ec;
  }
}

bool EventReceiver::closed() const {
  std::lock_guard lock(state_->mutex);
  // True only when nothing more can arrive and nothing is left to take.
  return state_->senders_gone && state_->queue.empty();
}

std::pair<EventSender, EventReceiver> event_channel() {
  auto state = std::make_shared<detail::EventChannelState>();
  auto token = std::make_shared<detail::SenderToken>();
  token->state = state;
  return {EventSender(std::move(token)), EventReceiver(std::move(state))};
}

}  // namespace ziza_dodezi
