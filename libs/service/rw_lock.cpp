/*
 * Implements the coroutine reader-writer lock declared in the header. try_lock_shared and try_lock
 * are the fast paths. When they fail, lock_shared and lock use async_initiate to queue a Waiter
 * whose resume posts the suspended coroutine back to its own executor. unlock_shared and unlock
 * call grant_locked under mu_, which updates readers_ or writer_ on a waiter's behalf before
 * resuming it, so a resumed coroutine already holds the lock.
 */
#include "service/rw_lock.hpp"

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vorn_service {

namespace {

// Wraps a waiter's continuation so that, once granted, it resumes on its own
// executor and never inside the releasing call.
template <class Handler>
std::move_only_function<void()> resumer(Handler handler) {
  auto ex = boost::asio::get_associated_executor(handler);
  return [h = std::move(handler), ex]() mutable { boost::asio::post(ex, std::move(h)); };
}

}  // namespace

boost::asio::awaitable<void> RwLock::lock_shared() {
  if (try_lock_shared()) co_return;
  // The free check is repeated under mu_ because the lock may be released between the failed try
  // and this registration; without the second check the waiter could queue behind nobody and never
  // be granted.
  auto initiate = [this](auto handler) {
    auto resume = resumer(std::move(handler));
    std::unique_lock g(mu_);
    if (!writer_ && waiters_.empty()) {
      ++readers_;
      // The mutex is dropped before resume, so the post that resumes the coroutine happens outside
      // mu_.
      g.unlock();
      resume();
      return;
    }
    waiters_.push_back(Waiter{false, std::move(resume)});
  };
  co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void()>(initiate,
                                                                                    boost::asio::use_awaitable);
}

boost::asio::awaitable<void> RwLock::lock() {
  if (try_lock()) co_return;
  auto initiate = [this](auto handler) {
    auto resume = resumer(std::move(handler));
    std::unique_lock g(mu_);
    // A writer also defers to queued waiters, which keeps the order in which lockers arrived.
    if (!writer_ && readers_ == 0 && waiters_.empty()) {
      writer_ = true;
      g.unlock();
      resume();
      return;
    }
    waiters_.push_back(Waiter{true, std::move(resume)});
  };
  co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>, void()>(initiate,
                                                                                    boost::asio::use_awaitable);
}

bool RwLock::try_lock_shared() {
  std::lock_guard g(mu_);
  if (writer_ || !waiters_.empty()) return false;
  ++readers_;
  return true;
}

bool RwLock::try_lock() {
  std::lock_guard g(mu_);
  if (writer_ || readers_ != 0 || !waiters_.empty()) return false;
  writer_ = true;
  return true;
}

void RwLock::unlock_shared() {
  std::lock_guard g(mu_);
  --readers_;
  grant_locked();
}

void RwLock::unlock() {
  std::lock_guard g(mu_);
  writer_ = false;
  grant_locked();
}

std::size_t RwLock::waiting() const {
  std::lock_guard g(mu_);
  return waiters_.size();
}

// The caller must hold mu_. A writer at the front is granted only once no readers remain.
// Otherwise every reader at the front is granted up to the first queued writer. Example: after a
// writer unlocks with the queue [R, R, W, R], readers_ becomes 2 and W stays at the front, and the
// last R waits behind W.
void RwLock::grant_locked() {
  if (writer_) return;
  if (!waiters_.empty() && waiters_.front().writer) {
    if (readers_ != 0) return;
    writer_ = true;
    auto resume = std::move(waiters_.front().resume);
    waiters_.pop_front();
    resume();
    return;
  }
  while (!waiters_.empty() && !waiters_.front().writer) {
    ++readers_;
    auto resume = std::move(waiters_.front().resume);
    waiters_.pop_front();
    resume();
  }
}

}  // namespace vorn_service
