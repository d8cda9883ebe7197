#include "tui/daemon_port.hpp"

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <vector>


namespace vorn::tui {

void DaemonPort::Inbox::post(std::function<void(App&)> then) {
  const std::scoped_lock lock(mu_);
  queue_.push_back(std::move(then));
}

std::deque<std::function<void(App&)>> DaemonPort::Inbox::take() {
  const std::scoped_lock lock(mu_);
  return std::exchange(queue_, {});
}

// The workers share this record with the port; the port going away only
// tells them to stop, so quitting never waits for a slow job (each job
// bounds its own waits) and a late job writes into an inbox nobody reads.
struct DaemonPort::Pool {
  std::mutex mu;                                // guards jobs and stopping
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;       // oldest first
  bool stopping = false;

  static void serve(const std::shared_ptr<Pool>& pool) {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(pool->mu);
        pool->wake.wait(lock, [&] { return pool->stopping || !pool->jobs.empty(); });
        if (pool->stopping) return;
        job = std::move(pool->jobs.front());
        pool->jobs.pop_front();
      }
      job();
    }
  }
};

std::shared_ptr<DaemonPort> DaemonPort::pooled(std::size_t workers) {
  std::shared_ptr<DaemonPort> port(new DaemonPort());
  port->pool_ = std::make_shared<Pool>();
  for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i) {
    std::thread([pool = port->pool_] { Pool::serve(pool); }).detach();
  }
  return port;
}

std::shared_ptr<DaemonPort> DaemonPort::synchronous() { return std::shared_ptr<DaemonPort>(new DaemonPort()); }

DaemonPort::~DaemonPort() {
  if (!pool_) return;
  {
    const std::scoped_lock lock(pool_->mu);
    pool_->stopping = true;
    pool_->jobs.clear();
  }
  pool_->wake.notify_all();
}

void DaemonPort::run(std::function<void()> job) {
  if (!pool_) {
    job();
    return;
  }
  {
    const std::scoped_lock lock(pool_->mu);
    pool_->jobs.push_back(std::move(job));
  }
  pool_->wake.notify_one();
}

std::size_t DaemonPort::drain(App& app) {
  auto arrived = inbox_->take();
  for (auto& then : arrived) then(app);
  return arrived.size();
}

}  // namespace vorn::tui
