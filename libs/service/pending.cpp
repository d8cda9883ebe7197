#include "service/pending.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

namespace vorn_service {

namespace detail {
struct ReplySlot {
  using Channel = boost::asio::experimental::concurrent_channel<void(boost::system::error_code,
                                                                     zere_zover::McpResponse)>;
  explicit ReplySlot(boost::asio::any_io_executor ex) : channel(ex, 1) {}
  Channel channel;
  std::mutex mu;
  // Set once the outcome is decided: a response, a closed sender or the time-out.
  bool sent = false;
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
    if (!slot_->sent) {
      slot_->sent = true;
      slot_->channel.close();
    }
  }
  slot_.reset();
}

bool ReplySender::send(zere_zover::McpResponse response) {
  if (!slot_) return false;
  std::lock_guard g(slot_->mu);
  if (slot_->sent) return false;
  slot_->sent = slot_->channel.try_send(boost::system::error_code{}, std::move(response));
  return slot_->sent;
}

boost::asio::awaitable<ReplyOutcome> ReplyReceiver::wait(std::chrono::steady_clock::duration timeout) {
  if (!slot_) co_return ReplyOutcome{ReplyWait::Closed, std::nullopt};
  // The time-out is one more possible outcome, decided under the same mutex as
  // a response, so exactly one of them is ever delivered.
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  timer.expires_after(timeout);
  std::weak_ptr<detail::ReplySlot> weak = slot_;
  auto on_expiry = [weak](boost::system::error_code ec) {
    if (ec) return;
    auto slot = weak.lock();
    if (!slot) return;
    std::lock_guard g(slot->mu);
    if (slot->sent) return;
    slot->sent = true;
    slot->channel.try_send(boost::asio::error::timed_out, zere_zover::McpResponse{});
  };
  timer.async_wait(std::move(on_expiry));
  auto [ec, response] = co_await slot_->channel.async_receive(boost::asio::as_tuple(boost::asio::use_awaitable));
  timer.cancel();
  if (ec == boost::asio::error::timed_out) co_return ReplyOutcome{ReplyWait::TimedOut, std::nullopt};
  if (ec) co_return ReplyOutcome{ReplyWait::Closed, std::nullopt};
  co_return ReplyOutcome{ReplyWait::Received, std::move(response)};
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
