#include "service/pending.hpp"

#include <mutex>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

namespace vorn_service {

namespace detail {
struct ReplySlot {
  explicit ReplySlot(boost::asio::any_io_executor ex) : wake(std::move(ex), 1) {}
  std::mutex mu;  // guards response and closed
  std::optional<zere_zover::McpResponse> response;
  bool closed = false;  // the sender went without answering
  bool receiver_gone = false;
  // A hint that the state changed; the receiver looks at the state itself.
  boost::asio::experimental::concurrent_channel<void(boost::system::error_code)> wake;
};
}  // namespace detail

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
  }
  slot_->wake.try_send(boost::system::error_code{});
  slot_.reset();
}

bool ReplySender::send(zere_zover::McpResponse response) {
  if (!slot_) return false;
  {
    std::lock_guard g(slot_->mu);
    if (slot_->response || slot_->closed) return false;
    slot_->response = std::move(response);
  }
  slot_->wake.try_send(boost::system::error_code{});
  return true;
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

boost::asio::awaitable<ReplyWait> ReplyReceiver::wait_until(const WaitClock& clock, WaitClock::time_point deadline) {
  using namespace boost::asio::experimental::awaitable_operators;
  if (!slot_) co_return ReplyWait::Closed;
  for (;;) {
    {
      std::lock_guard g(slot_->mu);
      if (slot_->response) co_return ReplyWait::Received;
      if (slot_->closed) co_return ReplyWait::Closed;
    }
    if (clock.now() >= deadline) co_return ReplyWait::TimedOut;
    // Whichever ends first; a wake-up lost to the clock is harmless, as the
    // state is looked at again.
    (void)co_await (slot_->wake.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable)) ||
                    clock.sleep_until(deadline));
  }
}

std::optional<zere_zover::McpResponse> ReplyReceiver::take_response() {
  if (!slot_) return std::nullopt;
  std::lock_guard g(slot_->mu);
  std::optional<zere_zover::McpResponse> taken = std::exchange(slot_->response, std::nullopt);
  // Taken: a second send is still refused, and a later wait sees the end.
  if (taken) slot_->closed = true;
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
