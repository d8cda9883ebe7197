// The interface's one way to background work: jobs run on a small bounded
// pool of workers, and what they bring back reaches the UI task as closures
// the UI loop runs once per pass. Jobs own copies of what they need and never
// touch the App; only their `then` does, on the UI task. A result for a flow
// the human has left is dropped by its `then` (each flow checks its own
// generation or view).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace vorn::tui {

struct App;

class DaemonPort {
 public:
  // Where finished work waits for the UI task; any thread may post.
  class Inbox {
   public:
    void post(std::function<void(App&)> then);
    std::deque<std::function<void(App&)>> take();

   private:
    std::mutex mu_;                                 // guards queue_
    std::deque<std::function<void(App&)>> queue_;  // oldest first
  };

  // A pool of `workers` threads (at least one).
  static std::shared_ptr<DaemonPort> pooled(std::size_t workers);
  // For unit tests: every job runs in place when it is handed over; its
  // `then` still waits for the next drain, as it would after a real job.
  static std::shared_ptr<DaemonPort> synchronous();

  ~DaemonPort();
  DaemonPort(const DaemonPort&) = delete;
  DaemonPort& operator=(const DaemonPort&) = delete;

  // Runs `job` off the UI task; nothing comes back by itself.
  void run(std::function<void()> job);

  // Runs `job` off the UI task, then `then(app, result)` on the UI task.
  template <class T>
  void work(std::function<T()> job, std::function<void(App&, T)> then) {
    run([inbox = inbox_, job = std::move(job), then = std::move(then)]() mutable {
      inbox->post([then = std::move(then), result = job()](App& app) mutable { then(app, std::move(result)); });
    });
  }

  // The inbox, for jobs that report more than once.
  const std::shared_ptr<Inbox>& inbox() const { return inbox_; }

  // Runs every `then` that has arrived, in arrival order; called once per pass
  // of the UI loop. Returns how many ran.
  std::size_t drain(App& app);

 private:
  struct Pool;
  DaemonPort() = default;
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  std::shared_ptr<Pool> pool_;  // none in synchronous mode
};

}  // namespace vorn::tui
