// One background job at a time whose result the UI task picks up on a later
// pass. The job holds its result slot through a shared handle, so a job that
// outlives its reader (dropped, or the App gone) writes into a slot nobody
// reads instead of into freed memory.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vorn::tui {

template <class T>
class OneJob {
 public:
  bool running() const { return slot_ != nullptr; }

  // Runs `work` through `run` unless a job is running already; false when
  // there is no runner.
  bool start(const std::function<void(std::function<void()>)>& run, std::function<T()> work) {
    if (running()) return true;
    if (!run) return false;
    auto slot = std::make_shared<Slot>();
    slot_ = slot;
    run([slot, work = std::move(work)] { slot->put(work()); });
    return true;
  }

  // Drops the running job: what it brings is no longer wanted.
  void forget() { slot_.reset(); }

  // The finished job's result, once.
  std::optional<T> take() {
    if (!slot_) return std::nullopt;
    auto done = slot_->take();
    if (done) slot_.reset();
    return done;
  }

 private:
  class Slot {
   public:
    void put(T value) {
      const std::scoped_lock lock(mu_);
      value_ = std::move(value);
    }
    std::optional<T> take() {
      const std::scoped_lock lock(mu_);
      return std::exchange(value_, std::nullopt);
    }

   private:
    std::mutex mu_;
    std::optional<T> value_;  // protected by mu_
  };
  std::shared_ptr<Slot> slot_;  // the running job's
};

}  // namespace vorn::tui
