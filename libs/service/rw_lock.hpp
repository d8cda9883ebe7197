// A reader-writer lock for coroutines, served in arrival order: a waiting
// writer holds back every reader that comes after it. Waiting suspends the
// coroutine and never blocks a thread, so a guard may be held across co_await
// (network and worker waits) without stalling the I/O threads; a guard may be
// released on any thread.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include <boost/asio/awaitable.hpp>

namespace vorn_service {

class RwLock {
 public:
  RwLock() = default;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  boost::asio::awaitable<void> lock_shared();
  boost::asio::awaitable<void> lock();
  // Only when nobody holds or waits for a conflicting guard.
  bool try_lock_shared();
  bool try_lock();
  void unlock_shared();
  void unlock();

  // For tests and diagnostics.
  std::size_t waiting() const;

 private:
  struct Waiter {
    bool writer;
    std::move_only_function<void()> resume;  // posts the waiter's continuation
  };
  // Grants the lock to the waiters at the front that can have it now.
  void grant_locked();

  mutable std::mutex mu_;  // guards readers_, writer_ and waiters_
  std::size_t readers_ = 0;
  bool writer_ = false;
  std::deque<Waiter> waiters_;
};

// A value behind one RwLock: read guards see it const, write guards mutable.
template <class T>
class Shared {
 public:
  template <class... Args>
  explicit Shared(Args&&... args) : value_(std::forward<Args>(args)...) {}

  class ReadGuard {
   public:
    ReadGuard(ReadGuard&& o) noexcept : owner_(std::exchange(o.owner_, nullptr)) {}
    ReadGuard& operator=(ReadGuard&&) = delete;
    ~ReadGuard() { release(); }
    const T& operator*() const { return owner_->value_; }
    const T* operator->() const { return &owner_->value_; }
    void release() {
      if (owner_) std::exchange(owner_, nullptr)->lock_.unlock_shared();
    }

   private:
    friend class Shared;
    explicit ReadGuard(Shared* owner) : owner_(owner) {}
    Shared* owner_;
  };

  class WriteGuard {
   public:
    WriteGuard(WriteGuard&& o) noexcept : owner_(std::exchange(o.owner_, nullptr)) {}
    WriteGuard& operator=(WriteGuard&&) = delete;
    ~WriteGuard() { release(); }
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    void release() {
      if (owner_) std::exchange(owner_, nullptr)->lock_.unlock();
    }

   private:
    friend class Shared;
    explicit WriteGuard(Shared* owner) : owner_(owner) {}
    Shared* owner_;
  };

  boost::asio::awaitable<ReadGuard> read() {
    co_await lock_.lock_shared();
    co_return ReadGuard(this);
  }
  boost::asio::awaitable<WriteGuard> write() {
    co_await lock_.lock();
    co_return WriteGuard(this);
  }
  std::optional<ReadGuard> try_read() {
    if (!lock_.try_lock_shared()) return std::nullopt;
    return ReadGuard(this);
  }
  std::optional<WriteGuard> try_write() {
    if (!lock_.try_lock()) return std::nullopt;
    return WriteGuard(this);
  }

  const RwLock& lock() const { return lock_; }

 private:
  RwLock lock_;  // guards value_: reached only through a ReadGuard or a WriteGuard
  T value_;
};

}  // namespace vorn_service
