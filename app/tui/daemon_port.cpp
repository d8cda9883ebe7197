#include "tui/daemon_port.hpp"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "tui/daemon_link.hpp"

namespace vorn::tui {

namespace asio = boost::asio;

namespace {

// The first connection is made before the interface starts.
constexpr auto kFirstConnectLimit = std::chrono::milliseconds(5'000);

}  // namespace

void PortInbox::post(std::function<void(App&)> then) {
  const std::scoped_lock lock(mu_);
  queue_.push_back(std::move(then));
}

std::deque<std::function<void(App&)>> PortInbox::take() {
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

  static std::shared_ptr<Pool> start(std::size_t workers) {
    auto pool = std::make_shared<Pool>();
    for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i) {
      std::thread([pool] { serve(pool); }).detach();
    }
    return pool;
  }
};

// The daemon connection's I/O thread and the link living on it.
struct DaemonPort::Io {
  asio::io_context context;
  asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
  std::optional<DaemonLink> link;
  std::thread thread;

  Io(const std::filesystem::path& client_socket, ziza_dodezi::EventSender events,
     std::optional<std::filesystem::path> own_database) {
    link.emplace(context, client_socket, std::move(events), std::move(own_database));
    thread = std::thread([this] { context.run(); });
  }

  ~Io() {
    link->close();
    work.reset();
    context.stop();
    if (thread.joinable()) thread.join();
  }
};

std::expected<std::shared_ptr<DaemonPort>, ziza_dodezi::DaemonClientError> DaemonPort::connect(
    const std::filesystem::path& client_socket, ziza_dodezi::EventSender events, std::size_t workers,
    std::optional<std::filesystem::path> own_database) {
  std::shared_ptr<DaemonPort> port(new DaemonPort());
  port->io_ = std::make_unique<Io>(client_socket, std::move(events), std::move(own_database));
  std::promise<std::optional<ziza_dodezi::DaemonClientError>> connected;
  auto outcome = connected.get_future();
  port->io_->link->connect(kFirstConnectLimit, [&connected](std::optional<ziza_dodezi::DaemonClientError> failed) {
    connected.set_value(std::move(failed));
  });
  // Before the interface exists: nothing else to do until the daemon answers.
  if (auto failed = outcome.get()) return std::unexpected(std::move(*failed));
  port->pool_ = Pool::start(workers);
  return port;
}

std::shared_ptr<DaemonPort> DaemonPort::stand_in(DaemonRequest answer, std::size_t workers) {
  std::shared_ptr<DaemonPort> port(new DaemonPort());
  port->pool_ = Pool::start(workers);
  port->answer_ = std::move(answer);
  return port;
}

std::shared_ptr<DaemonPort> DaemonPort::test_hook_jobs_in_place(DaemonRequest answer) {
  std::shared_ptr<DaemonPort> port(new DaemonPort());
  port->answer_ = std::move(answer);
  return port;
}

DaemonPort::~DaemonPort() {
  io_.reset();
  if (!pool_) return;
  {
    const std::scoped_lock lock(pool_->mu);
    pool_->stopping = true;
    pool_->jobs.clear();
  }
  pool_->wake.notify_all();
}

void DaemonPort::request(zere_zover::DaemonAction action, DaemonThen then, Lane lane, DaemonSent sent) {
  const auto deliver = [](PortInbox& inbox, DaemonThen then, DaemonReply reply) {
    inbox.post([then = std::move(then), reply = std::move(reply)](App& a) mutable { then(a, std::move(reply)); });
  };
  if (io_) {
    std::function<void()> on_sent;
    if (sent) {
      on_sent = [inbox = inbox_, sent = std::move(sent)] { inbox->post(sent); };
    }
    io_->link->submit(
        std::move(action),
        [inbox = inbox_, then = std::move(then), deliver](DaemonReply reply) mutable {
          deliver(*inbox, std::move(then), std::move(reply));
        },
        lane, std::move(on_sent));
    return;
  }
  // The stand-in answers at once; what comes of it waits for the next drain,
  // as it would from a real daemon: first that it went out, then the reply.
  if (sent) inbox_->post(std::move(sent));
  DaemonReply reply =
      answer_ ? answer_(std::move(action)) : DaemonReply(std::unexpected(ziza_dodezi::DaemonClientError::closed()));
  deliver(*inbox_, std::move(then), std::move(reply));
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

LinkChange DaemonPort::tend(std::chrono::steady_clock::time_point now) {
  return io_ ? io_->link->tend(now) : LinkChange::None;
}

std::optional<ziza_dodezi::DatabaseRefusal> DaemonPort::other_database() const {
  return io_ ? io_->link->other_database() : std::nullopt;
}

void DaemonPort::on_io_thread(std::function<void()> task) {
  if (!io_) return;
  io_->link->spawn([task = std::move(task)]() -> asio::awaitable<void> {
    task();
    co_return;
  });
}

}  // namespace vorn::tui
