#include "service/pending.hpp"

#include <mutex>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

namespace vorn_service {

namespace detail {
struct ReplySlot {
  explicit ReplySlot(boost::asio::any_io_executor ex) : wake(std::move(ex)) {}
  std::mutex mu;  // guards the fields below and every call on `wake`
  // Boxed: a parked request holds a pointer, not a response's room, while it waits.
  std::unique_ptr<zere_zover::McpResponse> response;
  bool closed = false;  // the sender went without answering, or the response was taken
  bool receiver_gone = false;
  bool watching = false;       // the waiter's WaiterGone runs
  bool watch_stopped = false;  // ... and the wait cancelled it
  bool waiter_left = false;    // it completed by itself: the waiter has gone
  // The receiver's one wait: it ends at its time, or is cancelled by any change above.
  boost::asio::steady_timer wake;
  // Kept here, so that the watch's coroutine outlives nothing it uses; both are
  // used on the receiver's executor only.
  WaiterGone gone;
  boost::asio::cancellation_signal stop_watch;

  // Ends the receiver's wait, if any, so that it looks again; `mu` is held.
  void changed() { wake.cancel(); }
};
}  // namespace detail

namespace {

constexpr auto kTuple = boost::asio::as_tuple(boost::asio::use_awaitable);
using SteadyTime = std::chrono::steady_clock::time_point;

// Sleeps on the slot's timer until `at`. A change that came since the caller
// looked (`changed_meanwhile` holds, under the lock) ends it at once, and any
// later change ends it early: the caller looks again either way.
template <class Changed>
auto sleep_on(const std::shared_ptr<detail::ReplySlot>& slot, SteadyTime at, Changed changed_meanwhile) {
  return boost::asio::async_initiate<decltype(kTuple), void(boost::system::error_code)>(
      [](auto handler, std::shared_ptr<detail::ReplySlot> slot, SteadyTime at, Changed changed_meanwhile) {
        std::lock_guard g(slot->mu);
        slot->wake.expires_at(changed_meanwhile(*slot) ? SteadyTime::min() : at);
        slot->wake.async_wait(std::move(handler));
      },
      kTuple, slot, at, changed_meanwhile);
}

bool settled(const detail::ReplySlot& s) { return s.response || s.closed || s.waiter_left; }

std::optional<ReplyWait> look(detail::ReplySlot& s, const WaitClock& clock, WaitClock::time_point deadline) {
  std::lock_guard g(s.mu);
  if (s.response) return ReplyWait::Received;
  if (s.closed) return ReplyWait::Closed;
  if (s.waiter_left) return ReplyWait::WaiterLeft;
  if (clock.now() >= deadline) return ReplyWait::TimedOut;
  return std::nullopt;
}

// Runs `gone` beside the wait, on the receiver's executor; when it completes by
// itself (not cancelled, no failure) the waiter has left.
void start_watch(const std::shared_ptr<detail::ReplySlot>& slot, WaiterGone gone,
                 const boost::asio::any_io_executor& executor) {
  {
    std::lock_guard g(slot->mu);
    slot->watching = true;
    slot->watch_stopped = false;
  }
  slot->gone = std::move(gone);
  boost::asio::co_spawn(executor, slot->gone(),
                        boost::asio::bind_cancellation_slot(slot->stop_watch.slot(), [slot](std::exception_ptr failed) {
                          std::lock_guard g(slot->mu);
                          slot->watching = false;
                          if (!failed && !slot->watch_stopped) slot->waiter_left = true;
                          slot->changed();
                        }));
}

// Cancels the watch, if it runs, and waits until it has ended.
boost::asio::awaitable<void> stop_watch(std::shared_ptr<detail::ReplySlot> slot) {
  {
    std::lock_guard g(slot->mu);
    if (!slot->watching) co_return;
    slot->watch_stopped = true;
  }
  slot->stop_watch.emit(boost::asio::cancellation_type::terminal);
  for (;;) {
    {
      std::lock_guard g(slot->mu);
      if (!slot->watching) co_return;
    }
    (void)co_await sleep_on(slot, SteadyTime::max(), [](const detail::ReplySlot& s) { return !s.watching; });
  }
}

}  // namespace

ReplySender& ReplySender::operator=(ReplySender&& o) noexcept {
  if (this != &o) {
    close();
    slot_ = std::move(o.slot_);
  }
  return *this;
}

ReplySender::~ReplySender() { close(); }

void ReplySender::close() {
  if (!slot_) return;
  {
    std::lock_guard g(slot_->mu);
    if (!slot_->response) slot_->closed = true;
    slot_->changed();
  }
  slot_.reset();
}

bool ReplySender::send(zere_zover::McpResponse response) {
  if (!slot_) return false;
  std::lock_guard g(slot_->mu);
  if (slot_->response || slot_->closed) return false;
  slot_->response = std::make_unique<zere_zover::McpResponse>(std::move(response));
  slot_->changed();
  return true;
}

Handed ReplySender::hand_over(zere_zover::McpResponse response) {
  if (!slot_) return Handed::NobodyWaits;
  std::lock_guard g(slot_->mu);
  if (slot_->response || slot_->closed) return Handed::AnsweredBefore;
  if (slot_->receiver_gone) {
    slot_->closed = true;
    return Handed::NobodyWaits;
  }
  slot_->response = std::make_unique<zere_zover::McpResponse>(std::move(response));
  slot_->changed();
  return Handed::ToReceiver;
}

bool ReplySender::receiver_gone() const {
  if (!slot_) return true;
  std::lock_guard g(slot_->mu);
  return slot_->receiver_gone;
}

ReplyReceiver& ReplyReceiver::operator=(ReplyReceiver&& o) noexcept {
  if (this != &o) {
    let_go();
    slot_ = std::move(o.slot_);
  }
  return *this;
}

ReplyReceiver::~ReplyReceiver() { let_go(); }

void ReplyReceiver::let_go() {
  if (!slot_) return;
  {
    std::lock_guard g(slot_->mu);
    slot_->receiver_gone = true;
  }
  slot_.reset();
}

boost::asio::awaitable<ReplyWait> ReplyReceiver::wait_until(const WaitClock& clock, WaitClock::time_point deadline,
                                                            WaiterGone gone) {
  if (!slot_) co_return ReplyWait::Closed;
  const std::shared_ptr<detail::ReplySlot> slot = slot_;
  if (gone) {
    const boost::asio::any_io_executor executor = co_await boost::asio::this_coro::executor;
    start_watch(slot, std::move(gone), executor);
  }
  ReplyWait outcome = ReplyWait::Closed;
  for (;;) {
    if (const auto seen = look(*slot, clock, deadline)) {
      outcome = *seen;
      break;
    }
    (void)co_await sleep_on(slot, clock.recheck_at(deadline), settled);
  }
  co_await stop_watch(slot);
  co_return outcome;
}

std::optional<zere_zover::McpResponse> ReplyReceiver::take_response() {
  if (!slot_) return std::nullopt;
  std::lock_guard g(slot_->mu);
  if (!slot_->response) return std::nullopt;
  std::optional<zere_zover::McpResponse> taken(std::move(*slot_->response));
  slot_->response.reset();
  // Taken: a second send is still refused, and a later wait sees the end.
  slot_->closed = true;
  return taken;
}

std::optional<zere_zover::McpResponse> ReplyReceiver::leave() {
  if (!slot_) return std::nullopt;
  std::optional<zere_zover::McpResponse> taken;
  {
    std::lock_guard g(slot_->mu);
    slot_->receiver_gone = true;
    if (slot_->response) {
      taken.emplace(std::move(*slot_->response));
      slot_->response.reset();
      slot_->closed = true;
    }
  }
  slot_.reset();
  return taken;
}

boost::asio::awaitable<ReplyOutcome> ReplyReceiver::wait(std::chrono::steady_clock::duration timeout) {
  const auto& clock = *steady_wait_clock();
  const ReplyWait kind = co_await wait_until(clock, clock.now() + timeout);
  ReplyOutcome outcome{kind, std::nullopt};
  if (kind == ReplyWait::Received) outcome.response = take_response();
  co_return outcome;
}

ReplyChannel ReplyChannel::make(boost::asio::any_io_executor executor) {
  auto slot = std::make_shared<detail::ReplySlot>(std::move(executor));
  return ReplyChannel{ReplySender(slot), ReplyReceiver(slot)};
}

bool PendingRequests::insert(PendingAgentRequest&& entry) {
  if (entries_.count(entry.id) != 0) return false;
  std::string key = entry.id;
  entries_.emplace(std::move(key), std::move(entry));
  return true;
}

std::optional<PendingAgentRequest> PendingRequests::remove(const std::string& id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return std::nullopt;
  std::optional<PendingAgentRequest> out(std::move(it->second));
  entries_.erase(it);
  return out;
}

}  // namespace vorn_service
